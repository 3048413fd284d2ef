// The account verification application: the vendor's separate program that
// verifies the user's market-data account. CAccountVerification fetches its
// setup data (required version and file name) from the web host, downloads
// it when the copy kept here has another version, and starts it with the
// login id and product id. CAccountVerificationWorker runs those jobs on a
// thread of its own, one at a time.
//
// What may run is fixed here, not by the server: the file name it names is
// taken only as a bare name of letters, digits, "_", "-" and "." (at most
// 64, not starting with "."); the file is kept in a private folder (mode
// 0700) of the user; and it is started only when its SHA-256 equals the
// "ApplicationSHA256" setting of the ExchangeWaiver key. Otherwise the
// user is told (through the notice function) and nothing runs. It is
// started without a shell, its arguments an argument vector.
//
// Every failure ends the run with a log line (category Information); none
// is retried. No password or token is involved or logged.
#pragma once

#include "common/LogMux.h"

#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

namespace tw {

// HKEY_CURRENT_USER "Software\Korvex\Tidewell\ExchangeWaiver".
class CRegExchangeWaiver {
public:
    static constexpr std::string_view kKeyPath = "Software\\Korvex\\Tidewell\\ExchangeWaiver";

    // "Enabled" ("1" allows the automatic run). When the key cannot be
    // opened it is created, or when the value cannot be read it is written,
    // with "0"; the result is then "0".
    std::string ReadEnabled();
    // "ApplicationSHA256": the SHA-256 (64 hexadecimal digits, either case)
    // the application must have, in lower case; empty when missing (then
    // written back empty) or malformed.
    std::string ReadExpectedSha256();
};

// The web host's base address: the Startup value "WebServer" (an http:// or
// https:// address without a trailing "/"), the simulator's loopback web
// host by default (written back when missing or unusable).
inline constexpr const char* kDefaultWebServer = "http://127.0.0.1:60080";
std::string ReadWebServerUrl();

// The lower-case hexadecimal SHA-256 of a file; empty when unreadable.
std::string FileSha256(const std::string& path);

// The progress window of runs from the menu (a window of the UI; the
// default shows nothing). The factory and both operations are called on the
// worker thread, so a window behind them must hand the work to the UI
// thread; the object is destroyed on the worker thread at the end of a run.
class IVerificationProgress {
public:
    virtual ~IVerificationProgress() = default;
    virtual void ShowText(const std::string& text) = 0;
    virtual void Hide() = 0;
};

class CAccountVerification {
public:
    using ProgressFactory = std::function<std::unique_ptr<IVerificationProgress>()>;
    using Notice = std::function<void(const std::string& text)>;

    static constexpr size_t kMaxNameLength = 64;
    static constexpr size_t kMaxDownloadBytes = 64u * 1024u * 1024u;
    static constexpr const char* kUnknownVersion = "?.?.?.?";

    struct sSettings {
        std::string webServer;        // base address (ReadWebServerUrl)
        std::string folder;           // where the application is kept (private)
        long connectTimeoutMs = 10000;
        long totalTimeoutMs = 60000;
    };

    // Settings from the registry and the user's runtime folder.
    static sSettings DefaultSettings();

    // The object logs through a facade of its own (it runs on the worker thread).
    explicit CAccountVerification(sSettings settings);

    void SetProgressFactory(ProgressFactory factory) { m_progressFactory = std::move(factory); }
    // How the user is told that the application was refused (default: a
    // message box, which is logged when there is no display).
    void SetNotice(Notice notice) { m_notice = std::move(notice); }

    // The whole run. True when the application was started.
    bool RunAccountVerification(const std::string& loginId, const std::string& productId, bool fromMenu);
    // GETs the setup page; true with the two texts (either may be empty)
    // when the page came back with status 200.
    bool FetchVerificationSetup(std::string& version, std::string& fileName);
    // True when folder/fileName is the required version, downloading it
    // when it is not.
    bool DownloadVerificationApp(const std::string& version, const std::string& fileName, const std::string& folder);

    // The accepted form of a server-given file name.
    static bool IsAcceptableName(std::string_view name);
    // "Version:" and "Name:" texts of a setup page (up to the next "<br/>").
    static bool FindSetupText(const std::string& body, std::string_view label, std::string& text);
    // The argument vector the application is started with.
    static std::vector<std::string> BuildArguments(const std::string& loginId, const std::string& productId,
                                                   bool fromMenu);
    // The pid of the last application started (tests wait for it), or -1.
    int LastStartedPid() const { return m_lastPid; }

private:
    std::string InstalledVersion(const std::string& path);
    void Refuse(const std::string& text);

    CLogMux m_log;
    sSettings m_settings;
    ProgressFactory m_progressFactory;
    Notice m_notice;
    int m_lastPid = -1;
};

// The worker thread of the main dialog. Request hands it a job (mode 0
// automatic, 1 from the menu, with copies of the login id and product id)
// and returns at once; the thread runs one job at a time, and a request
// made while a job runs is dropped, not queued. The destructor waits for a
// running job to end.
class CAccountVerificationWorker {
public:
    using Job = std::function<void(int mode, const std::string& loginId, const std::string& productId)>;

    explicit CAccountVerificationWorker(Job job);
    ~CAccountVerificationWorker();
    CAccountVerificationWorker(const CAccountVerificationWorker&) = delete;
    CAccountVerificationWorker& operator=(const CAccountVerificationWorker&) = delete;

    // False when a job is already waiting or running.
    bool Request(int mode, std::string loginId, std::string productId);
    // True while a job waits or runs.
    bool Busy() const;

private:
    void Run();

    Job m_job;
    mutable std::mutex m_mutex;
    std::condition_variable m_signal;
    bool m_set = false;
    bool m_stop = false;
    int m_mode = 0;
    std::string m_login;
    std::string m_product;
    std::thread m_thread;
};

// The main dialog's runs of the application: the automatic run, requested
// once per program run (the first request; later ones do nothing), and the
// runs of the menu command. Both return at once; the worker thread, made at
// the first request, runs the job with copies of the login id and product
// id and touches nothing of the dialog. The destructor waits for a running
// job to end.
class CAccountVerificationRuns {
public:
    // The progress window of menu runs (runs without one show nothing).
    void SetProgressFactory(CAccountVerification::ProgressFactory factory) { m_progress = std::move(factory); }
    void RequestAutomatic(const std::string& loginId, const std::string& productId);
    // False when a run is already waiting or running.
    bool RequestFromMenu(const std::string& loginId, const std::string& productId);

private:
    CAccountVerificationWorker& Worker();

    bool m_automaticRequested = false;
    CAccountVerification::ProgressFactory m_progress;
    std::unique_ptr<CAccountVerificationWorker> m_worker;
};

} // namespace tw
