#include "client_framework/FrameLinks.h"

#include "client_framework/KorvexWinAppEx.h"
#include "client_framework/ProgramConstants.h"
#include "client_framework/marketdata/L1DataStore.h"
#include "client_framework/marketdata/L2DataStore.h"
#include "common/TwconnectInstance.h"
#include "platform/NamedMutex.h"
#include "platform/ProgramLauncher.h"
#include "platform/UserPaths.h"

#include <fmt/format.h>
#include <spdlog/spdlog.h>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <set>

namespace tw {

namespace {

constexpr const char* kConnectionLabels[kConnectionCount] = {"Level1", "MarketDepth", "Lookup", "Admin", "Scans"};
constexpr const char* kLimitReached = "S,SYMBOL LIMIT REACHED";
constexpr std::string_view kPortUnavailable = "S,PORT UNAVAILABLE,";
constexpr const char* kStatusPrefix = "Tidewell Status: ";
constexpr const char* kValuesKept = " The values shown are the last ones received.";

// The stale mark's words: which link is down. A refused listener and a port
// twconnect cannot listen on come with the reason the feed's pane shows.
std::string StaleWordsFor(const std::string& blockedReason, const std::string& heldReason, bool twconnectUp)
{
    if (!blockedReason.empty()) {
        return fmt::format("Not live: refused to connect, {}.{}", blockedReason, kValuesKept);
    }
    if (!heldReason.empty()) {
        return fmt::format("Not live: Tidewell cannot serve this program, {}.{}", heldReason, kValuesKept);
    }
    if (!twconnectUp) {
        return std::string("Not live: disconnected from Tidewell.") + kValuesKept;
    }
    return std::string("Not live: Tidewell runs, but its market data feed is down.") + kValuesKept;
}

// The step of one kind of line, with the slot it came from marked.
template <void (CFrameLinks::*Step)(std::string_view)>
void Routed(CFrameLinks* links, int slot, std::string_view line)
{
    const CFrameLinks::LineSource source(*links, slot);
    (links->*Step)(line);
}

CTidewellClientAppSocket::LineHandlerTable MakeLineHandlers(void (*other)(CFrameLinks*, int, std::string_view))
{
    CTidewellClientAppSocket::LineHandlerTable table;
    table.fill(other);
    table['Q'] = &Routed<&CFrameLinks::OnQuoteLine>;
    table['P'] = &Routed<&CFrameLinks::OnSummaryLine>;
    table['F'] = &Routed<&CFrameLinks::OnFundamentalLine>;
    table['R'] = &Routed<&CFrameLinks::OnRegionalLine>;
    table['N'] = &Routed<&CFrameLinks::OnNewsLine>;
    table['S'] = &Routed<&CFrameLinks::OnSystemLine>;
    table['T'] = &Routed<&CFrameLinks::OnTimeLine>;
    return table;
}

// twconnect's Admin port sends status lines only: any other line there is
// not data, so it never reaches a store, a reply or a queue of live lines.
CTidewellClientAppSocket::LineHandlerTable MakeAdminLineHandlers()
{
    CTidewellClientAppSocket::LineHandlerTable table{};
    table['S'] = &Routed<&CFrameLinks::OnSystemLine>;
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

sConnectionPlan AdminPort()
{
    return StandardPort(kAdminConnection, eConnectAt::Start, kAdminRetries, "AdminPort", "9300", 9300);
}

sConnectionPlan LookupPort()
{
    return StandardPort(kLookupConnection, eConnectAt::FeedConnected, kDataRetries, "LookupPort", "9100", 9100);
}

sConnectionPlan Level2Port()
{
    return StandardPort(kMarketDepthConnection, eConnectAt::FeedConnected, kDataRetries, "Level2Port", "9200", 9200);
}

sConnectionPlan Level1Port(std::string updateFields)
{
    sConnectionPlan plan =
        StandardPort(kLevel1Connection, eConnectAt::FeedConnected, kDataRetries, "Level1Port", "5009", 5009);
    plan.updateFields = std::move(updateFields);
    return plan;
}

CFrameLinks::CFrameLinks(IFrameLinkEvents& events, CKorvexWinAppEx* app, std::string installFolder)
    : m_events(events), m_app(app), m_installFolder(std::move(installFolder))
{
}

CFrameLinks::~CFrameLinks()
{
    // The connections closed below are the program's end, not a loss.
    m_destroying = true;
    if (m_reconnectArmed && m_loop != nullptr) {
        m_loop->KillTimer(reinterpret_cast<uintptr_t>(this));
    }
    if (m_startCheckArmed && m_loop != nullptr) {
        m_loop->KillTimer(reinterpret_cast<uintptr_t>(&m_startCheckArmed));
    }
    for (auto& slot : m_slots) {
        if (slot.socket) {
            slot.socket->ShutDown(SD_SEND);
            slot.socket->Close();
            slot.socket.reset();
        }
    }
}

void CFrameLinks::Log(const std::string& text) const
{
    if (m_app) {
        m_app->Log().LogInfo("{}", text);
    }
}

const CTidewellClientAppSocket::LineHandlerTable& CFrameLinks::DefaultLineHandlers()
{
    static const CTidewellClientAppSocket::LineHandlerTable table =
        MakeLineHandlers([](CFrameLinks* links, int slot, std::string_view line) {
            const LineSource source(*links, slot);
            links->m_events.OnLinkLine(line.empty() ? '\0' : line[0], line);
        });
    return table;
}

void CFrameLinks::Route(int slot, std::string_view line)
{
    if (!line.empty()) {
        DefaultLineHandlers()[static_cast<unsigned char>(line[0])](this, slot, line);
    }
}

// ---- connections ----

int CFrameLinks::CreateSocket(int index, int retries, int bufferSize)
{
    if (index < 0 || index >= kConnectionCount || m_slots[static_cast<size_t>(index)].socket) {
        return 0;
    }
    auto socket = std::make_unique<CTidewellClientAppSocket>(bufferSize, retries);
    static const CTidewellClientAppSocket::LineHandlerTable adminHandlers = MakeAdminLineHandlers();
    socket->Handlers() = index == kAdminConnection ? adminHandlers : DefaultLineHandlers();
    socket->SetSlot(index);
    socket->SetFailureNotice([this](const std::string& text) { m_events.ShowLinkBox(text); });
    socket->SetGiveUpHandler([this, index](int error) { return OnConnectGaveUp(index, error); });
    // The user hears of a listener that is not theirs at its first refusal,
    // not after the last of the attempts.
    socket->SetRefusedNotice([this, index, made = socket.get()] {
        if (m_slots[static_cast<size_t>(index)].socket.get() == made) {
            NoteBlockedReason(*made);
        }
    });
    // Only the connection in the slot counts: one taken out and closed here
    // has been forgotten already.
    socket->SetClosedNotice([this, index, made = socket.get()] {
        if (m_slots[static_cast<size_t>(index)].socket.get() == made) {
            OnSocketClosed(index);
        }
    });
    sSlot& slot = m_slots[static_cast<size_t>(index)];
    slot = sSlot{};
    const bool created = socket->Create(0, SOCK_STREAM, FD_ALL_EVENTS);
    slot.socket = std::move(socket);
    return created ? 1 : 0;
}

int CFrameLinks::SendToSocket(int index, std::string_view text)
{
    CTidewellClientAppSocket* socket = GetSocket(index);
    if (!socket) {
        return -1;
    }
    const int sent = socket->Send(text.data(), static_cast<int>(text.size()));
    socket->GetStats()->MessagesSent.Increment();
    return sent;
}

int CFrameLinks::UnwatchAll(std::string_view lineEnd)
{
    m_watchedSymbols.clear();
    return SendToSocket(kLevel1Connection, "S,UNWATCH ALL" + std::string(lineEnd));
}

CTidewellClientAppSocket* CFrameLinks::GetSocket(int index) const
{
    return index >= 0 && index < kConnectionCount ? m_slots[static_cast<size_t>(index)].socket.get() : nullptr;
}

bool CFrameLinks::OpenConnection(const sConnectionPlan& plan)
{
    if (!CreateSocket(plan.index, plan.retries, plan.bufferSize)) {
        return false;
    }
    CTidewellClientAppSocket* socket = GetSocket(plan.index);
    socket->SetOwner(this);
    if (plan.failureInStatus) {
        socket->SetFailureNotice([this](const std::string& text) {
            m_events.ShowLinkStatus(text.substr(0, text.find('\n')));
            m_events.ShowLinkBox(text);
        });
    }
    if (!plan.host.empty()) {
        // Another server than twconnect: only the program's own command.
        m_slots[static_cast<size_t>(plan.index)].otherServer = true;
        socket->SetPendingCommand(plan.pendingCommand);
        socket->Connect(plan.host, plan.defaultPort);
        return true;
    }
    socket->SetClientName(m_app ? m_app->Constants().clientName : std::string());
    socket->SetProtocol(plan.protocol);
    socket->SetUpdateFields(plan.updateFields);
    std::string pending = plan.pendingCommand;
    if (plan.index == kAdminConnection && m_reconnecting && m_app) {
        // At the first start every program's start of twconnect handed its
        // product over; while reconnecting one program at a time starts it,
        // so each registers its product itself, as those hand-overs did.
        pending += fmt::format("S,REGISTER CLIENT APP,{},{}\r\n", m_app->Constants().productId, m_app->GetVersionText());
    }
    socket->SetPendingCommand(std::move(pending));
    socket->Connect(kLocalHost, m_ports.GetPort(plan.portName, plan.defaultPortText, plan.defaultPort));
    return true;
}

int CFrameLinks::OpenConnections(eConnectAt when)
{
    int opened = 0;
    for (const sConnectionPlan& plan : m_events.LinkTable()) {
        if (plan.when == when && OpenConnection(plan)) {
            ++opened;
            m_events.OnLinkOpened(plan.index);
        }
    }
    return opened;
}

void CFrameLinks::StartConnections()
{
    StartTwconnect();
    OpenConnections(eConnectAt::Start);
}

std::string CFrameLinks::GetConnectionInfoText() const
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

long CFrameConnection::Send(std::string_view text)
{
    if (m_whileConnecting == eWhileConnecting::Send) {
        return m_links.SendToSocket(m_index, text);
    }
    CTidewellClientAppSocket* socket = m_links.GetSocket(m_index);
    if (socket == nullptr) {
        spdlog::warn("{} connection: none for \"{}\"", kConnectionLabels[m_index], text.substr(0, text.find('\n')));
        return -1;
    }
    if (socket->IsConnected()) {
        m_waiting.clear();
        return m_links.SendToSocket(m_index, text);
    }
    m_waiting += text;
    socket->SetPendingCommand(m_waiting);
    return static_cast<long>(text.size());
}

// ---- the feed ----

void CFrameLinks::OnSystemLine(std::string_view line)
{
    if (line.substr(0, 7) == "S,STATS") {
        if (LineFrom(kAdminConnection)) {
            // A line an Admin connection made before the last loss still
            // held says nothing of twconnect now: it may have gone with the
            // connection that closed.
            if (!m_slots[kAdminConnection].madeBeforeLoss) {
                m_twconnectUp = true;
            }
            // twconnect names the ports it cannot listen on right after each
            // status line: those named after the previous one are all of
            // them, and a port it named no more is cleared.
            m_portsHeld = std::move(m_portsHeldNow);
            m_portsHeldNow.clear();
            ShowHeldReason();
        }
        const std::string before = m_feedStats.status;
        m_feedStats.Parse(line);
        if (!HeldReason().empty()) {
            // A port the program needs is not twconnect's: never shown
            // connected (nor the program's values live), but the
            // connections of a connected feed are still made, so that the
            // program is served as soon as the port is twconnect's again.
            const bool feedUp = m_feedStats.status == FeedStats::kConnected;
            m_feedStats.status = FeedStats::kNotConnected;
            if (!m_feedDown) {
                ShowFeedDown();
            }
            if (feedUp) {
                OpenConnections(eConnectAt::FeedConnected);
            }
        } else if (m_feedStats.status != before) {
            // The feed-state text is the links' own, so that no program's
            // hook can leave the drop's text standing after the feed is back.
            if (m_feedStats.status == FeedStats::kConnected) {
                // Up before the hook runs: what it does sees the feed up.
                const bool restored = m_feedDown;
                m_feedDown = false;
                m_events.OnFeedUp(restored);
            } else if (m_feedStats.status == FeedStats::kNotConnected) {
                ShowFeedDown();
            }
        }
        Tell(m_valuesStale);
    } else if (line.substr(0, 22) == kLimitReached) {
        const std::string symbol(line.size() > 23 ? line.substr(23) : std::string_view());
        m_inFlightWatches.EraseAll(symbol);
        // Each symbol waits once, and only one this program asked to watch:
        // a flood of limit lines cannot grow the queue past the watch list.
        if (m_events.WantsSymbol(symbol)) {
            QueueWatch(symbol);
        }
    } else if (line.substr(0, kPortUnavailable.size()) == kPortUnavailable) {
        if (LineFrom(kAdminConnection)) {
            NotePortUnavailable(line);
        }
    } else if (line.substr(0, 21) == "S,SERVER DISCONNECTED") {
        // The vendor's link dropped: whatever twconnect held for this
        // connection is gone, so the next greeting is handled in full even
        // when its text is the same.
        m_greeting.clear();
        // twconnect says so on the Level1 connection at once, ahead of its
        // next status line (which shows the feed down): the values are
        // marked stale now, with the words of a feed that is down.
        if (!m_feedDown && LineFrom(kLevel1Connection)) {
            m_twconnectUp = true; // it is twconnect that tells
            Tell(true);
        }
    } else if (line.find("S,IP,") != std::string_view::npos) {
        if (m_level1Store != nullptr) {
            m_level1Store->SetConnection(m_level1StoreConnection);
        }
        // twconnect repeats its greeting at every stream start; the watches
        // it holds for this connection stay, so only a changed greeting (or
        // one on a new connection, or after a drop) makes the program watch
        // again.
        if (LineFrom(kLevel1Connection) && (!m_blockedReason.empty() || !m_portsHeld.empty())) {
            // The Level1 port serves the program: nothing holds it any more.
            m_blockedReason.clear();
            m_portsHeld.clear();
            m_portsHeldNow.clear();
            ShowHeldReason();
        }
        if (line == m_greeting) {
            return;
        }
        m_greeting = std::string(line);
        if (m_reconnecting && LineFrom(kLevel1Connection)) {
            // The last step of a start: everything watched is asked again.
            m_reconnecting = false;
            m_reconnectRounds = 0;
            m_awaitingLiveData = true;
            Log("Reconnected to Tidewell");
            m_events.OnLinkLine('S', line);
            WatchAgain();
            m_events.OnLinksReconnected();
            return;
        }
    }
    m_events.OnLinkLine('S', line);
}

void CFrameLinks::WatchAgain()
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

void CFrameLinks::ShowFeedDown()
{
    m_feedDown = true;
    m_greeting.clear(); // the greeting after the drop counts again
    const std::string reason = HeldReason();
    m_events.OnFeedDown(reason.empty() ? std::string(kFeedDownText) : reason);
    Tell(true);
}

void CFrameLinks::Tell(bool stale)
{
    const bool changed = stale != m_valuesStale;
    m_valuesStale = stale;
    // The words follow the outage while the feed is shown down; once it is
    // back they stay until a value shown is live.
    std::string words = !stale                                ? std::string()
                        : m_feedDown || m_staleWords.empty() ? StaleWordsFor(m_blockedReason, HeldReason(), m_twconnectUp)
                                                              : m_staleWords;
    if (changed || words != m_staleWords) {
        m_staleWords = std::move(words);
        m_events.ShowValuesStale(stale, m_staleWords);
    }
    // While the feed is shown down its state read from twconnect is out of
    // date: no text says connected until the status line that says it is.
    std::string status = m_feedDown          ? kStatusPrefix + std::string(FeedStats::kNotConnected)
                         : m_feedStats.valid ? kStatusPrefix + ShownFeedStatus()
                                             : m_statusText;
    if (status != m_statusText) {
        m_statusText = std::move(status);
        m_events.OnStatusText(m_statusText);
    }
}

void CFrameLinks::NoteBlockedReason(const CTidewellClientAppSocket& socket)
{
    m_blockedReason = socket.BlockedReason();
    ShowHeldReason();
}

void CFrameLinks::NotePortUnavailable(std::string_view line)
{
    const std::string_view text = WithoutLineEnd(line.substr(kPortUnavailable.size()));
    const std::string_view name = text.substr(0, text.find(' '));
    const ConnectionTable& table = m_events.LinkTable();
    const bool used = std::any_of(table.begin(), table.end(), [name](const sConnectionPlan& plan) {
        const char* portName = CTidewellClientAppSocket::TwconnectPortName(plan.index);
        return portName != nullptr && name == portName;
    });
    if (!used) {
        return; // a port this program never connects to does not stop it
    }
    std::string held = fmt::format("Tidewell's {}", text);
    m_portsHeldNow.insert(held);
    if (m_portsHeld.insert(std::move(held)).second) {
        ShowHeldReason();
    }
}

std::string CFrameLinks::HeldReason() const
{
    if (!m_blockedReason.empty()) {
        return m_blockedReason;
    }
    std::string reason;
    for (const std::string& held : m_portsHeld) {
        reason += reason.empty() ? held : "; " + held;
    }
    return reason;
}

void CFrameLinks::ShowHeldReason()
{
    std::string reason = HeldReason();
    if (reason == m_shownReason) {
        return;
    }
    m_shownReason = std::move(reason);
    if (!m_shownReason.empty()) {
        Log(m_shownReason);
    }
    if (m_feedDown) {
        m_events.OnDownReasonChanged(m_shownReason.empty() ? std::string(kFeedDownText) : m_shownReason);
        Tell(m_valuesStale);
    } else if (!m_shownReason.empty()) {
        // Until the port is twconnect's the feed is not this program's.
        m_feedStats.status = FeedStats::kNotConnected;
        ShowFeedDown();
    }
}

// ---- losing twconnect ----

void CFrameLinks::OnSocketClosed(int index)
{
    if (m_destroying) {
        return;
    }
    NoteBlockedReason(*m_slots[static_cast<size_t>(index)].socket);
    ForgetConnection(index);
    // A connection to another server (a scans server's, which goes with the
    // vendor) says nothing of twconnect: what twconnect said last stands
    // until one of its own connections is lost.
    const bool twconnectWasUp = m_twconnectUp;
    if (!m_slots[static_cast<size_t>(index)].otherServer) {
        m_twconnectUp = false;
    }
    LoseConnections(kConnectionLabels[index]);
    if (twconnectWasUp && !m_twconnectUp) {
        Tell(m_valuesStale); // the words of a reconnection under way change too
    }
}

void CFrameLinks::ForgetConnection(int index)
{
    bool& forgotten = m_slots[static_cast<size_t>(index)].forgotten;
    if (forgotten) {
        return;
    }
    forgotten = true;
    if (index == kLevel1Connection) {
        m_greeting.clear(); // a new connection holds no watches
        // The watches it carried will not be answered; the program asks
        // for its symbols again on the next greeting.
        m_inFlightWatches.Clear();
    }
    m_events.OnLinkClosed(index);
}

void CFrameLinks::LoseConnections(const char* what)
{
    for (int index = 0; index < kConnectionCount; ++index) {
        if (m_slots[static_cast<size_t>(index)].socket) {
            m_slots[static_cast<size_t>(index)].madeBeforeLoss = true;
        }
    }
    if (!m_reconnecting) {
        m_reconnecting = true;
        m_awaitingLiveData = false;
        Log(fmt::format("Connection to Tidewell lost: the {} connection closed", what));
        // Until the feed is back every value shown is the last one seen.
        ShowFeedDown();
    }
    ArmReconnect(std::chrono::milliseconds(0));
}

void CFrameLinks::ArmReconnect(std::chrono::milliseconds delay)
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

bool CFrameLinks::OnConnectGaveUp(int index, int error)
{
    if (!m_reconnecting || m_destroying) {
        return false;
    }
    if (const CTidewellClientAppSocket* socket = GetSocket(index)) {
        NoteBlockedReason(*socket);
    }
    if (!m_slots[static_cast<size_t>(index)].otherServer && m_twconnectUp) {
        // twconnect does not answer: gone, though none of its connections
        // closed (a round begun at another server's loss closed them).
        m_twconnectUp = false;
        Tell(m_valuesStale);
    }
    Log(fmt::format("Reconnecting: the {} connection gave up (error {}); trying again", kConnectionLabels[index],
                    error));
    // The attempts already paused between them; the next round follows one
    // pause later.
    ArmReconnect(CTidewellClientAppSocket::kRetryDelay);
    return true;
}

void CFrameLinks::Reconnect()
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
        std::unique_ptr<CTidewellClientAppSocket>& slot = m_slots[static_cast<size_t>(index)].socket;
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
        Log(fmt::format("Reconnecting to Tidewell (round {})", m_reconnectRounds));
        StartTwconnectInTurn();
    }
    OpenConnections(eConnectAt::Start);
}

// ---- line steps ----

void CFrameLinks::QueueWatch(const std::string& symbol)
{
    if (m_queuedWatches.insert(symbol).second) {
        m_pendingWatches.push_back(symbol);
    }
}

int CFrameLinks::WatchSymbol(const std::string& symbol)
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

int CFrameLinks::UnwatchSymbol(const std::string& symbol)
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

void CFrameLinks::OnFundamentalLine(std::string_view line)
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
    m_events.OnLinkLine('F', line);
}

void CFrameLinks::OnTimeLine(std::string_view line)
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
    m_events.OnLinkLine('T', line);
}

// ---- shared market data ----

void CFrameLinks::RegisterMarketData(marketdata::CL1DataStore* level1, marketdata::CL2DataStore* level2,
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

void CFrameLinks::OnQuoteLine(std::string_view line)
{
    NoteLiveLine(line);
    if (m_level1Store != nullptr) {
        m_level1Store->OnUpdate(WithoutLineEnd(line));
    }
    m_events.OnLinkLine('Q', line);
}

void CFrameLinks::OnSummaryLine(std::string_view line)
{
    NoteLiveLine(line);
    if (m_level1Store != nullptr) {
        m_level1Store->OnSummary(WithoutLineEnd(line));
    }
    m_events.OnLinkLine('P', line);
}

void CFrameLinks::OnNewsLine(std::string_view line)
{
    NoteLiveLine(line);
    m_events.OnLinkLine('N', line);
}

void CFrameLinks::NoteLiveLine(std::string_view line)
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

void CFrameLinks::OnRegionalLine(std::string_view line)
{
    if (m_level1Store != nullptr) {
        m_level1Store->OnRegional(WithoutLineEnd(line));
    }
    m_events.OnLinkLine('R', line);
}

// ---- twconnect ----

namespace {

// The links start twconnect and nothing else.
std::set<std::string> TwconnectOnly()
{
    return {std::string(kTwconnectBinary)};
}

} // namespace

void CFrameLinks::SetInstallFolder(const std::string& folder)
{
    m_installFolder = folder;
    m_launcher.reset();
}

int CFrameLinks::StartTwconnect()
{
    return LaunchTwconnect(false);
}

void CFrameLinks::StartTwconnectInTurn()
{
    // A connection can close while twconnect runs on (the vendor's feed went
    // down, a scans server restarted): a start then only hands over to it.
    // Asked again a moment later, so that a twconnect that was just killed,
    // and had not yet let go of its mark when its connections closed, is
    // started within the round all the same.
    if (CNamedMutex::IsHeldElsewhere(kTwconnectInstanceName)) {
        if (!m_startCheckArmed && m_loop != nullptr &&
            m_loop->SetTimer(reinterpret_cast<uintptr_t>(&m_startCheckArmed), kStartCheckDelay, [this](uintptr_t) {
                m_loop->KillTimer(reinterpret_cast<uintptr_t>(&m_startCheckArmed));
                m_startCheckArmed = false;
                if (m_reconnecting && !m_destroying && !CNamedMutex::IsHeldElsewhere(kTwconnectInstanceName)) {
                    StartTwconnectInTurn();
                }
            })) {
            m_startCheckArmed = true;
        }
        return;
    }
    // Every program of the user comes here in each of its rounds. The lock
    // makes the starts take turns, and the file's time says when the last
    // one was made: a twconnect just started is not buried under starts that
    // only hand over to it, and one that is missing or was killed is tried
    // again within a round however long the outage.
    const std::string folder = UserRuntimeFolder();
    const int fd = EnsurePrivateFolder(folder)
                       ? ::open((folder + "/" + kStartLockName).c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600)
                       : -1;
    if (fd < 0) {
        // No turn to take: twconnect's own single-instance guard is left.
        LaunchTwconnect(true);
        return;
    }
    if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
        ::close(fd); // another program is starting it now
        return;
    }
    struct stat file {};
    timespec now {};
    ::clock_gettime(CLOCK_REALTIME, &now);
    const auto stamp = [](const timespec& at) {
        return std::chrono::seconds(at.tv_sec) + std::chrono::nanoseconds(at.tv_nsec);
    };
    // A time ahead of now (the clock was set back) counts as long ago.
    const bool recent = ::fstat(fd, &file) == 0 && stamp(file.st_mtim) <= stamp(now) &&
                        stamp(now) - stamp(file.st_mtim) < kStartSpacing;
    if (!recent) {
        ::futimens(fd, nullptr);
        LaunchTwconnect(true);
    }
    ::flock(fd, LOCK_UN);
    ::close(fd);
}

int CFrameLinks::LaunchTwconnect(bool quiet)
{
    if (!m_launcher) {
        m_launcher = std::make_unique<CProgramLauncher>(TwconnectOnly(), m_installFolder);
    }
    std::vector<std::string> args;
    if (m_app) {
        args = {"-product", m_app->Constants().productId, "-version", m_app->GetVersionText()};
    }
    if (quiet) {
        Log("Starting twconnect again: it is not running");
    }
    // A start again after twconnect was lost comes up out of the user's
    // way: they are working in their programs, which reconnect by
    // themselves.
    const int error =
        m_launcher->Launch(kTwconnectBinary, args, nullptr, quiet ? eWindowStart::Background : eWindowStart::Normal);
    if (error != 0) {
        // The program could not be started, so there is no instance value.
        const std::string text = fmt::format("Unable to launch twconnect.exe.  Error Code: {} hInst: {}", error, 0);
        if (quiet) {
            Log(text);
        } else {
            m_events.ShowLinkBox(text);
        }
    }
    return error;
}

} // namespace tw
