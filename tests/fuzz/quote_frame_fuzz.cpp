// Fuzzes the quote link's stream layer, which the level 1 and level 2
// links share: text lines, the switch to frames, frame headers, zlib and
// LZ4 payloads, and the lines inside the frames, read from a real loopback
// connection in reads of varying size.
//
// Input: one flags byte, then the server's bytes. Flags bit 0: the link is
// the level 2 link; bit 1: the rest is a description (parts separated by
// FF FE: the first part raw text, every further part one frame whose first
// byte is its compression type and whose rest is its plain payload,
// compressed here for types 1 and 3); bits 2-7: read size (0: all at once,
// else that many times 13 bytes).
#include "tests/fuzz/FuzzSupport.h"

#include "platform/EventLoop.h"
#include "twconnect_exe/core/QuoteServer.h"

#include <chrono>
#include <string>
#include <string_view>

namespace {

class Observer : public tw::CQuoteServerObserver {
public:
    explicit Observer(tw::CQuoteServer& link) : m_link(link) {}
    void OnServerMessage(tw::sQuoteServerMessage& message, bool) override
    {
        // What a client manager does with a line: reads the record's book.
        if (message.Record != nullptr && m_link.IsLevel2()) {
            const tw::PriceLevelList* bids = nullptr;
            const tw::PriceLevelList* asks = nullptr;
            m_link.GetDepthLists(message.Record->KeyData.Symbol, bids, asks);
        }
    }
    void OnServerConnected() override { m_link.SendCommand("FUZZLOGIN"); }

private:
    tw::CQuoteServer& m_link;
};

std::string Describe(std::string_view description)
{
    std::string out;
    bool first = true;
    fuzz::ForEachPart(description, "\xFF\xFE", [&](std::string_view part) {
        if (first) {
            first = false;
            out.assign(part);
            return;
        }
        if (part.empty()) {
            return;
        }
        const char type = part[0];
        const std::string_view plain = part.substr(1);
        std::string payload = type == 1 ? fuzz::Deflate(plain) : type == 3 ? fuzz::Lz4Compress(plain) : std::string(plain);
        if (payload.size() > 0xFFFF - 3) {
            payload.resize(0xFFFF - 3);
        }
        fuzz::AppendU16(out, payload.size() + 3);
        out.push_back(type);
        out += payload;
    });
    return out;
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    fuzz::UseTemporaryHome();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static tw::CEventLoop loop;
    static fuzz::LoopbackListener server;
    if (size < 1) {
        return 0;
    }
    const uint8_t flags = data[0];
    const std::string_view rest(reinterpret_cast<const char*>(data) + 1, size - 1);
    const std::string stream = (flags & 2) != 0 ? Describe(rest) : std::string(rest);
    const size_t readSize = (flags >> 2) == 0 ? stream.size() : static_cast<size_t>(flags >> 2) * 13;

    tw::CQuoteServer link;
    Observer observer(link);
    link.AddObserver(&observer);
    if ((flags & 1) != 0) {
        link.SelectLevel2();
    }
    link.Connect("127.0.0.1", static_cast<unsigned>(server.Port()));
    const int peer = ::accept4(server.Fd(), nullptr, nullptr, SOCK_CLOEXEC);
    if (peer < 0) {
        return 0;
    }
    fuzz::SetNonBlocking(peer);
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    while (link.GetStatus() != tw::CSocketStats::kConnected && std::chrono::steady_clock::now() < deadline) {
        loop.PumpOnce(std::chrono::milliseconds(1));
    }

    for (size_t pos = 0; pos < stream.size() && link.GetStatus() == tw::CSocketStats::kConnected;) {
        const size_t n = std::min(readSize, stream.size() - pos);
        if (!fuzz::WriteAll(peer, std::string_view(stream).substr(pos, n), peer)) {
            break;
        }
        pos += n;
        // Everything written must be read before the next piece, so each
        // read sees exactly one piece.
        for (int i = 0; i < 8 && link.GetStatus() == tw::CSocketStats::kConnected; ++i) {
            link.ReceivePending();
            pollfd p{link.GetSocketHandle(), POLLIN, 0};
            if (link.GetSocketHandle() < 0 || ::poll(&p, 1, 0) <= 0) {
                break;
            }
        }
        fuzz::Drain(peer);
    }
    ::close(peer);
    for (int i = 0; i < 3; ++i) {
        loop.PumpOnce(std::chrono::milliseconds(0));
        link.ReceivePending();
    }
    link.Disconnect();
    return 0;
}
