/*
 * Guards the record store and the request's date and time limits with one mutex, which each
 * setter, reader and adder here holds for its whole body. The mutex is not recursive, so calling
 * one of them while holding Lock() would deadlock; Clear takes no lock for that reason and can be
 * called by a holder.
 */
#include "client_framework/HistoryRequestBase.h"

#include "client_framework/HistoryDateTime.h"
#include "common/TextUtil.h"

#include <algorithm>

namespace tw {

namespace {

const COleDateTime& DefaultTime()
{
    static const COleDateTime kTime = MakeDateTime({1980, 12, 30, 13, 0, 0});
    return kTime;
}

} // namespace

// Built once: every record starts with it, and a time-zone lookup per
// record would cost more than reading the record's fields.
sTICK::sTICK() : time(DefaultTime()), newsTime(time) {}

// Keeps the present layout; the next record added to the empty store chooses it anew.
void CHistoryRequestBase::Clear() { m_records.Clear(m_records.GetLayout()); }

void CHistoryRequestBase::SetBeginDate(const std::string& text)
{
    std::lock_guard lock(m_lock);
    beginDate = AtoiText(text);
}

void CHistoryRequestBase::SetEndDate(const std::string& text)
{
    std::lock_guard lock(m_lock);
    endDate = AtoiText(text);
}

void CHistoryRequestBase::SetBeginTime(const std::string& text)
{
    std::lock_guard lock(m_lock);
    beginTime = AtoiText(text);
}

void CHistoryRequestBase::SetEndTime(const std::string& text)
{
    std::lock_guard lock(m_lock);
    endTime = AtoiText(text);
}

void CHistoryRequestBase::GetRecord(int index, sTICK& out)
{
    std::lock_guard lock(m_lock);
    if (m_records.Empty()) {
        return;
    }
    // With three records, index 7 reads record 2 and index -1 reads record 0. The empty case has
    // to return earlier, because clamp needs an upper bound not below 0.
    const int last = static_cast<int>(m_records.Count()) - 1;
    m_records.Read(static_cast<size_t>(std::clamp(index, 0, last)), out);
}

void CHistoryRequestBase::AddRecord(const sTICK& record)
{
    std::lock_guard lock(m_lock);
    // Has to come before the append: it changes the layout only while the store is empty, so all
    // records share one.
    PrepareLayout();
    m_records.Append(record);
}

void CHistoryRequestBase::InsertRecordAtFront(const sTICK& record)
{
    std::lock_guard lock(m_lock);
    PrepareLayout();
    m_records.InsertFront(record);
}

size_t CHistoryRequestBase::GetCount()
{
    std::lock_guard lock(m_lock);
    return m_records.Count();
}

size_t CHistoryRequestBase::RecordBytes()
{
    std::lock_guard lock(m_lock);
    return m_records.MemoryBytes();
}

} // namespace tw
