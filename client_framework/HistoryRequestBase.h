// CHistoryRequestBase: the parameters of a program's current history
// request and every tick or bar received for it (sTICK), in the order they
// came. The store owns its records; readers copy a record under the lock
// (GetRecord) rather than holding a pointer, since the program's data
// handlers fill the store while the grids read it.
#pragma once

#include "platform/OleDateTime.h"

#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace tw {

// One tick or bar. A new record has every number 0, every text empty and
// both times 1980-12-30 13:00:00 (valid).
struct sTICK {
    sTICK();
    void Copy(const sTICK& from) { *this = from; }

    COleDateTime time;
    int32_t microseconds = 0;
    double last = 0;
    uint32_t lastSize = 0;
    double bid = 0;
    double ask = 0;
    uint64_t volume = 0;
    double open = 0;
    double high = 0;
    double low = 0;
    uint32_t bidSize = 0;
    uint32_t askSize = 0;
    uint32_t tickId = 0;
    double close = 0;
    std::string marketCenter;
    uint32_t openInterest = 0;
    std::string tradeConditions;
    uint8_t dayCode = 0;
    uint8_t aggressor = 0;
    std::string basis;
    std::string news;
    COleDateTime newsTime;
};

class CHistoryRequestBase {
public:
    // Records reserved after a clear: a tick history can hold millions.
    static constexpr size_t kGrowthStep = 1000000;

    CHistoryRequestBase() = default;
    virtual ~CHistoryRequestBase() = default;
    CHistoryRequestBase(const CHistoryRequestBase&) = delete;
    CHistoryRequestBase& operator=(const CHistoryRequestBase&) = delete;

    // Deletes every record; the caller holds the lock when others read.
    virtual void Clear();

    // Under the lock: the field becomes the number at the start of text
    // (a time "093000" gives 93000).
    void SetBeginDate(const std::string& text);
    void SetEndDate(const std::string& text);
    void SetBeginTime(const std::string& text);
    void SetEndTime(const std::string& text);

    // Under the lock: copies the record at index, clamped into the records;
    // leaves out unchanged when there are none.
    void GetRecord(int index, sTICK& out);
    // Under the lock: appends a record.
    void AddRecord(std::unique_ptr<sTICK> record);
    size_t GetCount();

    std::mutex& Lock() { return m_lock; }

    std::string symbol;
    int32_t datapoints = 0;
    int32_t interval = 0;
    int32_t days = 0;
    std::string direction = "0";
    int32_t beginDate = -1;
    int32_t beginTime = -1;
    int32_t beginFilterTime = -1;
    int32_t endDate = -1;
    int32_t endTime = -1;
    int32_t endFilterTime = -1;
    bool news = false;

protected:
    std::vector<std::unique_ptr<sTICK>> m_records;
    std::mutex m_lock;
};

} // namespace tw
