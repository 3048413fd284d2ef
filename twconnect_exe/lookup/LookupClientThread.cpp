/*
 * Serves one lookup client on a thread of its own. Start hands over the accepted socket,
 * InitInstance attaches it on the new thread, and from then on socket notifications drive the
 * work: received text is cut into lines, and each line either sets the client name or protocol or
 * is offered to the lookup services in slot order. Replies go out through SendToClient, which also
 * decides when a client is given up. The service set depends on the protocol version and is
 * replaced when the client selects one. m_statsMutex guards the statistics and the service slots,
 * so that both can be read while requests run.
 */
#include "twconnect_exe/lookup/LookupClientThread.h"

#include "twconnect_exe/core/ClientQueueBudget.h"

#include "common/EchoText.h"

#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <exception>

#include "twconnect_exe/lookup/LookupConnectionList.h"
#include "common/VersionText.h"
#include "twconnect_exe/core/ProgramVersion.h"

namespace tw {

namespace {

// Shared by all connections and raised atomically, so clients accepted at the same time get
// different ids; the first one is 1.
std::atomic<int32_t> g_lastLookupClientId{0};

constexpr std::string_view kSetClientName = "S,SET CLIENT NAME";
constexpr std::string_view kSetProtocol = "S,SET PROTOCOL";
constexpr size_t kSetClientNamePrefix = 18; // "S,SET CLIENT NAME,"
constexpr size_t kSetProtocolPrefix = 15;   // "S,SET PROTOCOL,"
constexpr size_t kLoggedDataBytes = 256;

// Cuts the given characters from both ends only, never from the middle; a text made up of nothing
// else gives an empty string.
std::string Trim(std::string_view text, std::string_view characters)
{
    const size_t begin = text.find_first_not_of(characters);
    if (begin == std::string_view::npos) {
        return {};
    }
    const size_t end = text.find_last_not_of(characters);
    return std::string(text.substr(begin, end - begin + 1));
}

// Times keep the later of the two values while counters add up. The status is always set to not
// connected, so a merged result says nothing about a single service's link.
void MergeStats(CSocketStats& into, const CSocketStats& from)
{
    if (into.ConnectTime < from.ConnectTime) {
        into.ConnectTime = from.ConnectTime;
    }
    if (into.LastActivityTime < from.LastActivityTime) {
        into.LastActivityTime = from.LastActivityTime;
    }
    into.BytesSent.Add(from.BytesSent.Value);
    into.BytesReceived.Add(from.BytesReceived.Value);
    into.MessagesSent.Add(from.MessagesSent.Value);
    into.MessagesReceived.Add(from.MessagesReceived.Value);
    into.Status.Value = CSocketStats::kNotConnected;
}

} // namespace

void CLookupClientSocket::OnReceive(int /*error*/)
{
    // The error is not passed on: the Receive that follows reports any failure itself.
    m_thread->OnClientReceive();
}

void CLookupClientSocket::OnClose(int /*error*/)
{
    m_thread->OnClientClose();
}

CLookupClientThread::CLookupClientThread(std::shared_ptr<CLookupConnectionList> list,
                                         std::shared_ptr<CLookupServerInfo> serverInfo)
    : m_list(std::move(list))
    , m_serverInfo(std::move(serverInfo))
    , m_receiveBuffer(new char[kReceiveBufferSize])
    , m_clientId(++g_lastLookupClientId)
{
    m_clientStats.ClientType = CLIENT_TYPE_LOOKUP;
    m_clientStats.ClientId = m_clientId;
    m_log.SetId(m_clientId);
    // Services exist before the client names a protocol, so a client that never sends S,SET
    // PROTOCOL is served by this row.
    SelectLookupClasses(LOOKUP_ROW_49);
}

CLookupClientThread::~CLookupClientThread()
{
    // Nothing of this object may run once its members go: end the thread
    // here (the base destructor would be too late).
    if (m_started) {
        // Join is repeated until it succeeds, so the destructor waits as long as the thread needs
        // to finish its current request.
        RequestStop();
        while (!Join(std::chrono::hours(1))) {
        }
    }
    ReleaseServices();
    if (m_list) {
        // Also covers an object whose thread never ran. After a normal end this is a second
        // Remove, because EndConnection has already made one.
        m_list->Remove(this);
    }
    // Still set only if InitInstance never took the socket over; otherwise the handle belongs to
    // m_socket.
    if (m_handedSocket != INVALID_SOCKET) {
        ::close(m_handedSocket);
    }
}

bool CLookupClientThread::Start(SOCKET handle)
{
    // Stored before the thread is created because InitInstance reads it there. If CreateThread
    // fails the caller keeps the handle; after that this object owns it.
    m_handedSocket = handle;
    if (!CreateThread(true)) {
        m_handedSocket = INVALID_SOCKET; // still the caller's
        return false;
    }
    m_started = true;
    return ResumeThread();
}

void CLookupClientThread::SetClientName(const std::string& name)
{
    std::lock_guard lock(m_statsMutex);
    m_clientStats.ClientName = name;
}

void CLookupClientThread::RequestStop()
{
    // The flag goes first: a thread busy with requests or sends sees it between steps, while one
    // waiting for messages is woken by the quit message.
    m_stopping.store(true);
    PostThreadMessage(WM_QUIT);
}

CClientStats CLookupClientThread::GetClientStatsCopy() const
{
    std::lock_guard lock(m_statsMutex);
    return m_clientStats;
}

CSocketStats CLookupClientThread::GetServiceStats() const
{
    std::lock_guard lock(m_statsMutex);
    CSocketStats merged;
    for (int slot = 0; slot < kLookupSlotCount; ++slot) {
        const auto& service = m_services[static_cast<size_t>(slot)];
        // A slot without a live service counts with its last saved figures, so totals do not drop
        // while services are being exchanged. Holding the lock also keeps ReleaseServices from
        // taking the service away during the read.
        MergeStats(merged, service ? service->GetStats() : m_serviceStats[static_cast<size_t>(slot)]);
    }
    return merged;
}

sServerAddress CLookupClientThread::GetServerAddress(int kind)
{
    return m_serverInfo ? m_serverInfo->GetServerAddress(kind) : sServerAddress{};
}

std::string CLookupClientThread::GetServerLoginString(int kind)
{
    return m_serverInfo ? m_serverInfo->GetServerLoginString(kind) : std::string{};
}

std::string CLookupClientThread::GetUserLogin()
{
    return m_serverInfo ? m_serverInfo->GetUserLogin() : std::string{};
}

std::string CLookupClientThread::GetClientName()
{
    std::lock_guard lock(m_statsMutex);
    return m_clientStats.ClientName;
}

bool CLookupClientThread::InitInstance()
{
    m_socket = std::make_unique<CLookupClientSocket>(this);
    const SOCKET handle = m_handedSocket;
    // Cleared at once, so that the destructor cannot close a handle that m_socket now owns.
    m_handedSocket = INVALID_SOCKET;
    if (handle == INVALID_SOCKET || !m_socket->Attach(handle, FD_ALL_EVENTS)) {
        m_log.Log(LOG_LOOKUPERROR, LOG_STATUS, "Unable to take over the client socket. Error: {}",
                  CAsyncSocket::GetLastError());
        // Closed by hand only when the failed Attach left m_socket without a handle; otherwise
        // m_socket still holds it and a close here would be a second one.
        if (handle != INVALID_SOCKET && m_socket->GetSocketHandle() == INVALID_SOCKET) {
            ::close(handle);
        }
        return false;
    }
    const int size = kClientSendBufferSize;
    m_socket->SetSockOpt(SO_SNDBUF, &size, sizeof size);
    return true;
}

int CLookupClientThread::ExitInstance()
{
    // Leaves the connection list before the socket and the services go. After a client close the
    // list entry is already gone and this does nothing.
    EndConnection();
    if (m_socket) {
        m_socket->Close();
        m_socket.reset();
    }
    ReleaseServices();
    // What the connection's buffers held goes back to the system.
    CClientQueueBudget::ReleaseFreeMemory();
    m_log.Log(LOG_INFORMATION, LOG_STATUS, "LOOKUP SOCKET CLOSED - {}", GetClientName());
    return CTWConnectThreadMux::ExitInstance();
}

void CLookupClientThread::EndConnection()
{
    // Both the client's close and ExitInstance come through here, and m_ended makes only the first
    // one count. It also stops OnClientReceive from reading any further.
    if (!m_ended) {
        m_ended = true;
        if (m_list) {
            m_list->Remove(this);
        }
    }
}

void CLookupClientThread::OnClientClose()
{
    EndConnection();
    PostQuitMessage(0);
}

// Reads once per notification, adds the bytes to m_pending and handles every complete line in it;
// an unfinished line waits there for the next read. With "abc\r\nde" received, "abc\r" is handled
// and "de" stays.
void CLookupClientThread::OnClientReceive()
{
    if (!m_socket || m_ended) {
        return;
    }
    const int count = m_socket->Receive(m_receiveBuffer.get(), kReceiveBufferSize - 1);
    // Zero bytes is the peer's orderly close, not an empty read.
    if (count == 0) {
        OnClientClose();
        return;
    }
    if (count < 0) {
        const int error = CAsyncSocket::GetLastError();
        // Nothing to read after all; the connection stays and the next notification tries again.
        if (error == WSAEWOULDBLOCK) {
            return;
        }
        m_log.Log(LOG_LOOKUPERROR, LOG_STATUS, "Receive Failed from client: Error {}.  Removing Client.", error);
        OnClientClose();
        return;
    }
    {
        std::lock_guard lock(m_statsMutex);
        m_clientStats.BytesReceived.Add(count);
    }
    m_pending.append(m_receiveBuffer.get(), static_cast<size_t>(count));

    // Both conditions are tested again after each line, since handling one may send a reply that
    // fails for good or may last until a stop is requested.
    while (!m_hardSendFailure && !m_stopping.load()) {
        // CR, LF and CR LF all end a request, as on the other ports; the LF
        // of a CR LF that arrives in a later read ends an empty line.
        const size_t end = m_pending.find_first_of("\r\n;");
        if (end == std::string::npos) {
            break;
        }
        const char terminator = m_pending[end];
        std::string line = m_pending.substr(0, end);
        size_t used = end + 1;
        if (terminator == '\r') {
            if (used < m_pending.size() && m_pending[used] == '\n') {
                ++used;
            }
            // Kept as the line a CR LF ends always was seen.
            line += '\r';
        }
        // Removed before the line is handled, so m_pending already holds only what follows it.
        m_pending.erase(0, used);
        if (m_discardingLine) {
            // The tail of a request that was too long to keep.
            m_discardingLine = false;
            continue;
        }
        HandleLine(line, terminator == ';');
    }
    if (m_pending.size() > kMaxPendingText) {
        // No request is anywhere near this long; do not hold text without
        // end for a client that never ends its line.
        m_log.Log(LOG_LOOKUPERROR, LOG_FROM_CLIENT, "Request longer than {} bytes dropped.", kMaxPendingText);
        m_pending.clear();
        // Without this flag the rest of the long request would be taken for a new one when it
        // arrives. It is cleared at the next line end, and the line after that is handled
        // normally.
        m_discardingLine = true;
        SendToClient("E,!SYNTAX_ERROR!,\r\n");
    }
}

void CLookupClientThread::HandleLine(const std::string& line, bool semicolon)
{
    m_semicolon = semicolon;
    // A lone CR between two requests, or any 1-character line ended by "\n",
    // is not a request.
    if (line.size() < (semicolon ? 1u : 2u)) {
        return;
    }
    m_log.LogText(LOG_LOOKUPREQUEST, LOG_FROM_CLIENT, line);
    if (line.find(kSetClientName) != std::string::npos) {
        // "S,SET CLIENT NAME,abc\r" gives "abc"; a line with nothing after the prefix sets an
        // empty name.
        const std::string name = Trim(line.size() > kSetClientNamePrefix ? line.substr(kSetClientNamePrefix) : "", "\r\n");
        SetClientName(name);
        return;
    }
    if (line.find(kSetProtocol) != std::string::npos) {
        SetProtocol(line);
        return;
    }
    // An exception ends only the request that threw it; the lines behind it are still handled.
    try {
        DispatchRequest(line, semicolon);
    } catch (const std::exception& e) {
        m_log.Log(LOG_LOOKUPERROR, LOG_STATUS, "Request failed: {}", e.what());
    }
}

// Only one version can be accepted per connection. A refused one leaves m_protocolSet and the
// current services as they were, so the client may try again.
void CLookupClientThread::SetProtocol(const std::string& line)
{
    if (m_protocolSet) {
        SendToClient("E,A valid protocol has already been set for this connection.,\r\n");
        return;
    }
    const std::string version = Trim(line.size() > kSetProtocolPrefix ? line.substr(kSetProtocolPrefix) : "", "\r\n");
    int major = 0;
    int minor = 0;
    ParseProtocolVersion(version, major, minor);
    int ceilingMajor = 0;
    int ceilingMinor = 0;
    GetOwnProtocolVersion(ceilingMajor, ceilingMinor);
    // With a ceiling of 6.2, versions 6.2 and 5.9 pass this check while 6.3, 7.0 and 4.9 do not.
    // Below the ceiling's major number the minor is not checked here, which leaves the decision to
    // the row lookup.
    bool refused = major < 5 || major > ceilingMajor ||
                   (major == ceilingMajor && (minor < 0 || minor > ceilingMinor));
    const int row = refused ? -1 : LookupRowForVersion(major, minor);
    // A version that passes the range check but that no row serves (a
    // negative minor) is refused as well.
    refused = refused || row < 0;
    if (refused) {
        const std::string reply = "E," + EchoText(version) + " is not a valid protocol.,\r\n";
        m_log.LogText(LOG_LOOKUPERROR, LOG_STATUS, reply);
        SendToClient(reply);
        return;
    }
    SelectLookupClasses(row);
    {
        std::lock_guard lock(m_statsMutex);
        m_clientStats.ProtocolText = std::to_string(major) + "." + std::to_string(minor);
    }
    // Built from the parsed numbers rather than from the client's text, so the client sees the
    // version that was actually taken.
    const std::string reply = "S,CURRENT PROTOCOL," + std::to_string(major) + "." + std::to_string(minor) + "\r\n";
    SendToClient(reply);
    m_log.LogText(LOG_LOOKUPDATA, LOG_TO_CLIENT, reply);
    m_protocolSet = true;
}

void CLookupClientThread::DispatchRequest(const std::string& line, bool semicolon)
{
    const std::string request = Trim(line, "\r\n;");
    for (int slot = 0; slot < kLookupSlotCount; ++slot) {
        // The first service that returns true ends the search, so slot order decides when more
        // than one would accept a request. The lock is not held during ProcessRequest, because
        // SendToClient takes the same mutex.
        CBaseLookup* service = m_services[static_cast<size_t>(slot)].get();
        if (service && service->ProcessRequest(request)) {
            std::lock_guard lock(m_statsMutex);
            m_serviceStats[static_cast<size_t>(slot)] = service->GetStats();
            return;
        }
    }
    // Reached only when no service claimed the request. A request ended by a semicolon gets the
    // bare text, without the "E," prefix and line end.
    SendToClient(semicolon ? "!SYNTAX_ERROR!" : "E,!SYNTAX_ERROR!,\r\n");
}

void CLookupClientThread::ReleaseServices()
{
    std::array<std::unique_ptr<CBaseLookup>, kLookupSlotCount> released;
    {
        std::lock_guard lock(m_statsMutex);
        for (int slot = 0; slot < kLookupSlotCount; ++slot) {
            auto& service = m_services[static_cast<size_t>(slot)];
            if (service) {
                // The final figures are saved under the same lock that empties the slot, so a
                // reader finds either the live service or its last numbers. A second call finds
                // empty slots and changes nothing.
                m_serviceStats[static_cast<size_t>(slot)] = service->GetStats();
                released[static_cast<size_t>(slot)] = std::move(service);
            }
        }
    }
    // Destroyed outside the lock: a service closes its vendor socket.
}

void CLookupClientThread::SelectLookupClasses(int row)
{
    // Has to come first: it saves the old services' figures, which the new ones below start from,
    // so the counts carry on across a change of protocol.
    ReleaseServices();
    std::array<std::unique_ptr<CBaseLookup>, kLookupSlotCount> made;
    for (int slot = 0; slot < kLookupSlotCount; ++slot) {
        CSocketStats initial;
        {
            std::lock_guard lock(m_statsMutex);
            initial = m_serviceStats[static_cast<size_t>(slot)];
        }
        made[static_cast<size_t>(slot)] = CreateLookupService(row, slot, this, initial);
    }
    // The new services were created without the lock; it is held only for the moment that puts the
    // whole set in place.
    std::lock_guard lock(m_statsMutex);
    m_services = std::move(made);
}

// Returns the number of bytes the socket took, or a negative error code. It stores no unsent text:
// if 60 of 100 bytes go out it returns 60, records 40 as queued, and the caller has to offer the
// rest again.
int32_t CLookupClientThread::SendToClient(std::string_view text)
{
    if (!m_socket || m_hardSendFailure) {
        return -WSAENOTCONN;
    }
    if (m_stopping.load()) {
        // Makes the stop permanent for this connection: later calls fail at the first check, and
        // the receive loop ends too.
        m_hardSendFailure = true;
        return -WSAESHUTDOWN;
    }
    if (text.empty()) {
        return 0;
    }
    const size_t length = std::min(text.size(), kMaxSendPerCall);
    const int sent = m_socket->Send(text.data(), static_cast<int>(length));
    if (sent >= 0) {
        {
            std::lock_guard lock(m_statsMutex);
            m_clientStats.BytesSent.Add(sent);
            m_clientStats.UpdateQueue(static_cast<int64_t>(text.size()) - sent);
        }
        m_log.LogText(LOG_LOOKUPDATA, LOG_TO_CLIENT, text.substr(0, static_cast<size_t>(sent)));
        if (static_cast<size_t>(sent) < text.size()) {
            m_log.Log(LOG_LOOKUPERROR, LOG_STATUS,
                      "Queuing HistoryData to Client: Bytes To Send {} : Bytes Sent {} : Bytes Queued {}",
                      text.size(), sent, text.size() - static_cast<size_t>(sent));
        }
        // Any progress, however small, ends the stall, so only a client that takes nothing at all
        // can run into the time-out.
        if (sent > 0) {
            m_stallSince = {};
        }
        return sent;
    }
    const int error = CAsyncSocket::GetLastError();
    const size_t shown = std::min(text.size(), kLoggedDataBytes);
    if (error == WSAEWOULDBLOCK) {
        const auto now = std::chrono::steady_clock::now();
        // A zero time point means that no stall is being timed. The first blocked send starts the
        // clock, and the limit is only tested when a later send is blocked too.
        if (m_stallSince == std::chrono::steady_clock::time_point{}) {
            m_stallSince = now;
        } else if (now - m_stallSince > m_stallTimeout) {
            // A client that takes nothing for this long is not coming
            // back: give it up rather than hold its thread for ever.
            m_log.Log(LOG_LOOKUPERROR, LOG_STATUS,
                      "Client took no data for {}ms: Bytes Queued {}.  Removing Client.", m_stallTimeout.count(),
                      text.size());
            m_hardSendFailure = true;
            PostQuitMessage(0);
            return -WSAETIMEDOUT;
        }
        m_log.Log(LOG_LOOKUPERROR, LOG_STATUS, "Send Failed to Client: Bytes To Send {} : Error {} : First {} bytes of data {}",
                  text.size(), error, shown, text.substr(0, shown));
        std::lock_guard lock(m_statsMutex);
        m_clientStats.UpdateQueue(static_cast<int64_t>(text.size()));
        // Not final: the connection stays up and the same text can be offered again, for example
        // after WaitClientWritable.
        return -WSAEWOULDBLOCK;
    }
    m_log.Log(LOG_LOOKUPERROR, LOG_STATUS, "Send Failed to Client: Bytes Queued {} : Error {} : First {} bytes of data {}",
              text.size(), error, shown, text.substr(0, shown));
    m_hardSendFailure = true;
    PostQuitMessage(0);
    // An error code of 0 would come back as 0 and read as a send that took no bytes, so
    // WSAENOTCONN stands in for it.
    return -(error ? error : WSAENOTCONN);
}

// Waits until the socket can take data or the time is up, and reports neither; the next
// SendToClient shows which it was.
void CLookupClientThread::WaitClientWritable(std::chrono::milliseconds timeout)
{
    if (!m_socket || m_socket->GetSocketHandle() == INVALID_SOCKET || m_stopping.load()) {
        return;
    }
    // The wait is held between 0 and 1000 ms: 5000 becomes 1000, so a stop request is not left
    // unseen for long, and a negative value becomes 0, which poll would otherwise take as waiting
    // without limit.
    pollfd p{m_socket->GetSocketHandle(), POLLOUT, 0};
    ::poll(&p, 1, static_cast<int>(std::clamp<int64_t>(timeout.count(), 0, 1000)));
}

} // namespace tw
