// CHistoryStore: the records of one history load - ticks or bars - kept by
// value in large blocks, with no allocation per record.
//
// A store holds one layout at a time, chosen when it is empty: a tick keeps
// its price, bid, ask and sizes but no open, high, low or close; a bar keeps
// open, high, low and close but no bid or ask. Texts that repeat from record
// to record (market centre, trade conditions, basis) are kept once in the
// store's text table and a record refers to them by a small id; a headline
// and its time live beside the records, and a record without one costs
// nothing for it.
//
// sTICK is the record as readers see it: Read fills every field, and a tick
// reads its price as last and as open, high, low and close alike, so code
// that treats a tick as a bar of one price reads it the same way. A field
// the layout does not keep reads 0 (texts empty, the headline time the
// record's default). ReadNumbers skips the texts for readers that walk many
// records and only want numbers.
//
// Records live in blocks of kBlockRecords, so the store grows by one block
// at a time, never copies the records it holds, and takes a record at the
// front (replies that come newest first) as cheaply as at the back.
//
// Not locked: the owner (CHistoryRequestBase) guards it with its lock.
#pragma once

#include "platform/OleDateTime.h"

#include <cstddef>
#include <cstdint>
#include <deque>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace tw {

// One tick or bar as its readers see it: a copy, never the stored record.
// A new record has every number 0, every text empty and both times
// 1980-12-30 13:00:00 (valid). last is a tick's price; lastSize a trade's
// size or an interval bar's own volume; volume the day's volume so far or
// the volume of a day, week or month; basis the reply's basis letter or a
// live tick's message contents.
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

// Texts kept once, by id; id 0 is the empty text.
class CHistoryTexts {
public:
    CHistoryTexts();
    uint32_t IdOf(std::string_view text);
    const std::string& Text(uint32_t id) const { return id < m_texts.size() ? m_texts[id] : m_texts[0]; }
    void Clear();
    size_t Count() const { return m_texts.size(); }

private:
    std::deque<std::string> m_texts;                       // stay in place as texts are added
    std::unordered_map<std::string_view, uint32_t> m_ids; // views into m_texts
};

// Records of one type in blocks of kBlockRecords; index 0 is the front.
template <typename T, size_t kBlockRecords>
class CBlockRecords {
public:
    size_t Count() const { return m_count; }
    T& operator[](size_t i) { return At(i); }
    const T& operator[](size_t i) const { return const_cast<CBlockRecords*>(this)->At(i); }

    void PushBack(const T& record)
    {
        if (m_front + m_count == m_blocks.size() * kBlockRecords) {
            m_blocks.push_back(std::make_unique_for_overwrite<T[]>(kBlockRecords));
        }
        At(m_count++) = record;
    }
    void PushFront(const T& record)
    {
        if (m_front == 0) {
            m_blocks.insert(m_blocks.begin(), std::make_unique_for_overwrite<T[]>(kBlockRecords));
            m_front = kBlockRecords;
        }
        --m_front;
        ++m_count;
        At(0) = record;
    }
    // Removes record i; the later ones move down by one.
    void Erase(size_t i)
    {
        for (size_t k = i + 1; k < m_count; ++k) {
            At(k - 1) = At(k);
        }
        Truncate(m_count - 1);
    }
    // Keeps the first count records and frees the blocks no longer used.
    void Truncate(size_t count)
    {
        m_count = count;
        const size_t used = m_count == 0 ? 0 : (m_front + m_count + kBlockRecords - 1) / kBlockRecords;
        m_blocks.resize(used);
        if (m_count == 0) {
            m_front = 0;
        }
    }
    void Clear()
    {
        m_blocks.clear();
        m_blocks.shrink_to_fit();
        m_front = 0;
        m_count = 0;
    }
    size_t BlockBytes() const { return m_blocks.size() * kBlockRecords * sizeof(T); }

private:
    T& At(size_t i)
    {
        const size_t k = m_front + i;
        return m_blocks[k / kBlockRecords][k % kBlockRecords];
    }

    std::vector<std::unique_ptr<T[]>> m_blocks;
    size_t m_front = 0; // free places before the first record in the first block
    size_t m_count = 0;
};

class CHistoryStore {
public:
    enum class Layout : uint8_t { kTicks, kBars };
    static constexpr size_t kBlockRecords = size_t{1} << 14;

    // A tick as stored: 80 bytes.
    struct sTickRecord {
        int64_t time;
        double last;
        double bid;
        double ask;
        uint64_t volume;
        int32_t microseconds;
        uint32_t lastSize;
        uint32_t bidSize;
        uint32_t askSize;
        uint32_t tickId;
        uint32_t news; // 0: none, else 1 + index into the headlines
        uint32_t marketCenter;
        uint32_t tradeConditions;
        uint32_t basis;
        uint8_t timeStatus;
        uint8_t dayCode;
        uint8_t aggressor;
    };
    // A bar as stored.
    struct sBarRecord {
        int64_t time;
        double open;
        double high;
        double low;
        double close;
        uint64_t volume;
        int32_t microseconds;
        uint32_t lastSize; // an interval bar's own volume
        uint32_t openInterest;
        uint32_t tickId;
        uint32_t news;
        uint32_t marketCenter;
        uint32_t tradeConditions;
        uint32_t basis;
        uint8_t timeStatus;
        uint8_t dayCode;
        uint8_t aggressor;
    };

    Layout GetLayout() const { return m_layout; }
    size_t Count() const { return m_layout == Layout::kTicks ? m_ticks.Count() : m_bars.Count(); }
    bool Empty() const { return Count() == 0; }

    // Empties the store (texts and headlines too) and sets its layout.
    void Clear(Layout layout);
    void Append(const sTICK& record);
    void InsertFront(const sTICK& record);
    // The caller keeps i below Count().
    void Replace(size_t i, const sTICK& record);
    void Remove(size_t i);
    void Read(size_t i, sTICK& out) const;
    // Time and numbers only; out's texts are left as they were.
    void ReadNumbers(size_t i, sTICK& out) const;

    // Keeps the records keep(record) holds for, in order, in one pass.
    template <typename Keep>
    void KeepIf(Keep&& keep)
    {
        if (m_layout == Layout::kTicks) {
            Compact(m_ticks, keep);
        } else {
            Compact(m_bars, keep);
        }
    }

    // Single fields, for readers that walk many records. A tick's open,
    // high, low and close are its price.
    double Close(size_t i) const { return IsTicks() ? m_ticks[i].last : m_bars[i].close; }
    double High(size_t i) const { return IsTicks() ? m_ticks[i].last : m_bars[i].high; }
    double Low(size_t i) const { return IsTicks() ? m_ticks[i].last : m_bars[i].low; }
    double Open(size_t i) const { return IsTicks() ? m_ticks[i].last : m_bars[i].open; }
    uint64_t Volume(size_t i) const { return IsTicks() ? m_ticks[i].volume : m_bars[i].volume; }
    uint32_t LastSize(size_t i) const { return IsTicks() ? m_ticks[i].lastSize : m_bars[i].lastSize; }
    COleDateTime Time(size_t i) const;
    int32_t Microseconds(size_t i) const { return IsTicks() ? m_ticks[i].microseconds : m_bars[i].microseconds; }

    // The bytes the records, texts and headlines take.
    size_t MemoryBytes() const;

private:
    struct sHeadline {
        std::string text;
        COleDateTime time;
    };

    bool IsTicks() const { return m_layout == Layout::kTicks; }
    sTickRecord PackTick(const sTICK& r);
    sBarRecord PackBar(const sTICK& r);
    uint32_t PackNews(const sTICK& r, uint32_t current);
    void ReadTexts(uint32_t market, uint32_t conditions, uint32_t basis, uint32_t news, sTICK& out) const;

    template <typename Records, typename Keep>
    void Compact(Records& records, Keep& keep)
    {
        sTICK view;
        size_t kept = 0;
        const size_t count = records.Count();
        for (size_t i = 0; i < count; ++i) {
            Read(i, view);
            if (keep(static_cast<const sTICK&>(view))) {
                if (kept != i) {
                    records[kept] = records[i];
                }
                ++kept;
            }
        }
        records.Truncate(kept);
    }

    Layout m_layout = Layout::kTicks;
    CBlockRecords<sTickRecord, kBlockRecords> m_ticks;
    CBlockRecords<sBarRecord, kBlockRecords> m_bars;
    CHistoryTexts m_texts;
    std::vector<sHeadline> m_headlines;
};

} // namespace tw
