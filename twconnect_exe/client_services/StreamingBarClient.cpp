/*
 * Runs one thread for each streaming bars client and carries lines between the client's socket,
 * two loopback connections (Level 1 and lookup) and m_session, which interprets them. StartThread
 * registers the thread before it runs, InitInstance takes the socket over, and Run alternates
 * OnIdle with a wait until the loop ends. The socket notices only set flags or a time; OnIdle acts
 * on them in a fixed order, so that old input is handled before a reconnect. WaitForAllToExit ends
 * the threads through a stop flag and WM_QUIT.
 */
#include "twconnect_exe/client_services/StreamingBarClient.h"

#include "twconnect_exe/core/ClientQueueBudget.h"

#include <algorithm>
#include <atomic>
#include <memory>
#include <mutex>
#include <vector>

#include "common/KorvexPorts.h"

namespace tw {

namespace {

// Handed to ConnectLocal with every attempt, so a port that was lost and found again gets the
// name, the protocol and the field list anew.
constexpr std::string_view kLevel1Greeting =
    "S,SET CLIENT NAME,_TWIF_SBL1\nS,SET PROTOCOL,5.1\nS,SELECT UPDATE FIELDS,Symbol,Most Recent Trade,"
    "Most Recent Trade Size,Most Recent Trade TimeMS,Most Recent Trade Date,Bid,Bid Size,Bid TimeMS,Ask,Ask Size,"
    "Ask TimeMS,Total Volume,Delay,Message Contents,Decimal Precision\n";
constexpr std::string_view kLookupGreeting = "S,SET CLIENT NAME,_TWIF_SBLOOKUP\nS,SET PROTOCOL,5.1\n";

// The bar threads of the process. Never destroyed: a thread that did not
// end at shut-down may still reach it while the program exits.
struct sBarThreads {
    // Guards the list only. The two atomics are used without it: each thread reads stop in every
    // round.
    std::mutex lock;
    std::vector<std::unique_ptr<StreamingBarClient>> threads;
    std::atomic<bool> stop{false};
    std::atomic<int64_t> nextClientId{1};
};

sBarThreads& BarThreads()
{
    static auto* threads = new sBarThreads;
    return *threads;
}

// Deletes the objects of ended threads (outside the lock: a deleted
// thread's sockets close).
void ReapEndedThreads()
{
    std::vector<std::unique_ptr<StreamingBarClient>> ended;
    {
        std::lock_guard lock(BarThreads().lock);
        auto& threads = BarThreads().threads;
        // The running threads stay in front in their order, and the ended ones follow from split
        // on. Moving those out leaves null pointers, which the erase removes.
        auto split = std::stable_partition(threads.begin(), threads.end(),
                                           [](const auto& thread) { return !thread->HasEnded(); });
        std::move(split, threads.end(), std::back_inserter(ended));
        threads.erase(split, threads.end());
    }
    for (auto& thread : ended) {
        thread->Join(std::chrono::milliseconds(0));
    }
}

bool IsLineEnd(char c)
{
    return c == '\r' || c == '\n';
}

} // namespace

StreamingBarClient::StreamingBarClient(SOCKET handle, std::string clientName, unsigned level1Port,
                                       unsigned lookupPort)
    : m_handedSocket(handle), m_level1Port(level1Port), m_lookupPort(lookupPort), m_session(*this, m_log)
{
    m_log.SetId(BarThreads().nextClientId.fetch_add(1));
    m_client.Stats().ClientName = std::move(clientName);
}

StreamingBarClient::~StreamingBarClient()
{
    // Objects are deleted only once their thread has ended; this makes
    // sure of it before the members go.
    PostThreadMessage(WM_QUIT);
    // The members are used by the thread, so they may not go while it runs. The post before it
    // makes a thread that is still in its loop leave.
    Join(std::chrono::hours(24));
    if (m_handedSocket != INVALID_SOCKET) {
        CAsyncSocket orphan;
        orphan.Attach(m_handedSocket, 0); // closed by its destructor
    }
}

bool StreamingBarClient::StartThread(SOCKET handle, const std::string& clientName)
{
    // An ended thread does not delete its own object. It stays in the list until the next start,
    // count or wait for exit clears it away.
    ReapEndedThreads();
    // Read here: a thread of its own would open (and at its end leave) a
    // registry connection of its own.
    CKorvexPorts ports;
    std::unique_ptr<StreamingBarClient> client(
        new StreamingBarClient(handle, clientName, ports.GetLevel1Port(), ports.GetLookupPort()));
    // Created suspended, so that the thread is in the list, where WaitForAllToExit can find it,
    // before it runs its first step.
    if (!client->CreateThread(true)) {
        client->m_handedSocket = INVALID_SOCKET; // stays the caller's
        return false;
    }
    // Taken before the move below, which leaves client empty.
    StreamingBarClient* started = client.get();
    {
        std::lock_guard lock(BarThreads().lock);
        BarThreads().threads.push_back(std::move(client));
    }
    started->ResumeThread();
    return true;
}

bool StreamingBarClient::WaitForAllToExit(std::chrono::milliseconds timeout)
{
    auto& registry = BarThreads();
    std::vector<std::unique_ptr<StreamingBarClient>> threads;
    {
        std::lock_guard lock(registry.lock);
        registry.stop = true;
        // Taken out of the list so that the joins below run without the lock; other callers of the
        // registry are not held up for the length of the timeout.
        threads = std::move(registry.threads);
        registry.threads.clear();
    }
    for (auto& thread : threads) {
        thread->PostThreadMessage(WM_QUIT);
    }
    // One deadline for all threads together: with a timeout of 1000 ms, if the first takes 700 ms,
    // the rest share 300 ms. Once it has passed, Join(0) still collects those that have ended.
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    std::vector<std::unique_ptr<StreamingBarClient>> stuck;
    for (auto& thread : threads) {
        const auto left = std::max(std::chrono::duration_cast<std::chrono::milliseconds>(
                                       deadline - std::chrono::steady_clock::now()),
                                   std::chrono::milliseconds(0));
        if (!thread->Join(left)) {
            stuck.push_back(std::move(thread));
        }
    }
    threads.clear(); // the ended ones
    const size_t stuckCount = stuck.size();
    if (stuckCount > 0) {
        CLogMux log;
        log.LogInformation("{} streaming bars threads did not end within {} ms.", stuckCount, timeout.count());
    }
    std::lock_guard lock(registry.lock);
    // Threads still running keep their objects, and a later call can wait for them again. stop
    // stays set while the list holds any thread, and is cleared otherwise so that new clients can
    // be served.
    for (auto& thread : stuck) {
        registry.threads.push_back(std::move(thread));
    }
    if (registry.threads.empty()) {
        registry.stop = false;
    }
    return stuckCount == 0;
}

size_t StreamingBarClient::GetRunningCount()
{
    ReapEndedThreads();
    std::lock_guard lock(BarThreads().lock);
    return BarThreads().threads.size();
}

size_t StreamingBarClient::ProcessLines(std::string& buffer, bool& discarding,
                                        const std::function<void(std::string_view)>& onLine)
{
    size_t count = 0;
    size_t pos = 0;
    const size_t size = buffer.size();
    while (pos < size) {
        // Either character ends a line and empty lines are skipped, so "a\r\nb" gives one line
        // "a", and "b" stays in the buffer for the next call.
        const auto end = std::find_if(buffer.begin() + static_cast<ptrdiff_t>(pos), buffer.end(), IsLineEnd);
        const size_t lineEnd = static_cast<size_t>(end - buffer.begin());
        if (lineEnd == size) {
            break; // an unterminated tail
        }
        if (discarding) {
            discarding = false; // the rest of an over-long line
        } else if (lineEnd > pos) {
            // The view points into buffer, and size was taken before the loop, so onLine must not
            // change the buffer.
            onLine(std::string_view(buffer).substr(pos, lineEnd - pos));
            ++count;
        }
        pos = lineEnd + 1;
    }
    // A tail of exactly kMaxLineLength is still kept. While discarding, each further piece without
    // a line end is dropped at once, so an endless line cannot make the buffer grow.
    if (size - pos > kMaxLineLength || (discarding && pos < size)) {
        pos = size;
        discarding = true;
    }
    buffer.erase(0, pos);
    return count;
}

bool StreamingBarClient::InitInstance()
{
    // Lets the client socket's Close post WM_QUIT to this thread, which is how OnIdle ends the
    // loop. CloseAll takes it back.
    m_client.SetOwningThread(GetThreadId());
    // Lines are taken after every wait, so a receive needs no notice; a
    // closed loopback connection is dealt with in the next round.
    m_level1.socket.SetNotify({}, [this](CClientAsyncSocket&) { m_level1.closed = true; });
    m_lookup.socket.SetNotify({}, [this](CClientAsyncSocket&) { m_lookup.closed = true; });
    m_client.SetInputEndNotify([this](CClientAsyncSocket&) {
        m_clientEndedAt = std::chrono::steady_clock::now();
        m_log.Log(LOG_DEBUG, LOG_STATUS, "Streaming bars client {} ended its requests.", m_client.Stats().ClientName);
    });
    const SOCKET handle = m_handedSocket;
    if (!m_client.Attach(handle, FD_ALL_EVENTS)) {
        m_log.Log(LOG_DEBUG, LOG_STATUS, "Streaming bars connection could not be taken over ({}).",
                  CAsyncSocket::GetLastError());
        return false; // the destructor closes the handle
    }
    // m_client owns the handle from here on; without the reset the destructor would close it a
    // second time.
    m_handedSocket = INVALID_SOCKET;
    m_client.Stats().SetConnected();
    m_log.Log(LOG_DEBUG, LOG_STATUS, "Streaming bars client connected ({}).", m_client.Stats().ClientName);
    return true;
}

int StreamingBarClient::Run()
{
    CEventLoop* loop = GetLoop();
    // OnIdle comes before the first wait, so the loopback connections are started at once.
    do {
        OnIdle();
    } while (loop->PumpOnce(TimeUntilRetry()));
    CloseAll();
    // This object's address is the key of its reports to the budget, so the entry must go before
    // the object does.
    CClientQueueBudget::Instance().Remove(this);
    CClientQueueBudget::ReleaseFreeMemory();
    m_log.Log(LOG_DEBUG, LOG_STATUS, "Streaming bars client disconnected ({}).", m_client.Stats().ClientName);
    return ExitInstance();
}

void StreamingBarClient::OnThreadMessage(const sThreadMessage& message)
{
    if (message.message == CClientAsyncSocket::WM_SOCKET_BACKLOG) {
        m_log.Log(LOG_DEBUG, LOG_STATUS, "Streaming bars socket syncronization. {} bytes queued.", message.wParam);
        OnIdle();
    }
}

void StreamingBarClient::OnIdle()
{
    CClientQueueBudget::Instance().Report(this, m_client.Output().size()); // what the socket took since
    if (BarThreads().stop) {
        m_client.Close(); // posts WM_QUIT to this thread
        return;
    }
    // SendToClient only sets this flag, because it can be called while the session is handling a
    // line. The connection is closed here, outside any handler.
    if (m_clientOverflow) {
        m_log.LogInformation("Streaming bars client {} takes no data; {} bytes waiting. Disconnecting.",
                             m_client.Stats().ClientName, m_client.Output().size());
        m_client.Close();
        return;
    }
    // What a closed loopback connection delivered before it closed is
    // handled before a new connection empties its buffer.
    if (m_level1.closed) {
        m_level1.closed = false;
        DrainLines(m_level1.socket, m_level1.discarding, &CStreamingBarSession::OnLevel1Line, m_level1.name);
        // Drops an unfinished line of the old connection. Together with the reset of discarding it
        // makes the new connection start clean: otherwise its first line would be joined to the
        // old tail or dropped as the rest of it.
        m_level1.socket.Input().clear();
        m_level1.discarding = false;
    }
    if (m_lookup.closed) {
        m_lookup.closed = false;
        DrainLines(m_lookup.socket, m_lookup.discarding, &CStreamingBarSession::OnLookupLine, m_lookup.name);
        m_lookup.socket.Input().clear();
        m_lookup.discarding = false;
        // Told only after the drain, so the session has first seen every complete line the old
        // connection delivered.
        m_session.OnLookupClosed();
    }
    if (m_client.InputEnded() && std::chrono::steady_clock::now() >= m_clientEndedAt + kEndedClientGrace) {
        m_log.Log(LOG_DEBUG, LOG_STATUS, "Streaming bars client {} ended its requests {} s ago; closing.",
                  m_client.Stats().ClientName, kEndedClientGrace.count());
        m_client.Close();
        return;
    }
    // The lookup port is tried only once Level 1 is connected. Until both are, the client's
    // requests wait unread in its input buffer.
    if (!EnsureConnected(m_level1, m_level1Port, kLevel1Greeting) ||
        !EnsureConnected(m_lookup, m_lookupPort, kLookupGreeting)) {
        return;
    }
    // Both ports are connected here, and the session is told before it gets the first lines of the
    // new connection.
    if (m_rewatchLevel1) {
        m_rewatchLevel1 = false;
        m_session.OnLevel1Reconnected();
    }
    DrainLines(m_level1.socket, m_level1.discarding, &CStreamingBarSession::OnLevel1Line, m_level1.name);
    DrainLines(m_lookup.socket, m_lookup.discarding, &CStreamingBarSession::OnLookupLine, m_lookup.name);
    DrainLines(m_client, m_clientDiscarding, &CStreamingBarSession::OnClientLine, "client");
    if (m_client.InputEnded()) {
        FinishEndedClient();
    }
}

void StreamingBarClient::FinishEndedClient()
{
    m_client.SendLine();
    // The client's lines were drained just before, so an empty queue with no history loading means
    // that nothing more is owed. InputEnded is asked again because the send may have changed the
    // connection's state.
    if (m_client.InputEnded() && m_client.Output().empty() && !m_session.HasHistoryLoading()) {
        m_log.Log(LOG_DEBUG, LOG_STATUS, "Streaming bars client {} has all its replies; closing.",
                  m_client.Stats().ClientName);
        m_client.Close();
    }
}

bool StreamingBarClient::EnsureConnected(sLoopback& loopback, unsigned port, std::string_view greeting)
{
    CClientAsyncSocket& socket = loopback.socket;
    // attempting marks a connect whose outcome has not been dealt with, so each outcome is handled
    // once. The method itself never waits: it returns false and looks again in a later round.
    if (loopback.attempting && !socket.IsConnecting()) {
        loopback.attempting = false;
        if (socket.IsConnected()) {
            if (&loopback == &m_level1 && loopback.wasConnected) {
                m_rewatchLevel1 = true; // the port dropped our watches with the old connection
            }
            loopback.wasConnected = true;
            loopback.refusedListener.clear();
        } else if (const auto& foreign = socket.ForeignListener()) {
            // Not our own listener: nothing was sent to it. Said once while
            // it stays; tried again as a refusal is.
            const std::string text = ForeignListenerText(loopback.name, static_cast<int>(port), *foreign);
            // The text is compared with the last one reported, so the same listener is not logged
            // at every retry. A successful connection clears it, and a later return is reported
            // again.
            if (text != loopback.refusedListener) {
                loopback.refusedListener = text;
                m_log.LogInformation("Streaming bars: {}: nothing is sent to it.", text);
            }
            socket.CAsyncSocket::Close();
            // Both connections share this one retry time, which is enough because the lookup port
            // is not tried while Level 1 is down.
            m_retryAt = std::chrono::steady_clock::now() + kReconnectDelay;
        } else {
            // Refused: a failed socket cannot connect again; try anew later.
            m_log.Log(LOG_CONNECTIVITY, LOG_STATUS, "Streaming bars: the {} port refused the connection.",
                      loopback.name);
            socket.CAsyncSocket::Close();
            m_retryAt = std::chrono::steady_clock::now() + kReconnectDelay;
        }
    }
    if (socket.IsConnected()) {
        return true;
    }
    if (!socket.IsConnecting() && std::chrono::steady_clock::now() >= m_retryAt) {
        if (socket.ConnectLocal(port, greeting)) {
            // Success means only that the attempt has started, so this round still returns false.
            loopback.attempting = true;
        } else {
            m_log.Log(LOG_CONNECTIVITY, LOG_STATUS, "Streaming bars: cannot connect to the {} port {} ({}).",
                      loopback.name, port, CAsyncSocket::GetLastError());
            socket.CAsyncSocket::Close();
            m_retryAt = std::chrono::steady_clock::now() + kReconnectDelay;
        }
    }
    return false;
}

void StreamingBarClient::DrainLines(CClientAsyncSocket& socket, bool& discarding,
                                    void (CStreamingBarSession::*handler)(std::string_view), std::string_view name)
{
    // Compared with the state afterwards, so that an over-long line is reported when it is first
    // cut and not again for each further piece.
    const bool wasDiscarding = discarding;
    // The first field of an unterminated tail, should it turn out too long:
    // the client is told which request was refused.
    std::string overlongRequest;
    if (&socket == &m_client && !wasDiscarding) {
        const std::string_view input = socket.Input();
        const size_t lastEnd = input.find_last_of("\r\n");
        // The tail starts behind the last line end: in "ab\ncd" that is at 2, so the tail starts
        // at 3. Its first field has to be read now, because ProcessLines erases an over-long tail.
        const size_t tail = lastEnd == std::string_view::npos ? 0 : lastEnd + 1;
        if (input.size() - tail > kMaxLineLength) {
            overlongRequest = CStreamingBarSession::FirstField(input.substr(tail, 256));
        }
    }
    ProcessLines(socket.Input(), discarding, [&](std::string_view line) { (m_session.*handler)(line); });
    if (discarding && !wasDiscarding) {
        m_log.Log(LOG_DEBUG, LOG_STATUS, "Streaming bars: a {} line longer than {} bytes was dropped.", name,
                  kMaxLineLength);
        if (&socket == &m_client) {
            SendToClient(CStreamingBarSession::InvalidRequestLine(overlongRequest));
        }
    }
}

std::chrono::milliseconds StreamingBarClient::TimeUntilRetry() const
{
    const auto now = std::chrono::steady_clock::now();
    // -1: until a socket or a message needs the thread.
    auto wait = std::chrono::milliseconds(-1);
    const auto idle = [](const sLoopback& l) { return !l.socket.IsConnected() && !l.socket.IsConnecting(); };
    // Follows the order of EnsureConnected: an idle lookup port sets no retry time while Level 1
    // is not connected.
    if (idle(m_level1) || (m_level1.socket.IsConnected() && idle(m_lookup))) {
        // Rounded up, so that the thread does not wake before m_retryAt and find nothing to do:
        // 1.2 ms left gives a wait of 2 ms. A time already past gives 0.
        wait = std::max(std::chrono::ceil<std::chrono::milliseconds>(m_retryAt - now), std::chrono::milliseconds(0));
    }
    if (m_client.InputEnded()) {
        // With an empty queue only the end of the grace period is left to wait for; with data
        // still queued the thread comes back after kEndedClientResend to send again.
        const auto ended = m_client.Output().empty()
                               ? std::max(std::chrono::ceil<std::chrono::milliseconds>(m_clientEndedAt +
                                                                                      kEndedClientGrace - now),
                                          std::chrono::milliseconds(0))
                               : std::chrono::milliseconds(kEndedClientResend);
        // -1 means no limit and must not go into the minimum: the smaller of -1 and 500 would be
        // -1, and the thread would sleep past the time it has to act.
        wait = wait.count() < 0 ? ended : std::min(wait, ended);
    }
    return wait;
}

void StreamingBarClient::CloseAll()
{
    // The notices go first, so closing the sockets here does not mark them as lost connections.
    // With the owning thread set to 0, the client's Close posts no further WM_QUIT.
    m_level1.socket.SetNotify({}, {});
    m_lookup.socket.SetNotify({}, {});
    m_client.SetOwningThread(0);
    m_level1.socket.Close();
    m_lookup.socket.Close();
    m_client.Close();
}

void StreamingBarClient::SendToClient(std::string_view line)
{
    // Past its own limit, or the largest queue while all connections
    // together hold more than the budget allows: the next round disconnects it.
    CClientQueueBudget& budget = CClientQueueBudget::Instance();
    // A line that would bring the queue exactly to the limit is still taken; one that would pass
    // it is dropped.
    if (m_client.Output().size() + line.size() > kMaxClientOutput || budget.ShouldCut(this)) {
        m_clientOverflow = true;
        return;
    }
    m_log.Log(LOG_DEBUG, LOG_TO_CLIENT, "{}", line);
    m_client.SendLine(line);
    // Reported at once and not only in the next round, so the shared budget counts what this line
    // added before another connection asks it.
    budget.Report(this, m_client.Output().size());
}

void StreamingBarClient::SendToLevel1(std::string_view line)
{
    m_level1.socket.SendLine(line);
}

void StreamingBarClient::SendToLookup(std::string_view line)
{
    m_lookup.socket.SendLine(line);
}

} // namespace tw
