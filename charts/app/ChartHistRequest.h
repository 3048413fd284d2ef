// CChartHistRequest: everything a chart shows, in one process-wide store -
// the parameters of the current history request (from the framework's
// CHistoryRequestBase), the loaded symbol's records oldest first (history
// in reply order, then live records) and the switches the request, reply
// and live code share.
//
// The chart keeps its own record, sTICK below (the framework's record is
// the time and sales program's). The store owns its records; readers copy
// one under the lock (GetRecord) or look at a range through ForEachRecord,
// which holds the lock for the whole walk and hands out read-only
// references that must not outlive the call.
//
// Every operation but Clear takes the base's lock; the request members are
// plain fields the view writes under that lock. A record index outside the
// records is clamped by the readers and refused (false, log line) by
// SetRecord. The number of records is bounded by kMaxRecords.
//
// DataGeneration counts the changes that move or rewrite records already
// read: a new load (Clear), a removed record and an overwritten record that
// is not the newest. Whatever keeps values worked out from the records (the
// studies' running caches) keys them by it. Changes to the newest record
// alone do not advance it; such readers compare that record's values.
//
// Notices tells the view what changed: every added, overwritten or removed
// record and Clear raise kRecordsChanged, SetReplyComplete the reply's open
// and end. The view repaints from them on its timer.
#pragma once

#include "client_framework/HistoryNotices.h"
#include "client_framework/HistoryRequestBase.h"
#include "platform/OleDateTime.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace tw::charts {

// One tick, or one interval, daily, weekly or monthly bar. A new record has
// every number 0, every text empty and DateTime 1980-12-30 13:00:00 (valid).
struct sTICK {
    sTICK();
    void Copy(const sTICK& from) { *this = from; }

    COleDateTime DateTime;     // tick time; bar label (days and longer at 00:00:00)
    int32_t Microseconds = 0;  // of a tick's time
    uint32_t Size = 0;         // trade size; an interval bar's own volume
    double Bid = 0;
    double Ask = 0;
    int64_t TotalVolume = 0;   // day's volume so far; a day, week or month's volume
    double Open = 0;
    double High = 0;
    double Low = 0;
    std::string Basis;         // history: basis letter; live: Message Contents
    uint32_t BidSize = 0;
    uint32_t AskSize = 0;
    uint32_t TickId = 0;
    double Close = 0;          // close, or a tick's price
    uint32_t OpenInterest = 0;
    uint8_t DayCode = 0;
    uint8_t Aggressor = 0;
};

class CChartHistRequest : public CHistoryRequestBase {
public:
    // More than the largest reply (5,000,000 points) plus a long live day.
    static constexpr int kMaxRecords = 8000000;

    CChartHistRequest();
    ~CChartHistRequest() override = default;

    // Deletes every record; the caller makes sure nobody reads meanwhile.
    void Clear() override;

    // Copies record index, clamped into the records; with no records out
    // stays as it was.
    void GetRecord(int index, sTICK& out);
    int GetRecordCount();
    // count - 1, -1 when empty.
    int GetLastTickIndex();
    // Close of GetRecord(index) into a new record: 0 when empty.
    double GetRecordClose(int index);
    // Appends a copy when IsInRequestRange takes it (and the store is not
    // full); false when refused.
    bool AddRecord(const sTICK& record);
    // Overwrites record index; an index outside the records is refused.
    bool SetRecord(int index, const sTICK& record);
    // Removes record index, the later ones moving down by one; false (and
    // nothing changed) for an index outside the records.
    bool RemoveRecord(int index);
    // Changes with every record added, overwritten or removed and with
    // Clear: equal values mean the records read the same.
    uint64_t ChangeCount();
    uint64_t DataGeneration() const { return m_generation.load(); }
    // For changes made outside the store's own operations (a restore).
    void AdvanceGeneration() { ++m_generation; }
    // The request's date-time range and time-of-day filter (see the source).
    bool IsInRequestRange(const sTICK& record);

    // Calls f(records, count) once under the lock and returns its result:
    // the records oldest first, read-only and valid only during the call.
    template <class F>
    decltype(auto) ReadRecords(F&& f)
    {
        std::lock_guard lock(m_lock);
        return f(static_cast<const std::unique_ptr<sTICK>*>(m_chartRecords.data()),
                 static_cast<int>(m_chartRecords.size()));
    }

    // Calls f(index, record) for records first .. last (clamped) under the
    // lock: a read-only view, no copies.
    template <class F>
    void ForEachRecord(int first, int last, F&& f)
    {
        std::lock_guard lock(m_lock);
        first = std::max(first, 0);
        last = std::min(last, static_cast<int>(m_chartRecords.size()) - 1);
        for (int i = first; i <= last; ++i) {
            f(i, static_cast<const sTICK&>(*m_chartRecords[static_cast<size_t>(i)]));
        }
    }

    // Sets ReplyComplete and raises the reply's open (false) or end (true).
    void SetReplyComplete(bool complete)
    {
        ReplyComplete = complete;
        Notices.Raise(complete ? CHistoryNotices::kReplyEnded : CHistoryNotices::kReplyOpened);
    }

    CHistoryNotices Notices;
    int RequestKind = -1;
    bool ReplyComplete = false;   // the reply of the last request has ended (set through SetReplyComplete)
    int DisplayCode = 14;         // price display code of the loaded symbol
    bool UseExchangeFormat = false;
    bool ViewAlive = true;        // false once the chart view is gone
    bool ExtendedTrades = false;

private:
    std::vector<std::unique_ptr<sTICK>> m_chartRecords;
    bool m_fullLogged = false;
    std::atomic<uint64_t> m_generation{0};
    uint64_t m_changes = 0; // under the lock
    // The request's range as date-times, for the dates and times in the key.
    std::array<int, 4> m_rangeKey = {0, 0, 0, 0};
    COleDateTime m_rangeBegin;
    COleDateTime m_rangeEnd;
};

} // namespace tw::charts
