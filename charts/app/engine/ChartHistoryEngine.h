// CChartHistoryEngine: the chart's data path without sockets or windows.
// It turns the store's request parameters into the history request line,
// turns reply lines of the Lookup port into records, and keeps the chart
// growing from the Level1 port's lines: a trade adds a tick, extends the
// last interval or daily bar, or opens a new one.
//
// The frame feeds it lines and sends what it returns:
//   SendHistoryRequest(send)  request line of the store's kind, via send
//   OnHistoryReply(line)      each Lookup line starting "Loo"
//   OnLevel1Update(line)      each 'Q', 'P' and 'F' line of the Level1 port
//                             (the shared live step, CHistoryLiveStep)
//
// One request is in flight at a time (CHistoryReplyGate): while an earlier
// request is still answering, the new one waits and the earlier reply's
// lines are dropped instead of being stored as the new symbol's. Level1 lines of another symbol than the loaded one are
// dropped. Until the reply has ended, Level1 lines wait in a bounded queue
// (oldest dropped first) that every request empties; at the end those with
// a total volume above the history's are applied.
//
// Settings are read at the moment of use through the reader given at
// construction. The store must outlive the engine. UI thread only.
#pragma once

#include "charts/base/ChartHistRequest.h"
#include "client_framework/HistoryLiveStep.h"

#include <cstddef>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace tw::charts {

struct sChartRequestSettings {
    std::vector<std::string> requestFilterOn; // the time-of-day filter, one entry per data type
    bool labelAtBeginning = false;            // bars stamped at their start
};

class CChartHistoryEngine : public CHistoryLiveStep {
public:
    // Day-count and date-range requests ask for at most this many points.
    static constexpr int kMaxDatapoints = 5000000;

    using SettingsReader = std::function<sChartRequestSettings()>;

    // pendingLimit: the lines held while a reply is open (tests use a few).
    CChartHistoryEngine(CChartHistRequest& store, SettingsReader settings, size_t pendingLimit = kMaxPendingLines);
    CChartHistoryEngine(const CChartHistoryEngine&) = delete;
    CChartHistoryEngine& operator=(const CChartHistoryEngine&) = delete;

    // The request line of the store's kind (byte-exact, "\n" at the end);
    // empty for a kind outside 0-9; nothing when the filter list lacks the
    // entry the kind needs.
    static std::optional<std::string> BuildHistoryRequest(CChartHistRequest& store,
                                                          const sChartRequestSettings& settings);

    // Opens a reply: the line is built, the reply marked open, the queue
    // emptied and the line handed to send (or kept with send until the reply
    // in flight has ended). Counted as outstanding only when send reports it
    // sent. False when nothing went out or was kept; a line that cannot be
    // built changes nothing.
    bool SendHistoryRequest(Sender send);

protected:
    void StoreReplyRow(const Fields& fields) override;
    bool QueuedLineIsNew(const Fields& fields, const sTICK& newest) override;

    // The chart's own live steps: which trades make a tick, how a bar grows.
    bool LiveReplyCompleteUnlocked() override { return m_store.ReplyComplete; }
    int LiveRequestKindUnlocked() override { return m_store.RequestKind; }
    void OnFundamentalLine(const CHistoryLiveLine& line) override;
    void AddLiveTick(const CHistoryLiveLine& line) override;
    void UpdateLiveBar(const CHistoryLiveLine& line) override;
    void UpdateLiveDailyBar(const CHistoryLiveLine& line) override;

private:
    CChartHistRequest& m_store;
    SettingsReader m_settings;
};

} // namespace tw::charts
