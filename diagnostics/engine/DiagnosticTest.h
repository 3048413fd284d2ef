// CDiagnosticTest: the end-to-end test of the "TWConnect" page without its
// window. Start launches twconnect from the install folder for the chosen
// product, connects the admin client and, once twconnect reports itself
// connected to the vendor, opens the Level1, Lookup, Level2 and Derivative
// ports, watches the test symbol, asks its tick history, reads its depth,
// tests every server of the greeting, and marks the eight steps as the
// evidence arrives. Stop closes every connection (twconnect keeps running).
//
// What the page shows lives here (log, account text, quote and depth lines,
// history rows, steps); the view is told what changed through one callback
// and reads the getters. Everything runs on the thread that owns the event
// loop current at construction, except the server test, a worker of its
// own that works on a copy of the server list, reports back through the
// loop and is ended and joined by Stop and by the destructor.
#pragma once

#include "diagnostics/engine/AdminClient.h"
#include "diagnostics/engine/TWSocket.h"
#include "diagnostics/engine/TestReplies.h"

#include <array>
#include <atomic>
#include <chrono>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <string_view>
#include <string>
#include <thread>
#include <vector>

namespace tw {
class CEventLoop;
}

namespace tw::diagnostics {

class CLoopMailbox;

class CDiagnosticTest final : private ITWSocketOwner {
public:
    enum Change : unsigned {
        kLog = 1,
        kAccount = 2,
        kQuotes = 4,
        kDepth = 8,
        kHistory = 16,
        kSteps = 32,
        kRunning = 64,
    };
    static constexpr int kStepCount = 8;
    // Servers are tried one after the other, each for at most this long.
    static constexpr std::chrono::seconds kServerTestTimeout{5};

    CDiagnosticTest();
    ~CDiagnosticTest();
    CDiagnosticTest(const CDiagnosticTest&) = delete;
    CDiagnosticTest& operator=(const CDiagnosticTest&) = delete;

    // Told (on the loop's thread) which parts changed, as Change bits.
    void SetOnChange(std::function<void(unsigned)> onChange) { m_onChange = std::move(onChange); }

    // The folder twconnect is started from; found (and logged) at
    // construction, replaceable by tests.
    void SetInstallFolder(std::string folder) { m_installFolder = std::move(folder); }
    const std::string& InstallFolder() const { return m_installFolder; }
    // The product twconnect is started with: id and version.
    void SetProduct(std::string id, std::string version);
    const std::string& ProductId() const { return m_productId; }
    const std::string& ProductVersion() const { return m_productVersion; }
    void SetSymbol(std::string symbol) { m_symbol = std::move(symbol); }
    const std::string& Symbol() const { return m_symbol; }
    // How long after starting twconnect the admin client connects.
    void SetAdminDelay(std::chrono::milliseconds delay) { m_adminDelay = delay; }

    // Starts a test (the "Test" button).
    void Start();
    // Ends it: connections closed, admin client and server test ended.
    void Stop();
    bool IsRunning() const { return m_running; }

    const std::string& LogText() const { return m_log; }
    // Counts the times the log was started again (it only grows in between).
    unsigned LogResets() const { return m_logResets; }
    const std::string& AccountText() const { return m_account; }
    const std::deque<std::string>& QuoteLines() const { return m_quotes; }
    const std::deque<std::string>& DepthLines() const { return m_depth; }
    const std::vector<HistoryRow>& HistoryRows() const { return m_history; }
    // A step passes on its evidence; an answer that shows it did not work
    // (the test symbol unknown to the feed, a history error) fails it for
    // the rest of the test, whatever else arrives.
    bool StepPassed(int step) const
    {
        return step >= 0 && step < kStepCount && m_steps[static_cast<size_t>(step)] &&
               !m_failed[static_cast<size_t>(step)];
    }
    bool StepFailed(int step) const { return step >= 0 && step < kStepCount && m_failed[static_cast<size_t>(step)]; }
    const std::vector<ServerInfo>& Servers() const { return m_servers; }

    // Appends to the test log.
    // Adds to the test log, which holds at most kMaxTestLog bytes: past
    // that, further text is dropped (logged once per test).
    void AppendLog(const std::string& text);
    static constexpr size_t kMaxTestLog = 1024 * 1024;

private:
    bool AddToLog(std::string_view text);
    void OnSocketText(const std::string& text, int portType) override;
    void OnSocketConnected(CTWSocket& socket) override;
    void OnSocketOverflow(int portType) override;

    void ResetViews();
    void ConnectAdmin();
    void OnTimer();
    void OpenPorts();
    std::unique_ptr<CTWSocket> OpenPort(int portType, unsigned port);
    void StartServerTest();
    void EndServerTest();
    void MarkStep(int step);
    // Fails a step once, with its reason in the log.
    void FailStep(int step, const std::string& reason);
    void Changed(unsigned what);

    CEventLoop* m_loop;
    std::unique_ptr<CLoopMailbox> m_mailbox;
    std::function<void(unsigned)> m_onChange;
    std::string m_installFolder;
    std::string m_productId;
    std::string m_productVersion;
    std::string m_symbol;
    std::chrono::milliseconds m_adminDelay{1000};

    bool m_running = false;
    bool m_testHasRun = false;
    bool m_feedConnected = false;
    bool m_level1Opened = false;
    bool m_firstQuoteSeen = false;
    std::array<bool, kStepCount> m_steps{};
    std::array<bool, kStepCount> m_failed{};
    std::string m_log;
    unsigned m_logResets = 0;
    bool m_logFull = false;
    std::string m_account;
    std::deque<std::string> m_quotes;
    std::deque<std::string> m_depth;
    std::vector<HistoryRow> m_history;
    std::vector<ServerInfo> m_servers;

    std::unique_ptr<CAdminClient> m_admin;
    std::unique_ptr<CTWSocket> m_level1;
    std::unique_ptr<CTWSocket> m_lookup;
    std::unique_ptr<CTWSocket> m_level2;
    std::unique_ptr<CTWSocket> m_derivative;

    std::thread m_serverTest;
    std::shared_ptr<std::atomic<bool>> m_serverTestStop;
};

} // namespace tw::diagnostics
