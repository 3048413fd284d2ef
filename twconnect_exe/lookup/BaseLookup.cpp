/*
 * Shared base for lookups that ask a server on behalf of one client: it holds the non-blocking TCP
 * connection to that server, the buffered reply to the client, and helpers for splitting requests
 * and wording errors. Control runs from ConnectToServer to SendToServer and then ReadServerLines
 * or ReceiveFromServer, with waits for the server going through WaitServer. Replies collect in
 * m_replyBuffer, where m_replySent marks what has already gone, and leave through FlushToClient,
 * which also tells the shared queue budget how much is pending. Server failures are kept in
 * m_lastServerError as Winsock-style codes. Reset must run before the object serves another
 * request.
 */
#include "twconnect_exe/lookup/BaseLookup.h"

#include "common/EchoText.h"
#include "twconnect_exe/core/ClientQueueBudget.h"
#include "twconnect_exe/lookup/LookupGuards.h"

#include <arpa/inet.h>
#include <cerrno>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <thread>
#include <vector>

#include <fmt/format.h>

namespace tw {

namespace {

// Atomic because it is one value for all lookups and may be set while others are being
// constructed. Each constructor copies it into m_receiveTimeout, so a change reaches only lookups
// made later.
std::atomic<int64_t> g_defaultReceiveTimeoutMs{CBaseLookup::kDefaultServerReceiveTimeout.count()};

// Waits are cut into slices so a stopping thread is noticed quickly.
constexpr std::chrono::milliseconds kWaitSlice{100};
constexpr auto kPauseBetweenAttempts = std::chrono::milliseconds(100);

struct sSocketErrorName {
    int code;
    const char* name;
};

// Winsock numbers, which is the form SocketErrorText receives. It is searched from front to back,
// so the order carries no meaning.
constexpr sSocketErrorName kSocketErrorNames[] = {
    {10014, "WSAEFAULT"},          {10022, "WSAEINVAL"},       {10024, "WSAEMFILE"},
    {10036, "WSAEINPROGRESS"},     {10038, "WSAENOTSOCK"},     {10039, "WSAEDESTADDRREQ"},
    {10040, "WSAEMSGSIZE"},        {10041, "WSAEPROTOTYPE"},   {10043, "WSAEPROTONOSUPPORT"},
    {10044, "WSAESOCKTNOSUPPORT"}, {10045, "WSAEOPNOTSUPP"},   {10047, "WSAEAFNOSUPPORT"},
    {10048, "WSAEADDRINUSE"},      {10049, "WSAEADDRNOTAVAIL"}, {10050, "WSAENETDOWN"},
    {10051, "WSAENETUNREACH"},     {10053, "WSAECONNABORTED"}, {10054, "WSAECONNRESET"},
    {10055, "WSAENOBUFS"},         {10057, "WSAENOTCONN"},     {10058, "WSAESHUTDOWN"},
    {10061, "WSAECONNREFUSED"},    {10093, "WSANOTINITIALISED"},
};

// Strips blanks only, so tabs and line ends stay. A text of blanks alone gives an empty string:
// begin runs up to end, and the second loop then has nothing to do.
std::string TrimSpaces(std::string_view text)
{
    size_t begin = 0;
    size_t end = text.size();
    while (begin < end && text[begin] == ' ') {
        ++begin;
    }
    while (end > begin && text[end - 1] == ' ') {
        --end;
    }
    return std::string(text.substr(begin, end - begin));
}

void SetBlocking(int fd, bool blocking)
{
    // The current flags are read first so that only O_NONBLOCK changes. When they cannot be read
    // the descriptor is left as it is, since writing a guess would wipe the other flags.
    const int flags = ::fcntl(fd, F_GETFL, 0);
    if (flags >= 0) {
        ::fcntl(fd, F_SETFL, blocking ? (flags & ~O_NONBLOCK) : (flags | O_NONBLOCK));
    }
}

} // namespace

// Code 0 means no error and gives an empty text. 10054 gives "Socket Error: 10054
// (WSAECONNRESET)."; a number that is not in the table, such as 10060, gives "Unknown Socket
// Error: 10060."
std::string SocketErrorText(int code)
{
    if (code == 0) {
        return {};
    }
    for (const auto& entry : kSocketErrorNames) {
        if (entry.code == code) {
            return fmt::format("Socket Error: {} ({}).", code, entry.name);
        }
    }
    return fmt::format("Unknown Socket Error: {}.", code);
}

void CBaseLookup::SetDefaultServerReceiveTimeout(std::chrono::milliseconds timeout)
{
    // Zero and negative values become 1 ms. With a timeout of 0 WaitServer would report a timeout
    // before polling even once.
    g_defaultReceiveTimeoutMs.store(std::max<int64_t>(1, timeout.count()));
}

std::chrono::milliseconds CBaseLookup::GetDefaultServerReceiveTimeout()
{
    return std::chrono::milliseconds(g_defaultReceiveTimeoutMs.load());
}

// A lookup may exist without a thread: its client id is then -1, and the forwarding methods below
// answer with empty values or -1 instead of calling through the null pointer.
CBaseLookup::CBaseLookup(CTWConnectThreadMux* thread, const CSocketStats& stats)
    : m_receiveTimeout(GetDefaultServerReceiveTimeout())
    , m_thread(thread)
    , m_stats(stats)
{
    m_clientId = thread ? thread->GetClientId() : -1;
    m_log.SetId(m_clientId);
}

CBaseLookup::~CBaseLookup()
{
    // The budget knows this object by its address, so the entry has to go before the memory does.
    CloseServerSocket();
    CClientQueueBudget::Instance().Remove(this);
}

void CBaseLookup::ReportReplyBuffer()
{
    CClientQueueBudget& budget = CClientQueueBudget::Instance();
    // Only unsent bytes are reported, not the part of the buffer that was sent but not yet erased.
    budget.Report(this, PendingReply());
    // An emptied buffer that grew large gives its memory back.
    if (m_replyBuffer.empty() && m_replyBuffer.capacity() > kKeptReplyCapacity) {
        // clear() would keep the capacity; swapping with a temporary string hands the allocation
        // to the temporary, which frees it at once.
        std::string().swap(m_replyBuffer);
        CClientQueueBudget::ReleaseFreeMemory();
    }
}

// Brings back the per-request state: timeouts, attempts, flags, request id and reply. The receive
// timeout is kept, and the server connection is closed, so the next request has to connect again.
void CBaseLookup::Reset()
{
    m_timeoutBase = kDefaultTimeoutBase;
    m_attempts = kDefaultAttempts;
    m_dataSent = false;
    ClearReply();
    // Comes after ClearReply so that the budget sees zero pending bytes and an oversized buffer is
    // released.
    ReportReplyBuffer();
    m_requestId.clear();
    m_oldForm = false;
    m_errorSent = false;
    CloseServerSocket();
}

// Rejects an empty symbol, any lower-case letter and the characters "?", "[" and "]"; everything
// else passes, blanks and commas included. The cast matters because std::islower is undefined for
// negative char values.
bool CBaseLookup::IsValidSymbol(const std::string& symbol) const
{
    if (symbol.empty()) {
        return false;
    }
    for (const char c : symbol) {
        if (std::islower(static_cast<unsigned char>(c)) || c == '?' || c == '[' || c == ']') {
            return false;
        }
    }
    return true;
}

std::string CBaseLookup::DecompressMemoryErrorText() const
{
    return "There was not enough memory to uncompress!";
}

std::string CBaseLookup::DecompressBufferErrorText() const
{
    return "There was not enough room in the output buffer to uncompress!";
}

std::string CBaseLookup::DecompressDataErrorText() const
{
    return "Invalid or incomplete deflate data";
}

// The cases are zlib's return codes from Z_VERSION_ERROR (-6) to Z_STREAM_ERROR (-2). Anything
// else, Z_ERRNO (-1) included, is reported by number.
std::string CBaseLookup::CompressErrorText(int zlibResult) const
{
    switch (zlibResult) {
    case -6:
        return "zlib version mismatch!";
    case -5:
        return DecompressBufferErrorText();
    case -4:
        return DecompressMemoryErrorText();
    case -3:
        return DecompressDataErrorText();
    case -2:
        return "The level parameter is invalid!";
    default:
        return fmt::format("Unknown compress error {}", zlibResult);
    }
}

std::string CBaseLookup::InvalidSymbolText() const
{
    return "Invalid symbol.";
}

// Puts the request id and a comma at the end of text when append is true, otherwise in front of
// it. Without a request id the text stays unchanged, so callers need not test for one.
void CBaseLookup::AddRequestIdPrefix(std::string& text, bool append)
{
    if (m_requestId.empty()) {
        return;
    }
    // The client's own bytes: printable ones only go back.
    if (append) {
        text += EchoText(m_requestId);
        text += ',';
    } else {
        text.insert(0, EchoText(m_requestId) + ",");
    }
}

// Fills the fields from what follows the first separator; the part before it is skipped. With ','
// and three fields, "X,ABC, 5" sets the first to "ABC" and the second to "5", while the third
// keeps its earlier value, merely trimmed. A caller can therefore preset defaults. A field that is
// present but empty, as after the last comma of "X,ABC,", does overwrite its default.
void CBaseLookup::SplitRequestFields(char separator, std::string_view request,
                                     std::initializer_list<std::string*> fields)
{
    // Semicolons are dropped before the split, so "A;B" arrives in a field as "AB".
    std::string text;
    text.reserve(request.size());
    for (const char c : request) {
        if (c != ';') {
            text += c;
        }
    }
    const size_t first = text.find(separator);
    // Without a separator there is nothing to hand out: the first field is trimmed and the others
    // are not touched.
    if (first == std::string::npos) {
        if (fields.size() > 0 && *fields.begin()) {
            **fields.begin() = TrimSpaces(**fields.begin());
        }
        return;
    }
    std::string_view rest(text);
    rest.remove_prefix(first + 1);
    size_t index = 0;
    bool exhausted = false;
    for (std::string* field : fields) {
        // A null pointer ends the list early, and at most twelve fields are filled.
        if (!field || index >= 12) {
            break;
        }
        if (!exhausted) {
            const size_t next = rest.find(separator);
            // The twelfth field (index 11) takes all the remaining text, further separators
            // included; so does whichever field meets the last piece.
            if (index == 11 || next == std::string_view::npos) {
                *field = std::string(rest);
                rest = {};
                // From here on later fields are only trimmed. An empty rest alone could not tell
                // this, because it also occurs after a trailing separator, where one more empty
                // field is still due.
                exhausted = true;
            } else {
                *field = std::string(rest.substr(0, next));
                rest.remove_prefix(next + 1);
            }
        }
        *field = TrimSpaces(*field);
        ++index;
    }
}

// Both bounds are inclusive and count separators, not fields: "a,b,c" has 2.
bool CBaseLookup::CheckSeparatorCount(int minimum, int maximum, char separator, std::string_view text)
{
    const auto count = static_cast<int>(std::count(text.begin(), text.end(), separator));
    return minimum <= count && count <= maximum;
}

sServerAddress CBaseLookup::GetServerAddress(int kind)
{
    return m_thread ? m_thread->GetServerAddress(kind) : sServerAddress{};
}

std::string CBaseLookup::GetServerLoginString(int kind)
{
    return m_thread ? m_thread->GetServerLoginString(kind) : std::string{};
}

std::string CBaseLookup::GetUserLogin()
{
    return m_thread ? m_thread->GetUserLogin() : std::string{};
}

// Sends directly and bypasses m_replyBuffer, so text sent this way while a reply is pending
// overtakes it.
int32_t CBaseLookup::SendToClient(std::string_view text)
{
    return m_thread ? m_thread->SendToClient(text) : -1;
}

// Updates under the thread's stats mutex when there is one, and without a lock when there is no
// thread or it has no mutex. The other counting and marking methods follow the same pattern.
void CBaseLookup::CountBytesSent(int64_t count)
{
    std::mutex* mutex = m_thread ? m_thread->GetStatsMutex() : nullptr;
    if (mutex) {
        std::lock_guard lock(*mutex);
        m_stats.BytesSent.Add(count);
    } else {
        m_stats.BytesSent.Add(count);
    }
}

void CBaseLookup::CountBytesReceived(int64_t count)
{
    std::mutex* mutex = m_thread ? m_thread->GetStatsMutex() : nullptr;
    if (mutex) {
        std::lock_guard lock(*mutex);
        m_stats.BytesReceived.Add(count);
    } else {
        m_stats.BytesReceived.Add(count);
    }
}

// SendToServer calls this once per complete request, however many send calls that took.
void CBaseLookup::CountMessageSent()
{
    std::mutex* mutex = m_thread ? m_thread->GetStatsMutex() : nullptr;
    if (mutex) {
        std::lock_guard lock(*mutex);
        m_stats.MessagesSent.Increment();
    } else {
        m_stats.MessagesSent.Increment();
    }
}

// ReadServerLines counts bytes but not messages, so a lookup that wants its lines counted has to
// call this itself.
void CBaseLookup::CountMessagesReceived(int64_t count)
{
    std::mutex* mutex = m_thread ? m_thread->GetStatsMutex() : nullptr;
    if (mutex) {
        std::lock_guard lock(*mutex);
        m_stats.MessagesReceived.Add(count);
    } else {
        m_stats.MessagesReceived.Add(count);
    }
}

void CBaseLookup::MarkServerConnected()
{
    std::mutex* mutex = m_thread ? m_thread->GetStatsMutex() : nullptr;
    if (mutex) {
        std::lock_guard lock(*mutex);
        m_stats.SetConnected();
    } else {
        m_stats.SetConnected();
    }
}

// Called for each block ReadServerLines receives, so the activity time advances even when a block
// completes no line.
void CBaseLookup::MarkServerActivity()
{
    std::mutex* mutex = m_thread ? m_thread->GetStatsMutex() : nullptr;
    if (mutex) {
        std::lock_guard lock(*mutex);
        m_stats.LastActivityTime = COleDateTime::GetCurrentTime();
    } else {
        m_stats.LastActivityTime = COleDateTime::GetCurrentTime();
    }
}

// Makes up to m_attempts tries, each with a longer limit: a base of 2000 ms gives 2000, 4000 and
// then 6000 ms. Any earlier connection is closed first. On failure m_lastServerError holds the
// reason of the last try.
bool CBaseLookup::ConnectToServer(const std::string& host, int port)
{
    CloseServerSocket();
    for (int attempt = 1; attempt <= m_attempts; ++attempt) {
        const int timeoutMs = m_timeoutBase * attempt;
        m_log.Log(LOG_DEBUG, LOG_STATUS, "Attempting connection to server ({}:{}) with timeout: {}ms.", host, port,
                  timeoutMs);
        if (ConnectOnce(host, port, timeoutMs)) {
            m_log.Log(LOG_DEBUG, LOG_STATUS, "Successfully connected to server");
            return true;
        }
        m_log.Log(LOG_DEBUG, LOG_STATUS, "Connection attempt failed. Error: {} - Retries remaining: {}",
                  m_lastServerError, m_attempts - attempt);
        // No pause follows the last attempt, and a stopping thread starts no further one.
        if (attempt < m_attempts) {
            if (IsStopping()) {
                break;
            }
            std::this_thread::sleep_for(kPauseBetweenAttempts);
        }
    }
    return false;
}

// One attempt: on success m_serverSocket holds a connected non-blocking socket, on failure it is
// INVALID_SOCKET and the descriptor is closed.
bool CBaseLookup::ConnectOnce(const std::string& host, int port, int timeoutMs)
{
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0) {
        m_lastServerError = SocketErrorFromErrno(errno);
        m_log.Log(LOG_LOOKUPERROR, LOG_STATUS, "Failed to create socket connecting to server {}:{}. Error: {}", host,
                  port, m_lastServerError);
        return false;
    }
    // The buffer sizes are set before connecting because TCP agrees its window scaling during the
    // handshake.
    const int size = kServerBufferSize;
    ::setsockopt(fd, SOL_SOCKET, SO_SNDBUF, &size, sizeof size);
    ::setsockopt(fd, SOL_SOCKET, SO_RCVBUF, &size, sizeof size);
    // Must precede connect; otherwise connect could block for the system's own timeout and ignore
    // both timeoutMs and a stop request.
    SetBlocking(fd, false);

    sockaddr_in address{};
    address.sin_family = AF_INET;
    // The cast would wrap an out-of-range port (70000 becomes 4464), but the range check below
    // refuses it before the address is used.
    address.sin_port = htons(static_cast<uint16_t>(port));
    // Addresses come from the login exchange as dotted IPv4; no name
    // resolution here, which could block the thread without a limit.
    if (port <= 0 || port > 65535 || ::inet_pton(AF_INET, host.c_str(), &address.sin_addr) != 1) {
        m_lastServerError = WSAEINVAL;
        ::close(fd);
        return false;
    }
    if (::connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0) {
        m_serverSocket = fd;
        m_lastServerError = 0;
        return true;
    }
    // EINPROGRESS is the normal answer of a non-blocking connect; any other error is final.
    if (errno != EINPROGRESS) {
        m_lastServerError = SocketErrorFromErrno(errno);
        m_log.Log(LOG_LOOKUPERROR, LOG_STATUS, "Connection to server {}:{} check 1 failed. Error: {}", host, port,
                  m_lastServerError);
        ::close(fd);
        return false;
    }
    // Stored before the outcome is known because WaitServer polls m_serverSocket. From here on
    // failures must go through CloseServerSocket, which also resets the member.
    m_serverSocket = fd;
    const int ready = WaitServer(POLLOUT, std::chrono::milliseconds(timeoutMs));
    if (ready == 0) {
        m_lastServerError = WSAETIMEDOUT;
        m_log.Log(LOG_DEBUG, LOG_STATUS, "Connection to server {}:{} attempt triggered {}ms timeout.", host, port,
                  timeoutMs);
        CloseServerSocket();
        return false;
    }
    if (ready < 0) {
        CloseServerSocket();
        return false;
    }
    // Writable only means that the connect has finished, not that it succeeded; a refused
    // connection also wakes poll. SO_ERROR tells the two apart.
    int error = 0;
    socklen_t length = sizeof error;
    if (::getsockopt(fd, SOL_SOCKET, SO_ERROR, &error, &length) != 0) {
        error = errno;
    }
    if (error != 0) {
        m_lastServerError = SocketErrorFromErrno(error);
        CloseServerSocket();
        return false;
    }
    m_lastServerError = 0;
    return true;
}

// Returns 1 when poll reports the socket, 0 on timeout, and -1 when the thread is stopping or poll
// fails. Only the -1 cases set m_lastServerError; after 0 the callers set the timeout code. A
// result of 1 can also mean an error or hang-up, so the following socket call has to be checked.
int CBaseLookup::WaitServer(short events, std::chrono::milliseconds timeout)
{
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    for (;;) {
        if (IsStopping()) {
            m_lastServerError = WSAEINTR;
            return -1;
        }
        const auto now = std::chrono::steady_clock::now();
        if (now >= deadline) {
            return 0;
        }
        // The extra millisecond makes up for the cast, which rounds down: with 0.4 ms left the
        // slice would be 0, and poll would spin until the deadline.
        const auto slice = std::min<std::chrono::milliseconds>(
            kWaitSlice, std::chrono::duration_cast<std::chrono::milliseconds>(deadline - now) +
                            std::chrono::milliseconds(1));
        pollfd p{m_serverSocket, events, 0};
        const int n = ::poll(&p, 1, static_cast<int>(slice.count()));
        if (n > 0) {
            return 1;
        }
        // An interrupted poll is no failure; the loop goes round again and checks the stop flag
        // and the deadline.
        if (n < 0 && errno != EINTR) {
            m_lastServerError = SocketErrorFromErrno(errno);
            return -1;
        }
    }
}

// Returns true only when all bytes were handed to the socket. After a failure part of the request
// may already have gone out, and nothing is counted.
bool CBaseLookup::SendToServer(std::string_view bytes)
{
    if (m_serverSocket == INVALID_SOCKET) {
        return false;
    }
    size_t sent = 0;
    while (sent < bytes.size()) {
        // MSG_NOSIGNAL turns a write to a closed connection into an error instead of a SIGPIPE,
        // which by default ends the process.
        const ssize_t n = ::send(m_serverSocket, bytes.data() + sent, bytes.size() - sent, MSG_NOSIGNAL);
        if (n > 0) {
            sent += static_cast<size_t>(n);
            continue;
        }
        if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR)) {
            // The timeout applies to each wait, not to the whole request, so a slow server that
            // keeps taking data is not cut off.
            const int ready = WaitServer(POLLOUT, m_receiveTimeout);
            if (ready == 1) {
                continue;
            }
            if (ready == 0) {
                m_lastServerError = WSAETIMEDOUT;
            }
        } else {
            m_lastServerError = SocketErrorFromErrno(errno);
        }
        break;
    }
    if (sent != bytes.size()) {
        m_log.Log(LOG_LOOKUPERROR, LOG_STATUS, "Send to server failed. Sent {} bytes, expected {}", sent, bytes.size());
        return false;
    }
    CountBytesSent(static_cast<int64_t>(sent));
    CountMessageSent();
    return true;
}

// Passes each non-empty line, without its line end, to onLine until the server closes the
// connection, which counts as success. A last piece without a line end is not passed on. On a
// receive error or an overlong line the client gets an error reply and the result is false.
bool CBaseLookup::ReadServerLines(size_t maxLine, const std::function<void(std::string&&)>& onLine)
{
    constexpr size_t kReceiveSize = 65535;
    std::vector<char> buffer(kReceiveSize + 1);
    // Holds the unfinished line between receives: "ab\r\ncd" delivers "ab" and keeps "cd" for the
    // next block.
    std::string carry;
    while (true) {
        const int n = ReceiveFromServer(buffer.data(), static_cast<int>(kReceiveSize));
        if (n == 0) {
            return true;
        }
        if (n < 0) {
            SendError(ServerReceiveFailedText(-n));
            return false;
        }
        CountBytesReceived(n);
        MarkServerActivity();
        // The buffer has one byte more than is received, so this terminator fits. The append below
        // stops at the first zero byte, so the rest of a block after an embedded zero is left out.
        buffer[static_cast<size_t>(n)] = '\0';
        carry.append(buffer.data(), std::char_traits<char>::length(buffer.data()));
        size_t start = 0;
        while (true) {
            // CR and LF each end a line. The empty line found between the two of a CRLF pair is
            // skipped below, even when the pair is split across two receives.
            const size_t eol = carry.find_first_of("\r\n", start);
            if (eol == std::string::npos) {
                break;
            }
            std::string line = carry.substr(start, eol - start);
            start = eol + 1;
            if (!line.empty()) {
                onLine(std::move(line));
            }
        }
        // The finished lines are removed in one go after the loop rather than one by one, which
        // would move the rest for each line.
        carry.erase(0, start);
        // Checked only after complete lines are taken out, so the limit bounds the unfinished
        // remainder and with it the memory a server can make this hold.
        if (carry.size() > maxLine) {
            SendError(kServerAnswerTooLongText);
            return false;
        }
    }
}

// Returns the number of bytes read, 0 when the server has closed the connection, or a negated
// error code. With wait false and no data it returns -WSAEWOULDBLOCK at once and leaves
// m_lastServerError alone.
int CBaseLookup::ReceiveFromServer(void* buffer, int length, bool wait)
{
    if (m_serverSocket == INVALID_SOCKET) {
        m_lastServerError = WSAENOTSOCK;
        return -WSAENOTSOCK;
    }
    for (;;) {
        const ssize_t n = ::recv(m_serverSocket, buffer, static_cast<size_t>(length), 0);
        if (n >= 0) {
            m_lastServerError = 0;
            return static_cast<int>(n);
        }
        if (errno == EINTR) {
            continue;
        }
        if (errno != EAGAIN && errno != EWOULDBLOCK) {
            m_lastServerError = SocketErrorFromErrno(errno);
            return -m_lastServerError;
        }
        if (!wait) {
            return -WSAEWOULDBLOCK;
        }
        const int ready = WaitServer(POLLIN, m_receiveTimeout);
        if (ready == 0) {
            m_lastServerError = WSAETIMEDOUT;
            return -WSAETIMEDOUT;
        }
        if (ready < 0) {
            // The result must be negative here, since 0 would read as an orderly close; WSAEINTR
            // stands in if no code was recorded.
            return -(m_lastServerError ? m_lastServerError : WSAEINTR);
        }
    }
}

void CBaseLookup::AbortServerRequest()
{
    if (m_serverSocket == INVALID_SOCKET) {
        return;
    }
    const char abort = 2;
    // A single try that never waits: if the byte does not fit, closing the socket still ends the
    // request. It is counted only when it went out.
    if (::send(m_serverSocket, &abort, 1, MSG_NOSIGNAL | MSG_DONTWAIT) == 1) {
        CountBytesSent(1);
        CountMessageSent();
    }
    CloseServerSocket();
}

void CBaseLookup::CloseServerSocket()
{
    if (m_serverSocket != INVALID_SOCKET) {
        ::close(m_serverSocket);
        m_serverSocket = INVALID_SOCKET;
    }
}

// Sends an error and the end marker together. With request id "7" and text "No data" the client
// gets "7,E,No data," and "7,!ENDMSG!," on two lines; the old form carries no request id.
void CBaseLookup::SendError(const std::string& text)
{
    m_errorSent = true;
    std::string reply;
    if (m_oldForm) {
        reply = "!ERROR! " + text + "\r\n\r\n!ENDMSG!\r\n";
    } else {
        AddRequestIdPrefix(reply, true);
        reply += "E,";
        reply += text;
        reply += ",\r\n";
        AddRequestIdPrefix(reply, true);
        reply += "!ENDMSG!,\r\n";
    }
    m_log.LogText(LOG_LOOKUPERROR, LOG_TO_CLIENT, reply);
    // Appended to the buffer, not sent directly, so it cannot overtake reply data still waiting
    // there.
    m_replyBuffer += reply;
    FlushToClient();
}

void CBaseLookup::SendWithEnd(std::string reply)
{
    if (m_oldForm) {
        reply += "\r\n!ENDMSG!\r\n";
    } else {
        AddRequestIdPrefix(reply, true);
        reply += "!ENDMSG!,\r\n";
    }
    m_log.LogText(LOG_LOOKUPREQUEST, LOG_TO_CLIENT, reply);
    m_replyBuffer += reply;
    FlushToClient();
}

// Sends what it can and returns the number of bytes still pending. It normally returns without
// waiting for the client, but stays in the loop while mustWait holds, which slows the reading from
// the server to the client's pace. A result of 0 means either that everything went or that the
// reply was dropped because there is no client.
int32_t CBaseLookup::FlushToClient()
{
    if (!m_thread) {
        AbortServerRequest();
        ClearReply();
        ReportReplyBuffer();
        return 0;
    }
    // Past its own limit, or the largest while all connections together
    // hold more than theirs, the buffer waits for the client.
    const CClientQueueBudget& budget = CClientQueueBudget::Instance();
    const auto mustWait = [&] { return PendingReply() > kReplyHoldBytes || budget.ShouldCut(this); };
    do {
        if (PendingReply() == 0) {
            ClearReply();
            ReportReplyBuffer();
            return 0;
        }
        const int32_t n = m_thread->SendToClient(std::string_view(m_replyBuffer).substr(m_replySent));
        if (n >= 0) {
            // What went is only passed over; the buffer moves its rest to
            // the front once the sent part is most of it, so a client that
            // reads slowly does not make every send move the whole reply.
            m_replySent += static_cast<size_t>(n);
            if (m_replySent == m_replyBuffer.size()) {
                ClearReply();
            } else if (m_replySent >= kReplyCompactBytes && m_replySent * 2 >= m_replyBuffer.size()) {
                m_replyBuffer.erase(0, m_replySent);
                m_replySent = 0;
            }
        } else if (n == -WSAEWOULDBLOCK) {
            // Below the limits the loop ends here with the rest kept for a later flush; above them
            // the wait keeps the loop from spinning on a full socket.
            if (mustWait()) {
                m_thread->WaitClientWritable(std::chrono::milliseconds(100));
            }
        } else {
            // The client is gone (or was given up on): nobody will read
            // the rest, and the vendor need not produce it.
            AbortServerRequest();
            ClearReply();
            ReportReplyBuffer();
            return 0;
        }
        // Must come before the loop condition, so that the budget decides on the size after this
        // send.
        ReportReplyBuffer();
    } while (mustWait());
    return static_cast<int32_t>(PendingReply());
}

// Buffer and offset are reset together; an old m_replySent would make the next reply start in the
// middle.
void CBaseLookup::ClearReply()
{
    m_replyBuffer.clear();
    m_replySent = 0;
}

// Blocks until the reply has gone or been dropped. Without a thread FlushToClient empties the
// buffer, so m_thread is not used below in that case.
void CBaseLookup::FlushReplyBuffer()
{
    while (PendingReply() != 0) {
        const size_t before = PendingReply();
        FlushToClient();
        // Waits only when the flush made no progress; after a partial send it tries again at once.
        if (PendingReply() != 0 && PendingReply() == before) {
            m_thread->WaitClientWritable(std::chrono::milliseconds(100));
        }
    }
}

} // namespace tw
