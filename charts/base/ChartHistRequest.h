// CChartHistRequest: everything a chart shows, in one process-wide store -
// the parameters of the current history request (from the framework's
// CHistoryRequestBase), the loaded symbol's records oldest first (history
// in reply order, then live records) and the switches the request, reply
// and live code share.
//
// The records live in the framework's compact store (ticks for the tick
// kinds 0-2, bars otherwise); a chart record is the framework's sTICK, with
// a tick's price in close (and high and low) as in a bar of one price.
// Readers copy one under the lock (GetRecord) or look at a range through
// ForEachRecord or ReadRecords, which hold the lock for the whole walk and
// hand out read-only views that must not outlive the call.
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

using tw::sTICK;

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
        return f(static_cast<const CHistoryStore&>(m_records), static_cast<int>(m_records.Count()));
    }

    // Calls f(index, record) for records first .. last (clamped) under the
    // lock. The record holds the time and numbers (no texts) and is valid
    // only during that call.
    template <class F>
    void ForEachRecord(int first, int last, F&& f)
    {
        std::lock_guard lock(m_lock);
        first = std::max(first, 0);
        last = std::min(last, static_cast<int>(m_records.Count()) - 1);
        sTICK record;
        for (int i = first; i <= last; ++i) {
            m_records.ReadNumbers(static_cast<size_t>(i), record);
            f(i, static_cast<const sTICK&>(record));
        }
    }

    // Sets ReplyComplete and raises the reply's open (false) or end (true).
    void SetReplyComplete(bool complete) override
    {
        ReplyComplete = complete;
        CHistoryRequestBase::SetReplyComplete(complete);
    }
    bool IsViewAlive() override { return ViewAlive; }

    int RequestKind = -1;
    bool ReplyComplete = false;   // the reply of the last request has ended (set through SetReplyComplete)
    int DisplayCode = 14;         // price display code of the loaded symbol
    bool UseExchangeFormat = false;
    bool ViewAlive = true;        // false once the chart view is gone
    bool ExtendedTrades = false;

protected:
    bool StoresTicks() const override { return RequestKind >= 0 && RequestKind <= 2; }

private:
    // record as the store keeps it: a tick's price from close.
    sTICK Stored(const sTICK& record) const;

    bool m_fullLogged = false;
    std::atomic<uint64_t> m_generation{0};
    uint64_t m_changes = 0; // under the lock
    // The request's range as date-times, for the dates and times in the key.
    std::array<int, 4> m_rangeKey = {0, 0, 0, 0};
    COleDateTime m_rangeBegin;
    COleDateTime m_rangeEnd;
};

} // namespace tw::charts
