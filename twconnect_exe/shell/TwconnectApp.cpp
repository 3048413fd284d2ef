/*
 * Carries out the command line's steps, wraps requests to the login thread's credential store in
 * plain calls, and hands logins to that thread. A store service fetches the store through Store(),
 * sends one request, checks the answer's type with AnswerAs and copies the wanted field out, or
 * returns a default. Logins take another path: data is first set on the login thread and then a
 * message is posted to it. SetLoginThread() must therefore have run before either path has any
 * effect. Values meant to last beyond this run are also written through CStartupReg or the
 * registry functions.
 */
#include "twconnect_exe/shell/TwconnectApp.h"

#include "common/KorvexPorts.h"
#include "common/RegValue.h"
#include "common/PasswordProtection.h"
#include "platform/Registry.h"
#include "twconnect_exe/shell/StartupReg.h"
#include "twconnect_exe/shell/StatsDlg.h"

#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <optional>

// Handed to posix_spawn below, so the new process gets this one's environment.
extern char** environ;

namespace tw {

namespace {

// Not an owner: the constructor sets it and the destructor clears it.
CTwconnectApp* g_current = nullptr;

// Default for m_restart. It starts the running executable again with the given arguments and
// reports whether the process could be created, without waiting for it to end.
bool SpawnSelf(const std::vector<std::string>& args)
{
    char path[4096] = {};
    // readlink does not add a terminating zero. Asking for one byte less than the buffer holds
    // keeps the last zero of the initialised array in place.
    ssize_t n = ::readlink("/proc/self/exe", path, sizeof path - 1);
    if (n <= 0) {
        return false;
    }
    std::vector<char*> argv;
    argv.push_back(path);
    for (const auto& a : args) {
        // posix_spawn wants non-const pointers but does not change the strings. The pointers lead
        // into args, which must stay unchanged until the call returns.
        argv.push_back(const_cast<char*>(a.c_str()));
    }
    // The argument list must end with a null pointer, as it carries no count.
    argv.push_back(nullptr);
    pid_t pid = 0;
    return ::posix_spawn(&pid, path, nullptr, nullptr, argv.data(), environ) == 0;
}

// Removes every CR and LF, not just those at the end: "a\r\nb" becomes "ab".
std::string WithoutLineEnds(std::string text)
{
    text.erase(std::remove_if(text.begin(), text.end(), [](char c) { return c == '\r' || c == '\n'; }), text.end());
    return text;
}

} // namespace

// Fixes the class and type of the connectivity log lines. It uses m_log, so it works only inside
// members and in lambdas that capture this.
#define LOGC(...) m_log.Log(LOG_CONNECTIVITY, LOG_STATUS, __VA_ARGS__)

CTwconnectApp::CTwconnectApp() : m_restart(SpawnSelf)
{
    g_current = this;
}

CTwconnectApp::~CTwconnectApp()
{
    // If a newer object has taken the place meanwhile, its pointer must survive the end of this
    // older one.
    if (g_current == this) {
        g_current = nullptr;
    }
}

CTwconnectApp* CTwconnectApp::Current()
{
    return g_current;
}

// ---- command line ----

bool CTwconnectApp::HandleHelpOption(std::string_view commandLine, std::FILE* out)
{
    if (!HasHelpOption(commandLine)) {
        return false;
    }
    if (out != nullptr) {
        std::fputs(UsageText().c_str(), out);
        std::fflush(out);
    }
    return true;
}

bool CTwconnectApp::CheckOptions(std::string_view commandLine, std::FILE* err)
{
    std::optional<std::string> invalid = FindInvalidOption(commandLine);
    if (!invalid) {
        return true;
    }
    if (err != nullptr) {
        std::fputs(InvalidOptionText(*invalid).c_str(), err);
        std::fflush(err);
    }
    return false;
}

void CTwconnectApp::ReadPasswordFromStdin(std::string_view commandLine, std::FILE* in)
{
    if (!HasPasswordStdinOption(commandLine) || in == nullptr) {
        return;
    }
    std::string password = ReadPasswordLine(in);
    // An empty line changes nothing, so a password saved earlier is kept.
    if (!password.empty()) {
        std::vector<uint8_t> block;
        if (ProtectPassword(password.c_str(), block)) {
            // The password and the choice to keep it together.
            WriteSettingsToldByStore([&] {
                CStartupReg reg;
                reg.SetPassword(block);
                reg.SetSaveLoginPassword(1);
                return true;
            });
        }
        // Runs whether or not the protection succeeded, so that no bytes stay behind in memory.
        WipeBlock(block);
    }
    WipeString(password);
}

// Returns false when the option is absent, when no password came with it, or when the restart
// failed. In the last case the settings below have already been saved, and the caller goes on with
// this start.
bool CTwconnectApp::HandleDeprecatedPassword(std::string_view commandLine, const std::vector<std::string>& args,
                                             std::FILE* err)
{
    if (!HasDeprecatedPasswordOption(commandLine)) {
        return false;
    }
    if (err != nullptr) {
        std::fputs(kDeprecatedPasswordWarning, err);
        std::fflush(err);
    }
    sDeprecatedPasswordArgs parsed = ParseDeprecatedPasswordArgs(args);
    if (parsed.password.empty()) {
        return false;
    }
    // The login, the password and the choices given with them are one save.
    WriteSettingsToldByStore([&] {
        CStartupReg reg;
        if (!parsed.login.empty()) {
            reg.SetLogin(parsed.login);
        }
        std::vector<uint8_t> block;
        bool ok = ProtectPassword(parsed.password.c_str(), block);
        // The clear text is wiped as soon as the protected block exists, before the outcome is
        // looked at, so both branches below run without it.
        WipeString(parsed.password);
        if (ok) {
            reg.SetPassword(block);
            WipeBlock(block);
        } else if (err != nullptr) {
            std::fputs(kPasswordRejectedText, err);
            std::fflush(err);
        }
        reg.SetSaveLoginPassword(1);
        if (parsed.autoConnect) {
            reg.SetAutoConnect(true);
        }
        return true;
    });
    // The new process gets neither the password nor anything else but the
    // product to register.
    return m_restart && m_restart(RestartArguments(parsed.product, parsed.version));
}

// Applies the options in a fixed order: the login first, because the credentials check further
// down asks the store that receives it, then the server overrides, and only then the product,
// which may start a login.
void CTwconnectApp::ProcessCommandLine(std::string_view text)
{
    sCommandLineOptions options = ParseCommandLine(text);
    if (!options.product.empty()) {
        // Only the length of the product ID is logged, not its text.
        LOGC("Received product ID from 3rd party application: ({} characters)", options.product.size());
    }
    if (!options.version.empty()) {
        LOGC("Received product version from 3rd party application: ({})", options.version);
    }
    if (!options.login.empty()) {
        LOGC("Received login from 3rd party application: ({})", options.login);
        SetUserLogin(options.login);
    }
    if (options.autoConnect) {
        LOGC("Received autoconnect from 3rd party application");
    }
    if (options.saveLoginInfo) {
        LOGC("Received savelogininfo from 3rd party application");
    }
    // Host and port are taken over separately, so an option that gives one leaves the other as it
    // was. ServerOverride() uses the pair only once both are set.
    for (size_t kind = 0; kind < options.overrides.size(); ++kind) {
        if (options.hostGiven[kind]) {
            ServerOverrides[kind].host = options.overrides[kind].host;
        }
        if (options.portGiven[kind]) {
            ServerOverrides[kind].port = options.overrides[kind].port;
        }
    }
    for (const auto& token : options.invalidTokens) {
        LOGC("Invalid command line parameter: {}", token);
    }
    // A product needs its version to be registered. While the first login is still pending the
    // product only joins the list; afterwards, adding it starts a login at once.
    if (!options.product.empty() && !options.version.empty()) {
        LOGC("Adding Product.  Request Auth {}", FirstLoginPending ? "false" : "true");
        AddProduct(options.product, options.version, !FirstLoginPending);
    }
    if (options.autoConnect || options.saveLoginInfo) {
        // Asked once before the settings are written, so that both choices below are judged by the
        // same answer.
        bool valid = HasValidCredentials();
        WriteSettingsToldByStore([&] {
            CStartupReg reg;
            if (options.autoConnect) {
                if (valid) {
                    reg.SetAutoConnect(true);
                } else {
                    LOGC("Ignoring autoconnect from 3rd party application because we don't have credentials yet.");
                }
            }
            if (options.saveLoginInfo) {
                if (valid) {
                    reg.SetSaveLoginPassword(1);
                } else {
                    LOGC("Ignoring savelogininfo from 3rd party application because we don't have credentials yet.");
                }
            }
            return true;
        });
    }
}

// ---- services ----

void CTwconnectApp::SetLoginThread(CAuthenticationThread* thread, LoginPoster poster)
{
    m_loginThread = thread;
    m_postToLoginThread = std::move(poster);
}

// The store belongs to the login thread and is fetched anew on each call. It is null before
// SetLoginThread() has been given a thread, and callers test for that.
CTWLAuthServerThread* CTwconnectApp::Store() const
{
    return m_loginThread != nullptr ? m_loginThread->Store() : nullptr;
}

// Valid kinds run from 0 to 16, the size of the array; -1 or 17 gives no address. A host without a
// port above 0 does not count as an override either.
std::optional<sServerAddress> CTwconnectApp::ServerOverride(int kind)
{
    if (kind >= 0 && kind < static_cast<int>(ServerOverrides.size()) && !ServerOverrides[kind].host.empty() &&
        ServerOverrides[kind].port > 0) {
        m_log.LogInformation("Server ({}) Override in use.", kind);
        return sServerAddress{ServerOverrides[kind].host, ServerOverrides[kind].port};
    }
    return std::nullopt;
}

sServerAddress CTwconnectApp::PeekServerAddress(int kind)
{
    if (std::optional<sServerAddress> address = ServerOverride(kind)) {
        return *address;
    }
    CTWLAuthServerThread* store = Store();
    // Reads the store's published state instead of sending a request as GetServerAddress() does,
    // and gives an empty address without a store.
    return store != nullptr ? store->PeekServerAddress(kind) : sServerAddress{};
}

std::string CTwconnectApp::PeekUserLogin()
{
    CTWLAuthServerThread* store = Store();
    return store != nullptr ? store->PeekUserLogin() : std::string();
}

sServerAddress CTwconnectApp::GetServerAddress(int kind)
{
    // The command line wins, and in that case the store is not asked at all.
    if (std::optional<sServerAddress> address = ServerOverride(kind)) {
        return *address;
    }
    if (CTWLAuthServerThread* store = Store()) {
        sServerEntry query;
        query.kind = kind;
        if (auto a = AnswerAs<CAuthRequestServerInfo>(store->ServerInfo(&query), kAuthServerInfo)) {
            return {a->m_entry.host, a->m_entry.port};
        }
    }
    return {};
}

std::string CTwconnectApp::GetServerLoginString(int kind)
{
    if (CTWLAuthServerThread* store = Store()) {
        sServerEntry query;
        query.kind = kind;
        if (auto a = AnswerAs<CAuthRequestServerInfo>(store->ServerInfo(&query), kAuthServerInfo)) {
            // The view points into the answer, which is released on return, so the text is copied
            // into a string of its own.
            return std::string(a->m_entry.loginString.view());
        }
    }
    return {};
}

std::string CTwconnectApp::GetClientGreeting()
{
    if (CTWLAuthServerThread* store = Store()) {
        sServerEntry query;
        // The greeting is kept in the level 1 server's entry, so that kind is asked for.
        query.kind = kServerLevel1;
        if (auto a = AnswerAs<CAuthRequestServerInfo>(store->ServerInfo(&query), kAuthServerInfo)) {
            return std::string(a->m_entry.greeting.view());
        }
    }
    return {};
}

int32_t CTwconnectApp::GetSymbolLimit()
{
    if (CTWLAuthServerThread* store = Store()) {
        if (auto a = AnswerAs<CAuthRequestGetSymbolLimit>(store->GetSymbolLimit(), kAuthGetSymbolLimit)) {
            return a->m_limit;
        }
    }
    // A negative value lets callers tell a missing answer from a limit of 0.
    return -1;
}

std::string CTwconnectApp::GetUserLogin()
{
    if (CTWLAuthServerThread* store = Store()) {
        if (auto a = AnswerAs<CAuthRequestGetUserLogin>(store->GetUserLogin(), kAuthGetUserLogin)) {
            return a->m_login;
        }
    }
    return {};
}

// The store must accept the login before it is written to the settings, so a refused one does not
// reach the next start. An empty login is turned away without asking.
bool CTwconnectApp::SetUserLogin(std::string_view login)
{
    CTWLAuthServerThread* store = Store();
    if (login.empty() || store == nullptr) {
        return false;
    }
    if (!AnswerAs<CAuthRequest>(store->SetUserLogin(login), kAuthSetUserLogin)) {
        return false;
    }
    CStartupReg().SetLogin(login);
    return true;
}

bool CTwconnectApp::HasValidCredentials()
{
    if (CTWLAuthServerThread* store = Store()) {
        if (auto a = AnswerAs<CAuthRequestValidateCredentials>(store->ValidateCredentials(), kAuthValidateCredentials)) {
            return a->m_valid;
        }
    }
    return false;
}

// Hands back the store's raw reply for the caller to check and writes no settings;
// SaveProtectedPassword() adds both. The result is null without a store.
std::unique_ptr<CAuthRequest> CTwconnectApp::StoreProtectedPassword(const std::vector<uint8_t>& bytes)
{
    CTWLAuthServerThread* store = Store();
    return store != nullptr ? store->SetUserPassword(bytes) : nullptr;
}

bool CTwconnectApp::SaveProtectedPassword(const std::vector<uint8_t>& bytes)
{
    if (bytes.empty()) {
        return false;
    }
    if (!AnswerAs<CAuthRequest>(StoreProtectedPassword(bytes), kAuthSetUserPassword)) {
        return false;
    }
    CStartupReg().SetPassword(bytes);
    return true;
}

bool CTwconnectApp::DropUnreadableSavedPassword(const std::vector<uint8_t>& bytes)
{
    CSecureText probe;
    UnprotectFailure why = UnprotectFailure::None;
    // Both an empty block and a readable one end here with false, meaning that nothing was
    // dropped. Otherwise why holds the reason for the log line below.
    if (bytes.empty() || UnprotectPassword(bytes, probe, &why)) {
        return false;
    }
    probe.Reset();
    CStartupReg reg;
    // The setting is read again because it may have changed since the caller took its copy.
    std::vector<uint8_t> saved = reg.GetPassword();
    // Only the unreadable block goes: a password saved meanwhile (another
    // start's -password-stdin) is kept.
    if (saved == bytes) {
        reg.SetPassword({});
    }
    WipeBlock(saved);
    LOGC("The saved password could not be read ({}): it is removed and asked for again.", UnprotectFailureText(why));
    return true;
}

void CTwconnectApp::StoreServerAddress(std::string host, int port, int kind)
{
    CTWLAuthServerThread* store = Store();
    sServerEntry entry;
    entry.kind = kind;
    // Line ends are taken out before the host is stored.
    entry.host = WithoutLineEnds(std::move(host));
    entry.port = port;
    // A missing store and a refused request end in the same log line; the caller gets no result.
    if (store == nullptr || !AnswerAs<CAuthRequest>(store->SetServerAddress(&entry, false), kAuthSetServerAddress)) {
        LOGC("Internal communication error.  Unable to store server info.");
    }
}

void CTwconnectApp::AddProduct(std::string_view product, std::string_view version, bool startLogin)
{
    CTWLAuthServerThread* store = Store();
    if (store == nullptr) {
        return;
    }
    CAuthRequestSetAtGrowProductList request;
    request.m_product = sProductEntry::Make(product, version);
    auto a = AnswerAs<CAuthRequestSetAtGrowProductList>(store->SetAtGrowProductList(&request), kAuthSetAtGrowProductList);
    if (!a) {
        return;
    }
    // Only an entry that is new to the list can start a login. A duplicate is merely logged with
    // the state it already has, so repeated registrations do not cause repeated logins.
    if (a->m_added) {
        LOGC("Added Product to authentication list.");
        if (startLogin) {
            LOGC("Starting Authentication for new product.");
            InitiateLogin();
        }
        return;
    }
    // The answer carries the entry found in the list. Its state is put into words for the log, for
    // example 1 as "authentication in progress".
    const char* state = a->m_product.state == 0   ? "unauthenticated"
                        : a->m_product.state == 1 ? "authentication in progress"
                        : a->m_product.state == 2 ? "authenticated"
                                                  : "unknown";
    LOGC("Skipping Authentication for {} product already in list.", state);
}

std::string CTwconnectApp::GetLoginHost()
{
    const std::string path = std::string(kStartupKeyPath) + "\\LoginHost";
    // A missing value and an empty one both read as "" here. Either is replaced by the default,
    // which is written back so that the next call finds it in the settings.
    std::string host = ReadRegistryString(path, "");
    if (host.empty()) {
        host = CAuthenticationThread::kDefaultLoginHost;
        WriteRegistryString(path, host);
    }
    return host;
}

void CTwconnectApp::InitiateLogin()
{
    int32_t type = 2;
    // The order of the tests decides the type. A connected link gives 1 even while the first login
    // is pending, and type 2 remains when neither condition holds.
    if (m_mainDialog != nullptr && m_mainDialog->GetStatusText() == "Connected") {
        type = 1;
    } else if (FirstLoginPending) {
        type = 0;
    } else if (m_mainDialog != nullptr) {
        m_mainDialog->CountReconnectionAttempt();
    }
    if (m_loginThread == nullptr || !m_postToLoginThread) {
        return;
    }
    LOGC("Initiating a login of type ({}).", type);
    CAuthRequestAsync request;
    // Without a main dialog the reply window is 0, as there is no window to send the verdict to.
    request.m_replyWindow = m_mainDialog != nullptr ? static_cast<uintptr_t>(CStatsDlg::kMainWindow) : 0;
    request.m_replyMessage = WM_AUTH_COMPLETE;
    request.m_loginType = type;
    // The request must be in place before the message is posted, or the login thread could wake up
    // and find the previous one.
    m_loginThread->SetLoginRequest(request);
    m_postToLoginThread(WM_AUTH_LOGIN, 1);
}

void CTwconnectApp::AbortLogin()
{
    if (m_loginThread != nullptr && m_postToLoginThread) {
        m_postToLoginThread(WM_AUTH_ABORT, 1);
    }
}

void CTwconnectApp::OnServerToken(std::string_view token)
{
    if (m_loginThread != nullptr && m_postToLoginThread) {
        // As with a login request, the token is set first and the message follows, so the handler
        // finds the new value.
        m_loginThread->SetServerToken(token);
        m_postToLoginThread(WM_AUTH_SERVER_TOKEN, 0);
    }
}

sAuthenticationResult CTwconnectApp::GetAuthenticationResult()
{
    if (m_loginThread != nullptr) {
        return m_loginThread->GetAuthenticationResult();
    }
    return {};
}

sProductEntry CTwconnectApp::GetLatestProduct()
{
    if (CTWLAuthServerThread* store = Store()) {
        CAuthRequestGetProduct query;
        query.m_selector = kSelectAny;
        if (auto a = AnswerAs<CAuthRequestGetProduct>(store->GetProduct(&query), kAuthGetProduct)) {
            return a->m_product;
        }
    }
    return {};
}

std::string CTwconnectApp::GetCurrentTidewellVersion()
{
    if (CTWLAuthServerThread* store = Store()) {
        if (auto a = AnswerAs<CAuthRequestGetCurrentTidewellVersion>(store->GetCurrentTidewellVersion(),
                                                                      kAuthGetCurrentTidewellVersion)) {
            return a->m_version;
        }
    }
    return {};
}

std::string CTwconnectApp::GetAuthorizationCodes()
{
    if (CTWLAuthServerThread* store = Store()) {
        if (auto a =
                AnswerAs<CAuthRequestGetAuthorizationCodes>(store->GetAuthorizationCodes(), kAuthGetAuthorizationCodes)) {
            return a->m_codes;
        }
    }
    return {};
}

uint16_t CTwconnectApp::GetPort(std::string_view portName)
{
    return GetPortByName(portName);
}

int32_t CTwconnectApp::GetDelaySetting(std::string_view name)
{
    CStartupReg reg;
    // Names are compared exactly, so "reconnection" in lower case falls through to 0, just as an
    // unknown name does.
    if (name == "LastClientShutdown") {
        return reg.GetShutdownDelayLastClient();
    }
    if (name == "NoClientStartup") {
        return reg.GetShutdownDelayStartup();
    }
    if (name == "Reconnection") {
        return reg.GetReconnection();
    }
    return 0;
}

} // namespace tw
