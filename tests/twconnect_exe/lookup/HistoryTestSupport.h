// Test helpers for the history link: builders of the history server's
// reply bytes (records, frames, zlib blocks) and a scripted history server
// on a loopback port that records each request and answers with the bytes
// a test gives it, split and paced as the test says.
#pragma once

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>
#include <zlib.h>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace twtest {

using Bytes = std::string;

// Little-endian, low byte first: 0x012C (300) becomes the bytes 2C 01. ReadMessage decodes the
// length prefix of requests in the same order.
inline Bytes U16(uint16_t v)
{
    return Bytes{static_cast<char>(v & 0xFF), static_cast<char>(v >> 8)};
}

inline Bytes U32(uint32_t v)
{
    Bytes b;
    for (int i = 0; i < 4; ++i) {
        // The shifts run 0, 8, 16, 24, so the lowest byte comes first on any host. Masking before
        // the cast keeps just one byte of the value per step.
        b += static_cast<char>((v >> (8 * i)) & 0xFF);
    }
    return b;
}

inline Bytes U64(uint64_t v)
{
    // The first cast drops the upper half and the shift brings it down for the second call, which
    // keeps all eight bytes little-endian.
    return U32(static_cast<uint32_t>(v)) + U32(static_cast<uint32_t>(v >> 32));
}

// Data record fields.
inline Bytes FDate(int year, int month, int day)
{
    // The year travels as two bytes, century and remainder: 2024 becomes 20 and 24. The braces
    // matter: they make a list of characters, so the leading 1 is the field code and not a repeat
    // count.
    return Bytes{1, static_cast<char>(year / 100), static_cast<char>(year % 100), static_cast<char>(month),
                 static_cast<char>(day)};
}
inline Bytes FTime(int h, int m, int s)
{
    return Bytes{2, static_cast<char>(h), static_cast<char>(m), static_cast<char>(s)};
}
inline Bytes FTickTime(int h, int m, int s, uint32_t micros)
{
    // The microseconds follow the seconds directly, without a code of their own, so the field
    // still starts with code 2 but is eight bytes long instead of four.
    return FTime(h, m, s) + U32(micros);
}
inline Bytes FByte(uint8_t code, uint8_t v)
{
    return Bytes{static_cast<char>(code), static_cast<char>(v)};
}
inline Bytes F32(uint8_t code, uint32_t v)
{
    // Parentheses here, unlike the braces above: this is the count-and-character constructor,
    // giving one character that holds the code.
    return Bytes(1, static_cast<char>(code)) + U32(v);
}
inline Bytes F64(uint8_t code, uint64_t v)
{
    return Bytes(1, static_cast<char>(code)) + U64(v);
}

inline Bytes DataRecord(const Bytes& fields)
{
    // The record carries no length of its own. Frame adds one when it is sent plain, ZlibBlock
    // when it is packed.
    return Bytes{17, 0} + fields;
}
inline Bytes ErrorRecord(int32_t code)
{
    // A negative code travels as its two's complement bits, so -1 becomes four FF bytes.
    return Bytes{18, 0} + U32(static_cast<uint32_t>(code));
}
inline Bytes EndRecord()
{
    return Bytes{4, 0};
}
inline Bytes Frame(const Bytes& payload)
{
    // The length counts the payload alone, not its own two bytes. It has 16 bits, so a payload
    // must not exceed 65535 bytes.
    return U16(static_cast<uint16_t>(payload.size())) + payload;
}
// A compressed block holding the records (each behind its uint16 length).
inline Bytes ZlibBlock(const std::vector<Bytes>& records, uint8_t type = 1)
{
    Bytes plain;
    for (const auto& r : records) {
        plain += U16(static_cast<uint16_t>(r.size())) + r;
    }
    // Worst-case size for this input. compress() needs it as the buffer capacity and then
    // overwrites it with the real packed size, which is why the resize below must come after the
    // call.
    uLongf size = compressBound(plain.size());
    Bytes packed(size, '\0');
    compress(reinterpret_cast<Bytef*>(packed.data()), &size, reinterpret_cast<const Bytef*>(plain.data()),
             plain.size());
    packed.resize(size);
    // The two leading bytes count towards the frame length: 30 packed bytes give a length of 32.
    return Frame(Bytes{21, static_cast<char>(type)} + packed);
}

// One request as the server saw it: class, kind, text and the fields by code.
struct sSeenRequest {
    Bytes login;    // whole login message
    Bytes message;  // whole request message
    int messageClass = 0;
    int kind = 0;
    std::string symbol;
    std::vector<std::pair<int, Bytes>> fields; // in order

    bool Has(int code) const
    {
        for (const auto& f : fields) {
            if (f.first == code) {
                return true;
            }
        }
        return false;
    }
    Bytes Field(int code) const
    {
        // The first match wins when a code occurs twice. Parsed fields have at least one byte, so
        // an empty result means the code was not in the request.
        for (const auto& f : fields) {
            if (f.first == code) {
                return f.second;
            }
        }
        return {};
    }
    uint32_t FieldU32(int code) const
    {
        const Bytes b = Field(code);
        uint32_t v = 0;
        for (size_t i = 0; i < b.size() && i < 4; ++i) {
            // Little-endian, and shorter fields are zero-extended: a two-byte field 2C 01 gives
            // 300, a missing one gives 0. Going through uint8_t stops bytes from 0x80 up from
            // being sign-extended into the higher bits.
            v |= static_cast<uint32_t>(static_cast<uint8_t>(b[i])) << (8 * i);
        }
        return v;
    }
};

// Splits a request message into its fields (sizes by code).
inline bool ParseSeenRequest(const Bytes& message, sSeenRequest& seen)
{
    // Six bytes is the smallest request: two length bytes, class, kind, one byte that is not
    // looked at here, and the NUL of an empty symbol. The fixed offsets below rely on this check.
    if (message.size() < 6) {
        return false;
    }
    seen.message = message;
    seen.messageClass = static_cast<uint8_t>(message[2]);
    seen.kind = static_cast<uint8_t>(message[3]);
    const size_t nul = message.find('\0', 5);
    if (nul == Bytes::npos) {
        return false;
    }
    seen.symbol = message.substr(5, nul - 5);
    size_t pos = nul + 1;
    while (pos < message.size()) {
        const int code = static_cast<uint8_t>(message[pos++]);
        size_t size = 0;
        // The message gives no field sizes, so an unknown code cannot be stepped over and ends the
        // parse. Fields found before that point stay in seen.
        switch (code) {
        case 2: case 4: size = 4; break;
        case 3: size = 2; break;
        case 5: case 6: size = 4; break;
        case 7: case 8: case 9: case 10: size = 3; break;
        case 12: case 14: case 21: size = 1; break;
        default: return false;
        }
        if (pos + size > message.size()) {
            return false;
        }
        seen.fields.emplace_back(code, message.substr(pos, size));
        pos += size;
    }
    return true;
}

// What the server does on one connection.
struct sScript {
    std::vector<Bytes> chunks;                 // sent one after the other
    std::chrono::milliseconds gap{0};          // between chunks
    bool holdOpen = false;                     // do not close after the chunks
};

// One thread accepts and each connection gets its own thread. m_mutex guards m_seen and
// m_trailing, which connection threads write while the test reads. The responder runs on the
// connection threads without that lock, perhaps several at once, so whatever it captures must
// outlive the server and tolerate concurrent calls.
class ScriptedHistoryServer {
public:
    using Responder = std::function<sScript(const sSeenRequest&)>;

    explicit ScriptedHistoryServer(Responder responder) : m_responder(std::move(responder))
    {
        m_fd = ::socket(AF_INET, SOCK_STREAM, 0);
        const int on = 1;
        ::setsockopt(m_fd, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
        // The zeroed address leaves the port at 0, so the system picks a free one. getsockname
        // below reads it back for Port().
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        ::bind(m_fd, reinterpret_cast<sockaddr*>(&a), sizeof a);
        ::listen(m_fd, 64);
        socklen_t len = sizeof a;
        ::getsockname(m_fd, reinterpret_cast<sockaddr*>(&a), &len);
        m_port = ntohs(a.sin_port);
        // Started last, once the socket listens and m_port is set. A client may connect as soon as
        // the constructor returns, even before the thread first polls.
        m_thread = std::thread([this] { Run(); });
    }
    ~ScriptedHistoryServer()
    {
        m_stop = true;
        // The accept thread is joined first because it appends to m_connections; only then is the
        // vector stable enough to walk. A connection still waiting in ReadExactly does not look at
        // m_stop and can delay its join until that read times out.
        m_thread.join();
        for (auto& t : m_connections) {
            t.join();
        }
        ::close(m_fd);
    }
    int Port() const { return m_port; }
    std::vector<sSeenRequest> Seen()
    {
        std::lock_guard lock(m_mutex);
        return m_seen;
    }
    // Bytes the server received after the request (the abort byte 2).
    Bytes Trailing()
    {
        std::lock_guard lock(m_mutex);
        return m_trailing;
    }

private:
    void Run()
    {
        while (!m_stop) {
            pollfd p{m_fd, POLLIN, 0};
            // The short timeout lets the loop notice m_stop, which a blocking accept would not.
            if (::poll(&p, 1, 20) <= 0) {
                continue;
            }
            const int peer = ::accept(m_fd, nullptr, nullptr);
            if (peer >= 0) {
                m_connections.emplace_back([this, peer] { Serve(peer); });
            }
        }
    }
    bool ReadMessage(int peer, Bytes& message)
    {
        Bytes header;
        if (!ReadExactly(peer, 2, header)) {
            return false;
        }
        const size_t length = static_cast<uint8_t>(header[0]) | (static_cast<uint8_t>(header[1]) << 8);
        Bytes rest;
        if (!ReadExactly(peer, length, rest)) {
            return false;
        }
        // The two length bytes stay in front, which is why ParseSeenRequest finds the class at
        // offset 2.
        message = header + rest;
        return true;
    }
    bool ReadExactly(int peer, size_t size, Bytes& out)
    {
        // The deadline covers the whole read, not each piece. The caller passes an empty out, and
        // a size of 0 succeeds at once.
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        while (out.size() < size && std::chrono::steady_clock::now() < deadline) {
            pollfd p{peer, POLLIN, 0};
            if (::poll(&p, 1, 20) <= 0) {
                continue;
            }
            char buffer[4096];
            // Never asks for more than is missing, so bytes of the next message stay in the socket
            // for the next read.
            const ssize_t n = ::recv(peer, buffer, std::min(sizeof buffer, size - out.size()), 0);
            if (n <= 0) {
                return false;
            }
            out.append(buffer, static_cast<size_t>(n));
        }
        return out.size() == size;
    }
    void Serve(int peer)
    {
        sSeenRequest seen;
        Bytes login;
        Bytes request;
        if (ReadMessage(peer, login) && ReadMessage(peer, request)) {
            // The result is ignored on purpose of the record: a request that does not parse is
            // still stored and answered. The message is set again below because the parser leaves
            // it empty for requests under six bytes.
            ParseSeenRequest(request, seen);
            seen.login = login;
            seen.message = request;
            {
                std::lock_guard lock(m_mutex);
                // Recorded before anything is sent, so a client that has received its reply can
                // rely on Seen() holding its request.
                m_seen.push_back(seen);
            }
            const sScript script = m_responder(seen);
            for (size_t i = 0; i < script.chunks.size() && !m_stop; ++i) {
                if (i > 0 && script.gap.count() > 0) {
                    std::this_thread::sleep_for(script.gap);
                }
                const Bytes& chunk = script.chunks[i];
                size_t off = 0;
                while (off < chunk.size()) {
                    // send may take only part of a chunk, hence the offset. MSG_NOSIGNAL turns a
                    // write to a closed peer into an error return instead of a SIGPIPE that would
                    // end the test process.
                    const ssize_t n = ::send(peer, chunk.data() + off, chunk.size() - off, MSG_NOSIGNAL);
                    if (n <= 0) {
                        break;
                    }
                    off += static_cast<size_t>(n);
                }
            }
            // Collect what the client still sends (the abort byte) until it closes.
            const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(script.holdOpen ? 20 : 0);
            // The body runs once even when the deadline is already past, so without holdOpen the
            // client still gets one poll of up to 20 ms to deliver trailing bytes.
            do {
                pollfd p{peer, POLLIN, 0};
                if (::poll(&p, 1, 20) > 0) {
                    char buffer[64];
                    const ssize_t n = ::recv(peer, buffer, sizeof buffer, 0);
                    if (n <= 0) {
                        break;
                    }
                    std::lock_guard lock(m_mutex);
                    m_trailing.append(buffer, static_cast<size_t>(n));
                }
            } while (!m_stop && std::chrono::steady_clock::now() < deadline);
        }
        ::close(peer);
    }

    Responder m_responder;
    int m_fd = -1;
    int m_port = 0;
    std::atomic<bool> m_stop{false};
    std::thread m_thread;
    std::vector<std::thread> m_connections;
    std::mutex m_mutex;
    std::vector<sSeenRequest> m_seen;
    Bytes m_trailing;
};

} // namespace twtest
