// Reference tables from twconnect's Lookup port: listed markets ("SLM") and
// security types ("SST"), each 256 entries by id. A table is loaded with one
// request on a short-lived loopback connection of its own (no protocol
// chosen), read until "!ENDMSG!" ("!SYNTAX_ERROR!" means an empty reply);
// the markers are found however the reply is cut into pieces.
//
// Loading waits at most kConnectTimeout to connect and kReplyTimeout for the
// whole reply, and takes at most kMaxReply bytes: a twconnect that is not
// there, does not answer or answers without end leaves the table as it was.
// After such a failure no request is made for kRetryDelay: a use in that
// time gets the table as it is at once, so a window thread that needs a
// name for every field waits at most the time-outs once per kRetryDelay.
// CListedMarkets loads at its first use and tries again at later uses until
// a load got its reply; CSecurityTypes loads on every Load call.
//
// Readers copy entries under the table's lock. A load started by a reader
// runs under that lock; one started directly does not take it.
#pragma once

#include "common/TextUtil.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

namespace tw {

class CLookupSystemInfo {
public:
    static constexpr std::chrono::milliseconds kConnectTimeout{2000};
    static constexpr std::chrono::milliseconds kReplyTimeout{5000};
    static constexpr size_t kMaxReply = 4 * 1024 * 1024;
    static constexpr std::chrono::seconds kRetryDelay{30};
    using Clock = std::function<std::chrono::steady_clock::time_point()>;

    CLookupSystemInfo() = default;
    virtual ~CLookupSystemInfo() = default;
    CLookupSystemInfo(const CLookupSystemInfo&) = delete;
    CLookupSystemInfo& operator=(const CLookupSystemInfo&) = delete;

    virtual void Load() = 0;

    // Everything kept of the replies so far.
    const std::string& ReplyText() const { return m_reply; }
    // The time the retry delay is measured in (tests); steady_clock by default.
    void SetClock(Clock clock) { m_clock = std::move(clock); }

protected:
    // Sends request to the Lookup port and reads its reply into the reply
    // text. False when nothing usable came back (no connection, time-out,
    // too long, closed before the end marker), and without trying while the
    // last failure is less than kRetryDelay old.
    bool Request(const std::string& request);
    // Cuts the reply into lines (a line ends at "\n"; what follows the last
    // one is left for a later reply) and hands each id 0-255 with up to
    // fields texts to store; the number of lines taken. Runs of commas
    // count as one separator.
    template <typename Store>
    int ProcessReply(size_t fields, Store store);
    static std::vector<std::string> Tokens(std::string_view line);

    std::mutex m_lock;
    std::string m_reply;

private:
    // One connection: the request out, the whole reply in (see Request).
    bool Exchange(const std::string& request);

    Clock m_clock;
    std::optional<std::chrono::steady_clock::time_point> m_failedAt;
};

template <typename Store>
int CLookupSystemInfo::ProcessReply(size_t fields, Store store)
{
    int taken = 0;
    size_t start = 0;
    for (size_t lf = m_reply.find('\n'); lf != std::string::npos; lf = m_reply.find('\n', start)) {
        const std::string_view piece(m_reply.data() + start, lf - start);
        start = lf + 1;
        if (piece.empty()) {
            continue;
        }
        const auto tokens = Tokens(piece);
        if (tokens.empty()) {
            continue;
        }
        const int id = AtoiText(tokens[0]);
        if (id < 0 || id > 255) {
            continue;
        }
        const size_t count = std::min(fields, tokens.size() - 1);
        store(id, std::vector<std::string>(tokens.begin() + 1, tokens.begin() + 1 + static_cast<long>(count)));
        ++taken;
    }
    // Lines already taken are not read again by a later load.
    m_reply.erase(0, start);
    return taken;
}

struct sListedMarket {
    std::string shortName;
    std::string text2;
    std::string text3;
    std::string text4;
};

class CListedMarkets : public CLookupSystemInfo {
public:
    CListedMarkets() = default;
    // Waits for a load still running on its own thread.
    ~CListedMarkets() override;
    // Loads unless already loaded.
    void Load() override;
    // The short name of a market id; empty outside 0..255 or when unknown.
    // Loads first when the table is not loaded yet.
    std::string GetShortName(int id);
    // The same without holding the caller (a window thread) for the whole
    // load: a table not loaded yet is loaded on a thread of its own (one
    // load at a time, none within kRetryDelay of a failed one) and the call
    // that started the load waits for it at most wait; later calls while it
    // runs wait not at all. Empty while the table is not there.
    std::string GetShortNameWithin(int id, std::chrono::milliseconds wait);
    // A copy of an entry (loading first when needed).
    sListedMarket GetEntry(int id);
    bool IsLoaded() const { return m_loaded; }
    int Count() const { return m_count; }

private:
    void LoadUnlocked();

    std::array<sListedMarket, 256> m_entries;
    std::atomic<bool> m_loaded{false};
    int m_count = 0;
    // The load on a thread of its own (GetShortNameWithin).
    std::mutex m_loaderLock;
    std::condition_variable m_loaderDone;
    std::thread m_loader;
    bool m_loading = false;
    std::chrono::steady_clock::time_point m_nextLoad{};
};

struct sSecurityType {
    std::string name;
    std::string description;
};

class CSecurityTypes : public CLookupSystemInfo {
public:
    // Requests the table again on every call.
    void Load() override;
    sSecurityType GetEntry(int id);
    int Count() const { return m_count; }

private:
    std::array<sSecurityType, 256> m_entries;
    int m_count = 0;
};

} // namespace tw
