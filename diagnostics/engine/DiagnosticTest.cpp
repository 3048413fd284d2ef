/*
 * Runs the end-to-end test: it launches twconnect, watches for its feed to connect, opens the data
 * ports and turns their replies into a log, views and step marks. Start sets up the admin client
 * and a polling timer; OnTimer opens the first port once m_feedConnected is set, and OpenPorts the
 * others. OnSocketText sorts replies by port and reports what changed through m_onChange. State
 * belongs to the event loop's thread; the server test's worker hands its results back through
 * m_mailbox. Stop undoes all of it and is also used by Start and the destructor.
 */
#include "diagnostics/engine/DiagnosticTest.h"

#include "common/KorvexPorts.h"
#include "diagnostics/engine/DiagnosticsConstants.h"
#include "diagnostics/engine/InstallFolder.h"
#include "diagnostics/engine/LoopMailbox.h"
#include "platform/EventLoop.h"
#include "platform/ProgramLauncher.h"

#include <arpa/inet.h>
#include <cerrno>
#include <cstdio>
#include <fcntl.h>
#include <fmt/format.h>
#include <spdlog/spdlog.h>
#include <netdb.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

namespace tw::diagnostics {

namespace {

constexpr std::string_view kTwconnect = "twconnect";

// One TCP connect to host:port, bounded by timeout and given up as soon as
// stop is set; true when the connection was made.
bool TryConnect(std::string host, int port, std::chrono::milliseconds timeout, const std::atomic<bool>& stop)
{
    // A host cut from a received line can end in a blank or carriage return, which would make the
    // name lookup fail.
    while (!host.empty() && (host.back() == ' ' || host.back() == '\r')) {
        host.pop_back();
    }
    addrinfo hints{};
    hints.ai_family = AF_INET;
    hints.ai_socktype = SOCK_STREAM;
    addrinfo* found = nullptr;
    if (host.empty() || port <= 0 || port > 65535 ||
        ::getaddrinfo(host.c_str(), std::to_string(port).c_str(), &hints, &found) != 0 || found == nullptr) {
        return false;
    }
    // Non-blocking, so connect returns at once with EINPROGRESS and the wait below can watch both
    // the deadline and the stop flag.
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
    bool connected = false;
    if (fd >= 0) {
        int result = ::connect(fd, found->ai_addr, found->ai_addrlen);
        if (result == 0) {
            connected = true;
        } else if (errno == EINPROGRESS) {
            const auto deadline = std::chrono::steady_clock::now() + timeout;
            while (!stop && std::chrono::steady_clock::now() < deadline) {
                pollfd p{fd, POLLOUT, 0};
                // Waiting in slices of 100 ms lets a set stop flag be noticed within about a tenth
                // of a second instead of after the whole timeout.
                if (::poll(&p, 1, 100) > 0) {
                    int error = 0;
                    socklen_t length = sizeof error;
                    // A failed connect makes the socket writable too; only SO_ERROR tells a
                    // refused connection from a made one.
                    connected = ::getsockopt(fd, SOL_SOCKET, SO_ERROR, &error, &length) == 0 && error == 0;
                    break;
                }
            }
        }
        ::close(fd);
    }
    ::freeaddrinfo(found);
    return connected;
}

} // namespace

CDiagnosticTest::CDiagnosticTest()
    : m_loop(CEventLoop::Current()),
      m_productId(kAppTitle)
{
    // Without an event loop on the creating thread there is no mailbox, and Start returns before
    // it launches anything.
    if (m_loop != nullptr) {
        m_mailbox = std::make_unique<CLoopMailbox>(*m_loop);
    }
    const sInstallFolder install = FindInstallFolder();
    m_installFolder = install.folder;
    if (!install.folder.empty()) {
        m_log += fmt::format("Using TWConnect found in {}\r\n", install.folder);
    } else {
        m_log += RegistryErrorText(install.registryResult) + "\r\n";
        m_log += "\r\nRegistry entries not found for location of Tidewell!\r\nPlease reinstall software!\r\n";
    }
}

CDiagnosticTest::~CDiagnosticTest()
{
    // Cleared first so that Stop cannot call back into an owner that may be going away. Stop also
    // joins the server test's worker, which uses the mailbox through a plain pointer, so the
    // mailbox may be freed only after it.
    m_onChange = nullptr;
    Stop();
    m_mailbox.reset();
}

void CDiagnosticTest::SetProduct(std::string id, std::string version)
{
    m_productId = std::move(id);
    m_productVersion = std::move(version);
}

void CDiagnosticTest::Changed(unsigned what)
{
    if (m_onChange) {
        m_onChange(what);
    }
}

void CDiagnosticTest::AppendLog(const std::string& text)
{
    if (AddToLog(text)) {
        Changed(kLog);
    }
}

bool CDiagnosticTest::AddToLog(std::string_view text)
{
    // A text is taken whole or not at all, so a shorter one can still fit after a longer one was
    // dropped. The result tells callers whether there is a log change to report.
    if (m_log.size() + text.size() <= kMaxTestLog) {
        m_log += text;
        return true;
    }
    if (!m_logFull) {
        m_logFull = true;
        spdlog::warn("Diagnostics: the test log reached {} bytes; further lines are dropped", kMaxTestLog);
    }
    return false;
}

void CDiagnosticTest::MarkStep(int step)
{
    if (step >= 0 && step < kStepCount) {
        m_steps[static_cast<size_t>(step)] = true;
        Changed(kSteps);
    }
}

void CDiagnosticTest::FailStep(int step, const std::string& reason)
{
    // The first failure of a step counts: later ones return here, so the reason is logged once
    // even if the same reply keeps coming. m_failed is separate from m_steps, and a step can be
    // set in both.
    if (step < 0 || step >= kStepCount || m_failed[static_cast<size_t>(step)]) {
        return;
    }
    m_failed[static_cast<size_t>(step)] = true;
    AppendLog(reason);
    Changed(kSteps);
}

void CDiagnosticTest::ResetViews()
{
    m_firstQuoteSeen = false;
    m_quotes.clear();
    m_depth.clear();
    m_history.clear();
    m_account.clear();
    // The log is replaced only after a run that got as far as ConnectAdmin. Until then the text
    // about the install folder, or about a failed launch, stays in front of the next run's lines.
    if (m_testHasRun) {
        m_log = "Reset\r\n";
        ++m_logResets;
        m_logFull = false;
        m_testHasRun = false;
    }
    m_steps.fill(false);
    m_failed.fill(false);
}

void CDiagnosticTest::Start()
{
    if (m_running) {
        Stop();
    }
    if (m_loop == nullptr) {
        return;
    }
    m_admin = std::make_unique<CAdminClient>();
    // The socket writes straight into m_feedConnected, which OnTimer polls; the admin client must
    // therefore be gone before this object is.
    m_admin->Thread().Socket().SetFeedConnectedFlag(&m_feedConnected);
    // The object's address and the address plus one serve as timer ids, so two tests on the same
    // loop do not take each other's timers.
    const uintptr_t timerId = reinterpret_cast<uintptr_t>(this);
    m_loop->KillTimer(timerId);
    m_loop->SetTimer(timerId, std::chrono::milliseconds(1000), [this](uintptr_t) { OnTimer(); });
    ResetViews();
    m_running = true;
    m_log += fmt::format("Loading Tidewell with ({}, {})\r\n", m_productId, m_productVersion);
    if (m_symbol.empty()) {
        m_symbol = "MSFT";
    }
    m_log += fmt::format("Using {} as test security\r\n", m_symbol);
    Changed(kLog | kAccount | kQuotes | kDepth | kHistory | kSteps | kRunning);

    // The built-in product's display name is not an id twconnect knows.
    const std::string product = m_productId == kAppTitle ? std::string(kDefaultProductId) : m_productId;
    // The launcher is given twconnect as its one permitted program, and the folder found by the
    // constructor.
    CProgramLauncher launcher({std::string(kTwconnect)}, m_installFolder);
    const int error = launcher.Launch(kTwconnect, {"-product", product, "-version", m_productVersion});
    if (error != 0) {
        std::printf("Unable to launch twconnect.  Error Code: %d (%s)\n", error, CProgramLauncher::ErrorText(error).c_str());
        std::fflush(stdout);
        AppendLog("Unable to launched Tidewell.\r\n");
        return;
    }
    m_feedConnected = false;
    // twconnect needs a moment to listen (or, already running, to take the
    // start as a registration) before the admin client connects.
    m_loop->SetTimer(timerId + 1, m_adminDelay, [this, timerId](uintptr_t) {
        // Ending the timer in its own callback makes it fire once; otherwise ConnectAdmin would
        // run again after each further delay.
        m_loop->KillTimer(timerId + 1);
        ConnectAdmin();
    });
}

void CDiagnosticTest::ConnectAdmin()
{
    if (!m_running || !m_admin) {
        return;
    }
    m_admin->Thread().Connect(std::string(kAppTitle));
    // Step 0 means that twconnect was launched and the admin connect attempted; the result of the
    // connect is not looked at. Whether the feed is up shows later, through m_feedConnected.
    MarkStep(0);
    m_testHasRun = true;
}

void CDiagnosticTest::OnTimer()
{
    // Called every second. m_level1Opened lets the part below run once per run, even if the feed
    // drops and returns; Stop clears it.
    if (!m_feedConnected || m_level1Opened) {
        return;
    }
    m_log += "Sucessfully launched Tidewell.\r\nConnected to Tidewell\r\n";
    MarkStep(1);
    CKorvexPorts ports;
    if (!m_level1) {
        m_level1 = OpenPort(kPortLevel1, ports.GetLevel1Port());
    }
    m_level1Opened = true;
    MarkStep(2);
    if (m_mailbox) {
        // Posted rather than called, so the other ports are opened in a later turn of the loop,
        // after this callback has returned. Stop may come in between, which is why OpenPorts
        // checks m_running.
        m_mailbox->Post([this] { OpenPorts(); });
    }
    Changed(kLog | kRunning);
}

std::unique_ptr<CTWSocket> CDiagnosticTest::OpenPort(int portType, unsigned port)
{
    // The socket object is returned even when Create fails. The caller's member is then set, so
    // that port is not tried again until Stop frees it.
    auto socket = std::make_unique<CTWSocket>(static_cast<ITWSocketOwner*>(this), portType);
    if (socket->Create(0, SOCK_STREAM, FD_ALL_EVENTS)) {
        // Completes in the background: the socket announces itself then.
        socket->Connect("127.0.0.1", port);
    }
    return socket;
}

void CDiagnosticTest::OpenPorts()
{
    if (!m_running) {
        return;
    }
    CKorvexPorts ports;
    if (!m_lookup) {
        m_lookup = OpenPort(kPortLookup, ports.GetLookupPort());
    }
    if (!m_derivative) {
        m_derivative = OpenPort(kPortDerivative, ports.GetDerivativePort());
    }
    if (!m_level2) {
        m_level2 = OpenPort(kPortLevel2, ports.GetLevel2Port());
    }
}

void CDiagnosticTest::OnSocketConnected(CTWSocket& socket)
{
    // The protocol goes out once the connection is made (a command sent
    // while it is still being made is lost), after the client name.
    if (socket.PortType() == kPortLevel1) {
        socket.SendText("S,SET PROTOCOL,6.2\n");
    } else if (socket.PortType() == kPortLookup) {
        socket.SendText("S,SET PROTOCOL,6.2\n");
        // The request is sent here and its reply recognised in OnSocketText by the "HTX" it starts
        // with.
        if (!socket.SendText(fmt::format("HTX,{},100,,HTX\r\n", m_symbol))) {
            AppendLog("Error Sending HistoryRequest!\n");
        }
    }
}

void CDiagnosticTest::OnSocketOverflow(int portType)
{
    AppendLog(fmt::format("Dropped an overlong reply on port type {}\r\n", portType));
}

void CDiagnosticTest::OnSocketText(const std::string& received, int portType)
{
    std::string text = received;
    // Collects the kinds of change so that one reply leads to one notification at the end;
    // FailStep and AppendLog send their own as they happen.
    unsigned changes = 0;
    // Error lines are copied to the log from any port and then still go through the handling of
    // their port. Trailing carriage returns are cut first, so "E,abc\r" is logged as "E,abc" with
    // a single line end.
    if (text.starts_with("E,") && AddToLog(text.substr(0, text.find_last_not_of('\r') + 1) + "\r\n")) {
        changes |= kLog;
    }
    if (portType == kPortLookup) {
        // What is left of the previous reply's end line comes first.
        text.erase(0, std::min(text.size(), text.find_first_not_of("\r\n")));
        if (text.starts_with("S,CURRENT PROTOCOL")) {
            // The protocol answer can share a text with the start of the history, so only its line
            // is removed; without a line end the whole text is that answer.
            const size_t end = text.find('\n');
            text.erase(0, end == std::string::npos ? text.size() : end + 1);
        }
        if (text.starts_with("HTX")) {
            m_history = ParseHistoryReply(text);
            // Marks that a reply came, even one reporting an error; in that case FailStep sets the
            // failure mark beside it.
            m_steps[5] = true;
            changes |= kHistory | kSteps;
            if (IsHistoryErrorReply(text)) {
                FailStep(5, fmt::format("History of {} failed: {}\r\n", m_symbol,
                                        m_history.empty() ? std::string() : m_history.front()[0]));
            }
        }
    } else if (portType == kPortLevel2) {
        // Any text on this port marks the step, the server greeting included.
        m_steps[6] = true;
        AddDepthLine(m_depth, text);
        changes |= kDepth | kSteps;
        if (IsNotFoundLine(text, 'q', m_symbol)) {
            FailStep(6, fmt::format("Depth of {} failed: the symbol is not known to the feed\r\n", m_symbol));
        }
        // The symbol is requested only after this greeting, which tells that the server side is
        // connected, not just the local port.
        if (text.starts_with("S,SERVER CONNECTED") && m_level2) {
            m_level2->SendText(fmt::format("S,SET PROTOCOL,6.2\r\nWPL,{}\r\n", m_symbol));
        }
    } else if (portType == kPortDerivative) {
        m_steps[7] = true;
        changes |= kSteps;
    } else if (portType == kPortLevel1) {
        if (IsQuoteLine(text)) {
            AddQuoteLine(m_quotes, text);
            changes |= kQuotes;
            // A not-found answer looks like a quote line too, so it is tested first and does not
            // count as the first quote.
            if (IsNotFoundLine(text, 'n', m_symbol)) {
                FailStep(3, fmt::format("Streaming quote of {} failed: the symbol is not known to the feed\r\n",
                                        m_symbol));
            } else if (!m_firstQuoteSeen && IsSymbolQuoteLine(text)) {
                m_firstQuoteSeen = true;
                m_steps[3] = true;
                changes |= kSteps;
            }
        } else if (text.starts_with("S,CUST,")) {
            m_account = FormatAccountInfo(text);
            changes |= kAccount;
        } else if (text.starts_with("S,SERVER CONNECTED")) {
            if (m_level1) {
                // The symbol watch and the news request wait for the greeting, as the depth
                // request does on its port.
                m_level1->SendText(fmt::format("w{}\n", m_symbol));
                m_level1->SendText("S,NEWSON\r\n");
            }
        } else if (text.starts_with("S,IP,")) {
            m_servers = ParseServerList(text + '\n');
            StartServerTest();
        }
    }
    if (changes != 0) {
        Changed(changes);
    }
}

void CDiagnosticTest::StartServerTest()
{
    // A later greeting replaces the list: the test of the earlier one ends
    // first. The worker gets its own copy, so nothing it reads changes.
    EndServerTest();
    if (!m_mailbox) {
        return;
    }
    // Each test has its own flag, shared with the closures it posts. Results of an ended test that
    // still sit in the mailbox find their flag set and do nothing, even when a new test is already
    // running.
    auto stop = std::make_shared<std::atomic<bool>>(false);
    m_serverTestStop = stop;
    CLoopMailbox* mailbox = m_mailbox.get();
    m_serverTest = std::thread([this, stop, mailbox, servers = m_servers] {
        for (const ServerInfo& server : servers) {
            if (*stop) {
                return;
            }
            const bool ok = TryConnect(server.host, server.port, kServerTestTimeout, *stop);
            const std::string text = fmt::format("Connection {} for {}\r\n", ok ? "success" : "failure",
                                                 ServerRoleName(server.kind));
            // The log is changed on the loop's thread, so the worker only posts; the flag is read
            // again there because the test may have ended meanwhile.
            mailbox->Post([this, stop, text] {
                if (!*stop) {
                    AppendLog(text);
                }
            });
        }
        // Step 4 is marked once all servers were tried, whether or not they could be reached; the
        // log lines hold the single results.
        mailbox->Post([this, stop] {
            if (!*stop) {
                MarkStep(4);
            }
        });
    });
}

void CDiagnosticTest::EndServerTest()
{
    // The flag must be set before the join, or the calling thread would wait out the timeouts of
    // all remaining servers.
    if (m_serverTestStop) {
        *m_serverTestStop = true;
    }
    if (m_serverTest.joinable()) {
        m_serverTest.join();
    }
    m_serverTestStop.reset();
}

void CDiagnosticTest::Stop()
{
    // The worker ends before anything else is taken down. The whole method can also run when no
    // test is running, as the destructor does.
    EndServerTest();
    m_level1.reset();
    m_lookup.reset();
    m_level2.reset();
    m_derivative.reset();
    m_feedConnected = false;
    m_level1Opened = false;
    if (m_loop != nullptr) {
        const uintptr_t timerId = reinterpret_cast<uintptr_t>(this);
        m_loop->KillTimer(timerId);
        m_loop->KillTimer(timerId + 1);
    }
    m_admin.reset();
    // Remembered so that only a real end is reported; m_running is already false when the callback
    // runs.
    const bool wasRunning = m_running;
    m_running = false;
    if (wasRunning) {
        Changed(kRunning);
    }
}

} // namespace tw::diagnostics
