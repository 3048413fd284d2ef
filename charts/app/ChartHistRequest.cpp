/*
 * Keeps a chart's records in memory and decides which ones may enter. AddRecord tests a record
 * against the request's date range and time-of-day filter, then against the size cap, and appends
 * a copy; readers get copies back by index. Each edit raises a notice and advances the change
 * count, while the generation moves only when records already read may have shifted or been
 * rewritten. Methods here lock for themselves except Clear, which needs its caller to keep other
 * threads out.
 */
#include "charts/app/ChartHistRequest.h"

#include "charts/app/ChartDateTime.h"

#include <spdlog/spdlog.h>

#include <algorithm>

namespace tw::charts {

namespace {

// A date YYYYMMDD and a time HHMMSS as one date-time; invalid for -1, 0 or
// anything that is not a calendar date and time of day.
COleDateTime RangeEnd(int date, int time)
{
    // Integer division peels the digits apart: 20240315 gives 2024, 3 and 15, and 93005 gives 9,
    // 30 and 5.
    sDateParts parts;
    parts.year = date / 10000;
    parts.month = date / 100 % 100;
    parts.day = date % 100;
    parts.hour = time / 10000;
    parts.minute = time / 100 % 100;
    parts.second = time % 100;
    // Time 0 is midnight and stays acceptable, whereas date 0 counts as no date.
    if (date <= 0 || time < 0) {
        COleDateTime invalid;
        invalid.SetStatus(COleDateTime::invalid);
        return invalid;
    }
    return MakeDateTime(parts);
}

} // namespace

namespace {

// Worked out once: a record is made for every reply line and every read.
const COleDateTime& DefaultRecordTime()
{
    static const COleDateTime value = MakeDateTime({1980, 12, 30, 13, 0, 0});
    return value;
}

} // namespace

sTICK::sTICK() : DateTime(DefaultRecordTime()) {}

CChartHistRequest::CChartHistRequest()
{
    std::lock_guard lock(m_lock);
    m_chartRecords.reserve(kGrowthStep);
}

void CChartHistRequest::Clear()
{
    m_chartRecords.clear();
    m_chartRecords.shrink_to_fit();
    m_chartRecords.reserve(kGrowthStep);
    m_fullLogged = false;
    ++m_generation;
    ++m_changes;
    Notices.Raise(CHistoryNotices::kRecordsChanged);
}

void CChartHistRequest::GetRecord(int index, sTICK& out)
{
    std::lock_guard lock(m_lock);
    if (m_chartRecords.empty()) {
        return;
    }
    const int last = static_cast<int>(m_chartRecords.size()) - 1;
    // With five records, index -3 reads record 0 and index 99 reads record 4. The clamp needs last
    // to be at least 0, hence the empty check above.
    out.Copy(*m_chartRecords[static_cast<size_t>(std::clamp(index, 0, last))]);
}

int CChartHistRequest::GetRecordCount()
{
    std::lock_guard lock(m_lock);
    return static_cast<int>(m_chartRecords.size());
}

int CChartHistRequest::GetLastTickIndex() { return GetRecordCount() - 1; }

double CChartHistRequest::GetRecordClose(int index)
{
    // Starts with Close 0, which is what an empty store returns because GetRecord then leaves it
    // untouched.
    sTICK record;
    GetRecord(index, record);
    return record.Close;
}

bool CChartHistRequest::AddRecord(const sTICK& record)
{
    // Runs before the lock below because IsInRequestRange takes m_lock itself.
    if (!IsInRequestRange(record)) {
        return false;
    }
    std::lock_guard lock(m_lock);
    if (static_cast<int>(m_chartRecords.size()) >= kMaxRecords) {
        // Logs the first dropped record only; Clear re-arms the message.
        if (!m_fullLogged) {
            spdlog::error("Chart history: {} records held; further records of {} are dropped", kMaxRecords, symbol);
            m_fullLogged = true;
        }
        return false;
    }
    if (m_chartRecords.size() == m_chartRecords.capacity()) {
        // Grows by a fixed step. Only the pointers move, so the sTICK objects keep their
        // addresses.
        m_chartRecords.reserve(m_chartRecords.size() + kGrowthStep);
    }
    m_chartRecords.push_back(std::make_unique<sTICK>(record));
    ++m_changes;
    Notices.Raise(CHistoryNotices::kRecordsChanged);
    return true;
}

bool CChartHistRequest::SetRecord(int index, const sTICK& record)
{
    std::lock_guard lock(m_lock);
    if (index < 0 || index >= static_cast<int>(m_chartRecords.size())) {
        spdlog::error("Chart history: record {} does not exist ({} records); not overwritten", index,
                      m_chartRecords.size());
        return false;
    }
    m_chartRecords[static_cast<size_t>(index)]->Copy(record);
    ++m_changes;
    Notices.Raise(CHistoryNotices::kRecordsChanged);
    // With ten records, overwriting index 8 advances the generation but overwriting index 9, the
    // newest, does not.
    if (index + 1 < static_cast<int>(m_chartRecords.size())) {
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
    if (index < 0 || index >= static_cast<int>(m_chartRecords.size())) {
        return false;
    }
    m_chartRecords.erase(m_chartRecords.begin() + index);
    ++m_changes;
    Notices.Raise(CHistoryNotices::kRecordsChanged);
    // Advances even when the newest record goes, unlike an overwrite in SetRecord.
    ++m_generation;
    return true;
}

// Records outside the request's date-time range, or outside its time-of-day
// filter, are refused; without a valid range everything (with a valid time
// stamp) passes, so the filter only works together with a range.
bool CChartHistRequest::IsInRequestRange(const sTICK& record)
{
    COleDateTime begin;
    COleDateTime end;
    int filterBegin = 0;
    int filterEnd = 0;
    {
        // Copies the limits under the lock, so the comparisons below run without holding it.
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
    if (!record.DateTime.IsValid()) {
        return false;
    }
    if (!begin.IsValid() || !end.IsValid()) {
        return true;
    }
    // Both ends are inclusive.
    if (record.DateTime.GetTime() < begin.GetTime() || record.DateTime.GetTime() > end.GetTime()) {
        return false;
    }
    sDateParts parts;
    SplitDateTime(record.DateTime, parts);
    // Same HHMMSS form as the filter: 09:30:05 becomes 93005, which passes a filter of 93000 to
    // 160000. A negative bound switches off its side.
    const int t = parts.hour * 10000 + parts.minute * 100 + parts.second;
    return !((filterEnd >= 0 && t > filterEnd) || (filterBegin >= 0 && t < filterBegin));
}

} // namespace tw::charts
