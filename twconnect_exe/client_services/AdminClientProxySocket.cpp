#include "twconnect_exe/client_services/AdminClientProxySocket.h"

#include "common/EchoText.h"
#include "common/LineEnds.h"
#include "twconnect_exe/client_services/AdminHost.h"
#include "twconnect_exe/client_services/AdminServerListenSocket.h"
#include "common/PeerCheck.h"
#include "twconnect_exe/core/ProtocolValidator.h"
#include "common/PasswordProtection.h"

#include <algorithm>
#include <atomic>
#include <cctype>

#include <unistd.h>

namespace tw {

namespace {

std::atomic<int32_t> g_adminClientCounter{0};

constexpr std::string_view kSetProtocol = "S,SET PROTOCOL";
constexpr std::string_view kSetPassword = "S,SET PASSWORD";

// "on" in any case as the first two characters.
bool IsOn(std::string_view value)
{
    return value.size() >= 2 && std::tolower(static_cast<unsigned char>(value[0])) == 'o' &&
           std::tolower(static_cast<unsigned char>(value[1])) == 'n';
}

void TrimLineEnd(std::string& line)
{
    while (!line.empty() && (line.back() == '\r' || line.back() == '\n')) {
        line.pop_back();
    }
}

} // namespace

CAdminClientProxySocket::CAdminClientProxySocket(CAdminServerListenSocket& listener, IAdminHost& host)
    : m_listener(listener), m_host(host)
{
    m_stats.ClientType = CLIENT_TYPE_ADMIN;
    m_stats.ClientId = ++g_adminClientCounter;
    m_stats.SetConnected();
    m_log.SetId(m_stats.ClientId);
}

CAdminClientProxySocket::~CAdminClientProxySocket()
{
    WipeString(m_input);
}

void CAdminClientProxySocket::Queue(std::string_view text)
{
    m_output.append(text);
}

void CAdminClientProxySocket::SendQueued()
{
    if (m_finished) {
        return;
    }
    ReadInput();
    if (!m_finished) {
        HandleLines();
    }
    if (!m_finished) {
        SendOutput();
    }
}

void CAdminClientProxySocket::ReadInput()
{
    char buffer[kReadSize + 1];
    const int count = Receive(buffer, kReadSize);
    if (count > 0) {
        m_stats.BytesReceived.Add(count);
        m_input.append(buffer, static_cast<size_t>(count));
        WipeBytes(buffer, sizeof buffer);
    }
}

void CAdminClientProxySocket::HandleLines()
{
    while (!m_finished) {
        // A line ends at CR or LF, as on every other port; a run of them
        // ends it once (CR LF, LF CR, blank lines).
        const char* begin = m_input.data();
        const char* stop = begin + m_input.size();
        const char* lineEnd = FindLineEnd(begin, stop);
        if (lineEnd == stop) {
            break;
        }
        // Zero bytes inside the run belong to it: a client that ends its
        // lines with CR and a C string's NUL ("\r\0") means one line end.
        const char* next = lineEnd;
        while (next < stop && (IsLineEndByte(*next) || *next == '\0')) {
            ++next;
        }
        const auto end = static_cast<size_t>(lineEnd - begin);
        const auto used = static_cast<size_t>(next - begin);
        // The line leaves the input before it is handled, so a command that
        // services the connection again never meets its own line twice.
        std::string line = m_input.substr(0, end);
        std::fill(m_input.begin(), m_input.begin() + static_cast<std::ptrdiff_t>(used), '\0');
        m_input.erase(0, used);
        if (line.empty()) {
            continue;
        }
        std::string logged = line.rfind(kSetPassword, 0) == 0 ? std::string() : line;
        if (ProcessLine(std::move(line)) && !logged.empty()) {
            m_log.LogText(LOG_ADMIN, LOG_FROM_CLIENT, logged);
        }
    }
    if (!m_finished && m_input.size() > kMaxPendingInput) {
        CutOff("line too long");
    }
}

void CAdminClientProxySocket::SendOutput()
{
    if (m_finished) {
        return;
    }
    // What a send leaves over is offered again at once: the socket then
    // takes more, or says it would block and notifies when it has room
    // (OnSend), so nothing waits on a round that may not come.
    while (!m_output.empty()) {
        const int length = static_cast<int>(std::min<size_t>(m_output.size(), INT32_MAX));
        const int sent = Send(m_output.data(), length);
        if (sent == length && static_cast<size_t>(sent) == m_output.size()) {
            m_stats.BytesSent.Add(sent);
            m_stats.UpdateQueue(0);
            if (!m_quiet) {
                m_log.LogText(LOG_ADMIN, LOG_TO_CLIENT, m_output);
            }
            m_output.clear();
            return;
        }
        if (sent == SOCKET_ERROR || sent <= 0) {
            const int error = GetLastError();
            // A client that is merely slow shows up once per queueing episode.
            if (m_quiet) {
                m_listener.CountQuiet(CAdminServerListenSocket::eQuietLine::SendFailed);
            } else if (error != WSAEWOULDBLOCK || m_stats.CurrentQueueKB == 0) {
                m_log.Log(LOG_ADMIN, LOG_STATUS, "Error Sending to Admin client socket.  Error:{}. Queuing {} bytes.",
                          error, m_output.size());
            }
            m_stats.UpdateQueue(static_cast<int64_t>(m_output.size()));
            if (error == WSAEWOULDBLOCK && (GetEventMask() & FD_WRITE) == 0) {
                // Told when the socket has room again (OnSend).
                AsyncSelect(GetEventMask() | FD_WRITE);
            }
            break;
        }
        m_stats.BytesSent.Add(sent);
        if (!m_quiet) {
            m_log.LogText(LOG_ADMIN, LOG_TO_CLIENT, std::string_view(m_output).substr(0, static_cast<size_t>(sent)));
        }
        m_output.erase(0, static_cast<size_t>(sent));
        m_stats.UpdateQueue(static_cast<int64_t>(m_output.size()));
    }
    if (m_output.size() > kMaxQueuedOutput) {
        CutOff("client does not read its output");
    }
}

void CAdminClientProxySocket::CutOff(const char* reason)
{
    m_log.Log(LOG_ADMIN, LOG_STATUS, "Closing Admin client {} ({}): {}. {} bytes queued.", m_stats.ClientId,
              m_stats.ClientName, reason, m_output.size());
    m_finished = true;
    if (m_wantsStats) {
        m_wantsStats = false;
        m_host.PostToMainWindow(WM_CLIENTSTATS_CHANGED, 0);
    }
    Close();
    m_listener.RemoveClient(this);
}

void CAdminClientProxySocket::OnReceive(int)
{
    // Read when the listener services the connection; until then the socket
    // does not notify again.
    m_listener.MarkReady(this);
}

void CAdminClientProxySocket::OnSend(int)
{
    if (!m_output.empty()) {
        m_listener.MarkReady(this);
    }
}

void CAdminClientProxySocket::OnClose(int error)
{
    if (m_finished) {
        return;
    }
    // What the client sent before it closed still counts. A client that
    // only ended its sending side (error 0) still reads: it gets the reply
    // to every request it sent, as much as its socket takes now (the socket
    // gives no notices after its close).
    for (int round = 0; round < 64 && !m_finished; ++round) {
        const size_t before = m_input.size();
        ReadInput();
        if (m_input.size() == before) {
            break;
        }
        HandleLines();
    }
    if (m_finished) {
        return;
    }
    if (error == 0) {
        SendOutput();
        if (m_finished) {
            return;
        }
    }
    m_finished = true;
    if (m_wantsStats) {
        m_wantsStats = false;
        m_host.PostToMainWindow(WM_CLIENTSTATS_CHANGED, 0);
    }
    Close();
    if (m_quiet) {
        m_listener.CountQuiet(CAdminServerListenSocket::eQuietLine::Closed);
    } else {
        m_log.LogInformation("ADMIN SOCKET CLOSED - {}", m_stats.ClientName);
    }
    m_listener.RemoveClient(this); // deletes this object
}

bool CAdminClientProxySocket::PeerIsSameUser()
{
    if (!m_sameUser) {
        sPeerSocket peer;
        const bool found = FindPeerSocket(GetSocketHandle(), false, peer);
        m_sameUser = found && peer.uid == ::geteuid();
        m_peerInode = found ? peer.inode : 0;
    }
    return *m_sameUser;
}

bool CAdminClientProxySocket::Refuse(std::string_view command)
{
    if (PeerIsSameUser()) {
        return false;
    }
    m_log.Log(LOG_ADMIN, LOG_STATUS, "Refused {} from client {} ({}) of another user.", command, m_stats.ClientId,
              m_stats.ClientName);
    Queue(std::string("E,") + std::string(command) + " refused - the client does not run as the same user.\n");
    return true;
}

bool CAdminClientProxySocket::ProcessLine(std::string line)
{
    TrimLineEnd(line);
    // The argument starts after the first "," at or after the third
    // character; a line without one is a command without argument.
    const size_t comma = line.size() > 2 ? line.find(',', 2) : std::string::npos;
    const std::string_view text(line);
    const std::string_view command = comma == std::string::npos ? text : text.substr(0, comma);
    std::string argument = comma == std::string::npos ? std::string() : line.substr(comma + 1);

    if (text.rfind(kSetPassword, 0) == 0) {
        // Whatever follows, a password line is never logged as it came.
        if (command == kSetPassword) {
            SetPassword(argument);
        }
        WipeString(argument);
        WipeString(line);
        return false;
    }
    const size_t protocolAt = text.find(kSetProtocol);
    if (protocolAt != std::string_view::npos) {
        const size_t versionAt = protocolAt + kSetProtocol.size() + 1;
        SetProtocol(versionAt <= text.size() ? text.substr(versionAt) : std::string_view());
        return true;
    }

    if (command == "S,REGISTER CLIENT APP") {
        RegisterClientApp(argument);
        return false;
    }
    if (command == "S,REMOVE CLIENT APP") {
        Queue("S,REMOVE CLIENT APP COMPLETED,\n");
    } else if (command == "S,SET LOGINID") {
        if (!Refuse(command)) {
            if (m_host.SetUserLogin(argument)) {
                Queue("S,CURRENT LOGINID," + argument + ",\n");
            } else {
                Queue("E,Login id not stored.\n");
            }
        }
    } else if (command == "S,SET SAVE LOGIN INFO") {
        if (!Refuse(command)) {
            const bool on = IsOn(argument);
            m_host.SetSaveLoginInfo(on);
            Queue(on ? "S,LOGIN INFO SAVED,\n" : "S,LOGIN INFO NOT SAVED,\n");
        }
    } else if (command == "S,SET AUTOCONNECT") {
        if (!Refuse(command)) {
            const bool on = IsOn(argument);
            m_host.SetAutoConnect(on);
            Queue(on ? "S,AUTOCONNECT ON,\n" : "S,AUTOCONNECT OFF,\n");
        }
    } else if (command == "S,CONNECT") {
        if (!Refuse(command) && !m_host.PostToLoginWindow(WM_START_FEED, 0)) {
            m_host.PostToMainWindow(WM_START_FEED, 1);
        }
    } else if (command == "S,DISCONNECT") {
        if (!Refuse(command)) {
            m_host.PostToMainWindow(WM_STOP_FEED, 1);
        }
    } else if (command == "S,CLIENTSTATS ON") {
        if (!m_wantsStats) {
            m_wantsStats = true;
            m_host.PostToMainWindow(WM_CLIENTSTATS_CHANGED, 1);
        }
    } else if (command == "S,CLIENTSTATS OFF") {
        if (m_wantsStats) {
            m_wantsStats = false;
            m_host.PostToMainWindow(WM_CLIENTSTATS_CHANGED, 0);
        }
    } else if (command == "S,SET CLIENT NAME") {
        m_stats.ClientName = argument;
    }
    return true;
}

void CAdminClientProxySocket::SetProtocol(std::string_view version)
{
    const CProtocolValidator validator;
    if (m_protocol != ProtocolVersionTable[0].text) {
        Queue("E,A valid protocol has already been set for this connection.,\r\n");
    } else {
        const int id = validator.GetProtocolId(version);
        if (id < 1) {
            Queue("E," + EchoText(version) + " is not a valid protocol.,\r\n");
        } else {
            m_protocol = std::string(validator.GetVersionText(id));
            m_stats.ProtocolText = m_protocol;
            Queue("S,CURRENT PROTOCOL," + m_protocol + ",\r\n");
        }
    }
    // The answer goes out at once; only sending, no reading, so the lines
    // behind this one are handled in order by the servicing under way.
    SendOutput();
}

void CAdminClientProxySocket::SetPassword(std::string& password)
{
    const std::string masked = MaskedPassword(password);
    if (Refuse(kSetPassword)) {
        return;
    }
    if (!IsValidPasswordText(password)) {
        m_log.Log(LOG_ADMIN, LOG_FROM_CLIENT, "S,SET PASSWORD,{} (REJECTED)", masked);
        Queue("E,Password rejected - contains invalid characters.\n");
        return;
    }
    std::vector<uint8_t> block;
    const bool protectedOk = ProtectPassword(password.c_str(), block);
    WipeString(password);
    if (protectedOk && m_host.StoreProtectedPassword(block)) {
        m_log.Log(LOG_ADMIN, LOG_FROM_CLIENT, "S,SET PASSWORD,{}", masked);
        Queue("S,CURRENT PASSWORD," + masked + ",\n");
    } else {
        m_log.Log(LOG_ADMIN, LOG_FROM_CLIENT, "S,SET PASSWORD,{} (NOT STORED)", masked);
        Queue("E,Password not stored.\n");
    }
    WipeBlock(block);
}

void CAdminClientProxySocket::RegisterClientApp(std::string_view argument)
{
    std::string shown;
    if (!argument.empty()) {
        shown = "(" + std::string(1, argument.front()) + "*****" + std::string(1, argument.back()) + ")";
    }
    m_log.Log(LOG_ADMIN, LOG_FROM_CLIENT, "S,REGISTER CLIENT APP,{}", shown);
    const size_t comma = argument.find(',');
    if (comma == std::string_view::npos) {
        return;
    }
    const std::string_view product = argument.substr(0, comma);
    std::string_view version = argument.substr(comma + 1);
    version = version.substr(0, version.find(','));
    // The two texts become option values of a command line: a blank in
    // either would let the rest be read as further options.
    auto hasSpace = [](std::string_view t) {
        return std::any_of(t.begin(), t.end(), [](char c) { return std::isspace(static_cast<unsigned char>(c)) != 0; });
    };
    if (product.empty() || version.empty() || hasSpace(product) || hasSpace(version)) {
        return;
    }
    m_host.ProcessCommandLine("-product " + std::string(product) + " -version " + std::string(version));
    Queue("S,REGISTER CLIENT APP COMPLETED,\n");
}

} // namespace tw
