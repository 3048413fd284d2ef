/*
 * Fills the id-indexed market and security type tables from text replies of the Lookup port. A
 * load passes through Request, which holds back after a failure, and Exchange, which appends a
 * complete reply to m_reply; ProcessReply then cuts that text into lines and hands the fields to
 * the table's own store step. Market readers start the load themselves, while security types must
 * be loaded before they are read. The readers share m_lock, and the background market load has its
 * own lock for its progress.
 */
#include "client_framework/LookupSystemInfo.h"

#include "common/KorvexPorts.h"
#include "common/TextUtil.h"
#include "platform/BlockingSocket.h"

#include <spdlog/spdlog.h>

namespace tw {

// Empty fields are dropped, so later texts move up: "7,,AB," gives "7" and "AB". A trailing comma
// leaves start equal to the size, and that last pass adds nothing.
std::vector<std::string> CLookupSystemInfo::Tokens(std::string_view line)
{
    std::vector<std::string> tokens;
    size_t start = 0;
    while (start <= line.size()) {
        const size_t comma = line.find(',', start);
        const size_t end = comma == std::string_view::npos ? line.size() : comma;
        if (end > start) {
            tokens.emplace_back(line.substr(start, end - start));
        }
        if (comma == std::string_view::npos) {
            break;
        }
        start = comma + 1;
    }
    return tokens;
}

namespace {

constexpr std::string_view kEndMarker = "!ENDMSG!";
constexpr std::string_view kSyntaxError = "!SYNTAX_ERROR!";

} // namespace

bool CLookupSystemInfo::Request(const std::string& request)
{
    // Taken before the exchange, so the delay counts from the start of the attempt: one that fails
    // after 5 s leaves 25 s of the 30.
    const auto now = m_clock ? m_clock() : std::chrono::steady_clock::now();
    if (m_failedAt && now - *m_failedAt < kRetryDelay) {
        return false;
    }
    const bool answered = Exchange(request);
    if (answered) {
        m_failedAt.reset();
    } else {
        m_failedAt = now;
        spdlog::warn("Lookup request {} got no reply; not asked again for {} s", request.substr(0, 3),
                     kRetryDelay.count());
    }
    return answered;
}

bool CLookupSystemInfo::Exchange(const std::string& request)
{
    const uint16_t port = CKorvexPorts().GetPort("LookupPort", "9100", 9100);
    CBlockingSocket socket;
    if (!socket.ConnectLoopback(port, kConnectTimeout) || !socket.SendAll(request, kConnectTimeout)) {
        return false;
    }
    const auto deadline = std::chrono::steady_clock::now() + kReplyTimeout;
    // Collected apart from m_reply, so a failed exchange adds no partial lines to it.
    std::string received;
    std::vector<char> buffer(65536);
    for (;;) {
        // Worked out anew each round, so a reply trickling in cannot stretch the deadline.
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
        if (left.count() <= 0) {
            spdlog::warn("Lookup reply to {} timed out", request.substr(0, 3));
            return false;
        }
        const int n = socket.Receive(buffer.data(), static_cast<int>(buffer.size()), left);
        if (n <= 0) {
            return false; // closed or failed before the end marker
        }
        // Only the new bytes and the few before them can complete a marker.
        const size_t from = received.size() > kSyntaxError.size() ? received.size() - kSyntaxError.size() : 0;
        received.append(buffer.data(), static_cast<size_t>(n));
        const size_t end = received.find(kEndMarker, from);
        const size_t error = received.find(kSyntaxError, from);
        // The marker that comes first decides; an error text behind the end marker is ignored.
        if (error != std::string::npos && (end == std::string::npos || error < end)) {
            return true; // an empty reply
        }
        if (end != std::string::npos) {
            m_reply.append(received, 0, end);
            return true;
        }
        // Checked after the marker search, so a reply whose end arrives in the piece that crosses
        // the limit still counts.
        if (received.size() > kMaxReply) {
            spdlog::warn("Lookup reply to {} exceeds {} bytes", request.substr(0, 3), kMaxReply);
            return false;
        }
    }
}

void CListedMarkets::LoadUnlocked()
{
    if (m_loaded || !Request("SLM\r\n")) {
        return;
    }
    m_count += ProcessReply(4, [this](int id, const std::vector<std::string>& texts) {
        std::string* slots[] = {&m_entries[id].shortName, &m_entries[id].text2, &m_entries[id].text3,
                                &m_entries[id].text4};
        for (size_t i = 0; i < texts.size(); ++i) {
            *slots[i] = texts[i];
        }
    });
    // Also set after an empty reply, which therefore ends further requests; only a failed one
    // leaves it false for a later try.
    m_loaded = true;
}

void CListedMarkets::Load()
{
    LoadUnlocked();
}

CListedMarkets::~CListedMarkets()
{
    std::unique_lock lock(m_loaderLock);
    if (m_loader.joinable()) {
        // The loader clears m_loading while holding m_loaderLock, so once this wait returns it
        // needs the lock no more and the join cannot deadlock.
        m_loaderDone.wait(lock, [this] { return !m_loading; });
        m_loader.join();
    }
}

std::string CListedMarkets::GetShortNameWithin(int id, std::chrono::milliseconds wait)
{
    if (id < 0 || id > 255) {
        return {};
    }
    if (!m_loaded) {
        std::unique_lock lock(m_loaderLock);
        const auto now = std::chrono::steady_clock::now();
        if (m_loading || now < m_nextLoad) {
            return {};
        }
        if (m_loader.joinable()) {
            m_loader.join(); // done: it cleared m_loading as its last step
        }
        // Set under m_loaderLock before the thread starts, so a second caller returns at once
        // instead of starting another load.
        m_loading = true;
        m_loader = std::thread([this] {
            {
                // Released before m_loaderLock is taken below; the two locks are never held
                // together.
                std::lock_guard table(m_lock);
                LoadUnlocked();
            }
            std::lock_guard done(m_loaderLock);
            if (!m_loaded) {
                m_nextLoad = std::chrono::steady_clock::now() + kRetryDelay;
            }
            m_loading = false;
            m_loaderDone.notify_all();
        });
        // Waiting releases m_loaderLock, which the loader needs to finish. On a time-out the load
        // runs on, and a later call finds its result.
        if (!m_loaderDone.wait_for(lock, wait, [this] { return !m_loading; }) || !m_loaded) {
            return {};
        }
    }
    std::lock_guard lock(m_lock);
    return m_entries[static_cast<size_t>(id)].shortName;
}

std::string CListedMarkets::GetShortName(int id)
{
    if (id < 0 || id > 255) {
        return {};
    }
    // Held through a load, so other readers wait for the whole exchange.
    std::lock_guard lock(m_lock);
    LoadUnlocked();
    return m_entries[static_cast<size_t>(id)].shortName;
}

sListedMarket CListedMarkets::GetEntry(int id)
{
    if (id < 0 || id > 255) {
        return {};
    }
    std::lock_guard lock(m_lock);
    LoadUnlocked();
    return m_entries[static_cast<size_t>(id)];
}

void CSecurityTypes::Load()
{
    if (!Request("SST\r\n")) {
        return;
    }
    m_count += ProcessReply(2, [this](int id, const std::vector<std::string>& texts) {
        // "12,AB,CD" stores AB as name and CD as description of entry 12; a text missing from the
        // line keeps its earlier value.
        std::string* slots[] = {&m_entries[id].name, &m_entries[id].description};
        for (size_t i = 0; i < texts.size(); ++i) {
            *slots[i] = texts[i];
        }
    });
}

// Never starts a load: an id not filled so far gives empty texts.
sSecurityType CSecurityTypes::GetEntry(int id)
{
    if (id < 0 || id > 255) {
        return {};
    }
    std::lock_guard lock(m_lock);
    return m_entries[static_cast<size_t>(id)];
}

} // namespace tw
