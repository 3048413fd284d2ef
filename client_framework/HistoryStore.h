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
// Records live in blocks of 4 MB, so the store grows by one block
// at a time, never copies the records it holds, and takes a record at the
// front (replies that come newest first) as cheaply as at the back.
//
// Not locked: the owner (CHistoryRequestBase) guards it with its lock.
#pragma once

#include "platform/OleDateTime.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <deque>
#include <memory>
#include <type_traits>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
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
//
// A reply repeats a handful of texts on every record, so the texts looked
// up last sit in a small table indexed by a cheap hash of the text: a text
// found there costs one compare instead of a full hash and a map lookup.
class CHistoryTexts {
public:
    CHistoryTexts();
    uint32_t IdOf(std::string_view text)
    {
        if (text.empty()) {
            return 0;
        }
        const sRecent& recent = m_recent[RecentSlot(text)];
        if (recent.text != nullptr && *recent.text == text) {
            return recent.id;
        }
        return IdOfSlow(text);
    }
    const std::string& Text(uint32_t id) const { return id < m_texts.size() ? m_texts[id] : m_texts[0]; }
    void Clear();
    size_t Count() const { return m_texts.size(); }

private:
    static constexpr size_t kRecentSlots = 64;
    struct sRecent {
        const std::string* text = nullptr; // into m_texts
        uint32_t id = 0;
    };
    static size_t RecentSlot(std::string_view text)
    {
        // The length and the first and last (up to) eight bytes.
        uint64_t head = 0;
        uint64_t tail = 0;
        const size_t n = text.size() < 8 ? text.size() : 8;
        std::memcpy(&head, text.data(), n);
        std::memcpy(&tail, text.data() + text.size() - n, n);
        const uint64_t h = (head * 0x9E3779B97F4A7C15ull) ^ (tail * 0xC2B2AE3D27D4EB4Full) ^ text.size();
        return static_cast<size_t>(h >> 58) % kRecentSlots;
    }
    uint32_t IdOfSlow(std::string_view text);

    std::deque<std::string> m_texts;                       // stay in place as texts are added
    std::unordered_map<std::string_view, uint32_t> m_ids; // views into m_texts
    std::array<sRecent, kRecentSlots> m_recent{};
};

// Memory for record blocks: kRecordBlockBytes, aligned to 2 MB and taken
// from the system directly, so the kernel can back a block with huge pages
// (a large load costs a few page faults per block instead of one per 4 KB).
// A freed block waits, its pages marked free to the kernel, for the next
// load to reuse (up to 64 of them; more are unmapped at once);
// ReleaseSpareRecordBlocks unmaps the waiting ones. Any thread.
inline constexpr size_t kRecordBlockBytes = size_t{4} << 20;
void* AllocateRecordBlock();
void FreeRecordBlock(void* block);
void ReleaseSpareRecordBlocks();

// Records of one type in blocks of kBlockRecords (as many as fill
// kRecordBlockBytes); index 0 is the front.
template <typename T>
class CBlockRecords {
public:
    static_assert(std::is_trivially_copyable_v<T> && std::is_trivially_destructible_v<T>,
                  "records are plain values kept in raw blocks");
    static constexpr size_t kBlockRecords = kRecordBlockBytes / sizeof(T);

    CBlockRecords() = default;
    CBlockRecords(const CBlockRecords&) = delete;
    CBlockRecords& operator=(const CBlockRecords&) = delete;
    CBlockRecords(CBlockRecords&& other) noexcept { *this = std::move(other); }
    CBlockRecords& operator=(CBlockRecords&& other) noexcept
    {
        if (this != &other) {
            Clear();
            m_blocks.swap(other.m_blocks);
            m_front = std::exchange(other.m_front, 0);
            m_count = std::exchange(other.m_count, 0);
        }
        return *this;
    }
    ~CBlockRecords() { Clear(); }

    size_t Count() const { return m_count; }
    T& operator[](size_t i) { return At(i); }
    const T& operator[](size_t i) const { return const_cast<CBlockRecords*>(this)->At(i); }

    void PushBack(const T& record)
    {
        const size_t k = m_front + m_count;
        if (k == m_blocks.size() * kBlockRecords) [[unlikely]] {
            AddBackBlock();
        }
        m_blocks[k / kBlockRecords][k % kBlockRecords] = record;
        ++m_count;
    }
    void PushFront(const T& record)
    {
        if (m_front == 0) {
            m_blocks.reserve(m_blocks.size() + 1);
            m_blocks.insert(m_blocks.begin(), NewBlock());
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
        while (m_blocks.size() > used) {
            FreeRecordBlock(m_blocks.back());
            m_blocks.pop_back();
        }
        if (m_count == 0) {
            m_front = 0;
        }
    }
    void Clear()
    {
        Truncate(0);
        m_blocks.shrink_to_fit();
    }
    size_t BlockBytes() const { return m_blocks.size() * kRecordBlockBytes; }

private:
    [[gnu::noinline]] void AddBackBlock()
    {
        m_blocks.reserve(m_blocks.size() + 1);
        m_blocks.push_back(NewBlock());
    }
    static T* NewBlock()
    {
        // Default-initialising plain records starts their lifetime and writes nothing.
        T* block = static_cast<T*>(AllocateRecordBlock());
        std::uninitialized_default_construct_n(block, kBlockRecords);
        return block;
    }
    T& At(size_t i)
    {
        const size_t k = m_front + i;
        return m_blocks[k / kBlockRecords][k % kBlockRecords];
    }

    std::vector<T*> m_blocks;
    size_t m_front = 0; // free places before the first record in the first block
    size_t m_count = 0;
};

// A text a writer keeps from record to record (a market centre's name, say)
// with the id a store gave it: the store looks the text up again only after
// its texts were cleared. A writer that changes text sets generation to 0.
struct sKeptText {
    std::string text;
    uint32_t id = 0;
    uint64_t generation = 0; // of the store's texts the id belongs to; 0: none
};

class CHistoryStore {
public:
    enum class Layout : uint8_t { kTicks, kBars };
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

    // The most records a block holds (of either layout): that many and one
    // more always take a second block.
    static constexpr size_t kBlockRecords = CBlockRecords<sTickRecord>::kBlockRecords;
    static_assert(CBlockRecords<sBarRecord>::kBlockRecords <= kBlockRecords);

    Layout GetLayout() const { return m_layout; }
    size_t Count() const { return m_layout == Layout::kTicks ? m_ticks.Count() : m_bars.Count(); }
    bool Empty() const { return Count() == 0; }

    // Empties the store (texts and headlines too) and sets its layout.
    void Clear(Layout layout);
    void Append(const sTICK& record);
    // Appends record with these texts in place of its own (which are not
    // read): a writer that repeats a few texts skips looking each one up.
    // Inline, as a reply's writer calls it for every row.
    void Append(const sTICK& record, sKeptText& marketCenter, sKeptText& tradeConditions, sKeptText& basis)
    {
        const sTextIds texts{IdOf(marketCenter), IdOf(tradeConditions), IdOf(basis)};
        if (IsTicks() && !HasHeadline(record)) {
            m_ticks.PushBack(PackTick(record, texts));
        } else {
            AppendWithTexts(record, texts);
        }
    }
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
    struct sTextIds {
        uint32_t marketCenter = 0;
        uint32_t tradeConditions = 0;
        uint32_t basis = 0;
    };
    sTextIds TextIdsOf(const sTICK& r);
    uint32_t IdOf(sKeptText& kept)
    {
        if (kept.generation != m_textGeneration) [[unlikely]] {
            kept.id = m_texts.IdOf(kept.text);
            kept.generation = m_textGeneration;
        }
        return kept.id;
    }
    // Whether the record carries a headline or a headline time of its own.
    bool HasHeadline(const sTICK& r) const
    {
        return !r.news.empty() || r.newsTime.GetStatus() != m_noHeadlineTime.GetStatus() ||
               r.newsTime.GetTime() != m_noHeadlineTime.GetTime();
    }
    void AppendWithTexts(const sTICK& record, const sTextIds& texts);
    static sTickRecord PackTick(const sTICK& r, const sTextIds& texts)
    {
        sTickRecord t{};
        t.time = r.time.GetTime();
        t.timeStatus = static_cast<uint8_t>(r.time.GetStatus());
        t.microseconds = r.microseconds;
        t.last = r.last;
        t.lastSize = r.lastSize;
        t.bid = r.bid;
        t.ask = r.ask;
        t.volume = r.volume;
        t.bidSize = r.bidSize;
        t.askSize = r.askSize;
        t.tickId = r.tickId;
        t.marketCenter = texts.marketCenter;
        t.tradeConditions = texts.tradeConditions;
        t.basis = texts.basis;
        t.dayCode = r.dayCode;
        t.aggressor = r.aggressor;
        return t;
    }
    static sBarRecord PackBar(const sTICK& r, const sTextIds& texts);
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
    CBlockRecords<sTickRecord> m_ticks;
    CBlockRecords<sBarRecord> m_bars;
    CHistoryTexts m_texts;
    uint64_t m_textGeneration = 1; // advanced when m_texts is cleared
    std::vector<sHeadline> m_headlines;
    COleDateTime m_noHeadlineTime = sTICK().newsTime; // a new record's
};

} // namespace tw
