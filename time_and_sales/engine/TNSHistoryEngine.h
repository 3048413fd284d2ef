// CTNSHistoryEngine: the time and sales data path without sockets or
// windows. It builds the history request line from the store's request
// fields, turns the Lookup port's reply lines into records, finishes a
// reply (queued live lines, the news switch, the headline request),
// attaches headlines to records, and keeps the list current from the
// Level1 port: a trade or quote adds a tick row, or extends or opens the
// newest minute or daily bar.
//
// The frame feeds it lines and it answers through the sender:
//   SendHistoryRequest()   the request line of the store's kind, on Lookup
//   OnHistoryReply(line)   each Lookup line starting "Loo"
//   AddHeadline(line)      each Lookup line starting "LN," (and news lines)
//   OnLevel1Update(line)   each 'Q', 'P' and 'F' line of the Level1 port
//
// One request is in flight at a time (CHistoryReplyGate): an earlier
// reply's lines are dropped instead of entering the new store or ending its
// reply. Level1 lines of any symbol but the loaded one are
// dropped. Until the reply ends, live lines wait in a bounded queue (oldest
// dropped first, logged once) that every request empties. Every line is
// checked for its field count before a field is read.
//
// The store, the name sources and the settings reader outlive the engine.
// UI thread only.
#pragma once

#include "client_framework/HistoryReplyGate.h"
#include "time_and_sales/engine/TNSHistRequest.h"

#include <cstddef>
#include <deque>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace tw {

// What the request and reply code reads of the settings and the view.
struct sTNSRequestSettings {
    std::vector<std::string> filterChecked; // "RequestFilterChecked", one entry per data type
    bool labelAtBeginning = true;           // "LabelAtBeginning"
};

// Names of market centers and trade-condition codes (0-255).
struct sTNSNameSources {
    std::function<std::string(int)> market;
    std::function<std::string(int)> condition;
};

enum class TNSChannel { kLookup, kLevel1 };

class CTNSHistoryEngine {
public:
    static constexpr size_t kMaxPendingLines = 100000;
    static constexpr int kMaxDatapoints = 5000000;
    // Field counts below which a line is dropped unread.
    static constexpr size_t kTickRowFields = 14;
    static constexpr size_t kBarRowFields = 9;
    static constexpr size_t kHeadlineFields = 7;
    static constexpr size_t kLevel1Fields = 25;

    using SettingsReader = std::function<sTNSRequestSettings()>;
    using Sender = std::function<bool(TNSChannel channel, const std::string& text)>;

    CTNSHistoryEngine(CTNSHistRequest& store, sTNSNameSources names, SettingsReader settings, Sender send,
                      size_t pendingLimit = kMaxPendingLines);
    CTNSHistoryEngine(const CTNSHistoryEngine&) = delete;
    CTNSHistoryEngine& operator=(const CTNSHistoryEngine&) = delete;

    // The request line of the store's kind, byte-exact with "\n"; empty for
    // a kind outside 0-9. A filter list without the kind's entry counts as
    // unchecked.
    static std::string BuildHistoryRequest(CTNSHistRequest& store, const sTNSRequestSettings& settings);

    // Marks the reply open, empties the queue and sends the line (or keeps
    // it until the reply in flight has ended); counted as outstanding only
    // when it went out. False when nothing was sent or kept.
    bool SendHistoryRequest();
    // The Lookup connection went away: no reply asked for will come, and a
    // request kept for later is dropped.
    void OnLookupConnectionLost() { m_gate.OnConnectionLost(); }
    // A request counted as sent was replaced before it went out (a
    // connection still connecting holds one line): no reply will come for it.
    void OnRequestWithdrawn() { m_gate.OnRequestWithdrawn(); }

    void OnHistoryReply(std::string_view line);
    void AddHeadline(std::string_view line);
    void OnLevel1Update(std::string_view line);

    size_t PendingLineCount() const { return m_pending.size(); }
    int OutstandingReplies() const { return m_gate.Outstanding(); }
    bool RequestWaiting() const { return m_gate.RequestWaiting(); }
    size_t StaleLinesDropped() const { return m_gate.StaleLines(); }

private:
    void EndOfReply();
    void StoreReplyRow(const std::vector<std::string_view>& fields);
    void AddLiveTick(const std::vector<std::string_view>& fields);
    void UpdateLiveBar(const std::vector<std::string_view>& fields);
    void UpdateLiveDailyBar(const std::vector<std::string_view>& fields);
    bool PassesTimeOfDay(const std::vector<std::string_view>& fields);
    bool PassesDateRange(const std::vector<std::string_view>& fields);
    bool IsLoadedSymbol(std::string_view symbol);
    std::string Conditions(std::string_view hex);
    std::string Market(std::string_view id);

    CTNSHistRequest& m_store;
    sTNSNameSources m_names;
    SettingsReader m_settings;
    Sender m_send;
    std::deque<std::string> m_pending; // PendingLevel1Lines
    size_t m_pendingLimit;
    bool m_pendingFullLogged = false;
    CHistoryReplyGate m_gate;
    std::vector<std::string_view> m_fields; // reused by the reply parser
};

// Splits at commas into views of text: empty pieces between commas kept,
// an empty piece after the last comma dropped.
void SplitViews(std::string_view text, std::vector<std::string_view>& fields);

} // namespace tw
