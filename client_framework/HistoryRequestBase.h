// CHistoryRequestBase: the parameters of a program's current history
// request and every tick or bar received for it, in a compact store
// (CHistoryStore) in the order they came. Readers copy a record under the
// lock (GetRecord, an sTICK) rather than holding a pointer, since the
// program's data handlers fill the store while the grids read it.
//
// The store's layout (ticks or bars) is taken from StoresTicks() when the
// first record arrives in an empty store.
#pragma once

#include "client_framework/HistoryNotices.h"
#include "client_framework/HistoryStore.h"

#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace tw {

class CHistoryRequestBase {
public:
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
    // Under the lock: appends a record, or puts it before every other one
    // (replies that come newest first).
    void AddRecord(const sTICK& record);
    void InsertRecordAtFront(const sTICK& record);
    size_t GetCount();
    // Under the lock: the bytes the records take.
    size_t RecordBytes();

    std::mutex& Lock() { return m_lock; }

    // Marks the reply of the last request open (false) or ended (true) and
    // raises the notice; each program keeps its own flag.
    virtual void SetReplyComplete(bool complete)
    {
        Notices.Raise(complete ? CHistoryNotices::kReplyEnded : CHistoryNotices::kReplyOpened);
    }
    // False once the program's view is gone: replies are then dropped.
    virtual bool IsViewAlive() { return true; }

    CHistoryNotices Notices;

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
    // Whether the records of the current request are ticks (else bars).
    virtual bool StoresTicks() const { return true; }
    // Sets the store's layout when it is empty; the caller holds the lock.
    void PrepareLayout()
    {
        if (m_records.Empty()) {
            m_records.Clear(StoresTicks() ? CHistoryStore::Layout::kTicks : CHistoryStore::Layout::kBars);
        }
    }

    CHistoryStore m_records;
    std::mutex m_lock;
};

} // namespace tw
