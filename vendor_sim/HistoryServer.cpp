/*
 * Serves history requests over loopback TCP, one login and one request per connection, each
 * connection on its own thread. The accept thread hands a socket to Serve, which reads both
 * messages, lets DecodeHistoryRequest fill the query and runs a CHistoryQuery whose records flow
 * into CReplyWriter for framing, packing and sending. Waits are cut into short slices that check
 * the shared stop flag, so Stop can join the threads without closing sockets under them. The
 * source is used by several connection threads at once.
 */
#include "vendor_sim/HistoryServer.h"
#include "vendor_sim/LoopbackListener.h"

#include "vendor_sim/SymbolUniverse.h"

#include <arpa/inet.h>
#include <cerrno>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>
#include <zlib.h>

#include <cstdio>

namespace tw::vsim {

namespace {

// The longest single poll, and so roughly how long a waiting thread takes to notice a stop.
constexpr std::chrono::milliseconds kSlice{50};

// Codes must stay above zero: 0 means success, and Serve uses -1 for a connection that was lost
// and gets no reply.
enum : int32_t {
    kErrSymbol = 20001,
    kErrInterval = 20002,
    kErrDatapoints = 20004,
    kErrStartDate = 20005,
    kErrStopDate = 20006,
    kErrStartTime = 20007,
    kErrStopTime = 20008,
    kErrFilterStart = 20009,
    kErrFilterStop = 20010,
    kErrLabel = 20012,
    kErrUser = 20013,
    kErrField = 20014,
    kErrUnparseable = 20016,
    kErrBusy = 20018,
};

// Lowest byte first: 10 27 00 00 in hex gives 10000. The cast to uint8_t keeps bytes from 0x80 up
// from being sign-extended over the others. Four bytes must be present at pos.
uint32_t Read32(const std::string& s, size_t pos)
{
    uint32_t v = 0;
    for (int i = 0; i < 4; ++i) {
        v |= static_cast<uint32_t>(static_cast<uint8_t>(s[pos + static_cast<size_t>(i)])) << (8 * i);
    }
    return v;
}

// Reads the same century and rest form that the reply records use: bytes 20, 24, 3, 5 become the
// date number 20240305.
bool DecodeDate(const std::string& s, size_t pos, int64_t& day)
{
    const int year = static_cast<uint8_t>(s[pos]) * 100 + static_cast<uint8_t>(s[pos + 1]);
    const int month = static_cast<uint8_t>(s[pos + 2]);
    const int dom = static_cast<uint8_t>(s[pos + 3]);
    return year >= 1 && DaysFromDateNumber(year * 10000 + month * 100 + dom, day);
}

// Gives microseconds since midnight, so 9, 30, 0 becomes 34,200,000,000. On failure micros is left
// as it was.
bool DecodeTime(const std::string& s, size_t pos, int64_t& micros)
{
    const int h = static_cast<uint8_t>(s[pos]);
    const int m = static_cast<uint8_t>(s[pos + 1]);
    const int sec = static_cast<uint8_t>(s[pos + 2]);
    if (h > 23 || m > 59 || sec > 59) {
        return false;
    }
    micros = ((h * 60LL + m) * 60 + sec) * kMicrosPerSecond;
    return true;
}

// The two length bytes, low byte first, count the payload without themselves. They hold 16 bits,
// so a payload must not exceed 65535 bytes. A payload of 300 gets 0x2C 0x01.
std::string Frame(const std::string& payload)
{
    std::string f;
    f += static_cast<char>(payload.size() & 0xFF);
    f += static_cast<char>((payload.size() >> 8) & 0xFF);
    return f + payload;
}

std::string ErrorRecord(int32_t code)
{
    std::string r{'\x12', '\0'};
    for (int i = 0; i < 4; ++i) {
        r += static_cast<char>((static_cast<uint32_t>(code) >> (8 * i)) & 0xFF);
    }
    return r;
}

// Waits for the descriptor; false on time-out, stop or error.
bool WaitFor(int fd, short events, std::chrono::milliseconds timeout, const std::atomic<bool>& stop)
{
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    while (!stop.load()) {
        pollfd p{fd, events, 0};
        const int n = ::poll(&p, 1, static_cast<int>(kSlice.count()));
        // Poll also reports hang-ups and socket errors as ready; the recv or send that follows
        // finds out which it is.
        if (n > 0) {
            return true;
        }
        if (n < 0 && errno != EINTR) {
            return false;
        }
        // Checked after the poll, so even a zero time-out looks at the descriptor once. An
        // interrupted poll ends up here too and does not extend the deadline.
        if (std::chrono::steady_clock::now() >= deadline) {
            return false;
        }
    }
    return false;
}

bool ReadExactly(int fd, size_t size, std::string& out, std::chrono::milliseconds timeout,
                 const std::atomic<bool>& stop)
{
    out.clear();
    char buffer[2048];
    while (out.size() < size) {
        // The time-out starts anew for each chunk, so it bounds the silence between bytes and not
        // the whole read.
        if (!WaitFor(fd, POLLIN, timeout, stop)) {
            return false;
        }
        // Asks for no more than is missing, so bytes of a following message stay in the socket for
        // the next call.
        const ssize_t n = ::recv(fd, buffer, std::min(sizeof buffer, size - out.size()), 0);
        if (n <= 0) {
            if (n < 0 && (errno == EAGAIN || errno == EINTR)) {
                continue;
            }
            return false;
        }
        out.append(buffer, static_cast<size_t>(n));
    }
    return true;
}

} // namespace

// Returns 0 or an error code; after an error the query may be partly filled and must not be run.
// The message includes its two length bytes: type at 2, kind at 3, the symbol from 5 up to a zero
// byte, then fields of one code byte and a value of fixed size. A repeated field overwrites the
// earlier one.
int32_t DecodeHistoryRequest(const std::string& message, sHistoryQuery& query)
{
    if (message.size() < 6 || static_cast<uint8_t>(message[2]) != 3 || static_cast<uint8_t>(message[4]) != 1) {
        return kErrUnparseable;
    }
    query = {};
    query.kind = static_cast<uint8_t>(message[3]);
    if (query.kind < 1 || query.kind > 5) {
        return kErrUnparseable;
    }
    const size_t nul = message.find('\0', 5);
    if (nul == std::string::npos) {
        return kErrUnparseable;
    }
    query.symbol = message.substr(5, nul - 5);
    bool hasInterval = false;
    size_t pos = nul + 1;
    while (pos < message.size()) {
        const int code = static_cast<uint8_t>(message[pos++]);
        size_t size = 0;
        switch (code) {
        case 2: case 4: case 5: case 6: size = 4; break;
        case 3: size = 2; break;
        case 7: case 8: case 9: case 10: size = 3; break;
        case 12: case 14: case 21: size = 1; break;
        // An unknown code has no known size, so the fields behind it cannot be found and the
        // request is refused.
        default: return kErrField;
        }
        // One length check covers all the reads in the second switch. It subtracts instead of
        // adding to pos, which is never beyond the size.
        if (message.size() - pos < size) {
            return kErrUnparseable;
        }
        int64_t value = 0;
        switch (code) {
        case 2:
            query.interval = static_cast<int32_t>(Read32(message, pos));
            hasInterval = true;
            break;
        case 3:
            value = static_cast<uint8_t>(message[pos]) | (static_cast<uint8_t>(message[pos + 1]) << 8);
            // The meaning of this field depends on the kind: a number of periods for end-of-day
            // requests, a number of days for the others.
            if (query.kind == 3) {
                query.maxDatapoints = static_cast<uint32_t>(value);
            } else {
                query.maxDays = static_cast<uint32_t>(value);
            }
            break;
        case 4: {
            const auto points = static_cast<int32_t>(Read32(message, pos));
            // Counts with the top bit set are refused; 0 is accepted and means no limit.
            if (points < 0) {
                return kErrDatapoints;
            }
            query.maxDatapoints = static_cast<uint32_t>(points);
            break;
        }
        case 5:
        case 6:
            if (!DecodeDate(message, pos, value)) {
                return code == 5 ? kErrStartDate : kErrStopDate;
            }
            (code == 5 ? query.beginDay : query.endDay) = value;
            break;
        case 7:
        case 8:
        case 9:
        case 10: {
            if (!DecodeTime(message, pos, value)) {
                static constexpr int32_t kErrors[] = {kErrStartTime, kErrStopTime, kErrFilterStart, kErrFilterStop};
                return kErrors[code - 7];
            }
            auto& target = code == 7 ? query.beginTime : code == 8 ? query.endTime : code == 9 ? query.filterBegin
                                                                                               : query.filterEnd;
            target = value;
            break;
        }
        case 12:
            if (static_cast<uint8_t>(message[pos]) > 1) {
                return kErrLabel;
            }
            query.labelAtBeginning = message[pos] == 1;
            break;
        case 14:
            query.oldestFirst = message[pos] != 0;
            break;
        case 21:
            query.includeToday = message[pos] != 0;
            break;
        default:
            break;
        }
        pos += size;
    }
    if (query.kind == 3) {
        // The interval starts at 0, so an end-of-day request without a period is refused here as
        // well. Ticks need no interval and skip both checks.
        if (query.interval < 1 || query.interval > 3) {
            return kErrUnparseable;
        }
    } else if (query.kind != 1 && (!hasInterval || query.interval <= 0)) {
        return kErrInterval;
    }
    return 0;
}

// Collects records into frames (zlib blocks, or one frame per record) and
// writes them, watching for the client's abort.
class CHistoryServer::CReplyWriter {
public:
    CReplyWriter(int fd, const CHistoryServer& server) : m_fd(fd), m_server(server) {}

    bool Add(const std::string& record)
    {
        if (!m_server.m_config.compress) {
            return Write(Frame(record));
        }
        // Inside a block each record keeps its own two-byte length, the same form as an unpacked
        // frame, so the reader can split the block again after inflating it.
        m_block += static_cast<char>(record.size() & 0xFF);
        m_block += static_cast<char>((record.size() >> 8) & 0xFF);
        m_block += record;
        // Kept beside the block so that Flush can still send the records singly when packing does
        // not work out.
        m_records.push_back(record);
        return m_block.size() < kBlockTarget || Flush();
    }

    bool Flush()
    {
        if (m_block.empty()) {
            // Nothing to send is a success only if no earlier write has failed.
            return !m_failed;
        }
        uLongf size = compressBound(m_block.size());
        // Two bytes are reserved in front for the lead of a packed frame; zlib writes behind them.
        std::string packed(size + 2, '\0');
        packed[0] = 21;
        packed[1] = 1;
        const int result = compress2(reinterpret_cast<Bytef*>(packed.data() + 2), &size,
                                     reinterpret_cast<const Bytef*>(m_block.data()), m_block.size(), 1);
        bool ok = true;
        // The packed data and its lead must fit the frame's 16-bit length. If they do not, or if
        // zlib reports an error, the records go out one frame each.
        if (result == Z_OK && size + 2 <= 0xFFFF) {
            packed.resize(size + 2);
            ok = Write(Frame(packed));
        } else {
            for (const auto& r : m_records) {
                if (!(ok = Write(Frame(r)))) {
                    break;
                }
            }
        }
        m_block.clear();
        m_records.clear();
        return ok;
    }

    bool Write(const std::string& bytes)
    {
        size_t off = 0;
        // A failure is final: once m_failed is set, later calls send nothing and return false.
        // Partial sends move the offset on and the loop continues from there.
        while (!m_failed && off < bytes.size()) {
            if (ClientGaveUp()) {
                m_failed = true;
                break;
            }
            // Without MSG_NOSIGNAL, writing to a connection closed by the client would raise
            // SIGPIPE and by default end the process.
            const ssize_t n = ::send(m_fd, bytes.data() + off, bytes.size() - off, MSG_NOSIGNAL | MSG_DONTWAIT);
            if (n > 0) {
                off += static_cast<size_t>(n);
            } else if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR)) {
                if (!WaitFor(m_fd, POLLOUT, m_server.m_config.ioTimeout, m_server.m_stop)) {
                    m_failed = true;
                }
            } else {
                m_failed = true;
            }
        }
        return !m_failed;
    }

private:
    // The byte 2 (or a close) from the client abandons the request.
    bool ClientGaveUp()
    {
        if (m_server.m_stop.load()) {
            return true;
        }
        pollfd p{m_fd, POLLIN, 0};
        if (::poll(&p, 1, 0) <= 0) {
            return false;
        }
        char byte = 0;
        // This takes a byte off the socket, so it must not run while a message is still to be
        // read. Bytes other than 2 are dropped. A client that merely closes its sending side also
        // reads as 0 here and counts as gone.
        const ssize_t n = ::recv(m_fd, &byte, 1, MSG_DONTWAIT);
        return n == 0 || (n == 1 && byte == 2) || (n < 0 && errno != EAGAIN && errno != EINTR);
    }

    int m_fd;
    const CHistoryServer& m_server;
    std::string m_block;
    std::vector<std::string> m_records;
    bool m_failed = false;
};

CHistoryServer::CHistoryServer(CHistorySource& source, sHistoryServerConfig config)
    : m_source(source)
    , m_config(std::move(config))
{
}

CHistoryServer::~CHistoryServer()
{
    Stop();
}

bool CHistoryServer::Listen(int port)
{
    m_listenFd = OpenLoopbackListener(port, false, 64, m_port);
    if (m_listenFd < 0) {
        return false;
    }
    m_acceptThread = std::thread([this] { AcceptLoop(); });
    return true;
}

void CHistoryServer::Stop()
{
    // The order matters: with the accept thread joined first, no new connection can appear while
    // the rest are joined, and the listening socket is closed when nobody polls it any more. A
    // second call finds nothing left to do, so the destructor may follow an explicit Stop.
    m_stop.store(true);
    if (m_acceptThread.joinable()) {
        m_acceptThread.join();
    }
    ReapConnections(true);
    if (m_listenFd >= 0) {
        ::close(m_listenFd);
        m_listenFd = -1;
    }
}

void CHistoryServer::ReapConnections(bool all)
{
    std::list<std::unique_ptr<sConnection>> ended;
    {
        std::lock_guard lock(m_mutex);
        for (auto it = m_connections.begin(); it != m_connections.end();) {
            if (all || (*it)->done.load()) {
                ended.push_back(std::move(*it));
                it = m_connections.erase(it);
            } else {
                ++it;
            }
        }
    }
    // Joined outside the lock, so the mutex is not held while a connection thread finishes. With
    // all set, this waits for connections that are still being served.
    for (auto& c : ended) {
        c->thread.join();
    }
}

void CHistoryServer::AcceptLoop()
{
    while (!m_stop.load()) {
        ReapConnections(false);
        pollfd p{m_listenFd, POLLIN, 0};
        if (::poll(&p, 1, static_cast<int>(kSlice.count())) <= 0) {
            continue;
        }
        // Accepted sockets do not block; reads and writes go through WaitFor, which keeps them
        // responsive to a stop.
        const int fd = ::accept4(m_listenFd, nullptr, nullptr, SOCK_CLOEXEC | SOCK_NONBLOCK);
        if (fd < 0) {
            continue;
        }
        // Only this thread raises the count, so between the check and the increment it can only
        // fall and the limit holds. The busy reply is tried once and not waited for, to keep the
        // accept loop going.
        if (m_active.load() >= m_config.maxConnections) {
            const std::string busy = Frame(ErrorRecord(kErrBusy)) + Frame(std::string{'\x04', '\0'});
            [[maybe_unused]] const ssize_t n = ::send(fd, busy.data(), busy.size(), MSG_NOSIGNAL | MSG_DONTWAIT);
            ::close(fd);
            continue;
        }
        ++m_active;
        auto connection = std::make_unique<sConnection>();
        sConnection* raw = connection.get();
        {
            std::lock_guard lock(m_mutex);
            m_connections.push_back(std::move(connection));
        }
        // The thread member is set after the entry is in the list. That works because reaping
        // happens on this same thread, or in Stop after this thread was joined, so no entry is
        // joined before its thread is assigned.
        raw->thread = std::thread([this, fd, raw] {
            Serve(fd);
            ::close(fd);
            --m_active;
            // Set last, so a reaper that sees it has next to nothing left to wait for.
            raw->done.store(true);
        });
    }
}

void CHistoryServer::Serve(int fd)
{
    CReplyWriter writer(fd, *this);
    auto readMessage = [&](std::string& message) -> int32_t {
        std::string header;
        if (!ReadExactly(fd, 2, header, m_config.ioTimeout, m_stop)) {
            return -1;
        }
        const size_t length = static_cast<uint8_t>(header[0]) | (static_cast<uint8_t>(header[1]) << 8);
        // Checked before reading: a message never needs more than this.
        if (length + 2 > kMaxMessage || length < 3) {
            // The login and request checks read up to index 3, which a length of 3 or more covers
            // together with the two length bytes.
            return kErrUnparseable;
        }
        std::string rest;
        if (!ReadExactly(fd, length, rest, m_config.ioTimeout, m_stop)) {
            return -1;
        }
        // The length bytes stay in front, as the decoders count their positions from them.
        message = header + rest;
        return 0;
    };
    auto fail = [&](int32_t code) {
        if (code > 0) {
            writer.Write(Frame(ErrorRecord(code)) + Frame(std::string{'\x04', '\0'}));
        }
    };

    std::string login;
    int32_t result = readMessage(login);
    if (result != 0) {
        fail(result);
        return;
    }
    if (static_cast<uint8_t>(login[2]) != 1 || static_cast<uint8_t>(login[3]) != 9) {
        fail(kErrUnparseable);
        return;
    }
    // The text begins at byte 5 and ends at its first zero byte; a login too short to hold any
    // text gives an empty string.
    const std::string loginText = login.size() > 5 ? std::string(login.c_str() + 5) : std::string{};
    std::string request;
    // Read before the login text is compared, so both messages are off the socket when a refused
    // login is answered.
    result = readMessage(request);
    if (result != 0) {
        fail(result);
        return;
    }
    if (!m_config.loginString.empty() && loginText != m_config.loginString) {
        fail(kErrUser);
        return;
    }
    sHistoryQuery query;
    result = DecodeHistoryRequest(request, query);
    if (result != 0) {
        fail(result);
        return;
    }
    if (!CSymbolUniverse::IsValidSymbolText(query.symbol)) {
        fail(kErrSymbol);
        return;
    }
    sHistorySymbolInfo info;
    // A well-formed symbol that the source does not know is no error: the reply then consists of
    // the end frame alone.
    if (m_source.FindSymbol(query.symbol, info)) {
        CHistoryQuery run(m_source, query, info);
        if (!run.Run([&](const std::string& record) { return writer.Add(record); })) {
            // The client left or the writer failed, so the connection closes without an end frame
            // and is not counted as served.
            return;
        }
    }
    // The last block is usually below the target size and would be lost without this flush; it has
    // to go out before the end frame.
    if (writer.Flush() && writer.Write(Frame(std::string{'\x04', '\0'}))) {
        ++m_served;
    }
}

} // namespace tw::vsim
