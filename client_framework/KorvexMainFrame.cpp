#include "client_framework/KorvexMainFrame.h"

#include "client_framework/ConfigWriter.h"
#include "client_framework/FrameConnection.h"
#include "client_framework/KorvexCommandLineInfo.h"
#include "client_framework/KorvexWinAppEx.h"
#include "client_framework/SettingsStore.h"
#include "client_framework/SiblingPrograms.h"
#include "client_framework/WorkspaceSave.h"
#include "client_framework/marketdata/L1DataStore.h"
#include "client_framework/marketdata/L2DataStore.h"
#include "client_framework/marketdata/SymbolHash.h"
#include "platform/ProgramLauncher.h"
#include "platform/Registry.h"

#include <fmt/format.h>

#include <algorithm>
#include <cerrno>
#include <set>

namespace tw {

namespace {

constexpr const char* kConnectionLabels[kConnectionCount] = {"Level1", "MarketDepth", "Lookup", "Admin", "Scans"};
constexpr const char* kSettingsSection = "ApplicationSettings";
constexpr const char* kLimitReached = "S,SYMBOL LIMIT REACHED";

template <void (CKorvexMainFrame::*Hook)(std::string_view)>
void Route(CKorvexMainFrame* frame, std::string_view line)
{
    (frame->*Hook)(line);
}

void RouteQuote(CKorvexMainFrame* frame, std::string_view line)
{
    frame->OnQuoteLine(line);
}

void RouteSummary(CKorvexMainFrame* frame, std::string_view line)
{
    frame->OnSummaryLine(line);
}

void RouteRegional(CKorvexMainFrame* frame, std::string_view line)
{
    frame->OnRegionalLine(line);
}

void RouteNews(CKorvexMainFrame* frame, std::string_view line)
{
    frame->OnNewsLine(line);
}

void RouteFundamental(CKorvexMainFrame* frame, std::string_view line)
{
    frame->OnFundamentalLine(line);
}

void RouteSystem(CKorvexMainFrame* frame, std::string_view line)
{
    frame->OnSystemLine(line);
}

void RouteTime(CKorvexMainFrame* frame, std::string_view line)
{
    frame->OnTimeLine(line);
}

CTidewellClientAppSocket::LineHandlerTable MakeLineHandlers()
{
    CTidewellClientAppSocket::LineHandlerTable table;
    table.fill(&Route<&CKorvexMainFrame::OnOtherMessage>);
    table['Q'] = &RouteQuote;
    table['P'] = &RouteSummary;
    table['F'] = &RouteFundamental;
    table['Z'] = &Route<&CKorvexMainFrame::OnMessageZ>;
    table['2'] = &Route<&CKorvexMainFrame::OnMessage2>;
    table['3'] = &Route<&CKorvexMainFrame::OnMessage3>;
    table['4'] = &Route<&CKorvexMainFrame::OnMessage4>;
    table['5'] = &Route<&CKorvexMainFrame::OnMessage5>;
    table['6'] = &Route<&CKorvexMainFrame::OnMessage6>;
    table['0'] = &Route<&CKorvexMainFrame::OnMessage0>;
    table['7'] = &Route<&CKorvexMainFrame::OnMessage7>;
    table['8'] = &Route<&CKorvexMainFrame::OnMessage8>;
    table['9'] = &Route<&CKorvexMainFrame::OnMessage9>;
    table['R'] = &RouteRegional;
    table['M'] = &Route<&CKorvexMainFrame::OnMessageM>;
    table['N'] = &RouteNews;
    table['S'] = &RouteSystem;
    table['T'] = &RouteTime;
    table['n'] = &Route<&CKorvexMainFrame::OnNotFoundMessage>;
    table['q'] = &Route<&CKorvexMainFrame::OnMessageLowerQ>;
    table['L'] = &Route<&CKorvexMainFrame::OnLookupMessage>;
    table['A'] = &Route<&CKorvexMainFrame::OnMessageA>;
    return table;
}

// twconnect's Admin port sends status lines only: any other line there is
// not data, so it never reaches a store, a reply or a queue of live lines.
CTidewellClientAppSocket::LineHandlerTable MakeAdminLineHandlers()
{
    CTidewellClientAppSocket::LineHandlerTable table{};
    table['S'] = &RouteSystem;
    return table;
}

// The stores read a line without its line end.
std::string_view WithoutLineEnd(std::string_view line)
{
    while (!line.empty() && (line.back() == '\n' || line.back() == '\r')) {
        line.remove_suffix(1);
    }
    return line;
}

// twconnect and the eight display programs: nothing else is ever started.
std::set<std::string> LaunchablePrograms()
{
    std::set<std::string> names{std::string(kTwconnectBinary)};
    for (const auto& program : AllProgramConstants()) {
        names.insert(program.BinaryName());
    }
    return names;
}

} // namespace

CKorvexMainFrame::CKorvexMainFrame(CKorvexWinAppEx* app)
    : m_app(app), m_installFolder(app ? app->InstallFolder() : ExecutableFolder())
{
}

CKorvexMainFrame::~CKorvexMainFrame()
{
    // The connections closed below are the program's end, not a loss.
    m_destroying = true;
    if (m_reconnectArmed && m_loop != nullptr) {
        m_loop->KillTimer(reinterpret_cast<uintptr_t>(this));
    }
    for (auto& socket : m_sockets) {
        if (socket) {
            socket->ShutDown(SD_SEND);
            socket->Close();
            socket.reset();
        }
    }
    SettingsStore& settings = SettingsStore::Instance();
    if (settings.Writer() == m_configWriter.get()) {
        settings.SetWriter(nullptr);
        settings.SetLogger(nullptr);
    }
}

const CTidewellClientAppSocket::LineHandlerTable& CKorvexMainFrame::DefaultLineHandlers()
{
    static const CTidewellClientAppSocket::LineHandlerTable table = MakeLineHandlers();
    return table;
}

std::string CKorvexMainFrame::ProfileName() const
{
    return m_app ? m_app->Constants().profileName : std::string();
}

std::string CKorvexMainFrame::BoxCaption() const
{
    return StripExeSuffix(GetExeName().empty() && m_app ? m_app->GetExeName() : GetExeName());
}

int CKorvexMainFrame::OnCreate()
{
    SetApplicationLook(m_app ? m_app->LookId() : ID_LOOK_FIRST);
    SettingsStore& settings = SettingsStore::Instance();
    if (m_app) {
        m_configWriter = std::make_unique<CConfigWriter>(ProfileName(), kSettingsSection);
        m_configLogger = std::make_unique<CConfigLogger>(&m_app->Log());
        settings.SetWriter(m_configWriter.get());
        settings.SetLogger(m_configLogger.get());
    }
    RegisterSettings();
    settings.Seal();
    if (m_window) {
        if (!m_window->CreateStatusBar()) {
            return -1;
        }
        m_window->AddStatusPane(ID_STATUS_PANE, "Ready...", "Ready...BUFFER SPACE");
        m_window->CreateRibbon(m_categoryName);
        // The product's title from the start, before any symbol or file
        // gives it a suffix.
        SetTitleSuffix({});
    }
    OnRibbonCreated();
    return 0;
}

// ---- connections ----

int CKorvexMainFrame::CreateSocket(int index, int retries, int bufferSize)
{
    if (index < 0 || index >= kConnectionCount || m_sockets[static_cast<size_t>(index)]) {
        return 0;
    }
    auto socket = std::make_unique<CTidewellClientAppSocket>(bufferSize, retries);
    static const CTidewellClientAppSocket::LineHandlerTable adminHandlers = MakeAdminLineHandlers();
    socket->Handlers() = index == kAdminConnection ? adminHandlers : DefaultLineHandlers();
    socket->SetSlot(index);
    socket->SetFailureNotice([this](const std::string& text) { MessageBox(text, BoxCaption(), 0); });
    socket->SetGiveUpHandler([this, index](int error) { return OnConnectGaveUp(index, error); });
    // Only the connection in the slot counts: one the frame took out and
    // closed itself has been forgotten already.
    socket->SetClosedNotice([this, index, made = socket.get()] {
        if (m_sockets[static_cast<size_t>(index)].get() == made) {
            OnSocketClosed(index);
        }
    });
    m_forgotten[static_cast<size_t>(index)] = false;
    const bool created = socket->Create(0, SOCK_STREAM, FD_ALL_EVENTS);
    m_sockets[static_cast<size_t>(index)] = std::move(socket);
    return created ? 1 : 0;
}

int CKorvexMainFrame::SendToSocket(int index, std::string_view text)
{
    CTidewellClientAppSocket* socket = GetSocket(index);
    if (!socket) {
        return -1;
    }
    const int sent = socket->Send(text.data(), static_cast<int>(text.size()));
    socket->GetStats()->MessagesSent.Increment();
    if (index == kLevel1Connection && text.starts_with("S,UNWATCH ALL")) {
        // Nothing the program watched before is to be watched again after
        // a reconnection.
        m_watchedSymbols.clear();
    }
    return sent;
}

CTidewellClientAppSocket* CKorvexMainFrame::GetSocket(int index) const
{
    return index >= 0 && index < kConnectionCount ? m_sockets[static_cast<size_t>(index)].get() : nullptr;
}

bool CKorvexMainFrame::OpenConnection(const sConnectionPlan& plan)
{
    if (!CreateSocket(plan.index, plan.retries, plan.bufferSize)) {
        return false;
    }
    CTidewellClientAppSocket* socket = GetSocket(plan.index);
    socket->SetOwnerFrame(this);
    socket->SetClientName(m_app ? m_app->Constants().clientName : std::string());
    socket->SetProtocol(plan.protocol);
    socket->SetUpdateFields(plan.updateFields);
    socket->SetPendingCommand(plan.pendingCommand);
    socket->Connect(kLocalHost, m_ports.GetPort(plan.portName, plan.defaultPortText, plan.defaultPort));
    return true;
}

const ConnectionTable& CKorvexMainFrame::Connections() const
{
    static const ConnectionTable none;
    return none;
}

namespace {

// A port of the table with the current protocol and the default buffer.
sConnectionPlan StandardPort(ConnectionIndex index, eConnectAt when, int retries, const char* portName,
                             const char* defaultPortText, uint16_t defaultPort)
{
    return {.index = index,
            .when = when,
            .retries = retries,
            .portName = portName,
            .defaultPortText = defaultPortText,
            .defaultPort = defaultPort,
            .protocol = std::string(kProtocolVersion)};
}

} // namespace

sConnectionPlan CKorvexMainFrame::AdminPort()
{
    return StandardPort(kAdminConnection, eConnectAt::Start, kAdminRetries, "AdminPort", "9300", 9300);
}

sConnectionPlan CKorvexMainFrame::LookupPort()
{
    return StandardPort(kLookupConnection, eConnectAt::FeedConnected, kDataRetries, "LookupPort", "9100", 9100);
}

sConnectionPlan CKorvexMainFrame::Level2Port()
{
    return StandardPort(kMarketDepthConnection, eConnectAt::FeedConnected, kDataRetries, "Level2Port", "9200", 9200);
}

sConnectionPlan CKorvexMainFrame::Level1Port(std::string updateFields)
{
    sConnectionPlan plan =
        StandardPort(kLevel1Connection, eConnectAt::FeedConnected, kDataRetries, "Level1Port", "5009", 5009);
    plan.updateFields = std::move(updateFields);
    return plan;
}

int CKorvexMainFrame::OpenConnections(eConnectAt when)
{
    int opened = 0;
    for (const sConnectionPlan& plan : Connections()) {
        if (plan.when == when && OpenConnection(plan)) {
            ++opened;
            OnConnectionOpened(plan.index);
        }
    }
    return opened;
}

void CKorvexMainFrame::StartConnections()
{
    StartTwconnect();
    OpenConnections(eConnectAt::Start);
}

std::string CKorvexMainFrame::GetConnectionInfoText() const
{
    std::string text;
    for (int i = 0; i < kConnectionCount; ++i) {
        const CTidewellClientAppSocket* socket = GetSocket(i);
        if (!socket) {
            continue;
        }
        text += fmt::format("{}: {}:{}\r\n", kConnectionLabels[i], socket->Host(), static_cast<unsigned>(socket->Port()));
        if (const CSocketStats* stats = socket->GetStats()) {
            text += fmt::format("\tMessages Sent:{}\tReceived:{}\r\n\r\n", stats->MessagesSent.Value,
                                stats->MessagesReceived.Value);
        }
    }
    return text;
}

// ---- the feed ----

void CKorvexMainFrame::OnSystemLine(std::string_view line)
{
    if (line.substr(0, 7) == "S,STATS") {
        const std::string before = m_feedStats.status;
        m_feedStats.Parse(line);
        if (m_feedStats.status != before) {
            // The feed-state text is the frame's own, so that no program's
            // hook can leave the drop's text standing after the feed is back.
            if (m_feedStats.status == FeedStats::kConnected) {
                if (m_feedDown) {
                    SetStatusText(FeedRestoredText(), FeedStatusPane());
                }
                OnFeedConnected();
                m_feedDown = false;
            } else if (m_feedStats.status == FeedStats::kNotConnected) {
                ShowFeedDown();
            }
        }
    } else if (line.substr(0, 22) == kLimitReached) {
        const std::string symbol(line.size() > 23 ? line.substr(23) : std::string_view());
        m_inFlightWatches.EraseAll(symbol);
        // Each symbol waits once, and only one this program asked to watch:
        // a flood of limit lines cannot grow the queue past the watch list.
        if (IsWatchedSymbol(symbol)) {
            QueueWatch(symbol);
        }
    } else if (line.substr(0, 21) == "S,SERVER DISCONNECTED") {
        // The vendor's link dropped: whatever twconnect held for this
        // connection is gone, so the next greeting is handled in full even
        // when its text is the same.
        m_greeting.clear();
    } else if (line.find("S,IP,") != std::string_view::npos) {
        if (m_level1Store != nullptr) {
            m_level1Store->SetConnection(m_level1StoreConnection);
        }
        // twconnect repeats its greeting at every stream start; the watches
        // it holds for this connection stay, so only a changed greeting (or
        // one on a new connection, or after a drop) makes the program watch
        // again.
        if (line == m_greeting) {
            return;
        }
        m_greeting = std::string(line);
        if (m_reconnecting && LineFrom(kLevel1Connection)) {
            // The last step of a start: everything watched is asked again.
            m_reconnecting = false;
            m_reconnectRounds = 0;
            m_awaitingLiveData = true;
            if (m_app) {
                m_app->Log().LogInfo("Reconnected to Tidewell");
            }
            OnSystemMessage(line);
            WatchAgain();
            OnReconnected();
            return;
        }
    }
    OnSystemMessage(line);
}

void CKorvexMainFrame::WatchAgain()
{
    // In a fixed order; WatchSymbol queues what the symbol limit does not
    // let through.
    std::vector<std::string> symbols(m_watchedSymbols.begin(), m_watchedSymbols.end());
    std::sort(symbols.begin(), symbols.end());
    ClearPendingWatches();
    for (const std::string& symbol : symbols) {
        WatchSymbol(symbol);
    }
}

void CKorvexMainFrame::ShowFeedDown()
{
    m_feedDown = true;
    m_greeting.clear(); // the greeting after the drop counts again
    SetStatusText(kFeedDownText, FeedStatusPane());
    OnFeedDisconnected();
}

// ---- losing twconnect ----

void CKorvexMainFrame::OnSocketClosed(int index)
{
    if (m_destroying) {
        return;
    }
    ForgetConnection(index);
    LoseConnections(kConnectionLabels[index]);
}

void CKorvexMainFrame::ForgetConnection(int index)
{
    bool& forgotten = m_forgotten[static_cast<size_t>(index)];
    if (forgotten) {
        return;
    }
    forgotten = true;
    if (index == kLevel1Connection) {
        m_greeting.clear(); // a new connection holds no watches
        // The watches it carried will not be answered; the program asks
        // for its symbols again on the next greeting.
        m_inFlightWatches.Clear();
    } else if (index == kLookupConnection) {
        m_searchOutstanding = false; // its reply will not come
    }
    OnConnectionClosed(index);
}

void CKorvexMainFrame::LoseConnections(const char* what)
{
    if (!m_reconnecting) {
        m_reconnecting = true;
        m_awaitingLiveData = false;
        if (m_app) {
            m_app->Log().LogInfo("Connection to Tidewell lost: the {} connection closed", what);
        }
        // Until the feed is back every value shown is the last one seen.
        ShowFeedDown();
    }
    ArmReconnect(std::chrono::milliseconds(0));
}

void CKorvexMainFrame::ArmReconnect(std::chrono::milliseconds delay)
{
    if (m_reconnectArmed || m_destroying) {
        return;
    }
    if (m_loop == nullptr) {
        m_loop = CEventLoop::Current();
    }
    // The round runs from the loop, never inside the notification of a
    // connection it closes and deletes.
    if (m_loop != nullptr &&
        m_loop->SetTimer(reinterpret_cast<uintptr_t>(this), delay, [this](uintptr_t) { Reconnect(); })) {
        m_reconnectArmed = true;
    }
}

bool CKorvexMainFrame::OnConnectGaveUp(int index, int error)
{
    if (!m_reconnecting || m_destroying) {
        return false;
    }
    if (m_app) {
        m_app->Log().LogInfo("Reconnecting: the {} connection gave up (error {}); trying again",
                             kConnectionLabels[index], error);
    }
    // The attempts already paused between them; the next round follows one
    // pause later.
    ArmReconnect(CTidewellClientAppSocket::kRetryDelay);
    return true;
}

void CKorvexMainFrame::Reconnect()
{
    if (m_loop != nullptr) {
        m_loop->KillTimer(reinterpret_cast<uintptr_t>(this));
    }
    m_reconnectArmed = false;
    // A greeting on a new connection may have ended the reconnection since
    // the round was asked for.
    if (m_destroying || !m_reconnecting) {
        return;
    }
    // Sockets retired by the previous round are done with by now.
    m_retired.clear();
    for (int index = 0; index < kConnectionCount; ++index) {
        std::unique_ptr<CTidewellClientAppSocket>& slot = m_sockets[static_cast<size_t>(index)];
        if (!slot) {
            continue;
        }
        ForgetConnection(index);
        m_retired.push_back(std::move(slot));
        // Out of its slot, its close notice does nothing.
        m_retired.back()->Close();
    }
    // As at the start: no counts until the first status line, no watch in
    // flight, the feed's state unknown until twconnect tells it; the level 1
    // store sends its watches again on the next greeting.
    m_feedStats = FeedStats{};
    if (m_level1Store != nullptr) {
        m_level1Store->OnConnectionLost();
    }
    ++m_reconnectRounds;
    if (m_app) {
        m_app->Log().LogInfo("Reconnecting to Tidewell (round {})", m_reconnectRounds);
        // Every program of the user does the same: twconnect is started in
        // rounds 1, 2, 4, 8..., not in each, so that a twconnect slow to
        // start on a busy machine is not buried under starts that only
        // hand over to it.
        const int round = m_reconnectRounds;
        if ((round & (round - 1)) == 0) {
            LaunchTwconnect(true);
        }
    }
    OpenConnections(eConnectAt::Start);
}

void CKorvexMainFrame::OnFeedConnected()
{
    OpenConnections(eConnectAt::FeedConnected);
}

void CKorvexMainFrame::OnFeedDisconnected() {}

bool CKorvexMainFrame::IsWatchedSymbol(const std::string& symbol) const
{
    return m_watchedSymbols.count(symbol) != 0;
}

void CKorvexMainFrame::QueueWatch(const std::string& symbol)
{
    if (m_queuedWatches.insert(symbol).second) {
        m_pendingWatches.push_back(symbol);
    }
}

// ---- watch limit queue ----

int CKorvexMainFrame::WatchSymbol(const std::string& symbol)
{
    CTidewellClientAppSocket* level1 = GetSocket(kLevel1Connection);
    const bool room = static_cast<uint64_t>(m_inFlightWatches.Size()) + m_feedStats.symbolsWatched <
                      m_feedStats.symbolLimit;
    m_watchedSymbols.insert(symbol);
    if (!m_feedStats.valid || !level1 || !room) {
        QueueWatch(symbol);
        return 0;
    }
    const std::string line = "w" + symbol + "\n";
    const int sent = level1->Send(line.data(), static_cast<int>(line.size()));
    if (sent == static_cast<int>(line.size())) {
        m_inFlightWatches.Add(symbol);
        level1->GetStats()->MessagesSent.Increment();
    }
    return sent;
}

int CKorvexMainFrame::UnwatchSymbol(const std::string& symbol)
{
    m_watchedSymbols.erase(symbol);
    CTidewellClientAppSocket* level1 = GetSocket(kLevel1Connection);
    if (!m_feedStats.valid || !level1) {
        return 0;
    }
    const std::string line = "r" + symbol + "\n";
    const int sent = level1->Send(line.data(), static_cast<int>(line.size()));
    level1->GetStats()->MessagesSent.Increment();
    if (m_queuedWatches.erase(symbol) != 0) {
        m_pendingWatches.erase(std::remove(m_pendingWatches.begin(), m_pendingWatches.end(), symbol),
                               m_pendingWatches.end());
    }
    return sent;
}

void CKorvexMainFrame::OnFundamentalLine(std::string_view line)
{
    if (line.size() > 2) {
        const std::string_view rest = line.substr(2);
        const size_t comma = rest.find(',');
        if (comma != std::string_view::npos && comma > 0) {
            m_inFlightWatches.EraseAll(std::string(rest.substr(0, comma)));
        }
    }
    if (m_level1Store != nullptr) {
        m_level1Store->OnFundamental(WithoutLineEnd(line));
    }
    OnFundamentalMessage(line);
}

void CKorvexMainFrame::OnTimeLine(std::string_view line)
{
    if (line.substr(0, 2) == "T," && !m_pendingWatches.empty() && m_feedStats.valid &&
        m_feedStats.status == FeedStats::kConnected) {
        uint64_t count = m_inFlightWatches.Size() + static_cast<uint64_t>(m_feedStats.symbolsWatched);
        while (!m_pendingWatches.empty() && count < m_feedStats.symbolLimit) {
            const std::string symbol = m_pendingWatches.front();
            // Still queued: a watch WatchSymbol cannot send stays first.
            if (WatchSymbol(symbol) <= 0) {
                break;
            }
            m_pendingWatches.pop_front();
            m_queuedWatches.erase(symbol);
            ++count;
        }
    }
    if (m_level2Store != nullptr) {
        m_level2Store->OnTimestamp(WithoutLineEnd(line));
    }
    OnTimeMessage(line);
}

// ---- shared market data ----

void CKorvexMainFrame::RegisterMarketData(marketdata::CL1DataStore* level1, marketdata::CL2DataStore* level2,
                                          marketdata::IClientConnection* level1Connection)
{
    m_level1Store = level1;
    m_level2Store = level2;
    if (level1Connection == nullptr) {
        if (!m_level1Sender) {
            m_level1Sender = std::make_unique<CFrameConnection>(*this, kLevel1Connection);
        }
        level1Connection = m_level1Sender.get();
    }
    m_level1StoreConnection = level1Connection;
}

void CKorvexMainFrame::OnQuoteLine(std::string_view line)
{
    NoteLiveLine(line);
    if (m_level1Store != nullptr) {
        m_level1Store->OnUpdate(WithoutLineEnd(line));
    }
    OnQuoteMessage(line);
}

void CKorvexMainFrame::OnSummaryLine(std::string_view line)
{
    NoteLiveLine(line);
    if (m_level1Store != nullptr) {
        m_level1Store->OnSummary(WithoutLineEnd(line));
    }
    OnSummaryMessage(line);
}

void CKorvexMainFrame::OnNewsLine(std::string_view line)
{
    NoteLiveLine(line);
    OnZuvuMessage(line);
}

void CKorvexMainFrame::NoteLiveLine(std::string_view line)
{
    // The first update after a reconnection says when the program is live
    // again (the log is where an outage is looked into).
    if (m_awaitingLiveData && LineFrom(kLevel1Connection)) {
        m_awaitingLiveData = false;
        if (m_app) {
            m_app->Log().LogInfo("Live data again: {}", WithoutLineEnd(line).substr(0, 64));
        }
    }
}

void CKorvexMainFrame::OnRegionalLine(std::string_view line)
{
    if (m_level1Store != nullptr) {
        m_level1Store->OnRegional(WithoutLineEnd(line));
    }
    OnRegionalMessage(line);
}

// ---- window texts ----

void CKorvexMainFrame::SetStatusText(const std::string& text, uint32_t paneId)
{
    if (!text.empty() && m_app) {
        m_app->Log().LogInfo("StatusBar: {}", text);
    }
    if (!m_window) {
        return;
    }
    if (paneId == 0) {
        m_window->SetInformationText(text);
        return;
    }
    if (!m_window->HasStatusPane(paneId)) {
        return;
    }
    const bool widen = text.size() > m_window->GetPaneSizingText(paneId).size();
    if (widen) {
        m_window->SetPaneSizingText(paneId, text);
    }
    m_window->SetPaneText(paneId, text);
    if (widen) {
        m_window->RecalcStatusLayout();
    }
}

void CKorvexMainFrame::SetTitleSuffix(const std::string& text)
{
    std::string title = GetProductTitle();
    if (!text.empty()) {
        title += " - " + text;
    }
    if (m_window) {
        m_window->SetTitle(title);
    }
}

void CKorvexMainFrame::SetApplicationLook(uint32_t commandId)
{
    if (commandId < ID_LOOK_FIRST || commandId > ID_LOOK_LAST) {
        return;
    }
    if (m_app) {
        m_app->SetLookId(commandId);
    }
    // The look is remembered for nobody: every start begins with the first.
}

void CKorvexMainFrame::FocusSymbolBox()
{
    if (m_window) {
        m_window->FocusSymbolBox();
    }
}

std::string CKorvexMainFrame::GetLaunchArguments(const std::string&) const
{
    return {};
}

void CKorvexMainFrame::ApplyCommandLinePlacement(const CKorvexCommandLineInfo& info)
{
    if (!m_window) {
        return;
    }
    int left = info.m_left;
    int top = info.m_top;
    int right = info.m_right;
    int bottom = info.m_bottom;
    bool maximize = info.m_maximize;
    if (!info.HasRectangle()) {
        const sFramePlacement current = m_window->GetPlacement();
        left = current.left;
        top = current.top;
        right = current.right;
        bottom = current.bottom;
        // A window that came back maximised stays so unless told otherwise.
        maximize = maximize || (current.maximized && !info.m_minimize);
    }
    m_window->ApplyPlacement(left, top, right - left, bottom - top, maximize, info.m_minimize);
}

int CKorvexMainFrame::MessageBox(const std::string& text, const std::string& caption, unsigned type)
{
    if (m_window) {
        return m_window->MessageBox(text, caption, type);
    }
    if (m_app) {
        m_app->Log().LogInfo("Message box '{}': {}", caption, text);
    }
    return 1;
}

// ---- programs ----

void CKorvexMainFrame::SetInstallFolder(const std::string& folder)
{
    m_installFolder = folder;
    m_launcher.reset();
}

CProgramLauncher& CKorvexMainFrame::Launcher()
{
    if (!m_launcher) {
        m_launcher = std::make_unique<CProgramLauncher>(LaunchablePrograms(), m_installFolder);
    }
    return *m_launcher;
}

int CKorvexMainFrame::StartTwconnect()
{
    return LaunchTwconnect(false);
}

int CKorvexMainFrame::LaunchTwconnect(bool quiet)
{
    std::vector<std::string> args;
    if (m_app) {
        args = {"-product", m_app->Constants().productId, "-version", m_app->GetVersionText()};
    }
    const int error = Launcher().Launch(kTwconnectBinary, args);
    if (error != 0) {
        // The program could not be started, so there is no instance value.
        const std::string text = fmt::format("Unable to launch twconnect.exe.  Error Code: {} hInst: {}", error, 0);
        if (quiet) {
            if (m_app) {
                m_app->Log().LogInfo("{}", text);
            }
        } else {
            MessageBox(text, BoxCaption(), 0);
        }
    }
    return error;
}

int CKorvexMainFrame::OnApplicationLink(uint32_t commandId)
{
    const sApplicationLink* link = FindApplicationLink(commandId);
    if (!link) {
        return -1;
    }
    std::vector<std::string> args;
    const std::string text = GetLaunchArguments(link->exeName);
    // The arguments text is split at blanks: the programs' own options
    // ("-symbol IBM") never hold a blank inside a value.
    size_t start = 0;
    while (start < text.size()) {
        const size_t end = text.find(' ', start);
        const std::string piece = text.substr(start, end == std::string::npos ? std::string::npos : end - start);
        if (!piece.empty()) {
            args.push_back(piece);
        }
        if (end == std::string::npos) {
            break;
        }
        start = end + 1;
    }
    const int error = Launcher().Launch(StripExeSuffix(link->exeName), args);
    if (error != 0) {
        MessageBox(fmt::format("Unable to launch {}.  Error Code: {}", link->exeName, error), BoxCaption(), 0);
    }
    return error;
}

bool CKorvexMainFrame::AddApplicationLinksPanel()
{
    return m_window && m_window->HasRibbonCategory(m_categoryName) && m_window->AddLinksPanel(m_categoryName);
}

std::string CKorvexMainFrame::BuildWorkspaceCommandLine() const
{
    std::string text = GetWorkspaceCommandLine();
    const sFramePlacement placement = m_window ? m_window->GetPlacement() : sFramePlacement{};
    if (placement.maximized) {
        text += " -max";
    } else if (placement.minimized) {
        text += " -min";
    } else {
        text += fmt::format(" -top {} -bottom {} -left {} -right {}", placement.top, placement.bottom, placement.left,
                            placement.right);
    }
    return text;
}

void CKorvexMainFrame::OnSaveWorkspace(int workspaceIndex)
{
    // Finished saves go; one still waiting for its read-back stays.
    m_workspaceSaves.erase(std::remove_if(m_workspaceSaves.begin(), m_workspaceSaves.end(),
                                          [](const auto& save) { return save->Done(); }),
                           m_workspaceSaves.end());
    auto save = std::make_unique<CWorkspaceSave>(m_app ? &m_app->Log() : nullptr,
                                                 [this](const std::string& text, const std::string& caption) {
                                                     MessageBox(text, caption, 0);
                                                 });
    save->Start(workspaceIndex, GetExeName(), BuildWorkspaceCommandLine());
    m_workspaceSaves.push_back(std::move(save));
}

size_t CKorvexMainFrame::PendingWorkspaceSaves() const
{
    return static_cast<size_t>(std::count_if(m_workspaceSaves.begin(), m_workspaceSaves.end(),
                                             [](const auto& save) { return !save->Done(); }));
}

void CKorvexMainFrame::RegisterColorSetting(const std::string& key, uint32_t defaultColor)
{
    SettingsStore& settings = SettingsStore::Instance();
    const uint32_t value = settings.RegisterColor(key, defaultColor);
    // Every colour of 0x00BBGGRR is one a true-colour screen can show.
    const uint32_t nearest = value & 0x00FFFFFFu;
    if (nearest != defaultColor) {
        settings.SetColor(key, nearest);
    }
}

// ---- symbol box and symbol search ----

namespace {

constexpr const char* kCurrentSymbol = "CurrentSymbol";
constexpr const char* kSearchType = "Search Type";

} // namespace

bool CKorvexMainFrame::AddSymbolSearchPanel()
{
    return m_window != nullptr && m_window->HasRibbonCategory(m_categoryName) &&
           m_window->AddSymbolSearchPanel(m_categoryName);
}

void CKorvexMainFrame::LoadSymbolCombo(const std::string& settingName)
{
    const std::string text = SettingsStore::Instance().GetString(settingName);
    if (text.empty() || m_window == nullptr || !m_window->HasSymbolBox()) {
        return;
    }
    std::vector<std::string> items = m_window->SymbolBoxItems();
    for (std::string& item : ParseSymbolHistory(text)) {
        items.push_back(std::move(item));
    }
    m_window->SetSymbolBoxItems(items);
}

bool CKorvexMainFrame::SaveSymbolCombo(const std::string& settingName)
{
    if (m_window == nullptr || !m_window->HasSymbolBox()) {
        return false;
    }
    if (!SettingsStore::Instance().SetString(settingName, JoinSymbolHistory(m_window->SymbolBoxItems()))) {
        MessageBox(fmt::format("Unable to write {} to the registry.  Error Code: {}\n", settingName, errno),
                   BoxCaption(), 0);
        return false;
    }
    return true;
}

void CKorvexMainFrame::AddSymbolToHistory(const std::string& settingName, const std::string& symbol)
{
    if (m_window == nullptr || !m_window->HasSymbolBox()) {
        return;
    }
    std::vector<std::string> items = m_window->SymbolBoxItems();
    AddSymbolToHistoryList(items, symbol);
    m_window->SetSymbolBoxItems(items);
    if (!settingName.empty()) {
        SaveSymbolCombo(settingName);
    }
}

void CKorvexMainFrame::OnSymbolSearch()
{
    CRegSave save;
    if (m_window == nullptr || !m_window->HasSearchEdit()) {
        return;
    }
    const std::string chosen = RunSymbolSearchDialog(m_window->SearchEditText());
    if (chosen.empty()) {
        return;
    }
    SettingsStore& settings = SettingsStore::Instance();
    if (m_window->HasSymbolBox()) {
        m_window->SetSymbolBoxText(chosen);
        std::vector<std::string> items = m_window->SymbolBoxItems();
        items.push_back(chosen);
        m_window->SetSymbolBoxItems(items);
        settings.SetString(kCurrentSymbol, chosen);
        LoadCurrentSymbol();
    } else {
        settings.SetString(kCurrentSymbol, chosen);
        OnSearchSymbolChosen();
    }
}

std::string CKorvexMainFrame::RunSymbolSearchDialog(const std::string& seed)
{
    std::string chosen;
    const bool ok = m_window != nullptr && m_window->RunSymbolSearchDialog(seed, chosen);
    SymbolSearchResults.Clear();
    return ok ? chosen : std::string();
}

void CKorvexMainFrame::SendSymbolSearchRequest(const std::string& text, const std::string& marketIds,
                                               const std::string& typeIds)
{
    if (text.empty()) {
        return;
    }
    SymbolSearchResults.Clear();
    const std::string request = BuildSymbolSearchRequest(SearchType(), text, marketIds, typeIds);
    if (!request.empty() && SendToSocket(kLookupConnection, request) > 0) {
        m_searchOutstanding = true;
    }
}

void CKorvexMainFrame::AddSymbolSearchResult(std::string_view line)
{
    // Lines nobody asked for (or after the reply's end) are not kept.
    if (!m_searchOutstanding) {
        return;
    }
    SymbolSearchResults.AddLine(line);
    if (line.find("!ENDMSG!") != std::string_view::npos) {
        m_searchOutstanding = false;
    }
}

void CKorvexMainFrame::OnSearchBySymbol()
{
    SettingsStore::Instance().SetInt(kSearchType, 0);
}

void CKorvexMainFrame::OnSearchByDescription()
{
    SettingsStore::Instance().SetInt(kSearchType, 1);
}

int CKorvexMainFrame::SearchType() const
{
    return SettingsStore::Instance().GetInt(kSearchType);
}

std::string CKorvexMainFrame::SendableCurrentSymbol()
{
    const std::string symbol = SettingsStore::Instance().GetString(kCurrentSymbol);
    if (!symbol.empty() && !marketdata::IsSendableSymbol(symbol)) {
        SetStatusText("Symbols cannot contain any commas or control characters.");
        return {};
    }
    return symbol;
}

void CKorvexMainFrame::OnRibbonComboSelection(uint32_t comboId, int index)
{
    if (comboId == ID_SYMBOL_BOX) {
        OnSymbolBoxPick(index);
    }
}

std::optional<std::string> CKorvexMainFrame::PickedSymbol(int index) const
{
    if (m_window == nullptr) {
        return std::nullopt;
    }
    const std::vector<std::string> items = m_window->SymbolBoxItems();
    if (index < 0 || static_cast<size_t>(index) >= items.size()) {
        return std::nullopt;
    }
    return items[static_cast<size_t>(index)];
}

void CKorvexMainFrame::OnSymbolBoxPick(int index)
{
    const std::optional<std::string> symbol = PickedSymbol(index);
    if (!symbol) {
        return;
    }
    SettingsStore::Instance().SetString(kCurrentSymbol, *symbol);
    LoadCurrentSymbol();
}

void CKorvexMainFrame::OnSymbolBoxEnter(const std::string& text)
{
    const std::string symbol = NormalizeEnteredSymbol(text);
    if (symbol.empty()) {
        return;
    }
    SettingsStore::Instance().SetString(kCurrentSymbol, symbol);
    LoadCurrentSymbol();
}

} // namespace tw
