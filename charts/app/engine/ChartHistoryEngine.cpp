// Request lines and reply lines of the chart's history.
#include "charts/app/engine/ChartHistoryEngine.h"

#include "charts/base/ChartDateTime.h"
#include "charts/app/engine/ChartFields.h"
#include "client_framework/HistoryLevel1.h"
#include "client_framework/HistoryRequestLines.h"
#include "common/TextUtil.h"

#include <fmt/printf.h>
#include <spdlog/spdlog.h>

#include <algorithm>

namespace tw::charts {

namespace {

// The filter part of a request: the filter times when the data type's
// filter entry is exactly "true", else two empty fields; nothing
// when the list has no such entry.
std::optional<std::string> FilterPart(const sChartRequestSettings& settings, size_t entry, int begin, int end)
{
    // A list too short for the entry gives no value, not an empty string, so that
    // BuildHistoryRequest can refuse the request instead of sending it without its filter.
    if (settings.requestFilterOn.size() <= entry) {
        return std::nullopt;
    }
    return HistoryFilterPart(settings.requestFilterOn[entry] == "true", begin, end);
}

} // namespace

// The store reference is kept here as well as handed to the shared live step. The settings reader
// may be empty; SendHistoryRequest then works with default settings.
CChartHistoryEngine::CChartHistoryEngine(CChartHistRequest& store, SettingsReader settings, size_t pendingLimit)
    : CHistoryLiveStep(store, "Chart history", pendingLimit), m_store(store), m_settings(std::move(settings))
{
}

std::optional<std::string> CChartHistoryEngine::BuildHistoryRequest(CChartHistRequest& store,
                                                                     const sChartRequestSettings& settings)
{
    // The lock covers the kind, the filter times and the formatting, so the line is made from one
    // state of the request parameters.
    std::lock_guard lock(store.Lock());
    const int label = settings.labelAtBeginning ? 1 : 0;
    const int kind = store.RequestKind;
    std::optional<std::string> filter;
    // Kinds 1 and 2 use filter entry 0, kinds 4 and 5 use entry 1. Other kinds need no entry and
    // pass an empty filter part on.
    if (kind == 1 || kind == 2) {
        filter = FilterPart(settings, 0, store.beginFilterTime, store.endFilterTime);
    } else if (kind == 4 || kind == 5) {
        filter = FilterPart(settings, 1, store.beginFilterTime, store.endFilterTime);
    }
    if ((kind == 1 || kind == 2 || kind == 4 || kind == 5) && !filter) {
        spdlog::warn("Chart history: the time-of-day filter list has no entry for request kind {}; nothing sent", kind);
        return std::nullopt;
    }
    return FormatHistoryRequest(store, kind, filter ? *filter : std::string(), label);
}

bool CChartHistoryEngine::SendHistoryRequest(Sender send)
{
    // A request the settings cannot make is refused before anything changes:
    // the reply state and the queued lines stay as they were.
    const std::optional<std::string> line = BuildHistoryRequest(m_store, m_settings ? m_settings() : sChartRequestSettings{});
    // No value means the missing filter entry was already logged; an empty line means an unknown
    // kind, which is logged here.
    if (!line || line->empty()) {
        if (line) {
            spdlog::warn("Chart history: request kind {} does not exist; nothing sent", m_store.RequestKind);
        }
        return false;
    }
    return OpenReply(*line, m_store.RequestKind, std::move(send));
}

// Turns one reply row into a record, or drops it. The row must have at least two fields, because
// both are read before any size check.
void CChartHistoryEngine::StoreReplyRow(const Fields& f)
{
    if (f[1].starts_with("!") || f[0].empty()) {
        return;
    }
    // Only a code still at 0 is set, so the first row that yields one decides it for the rows
    // after it.
    if (m_store.DisplayCode == 0 && f.size() > 3) {
        m_store.DisplayCode = DisplayCodeOfPrice(f[3]);
    }
    // The last character of the first field is the request kind: a field ending in "4" makes the
    // row an interval bar.
    const char digit = f[0].back();
    if (digit < '0' || digit > '9') {
        return;
    }
    const int kind = digit - '0';
    sTICK record;
    record.time.SetStatus(COleDateTime::invalid);
    record.microseconds = 0;
    if (kind <= 2) {
        if (f.size() < 14) {
            return;
        }
        const char basis = f[9].empty() ? '\0' : f[9][0];
        // 'C' trades count at all times, 'E' and 'O' trades only with ExtendedTrades on.
        // AddLiveTick applies the same rule, so history and live ticks agree.
        if (basis != 'C' && !(m_store.ExtendedTrades && (basis == 'E' || basis == 'O'))) {
            return;
        }
        record.time = ParseReplyStamp(f[2], true, &record.microseconds);
        record.high = record.low = record.close = AtofText(f[3]);
        record.lastSize = AtouText(f[4]);
        record.volume = Atoi64Text(f[5]);
        record.bid = AtofText(f[6]);
        record.ask = AtofText(f[7]);
        record.tickId = AtouText(f[8]);
        record.basis = std::string(1, basis);
        record.aggressor = static_cast<uint8_t>(AtoiText(f[12]));
        record.dayCode = static_cast<uint8_t>(AtoiText(f[13]));
    } else {
        if (f.size() < 9) {
            return;
        }
        // Kinds 3 to 5 are interval bars. For them field 8 is the bar's own size; for kinds 6 to 9
        // it is the open interest.
        const bool interval = kind <= 5;
        record.time = ParseReplyStamp(f[2], interval, nullptr);
        record.high = AtofText(f[3]);
        record.low = AtofText(f[4]);
        record.open = AtofText(f[5]);
        record.close = AtofText(f[6]);
        record.volume = Atoi64Text(f[7]);
        if (interval) {
            record.lastSize = AtouText(f[8]);
        } else {
            record.openInterest = AtouText(f[8]);
        }
        if (kind == 6 || kind == 7) {
            // Kinds 6 and 7 keep the day of the month, or 255 when the date cannot be split.
            sDateParts parts;
            record.dayCode = SplitDateTime(record.time, parts) ? static_cast<uint8_t>(parts.day) : 255;
        }
    }
    if (record.time.IsValid()) {
        m_store.AddRecord(record);
    }
}

// An equal total volume means the history already holds the trade: with the newest record at 1000,
// a queued line at 1000 is dropped and one at 1001 applied. A line too short to have the field is
// not new.
bool CChartHistoryEngine::QueuedLineIsNew(const Fields& fields, const sTICK& newest)
{
    return fields.size() >= 3 &&
           static_cast<uint64_t>(Atoi64Text(fields[2])) > static_cast<uint64_t>(static_cast<int64_t>(newest.volume));
}

} // namespace tw::charts
