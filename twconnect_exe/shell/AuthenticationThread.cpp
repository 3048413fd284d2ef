/*
 * Runs the login conversation as a state machine fed by posted messages and by lines from one
 * socket link. State 14 is the address-list exchange, 0 the login dialogue and -1 no exchange; a
 * line or close notice is read according to that state. The address list fills the server table,
 * and its graceful close allows the login, which then handles one product per connection until
 * none is left or one is refused. What the server says goes into the credential store through
 * blocking requests, and the store must be started before these are of use. Fields that other
 * threads set or read are guarded by m_guard.
 */
#include "twconnect_exe/shell/AuthenticationThread.h"

#include "twconnect_exe/shell/ClientGreeting.h"
#include "twconnect_exe/shell/LoginExchange.h"
#include "common/PasswordProtection.h"
#include "platform/RegisteredMessage.h"

#include <cstdlib>
#include <cstring>

#include <openssl/crypto.h>

namespace tw {

namespace {

// The Winsock code for an operation that cannot finish at once on a non-blocking socket. Connect
// and Send results with this value are not treated as failures.
constexpr int kWouldBlock = 10035;

const char* TrueFalse(bool value)
{
    return value ? "true" : "false";
}

int ParseInt(const std::string& text)
{
    // Text that does not begin with a number gives 0, and reading stops at the first character
    // that does not belong to it: "25x" gives 25.
    return std::atoi(text.c_str());
}

} // namespace

uint32_t sLoginPost::StatusUpdateMessage()
{
    // The function-local static is initialised once, even when threads race for the first call, so
    // later calls return the same id.
    static const uint32_t id = [] {
        const uint32_t registered = RegisterWindowMessage("TWCONNECT_STATUS_UPDATE");
        // Without the user's runtime folder no name can be registered; the
        // steps then travel under an application message of this program.
        return registered != 0 ? registered : WM_APP + 1;
    }();
    return id;
}

#define LOGC(...) m_log.Log(LOG_CONNECTIVITY, LOG_STATUS, __VA_ARGS__)
#define LOGD(...) m_log.Log(LOG_DEBUG, LOG_STATUS, __VA_ARGS__)

CAuthenticationThread::CAuthenticationThread(ILoginThreadHost& host, std::string readyEventName)
    : m_host(host), m_readyEventName(std::move(readyEventName))
{
}

// After an explicit ExitInstance this second run finds no store, timer or link and only sets the
// state to -1 again.
CAuthenticationThread::~CAuthenticationThread()
{
    ExitInstance();
}

// Both readiness flags start false, so no login can begin before the address list and the user
// have arrived. The result is true even if the store's worker could not start; its requests then
// get no answer and the wrappers below return their fallback values.
bool CAuthenticationThread::InitInstance()
{
    LOGC("Initializing the login thread");
    m_timerId = m_host.SetTimer(kTimerIdRequested, kTimerPeriod);
    m_link.reset();
    m_loginPort = 0;
    m_addressListReady = false;
    m_userReady = false;
    m_state = -1;
    m_store = std::make_unique<CTWLAuthServerThread>(m_readyEventName);
    m_store->Start();
    return true;
}

void CAuthenticationThread::ExitInstance()
{
    // Stopping the store first answers requests still queued by other threads, so none of them
    // stays blocked while the timer and socket are taken down.
    if (m_store) {
        m_store->Stop();
        m_store.reset();
    }
    if (m_timerId != 0) {
        m_host.KillTimer(m_timerId);
        m_timerId = 0;
    }
    DisconnectSocket();
    ResetSocket();
}

// The socket messages carry their error code in wParam; the cast to int restores it, with 0
// meaning success or a graceful close.
void CAuthenticationThread::OnMessage(uint32_t message, uintptr_t wParam)
{
    switch (message) {
    case WM_AUTH_LOGIN:
        OnAuthLogin(wParam);
        break;
    case WM_AUTH_ABORT:
        OnAuthAbort();
        break;
    case WM_AUTH_RESOLVE_HOST:
        OnResolveHost();
        break;
    case WM_SOCKET_CONNECTED:
        OnSocketConnected(static_cast<int>(wParam));
        break;
    case WM_SOCKET_CLOSED:
        OnSocketClosed(static_cast<int>(wParam));
        break;
    case WM_AUTH_SERVER_TOKEN:
        OnServerToken();
        break;
    case WM_TIMER:
        OnTimer(wParam);
        break;
    default:
        break;
    }
}

// ---- calls from other threads ----

void CAuthenticationThread::SetLoginRequest(const CAuthRequestAsync& request)
{
    // Only records who is to be answered and the login type. The attempt itself starts with
    // WM_AUTH_LOGIN, so these values should be in place before that message is handled.
    std::lock_guard lock(m_guard);
    m_loginRequest.m_replyWindow = request.m_replyWindow;
    m_loginRequest.m_replyThreadId = request.m_replyThreadId;
    m_loginRequest.m_replyMessage = request.m_replyMessage;
    m_loginRequest.m_loginType = request.m_loginType;
}

void CAuthenticationThread::SetLoginPort(uint16_t port)
{
    {
        std::lock_guard lock(m_guard);
        m_loginPort = port;
    }
    // Asked after the lock is released, because the count blocks on the store's worker. Only an
    // exact 0 starts the address lookup: a list that already has products does not, nor does -1,
    // which means the store gave no count.
    if (ProductCount(kSelectAny) == 0) {
        m_host.PostToSelf(WM_AUTH_RESOLVE_HOST, 0);
    }
}

void CAuthenticationThread::SetLoginHost(const std::string& host)
{
    std::lock_guard lock(m_guard);
    // An empty name restores the default host, so it does not leave the previous one in force.
    m_loginHost = host.empty() ? std::string(kDefaultLoginHost) : host;
}

void CAuthenticationThread::SetServerToken(std::string_view token)
{
    std::lock_guard lock(m_guard);
    // The token is only kept here; the stored greeting and login strings change when
    // WM_AUTH_SERVER_TOKEN is handled on the login thread.
    m_serverToken.Assign(token);
}

sAuthenticationResult CAuthenticationThread::GetAuthenticationResult()
{
    // Code and text are copied together under the lock, so a caller cannot see the code of one
    // attempt with the text of another.
    std::lock_guard lock(m_guard);
    return m_result;
}

// ---- connection handling ----

void CAuthenticationThread::PostStatus(int step)
{
    // The window is copied under the lock and used after its release, so the host is not called
    // with m_guard held. A requester that gave only a thread id has window 0 and gets no progress
    // steps.
    uintptr_t window;
    {
        std::lock_guard lock(m_guard);
        window = m_loginRequest.m_replyWindow;
    }
    if (window != 0) {
        m_host.PostStatus(window, step);
    }
}

void CAuthenticationThread::ClearAuthenticationResult()
{
    LOGC("Clearing previous authenticationResult.");
    std::lock_guard lock(m_guard);
    m_result.code = kLoginNoResult;
    // The whole buffer is zeroed because dialogue lines are appended to it: leftovers of an
    // earlier attempt would otherwise stand in front of the new text.
    std::memset(m_result.text, 0, sizeof m_result.text);
}

void CAuthenticationThread::OnAuthLogin(uintptr_t wParam)
{
    // A non-zero wParam says that the user is ready. The follow-up logins posted by OnSocketClosed
    // pass 0 and leave the flag as it is, so they cannot start a login the user has not released.
    if (wParam != 0) {
        m_userReady = true;
    }
    int32_t loginType;
    {
        std::lock_guard lock(m_guard);
        loginType = m_loginRequest.m_loginType;
    }
    if (loginType == 0 || loginType == 2) {
        ClearAuthenticationResult();
    }
    ConnectToLoginServer();
}

void CAuthenticationThread::ConnectToLoginServer()
{
    // Whichever of the two comes first waits here. If the user was first, the graceful close of
    // the address exchange posts WM_AUTH_LOGIN again, provided a product is left to authenticate
    // and the credentials are valid.
    if (!(m_addressListReady && m_userReady)) {
        LOGC("Waiting for user or server list. {} : {}", TrueFalse(m_addressListReady), TrueFalse(m_userReady));
        return;
    }
    sServerEntry entry = ServerEntry(kServerLogin);
    LOGC("Connecting To Login Server - {}:{}", entry.host, entry.port);
    // The range must be checked before the cast to 16 bits below: a port of 65979 would otherwise
    // wrap to 443 and connect to the wrong service.
    if (entry.host.empty() || entry.port <= 0 || entry.port > 65535) {
        LOGC("Connecting To Login Server - failed, invalid server.");
        return;
    }
    PostStatus(kStatusRetrievedAddresses);
    // Set before connecting, because a connect that fails at once calls OnSocketConnected from
    // inside ConnectToServer, and that picks its reaction by the state.
    m_state = 0;
    ConnectToServer(entry.host, static_cast<uint16_t>(entry.port));
}

void CAuthenticationThread::OnResolveHost()
{
    if (m_state == 0) {
        return; // a login dialogue is under way
    }
    // Address lines are numbered by arrival, so each new attempt must count from 0 again; a retry
    // after a partial list then overwrites the entries from the first kind on.
    m_addressCount = 0;
    LOGC("Retrieving IP addresses.");
    m_state = 14;
    std::string host;
    uint16_t port;
    {
        std::lock_guard lock(m_guard);
        host = m_loginHost;
        port = m_loginPort;
    }
    ConnectToServer(host, port);
    PostStatus(kStatusRetrievingAddresses);
    m_state = 14;
}

void CAuthenticationThread::ConnectToServer(const std::string& host, uint16_t port)
{
    LOGC("Connecting to server ({}) on port {}.", host, port);
    // There is one link at a time. Callers that want a new connection must have reset the old one
    // first, or their request ends here.
    if (m_link) {
        LOGC("Ignoring connect request because socket is still active.");
        return;
    }
    LOGC("Connect Process: Status 1.");
    LOGC("Connect Process: Status 2.");
    int error = 0;
    m_link = m_host.CreateLink(error);
    if (!m_link) {
        // Nothing is kept of a socket that could not be made, so the next
        // connect request is not ignored.
        LOGC("Connect Process: Status 4.  Error Code:{}", error);
        return;
    }
    LOGC("Connect Process: Status 3.");
    int rc = m_link->Connect(host, port);
    // Success and would-block both leave the link in place for the exchange to go on. Any other
    // code is handled here as if the failure notice had arrived.
    if (rc != 0 && rc != kWouldBlock) {
        OnSocketConnected(rc);
    }
}

void CAuthenticationThread::OnSocketConnected(int error)
{
    if (error == 0) {
        LOGC("Connected to server {}.", m_state);
        return;
    }
    LOGC("Connection to server {} failed.  Error Code {}\n", m_state, error);
    // ResetSocket sets the state to -1, so it is saved and put back: the branches below and later
    // handlers still need to know which exchange failed.
    int32_t state = m_state;
    ResetSocket();
    m_state = state;
    // A failed address lookup is tried again after a pause that blocks this thread, and the retry
    // is posted so that other messages get their turn. A login server that cannot be reached is
    // only reported.
    if (state == 14) {
        PostStatus(kStatusAddressListFailed);
        m_host.Sleep(kAddressRetryDelay);
        m_host.PostToSelf(WM_AUTH_RESOLVE_HOST, 0);
    } else if (state == 0) {
        PostStatus(kStatusLoginServerUnreachable);
    }
}

void CAuthenticationThread::OnSocketClosed(int error)
{
    // State -1 means the link was already given up, by an abort for instance, so a late close
    // notice must not report a result or start another login.
    if (m_state == -1) {
        LOGC("Ignoring close notification for server {}.", -1);
        return;
    }
    LOGC("Connection to server {} closed.", m_state);
    // A close with an error repeats the same exchange at once. The link has to be reset first,
    // since ConnectToServer ignores requests while one exists, and the state put back, since the
    // reset clears it.
    if (error != 0) {
        int32_t state = m_state;
        if (m_link) {
            ResetSocket();
        }
        m_state = state;
        LOGC("Connection to server {} closed with error {}.  Retrying connection.", state, error);
        if (state == 14) {
            OnResolveHost();
        } else if (state == 0) {
            ConnectToLoginServer();
        }
        return;
    }
    LOGC("Connection to server ({}) closed gracefully.", m_state);
    int32_t code = kLoginNoResult;
    if (m_state == 14) {
        m_addressListReady = true;
        std::lock_guard lock(m_guard);
        code = m_result.code;
    } else if (m_state == 0) {
        std::lock_guard lock(m_guard);
        // No acceptance or refusal was recorded before the close, so the attempt counts as
        // incomplete. For window 100 and thread 7 the text becomes "Authentication did not
        // complete:h100:t7". A code set earlier, such as by SendPassword, is kept with its own
        // text.
        if (m_result.code == kLoginNoResult) {
            std::snprintf(m_result.text, sizeof m_result.text, "%s:h%llu:t%u", "Authentication did not complete",
                          static_cast<unsigned long long>(m_loginRequest.m_replyWindow), m_loginRequest.m_replyThreadId);
            m_result.code = kLoginIncomplete;
        }
        code = m_result.code;
        // The window takes precedence: a requester that gave both a window and a thread id is told
        // once, through the window.
        if (m_loginRequest.m_replyWindow != 0) {
            m_host.PostToWindow(m_loginRequest.m_replyWindow, WM_AUTH_COMPLETE, static_cast<uintptr_t>(code));
        } else if (m_loginRequest.m_replyThreadId != 0) {
            m_host.PostToThread(m_loginRequest.m_replyThreadId, WM_AUTH_COMPLETE, static_cast<uintptr_t>(code));
        }
    }
    int32_t left = ProductCount(kSelectUnauthenticated);
    LOGC("{} products left to authenticate. {}", left, m_addressListReady ? "Ready" : "Not Ready");
    if (m_link) {
        ResetSocket();
    } else {
        m_state = -1;
    }
    // Without a password (one that could not be read was dropped) another
    // attempt could only end the same way: the user gives one first.
    if (m_addressListReady && left > 0 && code != kLoginRefused && CredentialsValid()) {
        // With two unauthenticated products, the first login leaves one and this starts a second
        // on a fresh connection. A refusal ends the chain: a sole refused product goes back to
        // unauthenticated, so it would otherwise be tried again without end.
        m_host.PostToSelf(WM_AUTH_LOGIN, 0);
    }
}

void CAuthenticationThread::OnTimer(uintptr_t timerId)
{
    // The countdown runs only after OnAcceptance has set it to 0. At kIdleMark or above there is
    // nothing to wait for and ticks are ignored.
    if (timerId != m_timerId || m_countdown >= kIdleMark) {
        return;
    }
    ++m_countdown;
    // Each tick below the limit waits while the link exists. If the link has gone in the meantime,
    // control falls through and the countdown is parked at kIdleMark without closing anything.
    if (m_countdown < kCountdownLimit && m_link) {
        LOGD("Waiting for {} socket to close. {} sec before timeout.", m_state, kCountdownLimit - m_countdown);
        return;
    }
    if (m_link) {
        LOGD("Manually closing socket {}.", m_state);
        m_link->Close();
    }
    m_countdown = kIdleMark;
}

// The reset leaves the state at -1, and a close notice arriving in that state is ignored, so the
// aborted attempt brings neither a completion message nor a follow-up login.
void CAuthenticationThread::OnAuthAbort()
{
    if (m_link && m_link->IsValid()) {
        LOGC("Aborting current login attempt.");
        m_link->ShutDown();
        ResetSocket();
    }
}

// Destroys the link and forgets the exchange. A caller that means to continue the same exchange
// must save m_state before the call.
void CAuthenticationThread::ResetSocket()
{
    if (m_link) {
        LOGC("Resetting socket in authentication thread.");
        m_link.reset();
    }
    m_state = -1;
}

// Shuts the connection down but keeps the link object, which would make ConnectToServer ignore new
// requests; ExitInstance therefore calls ResetSocket right after it.
void CAuthenticationThread::DisconnectSocket()
{
    if (m_link) {
        LOGC("Initiating socket disconnection on authentication thread.");
        m_link->ShutDown();
    }
    m_state = -1;
}

// Without a link the data is dropped silently. Errors are only logged, so callers cannot tell from
// this call whether a line went out; withPeriod changes nothing but the log text.
void CAuthenticationThread::Send(std::string_view data, bool withPeriod)
{
    if (!m_link) {
        return;
    }
    int rc = m_link->Send(data);
    if (rc != 0 && rc != kWouldBlock) {
        if (withPeriod) {
            LOGC("Error while sending to Authentication Server {}.", rc);
        } else {
            LOGC("Error while sending to Authentication Server {}", rc);
        }
    }
}

// ---- lines ----

void CAuthenticationThread::OnSocketLine(std::string_view line)
{
    if (m_state == 0) {
        OnDialogueLine(line);
    } else if (m_state == 14) {
        OnAddressLine(line);
    } else {
        LOGC("Error - Ignoring server message {}", m_state);
    }
}

void CAuthenticationThread::OnAddressLine(std::string_view line)
{
    std::optional<sDecodedAddress> address = DecodeAddressLine(line);
    if (!address) {
        return;
    }
    // The kind is the position among lines that could be decoded. A good line, an unreadable one
    // and another good one give kinds 0 and 1. The number is used up even if the store refuses the
    // address, so later servers keep their places.
    int32_t kind = m_addressCount++;
    if (StoreServerAddress(kind, address->host, address->port, true)) {
        LOGC("Processed Server {} ({}:{})", kind, address->host, address->port);
        ServerEntry(kind);
    } else {
        LOGC("Failed to Process Server {} ({}:{})", kind, address->host, address->port);
    }
    // The list is read up to the news server; then the link is closed from this side, and
    // OnSocketClosed marks the list ready when the close is graceful.
    if (kind == kServerNews && m_link) {
        LOGC("Initiating disconnection from server {}.", m_state);
        m_link->Close();
    }
}

void CAuthenticationThread::OnDialogueLine(std::string_view line)
{
    switch (ClassifyDialogueLine(line)) {
    case DialogueLine::Respond:
        SendProductLine();
        break;
    case DialogueLine::Login:
        SendLoginId();
        break;
    case DialogueLine::Password:
        SendPassword();
        break;
    case DialogueLine::LoginReply:
        ProcessLoginReply(line);
        break;
    case DialogueLine::Refusal:
        OnRefusal();
        break;
    case DialogueLine::Acceptance:
        OnAcceptance();
        break;
    case DialogueLine::Other:
        // Lines that begin with "ok" carry nothing for the user. Other unclassified lines,
        // including ones shorter than two characters, are collected in the result text that the
        // requester can read afterwards.
        if (line.substr(0, 2) != "ok") {
            std::lock_guard lock(m_guard);
            AppendResultText(m_result.text, sizeof m_result.text, line);
        }
        break;
    }
}

void CAuthenticationThread::SendProductLine()
{
    // Each product starts with an empty result, so the code and text found at the close belong to
    // this product and not to the one before.
    ClearAuthenticationResult();
    sProductEntry product = NextProductToAuthenticate();
    int32_t loginType;
    {
        std::lock_guard lock(m_guard);
        loginType = m_loginRequest.m_loginType;
    }
    Send(BuildProductLine(product, OSString(), loginType), true);
    PostStatus(kStatusProductSent);
}

void CAuthenticationThread::SendLoginId()
{
    std::string login = LoginId();
    // The check only adds a log entry; the login line is sent either way, and an empty login goes
    // out as a bare newline.
    if (!CredentialsValid()) {
        LOGC("Error - Trying to authenticate with invalid credentials.  Please send this log to support.");
    }
    Send(login + "\n", true);
    PostStatus(kStatusLoginSent);
}

void CAuthenticationThread::SendPassword()
{
    auto answer =
        m_store ? AnswerAs<CAuthRequestGetUserPassword>(m_store->GetUserPassword(), kAuthGetUserPassword) : nullptr;
    if (answer && !answer->m_password.empty()) {
        const size_t length = answer->m_password.size();
        // Two extra bytes hold the newline and the terminator: a password of 8 characters takes 10
        // bytes, of which 9 are sent.
        auto* line = static_cast<char*>(OPENSSL_secure_malloc(length + 2));
        if (line != nullptr) {
            std::memcpy(line, answer->m_password.c_str(), length);
            line[length] = '\n';
            line[length + 1] = '\0';
            Send({line, length + 1}, true);
            // Must come before the free. Without an initialised secure heap, OpenSSL takes this
            // memory from the ordinary heap, and freeing it there would leave the password behind.
            OPENSSL_cleanse(line, length + 2);
            OPENSSL_secure_free(line);
        }
    } else if (answer && answer->m_unreadable) {
        // The store dropped a password it could not read back: the server
        // would wait for it in vain, so this attempt ends here and the
        // requester learns why from the result text.
        LOGC("The password held could not be read back; this login attempt ends.");
        {
            std::lock_guard lock(m_guard);
            // The length is passed explicitly because the text is given by pointer and size, which
            // does not promise a terminator.
            std::snprintf(m_result.text, sizeof m_result.text, "%.*s", static_cast<int>(kUnreadablePasswordText.size()),
                          kUnreadablePasswordText.data());
            m_result.code = kLoginIncomplete;
        }
        // Closed only after code and text are set: OnSocketClosed overwrites them if it still
        // finds kLoginNoResult.
        if (m_link) {
            m_link->Close();
        }
        return;
    }
    PostStatus(kStatusPasswordSent);
}

void CAuthenticationThread::ProcessLoginReply(std::string_view line)
{
    sLoginReply reply = ParseLoginReply(line);
    if (!reply.IsValid()) {
        return;
    }
    // The counts before and after show whether the product really changed state. With three
    // products and one authenticated, before is 1, after is 2, and the log says one is left.
    int32_t before = ProductCount(kSelectAuthenticated);
    sProductEntry product = ProductBySelector(kSelectInProgress);
    product.state = kProductAuthenticated;
    AddOrUpdateProduct(product);
    int32_t after = ProductCount(kSelectAuthenticated);
    if (after != before) {
        LOGC("Product authenticated successfully. {} authenticated products.  {} products left to authenticate", after,
             ProductCount(kSelectAny) - after);
    }
    // The limit has to be stored before the acceptance line is handled: OnAcceptance takes the
    // login as successful only when the stored limit is 0 or more, and the store starts with -1.
    StoreSymbolLimit(ParseInt(reply.Field(12)));
    StoreAuthorizationCodes(reply.Field(10));
    StoreCurrentVersion(reply.Field(8));

    int32_t loginType;
    {
        std::lock_guard lock(m_guard);
        loginType = m_loginRequest.m_loginType;
    }
    std::string quoteHost;
    int32_t quotePort = 0;
    // For login type 1 the quote server already stored stays in use; for the other types the
    // reply's fields 6 and 7 replace it.
    if (loginType != 1) {
        quoteHost = reply.Field(6);
        quotePort = ParseInt(reply.Field(7));
        if (StoreServerAddress(kServerLevel1, quoteHost, quotePort, false)) {
            LOGC("Processed Server {} ({}:{})", static_cast<int>(kServerLevel1), quoteHost, quotePort);
        } else {
            LOGC("Failed to Process Server {} ({}:{})", static_cast<int>(kServerLevel1), quoteHost, quotePort);
        }
    }
    // Read back instead of using the reply's fields, so the greeting names the address the store
    // really holds, also for type 1 or when the new address was refused.
    sServerEntry quote = ServerEntry(kServerLevel1);
    quoteHost = quote.host;
    quotePort = quote.port;

    // Every kind the builder asks for costs one blocking request to the store.
    std::string addressLine = BuildAddressLine([this](int kind) {
        sServerEntry entry = ServerEntry(kind);
        return sServerAddress{entry.host, entry.port};
    });
    std::string greeting = BuildClientGreeting(addressLine, reply, quoteHost, quotePort);
    StoreClientGreeting(greeting);
    WipeString(greeting);

    sServiceLoginStrings strings = BuildServiceLoginStrings(reply);
    StoreServiceLoginString(kServerLevel1, strings.level1);
    StoreServiceLoginString(kServerHistory, strings.history);
    StoreServiceLoginString(kServerNews, strings.news);
    StoreServiceLoginString(kServerLevel2, strings.level2);
    StoreServiceLoginString(kServerMarketSummary, strings.marketSummary);
    for (std::string* s : {&strings.level1, &strings.history, &strings.news, &strings.level2, &strings.marketSummary}) {
        WipeString(*s);
    }
    StoreClientStatsInfo(ParseClientStatsFlags(reply.Field(9)));
    // Wiped last, because the greeting, the login strings and the statistics flags are all built
    // from these fields.
    for (auto& field : reply.fields) {
        WipeString(field);
    }
    PostStatus(kStatusAuthorized);
}

void CAuthenticationThread::OnRefusal()
{
    sProductEntry product = ProductBySelector(kSelectInProgress);
    if (!product.IsValid()) {
        LOGC("Current in-progress product is invalid.");
    }
    // Counted before the removal, since this number decides the case. With three products the
    // refused one is dropped and two remain. A sole product is put back as unauthenticated, so the
    // next attempt still has something to send.
    int32_t first = ProductCount(kSelectAny);
    bool removed = RemoveProduct(product);
    int32_t afterRemoval = ProductCount(kSelectAny);
    if (first == 1) {
        LOGC("Only 1 product in list so setting current product status to unauthenticated. ({}:{})", afterRemoval,
             TrueFalse(removed));
        product.state = kProductUnauthenticated;
        bool added = AddOrUpdateProduct(product);
        int32_t last = ProductCount(kSelectAny);
        if (added) {
            LOGC("Updating product in list grew from {} to {} ({}).", first, last, TrueFalse(removed));
        } else {
            LOGC("Updating product in list did not grow list ({}:{}:{})", first, last, TrueFalse(removed));
        }
    } else {
        LOGC("Removed in-progress product from list ({}:{}:{})", first, afterRemoval, TrueFalse(removed));
    }
    {
        // The code is recorded before the answering newline goes out, so a close that follows
        // finds the refusal and posts no further login.
        std::lock_guard lock(m_guard);
        m_result.code = kLoginRefused;
    }
    Send("\n", false);
}

void CAuthenticationThread::OnAcceptance()
{
    // Asked before taking the lock, as it blocks on the store. With a negative limit the code
    // stays unset, and the close then reports the attempt as incomplete.
    if (SymbolLimit() >= 0) {
        std::lock_guard lock(m_guard);
        LOGC("Authentication Successful");
        // Starts the timer's countdown, which closes the link from this side if it is still there
        // at the limit.
        m_countdown = 0;
        m_result.code = kLoginAccepted;
    }
    Send("\n", false);
}

sProductEntry CAuthenticationThread::NextProductToAuthenticate()
{
    // A product left in progress by an interrupted attempt comes first, then one not yet
    // authenticated, then one already authenticated, which allows a repeated login.
    sProductEntry product = ProductBySelector(kSelectInProgress);
    if (!product.IsValid()) {
        LOGC("No products pending authentication.  Checking for unauthenticated products.");
        product = ProductBySelector(kSelectUnauthenticated);
    }
    if (!product.IsValid()) {
        LOGC("No unauthenticated products in list.  Checking for already authenticated products.");
        product = ProductBySelector(kSelectAuthenticated);
    }
    if (product.IsValid()) {
        // The mark must be in the store before the server answers: ProcessLoginReply and OnRefusal
        // find the product they concern by this state alone.
        product.state = kProductInProgress;
        AddOrUpdateProduct(product);
    } else {
        LOGC("Error - Trying to authenticate an invalid product ({}.{}.{}).  Please send this log to support.",
             ProductCount(kSelectAny), std::strlen(product.id), std::strlen(product.version));
    }
    return product;
}

void CAuthenticationThread::OnServerToken()
{
    // The lock is held through all the store requests below, so threads setting a token or request
    // wait for the whole update. The store wrappers used here do not take m_guard and must not
    // start to.
    std::lock_guard lock(m_guard);
    std::string token(m_serverToken.view());
    if (!IsUsableToken(token)) {
        LOGC("Warning - Ignoring unusable server token ({} characters)", token.size());
        WipeString(token);
        return;
    }
    std::string greeting = ClientGreeting();
    TokenUpdate g = UpdateGreetingToken(greeting, token);
    // The greeting goes back to the store only when the token was replaced; otherwise the stored
    // one stays as it was.
    if (g == TokenUpdate::Updated) {
        StoreClientGreeting(greeting);
    } else if (g == TokenUpdate::Corrupted) {
        // The line may carry the old token: only its length is logged.
        LOGC("Warning - Corrupted client greeting ({} characters)", greeting.size());
    }
    WipeString(greeting);

    // Pairs each server kind with the routine that knows where the token sits in its login string;
    // level 1 and level 2 share one. A new service with a token in its login string needs a row
    // here.
    struct Step {
        int32_t kind;
        TokenUpdate (*update)(std::string&, std::string_view);
        const char* warning;
    } steps[] = {
        {kServerLevel1, UpdateQuoteLoginToken, "quote server"},
        {kServerHistory, UpdateHistoryLoginToken, "history"},
        {kServerNews, UpdateNewsLoginToken, "news"},
        {kServerLevel2, UpdateQuoteLoginToken, "depth"},
        {kServerMarketSummary, UpdateMarketSummaryLoginToken, "market summary"},
    };
    for (const auto& step : steps) {
        std::string text = ServiceLoginString(step.kind);
        if (step.update(text, token) == TokenUpdate::Updated) {
            StoreServiceLoginString(step.kind, text);
        } else {
            // The found text carries the old token: only its length is logged.
            LOGC("Warning - Corrupted {} login string ({} characters)", step.warning, text.size());
        }
        WipeString(text);
    }
    WipeString(token);
}

// ---- store wrappers ----

int32_t CAuthenticationThread::ProductCount(int32_t selector)
{
    // The value -1 keeps "unknown" apart from an empty list: callers test for 0 or for more than
    // 0, so a missing answer starts neither a lookup nor another login.
    if (!m_store) {
        return -1;
    }
    auto a = AnswerAs<CAuthRequestGetProductCount>(m_store->GetProductCount(selector), kAuthGetProductCount);
    return a ? a->m_count : -1;
}

// Without a store or an answer the result is a default entry, so callers that depend on a real
// product test IsValid first.
sProductEntry CAuthenticationThread::ProductBySelector(int32_t selector)
{
    if (!m_store) {
        return {};
    }
    CAuthRequestGetProduct query;
    query.m_selector = selector;
    auto a = AnswerAs<CAuthRequestGetProduct>(m_store->GetProduct(&query), kAuthGetProduct);
    return a ? a->m_product : sProductEntry{};
}

bool CAuthenticationThread::AddOrUpdateProduct(const sProductEntry& product)
{
    if (!m_store) {
        return false;
    }
    CAuthRequestSetAtGrowProductList request;
    request.m_product = product;
    auto a = AnswerAs<CAuthRequestSetAtGrowProductList>(m_store->SetAtGrowProductList(&request),
                                                         kAuthSetAtGrowProductList);
    // False covers both an update of an existing entry and a failed request, so it is no sign of
    // an error by itself.
    return a && a->m_added;
}

bool CAuthenticationThread::RemoveProduct(const sProductEntry& product)
{
    return m_store && AnswerAs<CAuthRequest>(m_store->RemoveProduct(&product), kAuthRemoveProduct) != nullptr;
}

std::string CAuthenticationThread::LoginId()
{
    if (!m_store) {
        return {};
    }
    auto a = AnswerAs<CAuthRequestGetUserLogin>(m_store->GetUserLogin(), kAuthGetUserLogin);
    return a ? a->m_login : std::string();
}

// A missing store or answer counts as invalid, which keeps OnSocketClosed from posting further
// logins.
bool CAuthenticationThread::CredentialsValid()
{
    if (!m_store) {
        return false;
    }
    auto a = AnswerAs<CAuthRequestValidateCredentials>(m_store->ValidateCredentials(), kAuthValidateCredentials);
    return a && a->m_valid;
}

void CAuthenticationThread::StoreCurrentVersion(const std::string& version)
{
    if (m_store &&
        !AnswerAs<CAuthRequest>(m_store->SetCurrentTidewellVersion(version), kAuthSetCurrentTidewellVersion)) {
        LOGC("Internal communication error.  Unable to store current version string.");
    }
}

sServerEntry CAuthenticationThread::ServerEntry(int32_t kind)
{
    if (!m_store) {
        return {};
    }
    sServerEntry query;
    query.kind = kind;
    auto a = AnswerAs<CAuthRequestServerInfo>(m_store->ServerInfo(&query), kAuthServerInfo);
    // The answer belongs to this call alone, so its entry is moved out instead of copied. The
    // fallback entry has an empty host, which ConnectToLoginServer rejects.
    return a ? std::move(a->m_entry) : sServerEntry{};
}

bool CAuthenticationThread::StoreServerAddress(int32_t kind, const std::string& host, int32_t port, bool fromLoginHost)
{
    if (!m_store) {
        return false;
    }
    sServerEntry entry;
    entry.kind = kind;
    entry.host = host;
    entry.port = port;
    return AnswerAs<CAuthRequest>(m_store->SetServerAddress(&entry, fromLoginHost), kAuthSetServerAddress) != nullptr;
}

// The greeting is kept with the level 1 server. The result is an ordinary string holding the
// token, so the caller has to wipe it, as OnServerToken does.
std::string CAuthenticationThread::ClientGreeting()
{
    return std::string(ServerEntry(kServerLevel1).greeting.view());
}

std::string CAuthenticationThread::ServiceLoginString(int32_t kind)
{
    return std::string(ServerEntry(kind).loginString.view());
}

void CAuthenticationThread::StoreClientGreeting(std::string_view text)
{
    if (!m_store) {
        return;
    }
    sServerEntry entry;
    entry.kind = kServerLevel1;
    entry.greeting.Assign(text);
    if (!AnswerAs<CAuthRequest>(m_store->SetServerClientGreeting(&entry), kAuthSetServerClientGreeting)) {
        LOGC("Internal communication error.  Unable to store client greeting.");
    }
}

// Only the kind and the login string are filled in; the request type tells the store which part of
// the entry to take.
void CAuthenticationThread::StoreServiceLoginString(int32_t kind, std::string_view text)
{
    if (!m_store) {
        return;
    }
    sServerEntry entry;
    entry.kind = kind;
    entry.loginString.Assign(text);
    if (!AnswerAs<CAuthRequest>(m_store->SetServerLoginString(&entry), kAuthSetServerLoginString)) {
        LOGC("Internal communication error.  Unable to store server login info.");
    }
}

void CAuthenticationThread::StoreAuthorizationCodes(const std::string& codes)
{
    if (!m_store) {
        return;
    }
    // An empty field leaves the codes from an earlier reply in the store instead of clearing them.
    if (codes.empty()) {
        LOGC("Warning - Empty Login Auths");
        return;
    }
    if (!AnswerAs<CAuthRequest>(m_store->SetAuthorizationCodes(codes), kAuthSetAuthorizationCodes)) {
        LOGC("Internal communication error.  Unable to store authorization codes.");
    }
}

void CAuthenticationThread::StoreClientStatsInfo(const sClientStatsInfo& info)
{
    if (m_store && !AnswerAs<CAuthRequest>(m_store->SetClientStatsInfo(info), kAuthSetClientStatsInfo)) {
        LOGC("Internal communication error.  Unable to store client stats info.");
    }
}

void CAuthenticationThread::StoreSymbolLimit(int32_t limit)
{
    if (!m_store) {
        return;
    }
    LOGC("Setting symbol limit to {}", limit);
    if (!AnswerAs<CAuthRequest>(m_store->SetSymbolLimit(limit), kAuthSetSymbolLimit)) {
        LOGC("Internal communication error.  Unable to store symbol limit.");
    }
}

// The fallback -1 equals the store's initial value, so "no answer" and "no limit received yet"
// both keep OnAcceptance from reporting success.
int32_t CAuthenticationThread::SymbolLimit()
{
    if (!m_store) {
        return -1;
    }
    auto a = AnswerAs<CAuthRequestGetSymbolLimit>(m_store->GetSymbolLimit(), kAuthGetSymbolLimit);
    return a ? a->m_limit : -1;
}

std::string CAuthenticationThread::OSString()
{
    if (!m_store) {
        return BuildOSString();
    }
    auto a = AnswerAs<CAuthRequestGetOSString>(m_store->GetOSString(), kAuthGetOSString);
    // An empty text means that none was stored yet. The first call builds the description and
    // stores it, and later calls reuse it; if storing fails, the text is still returned and is
    // built again next time.
    if (a && !a->m_text.empty()) {
        return a->m_text;
    }
    std::string text = BuildOSString();
    if (!AnswerAs<CAuthRequest>(m_store->SetOSString(text), kAuthSetOSString)) {
        LOGC("Internal communication error.  Unable to store os string.");
    }
    return text;
}

} // namespace tw
