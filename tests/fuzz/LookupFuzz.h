// One Lookup port connection, served by its real connection thread, with
// every vendor lookup server pointed at a stand-in on loopback that answers
// each connection with the same bytes, taken from the input, and then
// closes. The request text goes in through a socket pair; the harness reads
// the replies until the thread has ended the connection.
#pragma once

#include "tests/fuzz/FuzzSupport.h"

#include "twconnect_exe/lookup/BaseLookup.h"
#include "twconnect_exe/lookup/LookupClientThread.h"
#include "twconnect_exe/lookup/LookupServerInfo.h"

#include <atomic>
#include <chrono>
#include <memory>
#include <mutex>
#include <span>
#include <string>
#include <string_view>
#include <thread>

namespace fuzz {

// The stand-in vendor server: one connection at a time, each answered with
// the current reply (written whole, then the write side shut) and read
// until the other end closes, so no reset cuts the reply short.
class VendorStandIn {
public:
    VendorStandIn() : m_thread([this] { Serve(); }) {}
    ~VendorStandIn()
    {
        m_stop = true;
        m_thread.join();
    }

    int Port() const { return m_listener.Port(); }
    void SetReply(std::string reply)
    {
        std::lock_guard lock(m_mutex);
        m_reply = std::move(reply);
    }

private:
    void Serve()
    {
        while (!m_stop) {
            pollfd p{m_listener.Fd(), POLLIN, 0};
            if (::poll(&p, 1, 50) <= 0) {
                continue;
            }
            const int fd = ::accept4(m_listener.Fd(), nullptr, nullptr, SOCK_CLOEXEC);
            if (fd < 0) {
                continue;
            }
            std::string reply;
            {
                std::lock_guard lock(m_mutex);
                reply = m_reply;
            }
            WriteAll(fd, reply, fd);
            ::shutdown(fd, SHUT_WR);
            const auto giveUp = std::chrono::steady_clock::now() + std::chrono::seconds(5);
            char sink[4096];
            while (std::chrono::steady_clock::now() < giveUp) {
                pollfd q{fd, POLLIN, 0};
                if (::poll(&q, 1, 50) > 0 && ::recv(fd, sink, sizeof sink, 0) <= 0) {
                    break;
                }
            }
            ::close(fd);
        }
    }

    LoopbackListener m_listener;
    std::mutex m_mutex;
    std::string m_reply;
    std::atomic<bool> m_stop{false};
    std::thread m_thread;
};

class LookupRun {
public:
    static LookupRun& Instance()
    {
        static LookupRun run;
        return run;
    }

    // Serves the client text on a new connection with the vendor reply;
    // returns the number of reply bytes the client received.
    size_t Serve(std::string_view clientText, std::string vendorReply)
    {
        m_vendor.SetReply(std::move(vendorReply));
        SocketPair pair;
        auto thread = std::make_unique<tw::CLookupClientThread>(nullptr, m_info);
        if (!thread->Start(pair.server)) {
            ::close(pair.server);
            return 0;
        }
        SetNonBlocking(pair.peer);
        WriteAll(pair.peer, clientText, pair.peer);
        ::shutdown(pair.peer, SHUT_WR);
        // The thread closes its end once it has handled everything and read
        // the end of the input.
        size_t received = 0;
        char chunk[65536];
        const auto giveUp = std::chrono::steady_clock::now() + std::chrono::seconds(60);
        while (std::chrono::steady_clock::now() < giveUp) {
            pollfd p{pair.peer, POLLIN, 0};
            if (::poll(&p, 1, 100) <= 0) {
                continue;
            }
            const ssize_t n = ::recv(pair.peer, chunk, sizeof chunk, 0);
            if (n == 0 || (n < 0 && errno != EAGAIN && errno != EINTR)) {
                break;
            }
            if (n > 0) {
                received += static_cast<size_t>(n);
                Show(std::string_view(chunk, static_cast<size_t>(n)));
            }
        }
        if (std::chrono::steady_clock::now() >= giveUp) {
            std::abort(); // a connection that never ends its requests is a hang
        }
        thread.reset();
        return received;
    }

private:
    LookupRun() : m_info(std::make_shared<tw::CLookupServerTable>())
    {
        UseTemporaryHome();
        tw::CBaseLookup::SetDefaultServerReceiveTimeout(std::chrono::milliseconds(2000));
        for (int kind : {tw::kServerOptionChains, tw::kServerSymbolLookup, tw::kServerHistory,
                         tw::kServerMarketSummary, tw::kServerNews}) {
            m_info->SetServer(kind, "127.0.0.1", m_vendor.Port(), "FUZZLOGIN");
        }
        m_info->SetUserLogin("demo");
    }

    VendorStandIn m_vendor;
    std::shared_ptr<tw::CLookupServerTable> m_info;
};

// Turns a frame description into the vendor's framing: parts separated by
// FF FE; each becomes a 16-bit little-endian length and its bytes, where a
// part starting with 0x15 0x01 (a zlib block) has the rest deflated first,
// so the input can describe what a compressed block holds.
inline std::string BuildFrames(std::string_view description)
{
    std::string out;
    ForEachPart(description, "\xFF\xFE", [&](std::string_view part) {
        std::string frame;
        if (part.size() >= 2 && part[0] == '\x15' && part[1] == '\x01') {
            frame.assign(part.substr(0, 2));
            frame += Deflate(part.substr(2));
        } else {
            frame.assign(part);
        }
        if (frame.size() > 0xFFFF) {
            frame.resize(0xFFFF);
        }
        AppendU16(out, frame.size());
        out += frame;
    });
    return out;
}

// One fuzz input against the Lookup connection: the first byte picks the
// request of requests (bit 7: the rest is the raw reply), the rest is the
// reply, as a frame description unless sent raw.
inline int ServeOneReply(std::span<const std::string_view> requests, const uint8_t* data, size_t size)
{
    if (size < 1) {
        return 0;
    }
    const std::string_view rest(reinterpret_cast<const char*>(data) + 1, size - 1);
    const std::string_view request = requests[(data[0] & 0x7F) % requests.size()];
    std::string reply = (data[0] & 0x80) != 0 ? std::string(rest) : BuildFrames(rest);
    LookupRun::Instance().Serve(request, std::move(reply));
    return 0;
}

} // namespace fuzz
