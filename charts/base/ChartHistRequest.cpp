/*
 * Keeps a chart's records and tells readers when they change. A new record passes the range check,
 * then the capacity check, then conversion to its stored form; a refused edit leaves the counters
 * and notices untouched. Of the two counters, one moves with every edit, while the other passes
 * over appends and rewrites of the newest record. Edits of single records run under the base's
 * lock, whereas a clear relies on its caller to keep readers away.
 */
#include "charts/base/ChartHistRequest.h"

#include "charts/base/ChartDateTime.h"

#include <spdlog/spdlog.h>

#include <algorithm>

namespace tw::charts {

namespace {

// A date YYYYMMDD and a time HHMMSS as one date-time; invalid for -1, 0 or
// anything that is not a calendar date and time of day.
COleDateTime RangeEnd(int date, int time)
{
    sDateParts parts;
    // Date 20240315 splits into 2024, 3, 15 and time 93000 into 9, 30, 0.
    parts.year = date / 10000;
    parts.month = date / 100 % 100;
    parts.day = date % 100;
    parts.hour = time / 10000;
    parts.minute = time / 100 % 100;
    parts.second = time % 100;
    // Time 0 is midnight and goes on to the conversion; a negative time or a date of 0 or less
    // stops here.
    if (date <= 0 || time < 0) {
        COleDateTime invalid;
        invalid.SetStatus(COleDateTime::invalid);
        return invalid;
    }
    return MakeDateTime(parts);
}

} // namespace

CChartHistRequest::CChartHistRequest() = default;

void CChartHistRequest::Clear()
{
    CHistoryRequestBase::Clear();
    m_fullLogged = false;
    ++m_generation;
    ++m_changes;
    Notices.Raise(CHistoryNotices::kRecordsChanged);
}

void CChartHistRequest::GetRecord(int index, sTICK& out)
{
    CHistoryRequestBase::GetRecord(index, out);
}

int CChartHistRequest::GetRecordCount()
{
    std::lock_guard lock(m_lock);
    return static_cast<int>(m_records.Count());
}

int CChartHistRequest::GetLastTickIndex() { return GetRecordCount() - 1; }

double CChartHistRequest::GetRecordClose(int index)
{
    std::lock_guard lock(m_lock);
    if (m_records.Empty()) {
        return 0;
    }
    return m_records.Close(static_cast<size_t>(std::clamp(index, 0, static_cast<int>(m_records.Count()) - 1)));
}

sTICK CChartHistRequest::Stored(const sTICK& record) const
{
    sTICK stored = record;
    // In the tick layout the price has to be in last, while chart code passes it in close. The
    // copy leaves the caller's record unchanged.
    if (m_records.GetLayout() == CHistoryStore::Layout::kTicks) {
        stored.last = record.close;
    }
    return stored;
}

bool CChartHistRequest::AddRecord(const sTICK& record)
{
    // Tested before the lock is taken below, because the range check locks m_lock itself.
    if (!IsInRequestRange(record)) {
        return false;
    }
    std::lock_guard lock(m_lock);
    if (static_cast<int>(m_records.Count()) >= kMaxRecords) {
        // Logged once per load: a full store would otherwise write a line for every further live
        // record. Clear arms the message again.
        if (!m_fullLogged) {
            spdlog::error("Chart history: {} records held; further records of {} are dropped", kMaxRecords, symbol);
            m_fullLogged = true;
        }
        return false;
    }
    // Comes before Stored, which reads the store's layout to decide where the price goes.
    PrepareLayout();
    m_records.Append(Stored(record));
    ++m_changes;
    Notices.Raise(CHistoryNotices::kRecordsChanged);
    return true;
}

bool CChartHistRequest::SetRecord(int index, const sTICK& record)
{
    std::lock_guard lock(m_lock);
    if (index < 0 || index >= static_cast<int>(m_records.Count())) {
        spdlog::error("Chart history: record {} does not exist ({} records); not overwritten", index,
                      m_records.Count());
        return false;
    }
    m_records.Replace(static_cast<size_t>(index), Stored(record));
    ++m_changes;
    Notices.Raise(CHistoryNotices::kRecordsChanged);
    // With 10 records, overwriting index 9 leaves the generation alone, while index 8 advances it,
    // since values already worked out from that record no longer hold.
    if (index + 1 < static_cast<int>(m_records.Count())) {
        ++m_generation;
    }
    return true;
}

uint64_t CChartHistRequest::ChangeCount()
{
    std::lock_guard lock(m_lock);
    return m_changes;
}

bool CChartHistRequest::RemoveRecord(int index)
{
    std::lock_guard lock(m_lock);
    if (index < 0 || index >= static_cast<int>(m_records.Count())) {
        return false;
    }
    m_records.Remove(static_cast<size_t>(index));
    ++m_changes;
    Notices.Raise(CHistoryNotices::kRecordsChanged);
    // Advances for the newest record too, unlike in SetRecord: a cache may already have counted
    // the record that is now gone.
    ++m_generation;
    return true;
}

// Records outside the request's date-time range, or outside its time-of-day
// filter, are refused; without a valid range everything (with a valid time
// stamp) passes, so the filter only works together with a range.
bool CChartHistRequest::IsInRequestRange(const sTICK& record)
{
    // Local copies, so that the comparisons below run after the lock is released.
    COleDateTime begin;
    COleDateTime end;
    int filterBegin = 0;
    int filterEnd = 0;
    {
        std::lock_guard lock(m_lock);
        // The range's ends are worked out again only when the request changed.
        const std::array<int, 4> key = {beginDate, beginTime, endDate, endTime};
        if (key != m_rangeKey) {
            m_rangeKey = key;
            m_rangeBegin = RangeEnd(beginDate, beginTime);
            m_rangeEnd = RangeEnd(endDate, endTime);
        }
        begin = m_rangeBegin;
        end = m_rangeEnd;
        filterBegin = beginFilterTime;
        filterEnd = endFilterTime;
    }
    if (!record.time.IsValid()) {
        return false;
    }
    if (!begin.IsValid() || !end.IsValid()) {
        return true;
    }
    if (record.time.GetTime() < begin.GetTime() || record.time.GetTime() > end.GetTime()) {
        return false;
    }
    sDateParts parts;
    SplitDateTime(record.time, parts);
    const int t = parts.hour * 10000 + parts.minute * 100 + parts.second;
    // Both ends are inclusive and a negative end switches its side off. With 93000 to 160000,
    // 16:00:00 passes and 16:00:01 is refused.
    return !((filterEnd >= 0 && t > filterEnd) || (filterBegin >= 0 && t < filterBegin));
}

} // namespace tw::charts
