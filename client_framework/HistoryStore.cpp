/*
 * Packs sTICK records into fixed-size tick or bar records and unpacks them again, and supplies the
 * memory blocks they lie in. On the way in, repeated texts become ids in the text table and a
 * headline becomes a position in m_headlines; on the way out, Read resolves both. The layout picks
 * which of the two record lists is used, so it changes only in Clear, which empties both. Ids and
 * headline positions mean nothing after a Clear. Blocks come from a process-wide spare list first
 * and from mmap when that is empty.
 */
#include "client_framework/HistoryStore.h"

#include <sys/mman.h>

#include <cstdint>
#include <mutex>
#include <new>
#include <utility>
#include <vector>

namespace tw {

namespace {

// The status is stored beside the time and set after construction, so a time that was not valid
// when packed does not come back as valid.
COleDateTime MakeTime(int64_t time, uint8_t status)
{
    COleDateTime value(static_cast<std::time_t>(time));
    value.SetStatus(static_cast<COleDateTime::DateTimeStatus>(status));
    return value;
}

constexpr size_t kHugePageBytes = size_t{2} << 20;

} // namespace

namespace {

// Blocks a cleared store gave back, kept for the next load (a reload or
// another symbol): their pages are marked free to the kernel (MADV_FREE),
// which takes them whenever it needs the memory and otherwise leaves them
// in place, so a new load writes into them without faulting every page in
// and zeroing it again.
class CSpareBlocks {
public:
    static constexpr size_t kMaxSpare = 64; // 256 MB of address space

    // Hands out the block kept last. It may still hold old records or read as zeros, so nothing
    // may rely on its contents.
    void* Take()
    {
        std::lock_guard lock(m_lock);
        if (m_blocks.empty()) {
            return nullptr;
        }
        void* const block = m_blocks.back();
        m_blocks.pop_back();
        return block;
    }
    // False when full: the caller unmaps the block.
    bool Keep(void* block)
    {
        std::lock_guard lock(m_lock);
        if (m_blocks.size() >= kMaxSpare) {
            return false;
        }
        // Reserved in full before the block is touched, so the push_back below cannot reallocate
        // or throw; a failed allocation leaves the list as it was.
        m_blocks.reserve(kMaxSpare);
        ::madvise(block, kRecordBlockBytes, MADV_FREE);
        m_blocks.push_back(block);
        return true;
    }
    // Moves the list out under the lock, so the caller unmaps the blocks without holding it.
    std::vector<void*> TakeAll()
    {
        std::lock_guard lock(m_lock);
        return std::exchange(m_blocks, {});
    }

private:
    std::mutex m_lock;
    std::vector<void*> m_blocks;
};

CSpareBlocks& Spares()
{
    static CSpareBlocks* const spares = new CSpareBlocks; // outlives every store, also at exit
    return *spares;
}

void* MapBlock()
{
    // Mapped a huge page larger than asked and cut to the first 2 MB boundary.
    const size_t mapped = kRecordBlockBytes + kHugePageBytes;
    void* const raw = ::mmap(nullptr, mapped, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (raw == MAP_FAILED) {
        throw std::bad_alloc();
    }
    const auto start = reinterpret_cast<uintptr_t>(raw);
    // Rounds up to the next 2 MB boundary. A start of 0x301000 gives 0x400000: head is 0xFF000
    // bytes, the block 4 MB, and tail the remaining 0x101000 of the 6 MB mapped. A start already
    // on a boundary has no head and a tail of 2 MB.
    const uintptr_t aligned = (start + kHugePageBytes - 1) & ~(uintptr_t{kHugePageBytes} - 1);
    const size_t head = aligned - start;
    if (head != 0) {
        ::munmap(raw, head);
    }
    const size_t tail = mapped - head - kRecordBlockBytes;
    if (tail != 0) {
        ::munmap(reinterpret_cast<void*>(aligned + kRecordBlockBytes), tail);
    }
    void* const block = reinterpret_cast<void*>(aligned);
    // Only a hint: without huge pages the block works the same in 4 KB pages.
    ::madvise(block, kRecordBlockBytes, MADV_HUGEPAGE);
    return block;
}

} // namespace

void* AllocateRecordBlock()
{
    void* const spare = Spares().Take();
    return spare != nullptr ? spare : MapBlock();
}

void FreeRecordBlock(void* block)
{
    if (block != nullptr && !Spares().Keep(block)) {
        ::munmap(block, kRecordBlockBytes);
    }
}

void ReleaseSpareRecordBlocks()
{
    for (void* block : Spares().TakeAll()) {
        ::munmap(block, kRecordBlockBytes);
    }
}

CHistoryTexts::CHistoryTexts() { Clear(); }

// Reached when the text's recent slot is empty or holds another text. Either way the slot is
// pointed at this text, pushing out the one that shared it.
uint32_t CHistoryTexts::IdOfSlow(std::string_view text)
{
    sRecent& recent = m_recent[RecentSlot(text)];
    const auto found = m_ids.find(text);
    if (found != m_ids.end()) {
        recent = {&m_texts[found->second], found->second};
        return found->second;
    }
    // The id is the index the text is about to take, so it must be read before emplace_back.
    const auto id = static_cast<uint32_t>(m_texts.size());
    m_texts.emplace_back(text);
    // The key views the stored copy, not the caller's text, which may be gone after the call.
    m_ids.emplace(std::string_view(m_texts.back()), id);
    recent = {&m_texts.back(), id};
    return id;
}

void CHistoryTexts::Clear()
{
    // The recent slots and the map's keys point into m_texts, so they go before the strings they
    // refer to.
    m_recent.fill(sRecent{});
    m_ids.clear();
    m_texts.clear();
    // Puts the empty text back at index 0, which IdOf returns for empty input and Text falls back
    // to for an unknown id.
    m_texts.emplace_back();
}

void CHistoryStore::Clear(Layout layout)
{
    m_ticks.Clear();
    m_bars.Clear();
    m_texts.Clear();
    // Makes every sKeptText id from before stale, so a writer's next Append looks its text up
    // again instead of using an id of the emptied table.
    ++m_textGeneration;
    m_headlines.clear();
    m_headlines.shrink_to_fit();
    m_layout = layout;
}

// Returns the record's news value, 1 + index: the third headline is stored at index 2 and gives 3.
// With a current value the entry is overwritten in place, even by an empty headline, which then
// reads back as none.
uint32_t CHistoryStore::PackNews(const sTICK& r, uint32_t current)
{
    if (current != 0) {
        m_headlines[current - 1] = {r.news, r.newsTime};
        return current;
    }
    if (!HasHeadline(r)) {
        return 0;
    }
    m_headlines.push_back({r.news, r.newsTime});
    return static_cast<uint32_t>(m_headlines.size());
}

CHistoryStore::sTextIds CHistoryStore::TextIdsOf(const sTICK& r)
{
    return {m_texts.IdOf(r.marketCenter), m_texts.IdOf(r.tradeConditions), m_texts.IdOf(r.basis)};
}

// Leaves news at 0 for the caller to fill through PackNews; last, bid, ask and their sizes are not
// kept.
CHistoryStore::sBarRecord CHistoryStore::PackBar(const sTICK& r, const sTextIds& texts)
{
    sBarRecord b{};
    b.time = r.time.GetTime();
    b.timeStatus = static_cast<uint8_t>(r.time.GetStatus());
    b.microseconds = r.microseconds;
    b.open = r.open;
    b.high = r.high;
    b.low = r.low;
    b.close = r.close;
    b.volume = r.volume;
    b.lastSize = r.lastSize;
    b.openInterest = r.openInterest;
    b.tickId = r.tickId;
    b.marketCenter = texts.marketCenter;
    b.tradeConditions = texts.tradeConditions;
    b.basis = texts.basis;
    b.dayCode = r.dayCode;
    b.aggressor = r.aggressor;
    return b;
}

void CHistoryStore::Append(const sTICK& record) { AppendWithTexts(record, TextIdsOf(record)); }

void CHistoryStore::AppendWithTexts(const sTICK& record, const sTextIds& texts)
{
    if (IsTicks()) {
        sTickRecord t = PackTick(record, texts);
        t.news = PackNews(record, 0);
        m_ticks.PushBack(t);
    } else {
        sBarRecord b = PackBar(record, texts);
        b.news = PackNews(record, 0);
        m_bars.PushBack(b);
    }
}

// Moves every record's index up by one. Headlines are still added at the end, as records refer to
// them by position in m_headlines and not by their own index.
void CHistoryStore::InsertFront(const sTICK& record)
{
    if (IsTicks()) {
        sTickRecord t = PackTick(record, TextIdsOf(record));
        t.news = PackNews(record, 0);
        m_ticks.PushFront(t);
    } else {
        sBarRecord b = PackBar(record, TextIdsOf(record));
        b.news = PackNews(record, 0);
        m_bars.PushFront(b);
    }
}

void CHistoryStore::Replace(size_t i, const sTICK& record)
{
    if (IsTicks()) {
        sTickRecord t = PackTick(record, TextIdsOf(record));
        // The old record's news value is read before the record is overwritten, so its headline
        // entry is reused rather than a second one added.
        t.news = PackNews(record, m_ticks[i].news);
        m_ticks[i] = t;
    } else {
        sBarRecord b = PackBar(record, TextIdsOf(record));
        b.news = PackNews(record, m_bars[i].news);
        m_bars[i] = b;
    }
}

// Costs a move of each record behind i. The removed record's headline stays in m_headlines until
// Clear, which keeps the other records' positions right.
void CHistoryStore::Remove(size_t i)
{
    if (IsTicks()) {
        m_ticks.Erase(i);
    } else {
        m_bars.Erase(i);
    }
}

COleDateTime CHistoryStore::Time(size_t i) const
{
    if (IsTicks()) {
        return MakeTime(m_ticks[i].time, m_ticks[i].timeStatus);
    }
    return MakeTime(m_bars[i].time, m_bars[i].timeStatus);
}

// Sets the fields the layout lacks to 0 as well, so an out reused from record to record carries no
// number over from the one before.
void CHistoryStore::ReadNumbers(size_t i, sTICK& out) const
{
    if (IsTicks()) {
        const sTickRecord& t = m_ticks[i];
        out.time = MakeTime(t.time, t.timeStatus);
        out.microseconds = t.microseconds;
        out.last = t.last;
        out.lastSize = t.lastSize;
        out.bid = t.bid;
        out.ask = t.ask;
        out.volume = t.volume;
        out.open = out.high = out.low = out.close = t.last;
        out.bidSize = t.bidSize;
        out.askSize = t.askSize;
        out.tickId = t.tickId;
        out.openInterest = 0;
        out.dayCode = t.dayCode;
        out.aggressor = t.aggressor;
        return;
    }
    const sBarRecord& b = m_bars[i];
    out.time = MakeTime(b.time, b.timeStatus);
    out.microseconds = b.microseconds;
    out.last = 0;
    out.lastSize = b.lastSize;
    out.bid = 0;
    out.ask = 0;
    out.volume = b.volume;
    out.open = b.open;
    out.high = b.high;
    out.low = b.low;
    out.close = b.close;
    out.bidSize = 0;
    out.askSize = 0;
    out.tickId = b.tickId;
    out.openInterest = b.openInterest;
    out.dayCode = b.dayCode;
    out.aggressor = b.aggressor;
}

void CHistoryStore::ReadTexts(uint32_t market, uint32_t conditions, uint32_t basis, uint32_t news, sTICK& out) const
{
    out.marketCenter = m_texts.Text(market);
    out.tradeConditions = m_texts.Text(conditions);
    out.basis = m_texts.Text(basis);
    // 0 means no headline; the default time is written too, so a record read and stored again is
    // not taken to have one.
    if (news == 0) {
        out.news.clear();
        out.newsTime = m_noHeadlineTime;
    } else {
        out.news = m_headlines[news - 1].text;
        out.newsTime = m_headlines[news - 1].time;
    }
}

void CHistoryStore::Read(size_t i, sTICK& out) const
{
    ReadNumbers(i, out);
    if (IsTicks()) {
        const sTickRecord& t = m_ticks[i];
        ReadTexts(t.marketCenter, t.tradeConditions, t.basis, t.news, out);
    } else {
        const sBarRecord& b = m_bars[i];
        ReadTexts(b.marketCenter, b.tradeConditions, b.basis, b.news, out);
    }
}

// An estimate: blocks count whole even when partly filled, and each text counts a flat amount
// whatever its length.
size_t CHistoryStore::MemoryBytes() const
{
    size_t bytes = m_ticks.BlockBytes() + m_bars.BlockBytes() + m_headlines.capacity() * sizeof(sHeadline);
    for (const sHeadline& h : m_headlines) {
        bytes += h.text.capacity();
    }
    return bytes + m_texts.Count() * (sizeof(std::string) + 32);
}

// Five 8-byte fields, nine 4-byte ones and three single bytes make 79, padded to 80; two more
// bytes would make it 88 and put fewer ticks in a block.
static_assert(sizeof(CHistoryStore::sTickRecord) <= 80, "a stored tick stays within 80 bytes");
static_assert(kRecordBlockBytes % kHugePageBytes == 0, "a block is a whole number of huge pages");

} // namespace tw
