// CTwconnectApp: the connection manager's application object, the one
// object every part of the program can reach (Current()). It runs the
// program (Run: command line, single instance or forwarding to the running
// instance, log set-up, login thread, the main dialog's loop, shut-down)
// and offers the services that wrap one request to the credential store of
// the login thread: server addresses (with the command line's overrides),
// login strings, the client greeting, the login id and protected password,
// the symbol limit, products, login start and abort.
//
// Every store service gives its documented default when there is no login
// thread, no store, or no valid answer, and never blocks beyond the store's
// own queue. Services marked "any thread" are also called from the Lookup
// connections' threads; the rest run on the UI thread.
#pragma once

#include "common/LogMux.h"
#include "common/TwconnectInstance.h"
#include "twconnect_exe/shell/AuthRequest.h"
#include "twconnect_exe/shell/AuthenticationThread.h"
#include "twconnect_exe/shell/ClientGreeting.h"
#include "twconnect_exe/shell/CommandLine.h"
#include "platform/OleDateTime.h"

#include <array>
#include <chrono>
#include <cstdio>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace tw {

class CStatsDlg;
class IStatsDlgUi;

class CTwconnectApp {
public:
    using RestartFunction = std::function<bool(const std::vector<std::string>& args)>;
    using LoginPoster = std::function<void(uint32_t message, uintptr_t wParam)>;
    // Makes the main dialog's window side at start-up; null runs without one.
    using UiFactory = std::function<std::unique_ptr<IStatsDlgUi>()>;

    CTwconnectApp();
    ~CTwconnectApp();
    CTwconnectApp(const CTwconnectApp&) = delete;
    CTwconnectApp& operator=(const CTwconnectApp&) = delete;

    // The application object of this process (the most recent one made), or null.
    static CTwconnectApp* Current();

    // The name of the single-instance mark.
    static constexpr const char* kInstanceName = kTwconnectInstanceName;
    static constexpr int kAuthWaits = 5;
    static constexpr std::chrono::milliseconds kAuthWait{2000};
    static constexpr std::chrono::milliseconds kLoginThreadQuitWait{5000};

    // ---- the program ----
    // The whole run; returns the process exit code. A help request or a
    // forwarded start ends with 0, a refused command line with 2, a start
    // over settings that exist but cannot be read with 1.
    int Run(int argc, char** argv);
    // Says (box, log, standard error) why the settings cannot be read and
    // returns the exit code: twconnect does not run on defaults.
    int RefuseUnreadableSettings(const std::string& why);
    // The saved login and password into the store; the starts counter.
    void LoadSavedCredentials();
    // A damaged settings store that this start found, moved aside and
    // replaced is said once (box and log): where the damaged copy is, and
    // that the settings (the ports among them) start from their defaults.
    // One moved by another program is left for that one to tell. True when
    // there was one.
    bool TellSettingsReset();

    // ---- command line (in start-up order) ----
    // True when help was asked for (the usage text went to out): the start ends.
    bool HandleHelpOption(std::string_view commandLine, std::FILE* out = stdout);
    // False when an unknown option was found (reported on err): the start ends.
    bool CheckOptions(std::string_view commandLine, std::FILE* err = stderr);
    // With -password-stdin: reads one line, protects it and saves it; the
    // clear text is wiped and never printed.
    void ReadPasswordFromStdin(std::string_view commandLine, std::FILE* in = stdin);
    // With the deprecated -password: warns on err, saves login and protected
    // password, and starts the program again without the password. True when
    // the new process was started (this start ends).
    bool HandleDeprecatedPassword(std::string_view commandLine, const std::vector<std::string>& args,
                                  std::FILE* err = stderr);
    void ProcessCommandLine(std::string_view text);

    // ---- services over the login thread's store ----
    void SetLoginThread(CAuthenticationThread* thread, LoginPoster poster);
    sServerAddress GetServerAddress(int kind);
    // The same without waiting for the store's worker (its last published
    // state): for the once-a-second status refresh.
    sServerAddress PeekServerAddress(int kind);
    std::string GetServerLoginString(int kind);
    std::string GetClientGreeting();
    int32_t GetSymbolLimit();
    std::string GetUserLogin();
    std::string PeekUserLogin();
    // True when the store took the id (then it is also saved as "Login").
    bool SetUserLogin(std::string_view login);
    bool HasValidCredentials();
    std::unique_ptr<CAuthRequest> StoreProtectedPassword(const std::vector<uint8_t>& bytes);
    // True when the store took the bytes (then they are also saved).
    bool SaveProtectedPassword(const std::vector<uint8_t>& bytes);
    // When bytes cannot be unprotected: logs why, deletes the Startup
    // value "Password" if it still holds these bytes, and returns true.
    bool DropUnreadableSavedPassword(const std::vector<uint8_t>& bytes);
    // Addresses announced by the vendor's links; never the login server's
    // (the store refuses that kind from here).
    void StoreServerAddress(std::string host, int port, int kind);
    void AddProduct(std::string_view product, std::string_view version, bool startLogin);
    // Queues a login on the login thread: type 1 while the level 1 link is
    // connected, 0 for the first login, else 2 (counted as a reconnection
    // attempt). The verdict comes back to the main dialog as WM_AUTH_COMPLETE.
    void InitiateLogin();
    void AbortLogin();
    // The quote server's new token: the login thread rebuilds the greeting
    // and the login strings with it.
    void OnServerToken(std::string_view token);
    sAuthenticationResult GetAuthenticationResult();
    // The last product of the authentication list (all empty without one).
    sProductEntry GetLatestProduct();
    std::string GetCurrentTidewellVersion();
    std::string GetAuthorizationCodes();

    // ---- texts of the usage statistics report ----
    // The three flags (all zero when the store does not answer).
    sClientStatsInfo GetClientStatsInfo();
    // The store's flag or the Startup value "SubmitAnonymousStats".
    bool IsReportingAnonymously();
    std::string GetOSString();
    // "<Product>\n<ID>..</ID>\n<Version>..</Version>\n</Product>" per
    // product of the store's list; every text XML-escaped.
    std::string GetProductListXml();
    // Processor, memory (MiB) and system elements, texts XML-escaped.
    std::string GetMachineInfoXml();
    // Round trip of one echo to a dotted IPv4 address in milliseconds, -1
    // when it cannot be sent or nothing comes back within 1000 ms.
    int32_t Ping(std::string_view address);
    // "Admin", "Level1", "Level2", "Lookup", "Derivative" (exact case); 0 otherwise.
    static uint16_t GetPort(std::string_view portName);
    // "LastClientShutdown", "NoClientStartup" (seconds), "Reconnection"; 0 otherwise.
    static int32_t GetDelaySetting(std::string_view name);

    // Before Run: what gives the program its windows (none by default).
    void SetUiFactory(UiFactory factory) { m_uiFactory = std::move(factory); }

    void SetMainDialog(CStatsDlg* dialog) { m_mainDialog = dialog; }
    CStatsDlg* MainDialog() const { return m_mainDialog; }
    COleDateTime GetStartTime() const { return StartTime; }
    int32_t GetStartsToday() const { return StartsToday; }

    // Where the login host lives: the Startup value "LoginHost" (a host name
    // or dotted address), the simulator's loopback address by default
    // (written back when missing or empty).
    static std::string GetLoginHost();

    std::array<sServerOverride, 17> ServerOverrides{};
    bool FirstLoginPending = true;
    bool ReportAnonymously = false;
    bool IsForwarder = false;
    // The saved password could not be read at start (and was removed): the
    // login window asks for it.
    bool SavedPasswordUnreadable = false;
    int32_t StartsToday = 1;
    int32_t MaxClients = 0;
    COleDateTime StartTime{0};
    RestartFunction m_restart; // starts the program again; posix_spawn by default

private:
    // The command line's address for the kind, when it overrides the store's (logged).
    std::optional<sServerAddress> ServerOverride(int kind);
    CTWLAuthServerThread* Store() const;

    CAuthenticationThread* m_loginThread = nullptr;
    CStatsDlg* m_mainDialog = nullptr;
    LoginPoster m_postToLoginThread;
    UiFactory m_uiFactory;
    CLogMux m_log;
};

} // namespace tw
