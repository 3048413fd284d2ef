// CStudyBars: a read-only view of the history store's records as the
// studies see them - high, low, open, close and volume by record index.
//
// An index below 0 reads record 0 and one at or past the count reads the
// newest record, as the store clamps; an empty view reads a default record
// (every value 0). For tick data (data type 0) high, low and open are the
// tick's price (its close). The volume is the record's own size for ticks
// and minute bars, the period's volume for daily, weekly and monthly bars,
// 0 for any other data type; a volume below 0 reads as 0.
//
// The view does not own the records: they must stay unchanged while it is
// in use, which is why the chart builds it inside the store's ReadRecords.
// Generation is the store's data generation at that moment; the running
// caches key their values by it.
#pragma once

#include "charts/base/ChartHistRequest.h"

#include <algorithm>
#include <cstdint>

namespace tw::charts {

class CStudyBars {
public:
    CStudyBars() = default;
    CStudyBars(const CHistoryStore* records, int count, int dataType, uint64_t generation = 0)
        : m_records(records), m_count(records ? std::clamp(count, 0, static_cast<int>(records->Count())) : 0),
          m_dataType(dataType), m_ticks(dataType == 0), m_generation(generation)
    {
    }

    int Count() const { return m_count; }
    int DataType() const { return m_dataType; }
    uint64_t Generation() const { return m_generation; }

    double Close(int r) const { return m_count == 0 ? 0 : m_records->Close(At(r)); }
    double High(int r) const { return m_count == 0 ? 0 : m_ticks ? m_records->Close(At(r)) : m_records->High(At(r)); }
    double Low(int r) const { return m_count == 0 ? 0 : m_ticks ? m_records->Close(At(r)) : m_records->Low(At(r)); }
    double Open(int r) const { return m_count == 0 ? 0 : m_ticks ? m_records->Close(At(r)) : m_records->Open(At(r)); }
    int64_t Volume(int r) const
    {
        if (m_count == 0) {
            return 0;
        }
        int64_t v = 0;
        if (m_dataType == 0 || m_dataType == 1) {
            v = m_records->LastSize(At(r));
        } else if (m_dataType >= 2 && m_dataType <= 4) {
            v = static_cast<int64_t>(m_records->Volume(At(r)));
        }
        return v < 0 ? 0 : v;
    }

private:
    size_t At(int r) const { return static_cast<size_t>(r < 0 ? 0 : (r >= m_count ? m_count - 1 : r)); }

    const CHistoryStore* m_records = nullptr;
    int m_count = 0;
    int m_dataType = 0;
    bool m_ticks = true;
    uint64_t m_generation = 0;
};

// f(const CStudyBars&) over the store's records of a data type, inside
// the store's locked read; returns what f returns.
template <class F>
decltype(auto) ReadStudyBars(CChartHistRequest& store, int dataType, F&& f)
{
    return store.ReadRecords([&](const CHistoryStore& records, int count) {
        return f(CStudyBars(&records, count, dataType, store.DataGeneration()));
    });
}

} // namespace tw::charts
