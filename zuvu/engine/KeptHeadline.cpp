/*
 * Packs a headline's seven texts end to end in one allocation, behind a small object that holds a
 * count and the end offset of each text. The Make overloads gather the texts and build the block,
 * the accessors cut views out of it through Text, and the conversions copy those views into rows.
 * The views point into the block, so a caller must hold a reference for as long as it uses them.
 * The list turns the number at the end of a key into a position instead of scanning.
 */
#include "zuvu/engine/KeptHeadline.h"

#include <algorithm>
#include <cctype>
#include <cstring>
#include <new>

namespace tw::zuvu {

// The block came from plain operator new with the object placed at its front, so the last
// reference runs the destructor and frees the memory as two separate steps.
CKeptHeadline::Ref::~Ref()
{
    if (m_p != nullptr && --m_p->m_refs == 0) {
        m_p->~CKeptHeadline();
        ::operator delete(m_p);
    }
}

CKeptHeadline::Ref CKeptHeadline::Make(const std::string_view (&texts)[kFields])
{
    size_t total = 0;
    for (const std::string_view text : texts) {
        total += text.size();
    }
    // A headline comes from one line, and a line is far shorter than the
    // 4 GB the offsets can address.
    void* block = ::operator new(sizeof(CKeptHeadline) + total);
    auto* kept = new (block) CKeptHeadline();
    char* out = reinterpret_cast<char*>(kept + 1);
    // Ends run on from text to text: sizes 3, 0 and 5 store 3, 3 and 8, so an empty text later
    // reads as the gap between two equal ends.
    uint32_t end = 0;
    for (size_t f = 0; f < kFields; ++f) {
        if (!texts[f].empty()) {
            std::memcpy(out + end, texts[f].data(), texts[f].size());
        }
        end += static_cast<uint32_t>(texts[f].size());
        kept->m_ends[f] = end;
    }
    // A Ref made from a raw pointer does not add to the count, so the first reference is counted
    // here.
    kept->m_refs = 1;
    return Ref(kept);
}

CKeptHeadline::Ref CKeptHeadline::Make(const CZuvuHeadline& h)
{
    // The order must be that of the Field enum, since Text picks a text by its position.
    const std::string_view texts[kFields] = {h.StoryId, h.Source,   h.TimeStamp,  h.Symbols,
                                             h.Headline, h.Keywords, h.HeadlineKey};
    return Make(texts);
}

CKeptHeadline::Ref CKeptHeadline::Make(const tagHeadlineItem& row)
{
    const std::string_view texts[kFields] = {row.StoryId,  row.Source,   row.TimeStamp,  row.Symbols,
                                             row.Headline, row.Keywords, row.HeadlineKey};
    return Make(texts);
}

std::string_view CKeptHeadline::Text(Field f) const
{
    const uint32_t start = f == 0 ? 0 : m_ends[f - 1];
    return {reinterpret_cast<const char*>(this + 1) + start, m_ends[f] - start};
}

bool CKeptHeadline::HasDigitStamp() const
{
    const std::string_view t = TimeStamp();
    return t.size() == 14 &&
           std::all_of(t.begin(), t.end(), [](char c) { return std::isdigit(static_cast<unsigned char>(c)) != 0; });
}

std::string_view CKeptHeadline::RowStamp() const
{
    return HasDigitStamp() ? TimeStamp() : std::string_view("19800101000000");
}

std::string CKeptHeadline::DisplayTime() const
{
    if (!HasDigitStamp()) {
        return "00:00:00 1980-01-01";
    }
    const std::string_view t = TimeStamp();
    std::string text;
    text.reserve(19);
    // The digits are year, month, day, hour, minute, second: 20240305143015 becomes 14:30:15
    // 2024-03-05.
    text.append(t.substr(8, 2)).append(":").append(t.substr(10, 2)).append(":").append(t.substr(12, 2));
    text.append(" ").append(t.substr(0, 4)).append("-").append(t.substr(4, 2)).append("-").append(t.substr(6, 2));
    return text;
}

CZuvuHeadline CKeptHeadline::ToHeadline() const
{
    CZuvuHeadline h{std::string(StoryId()),  std::string(Source()),   std::string(TimeStamp()),
                    std::string(Symbols()),  std::string(Headline()), std::string(Keywords())};
    h.HeadlineKey = Key();
    return h;
}

void CKeptHeadline::ToHeadlineItem(tagHeadlineItem& row) const
{
    row.DisplayTime = DisplayTime();
    row.TimeStamp = RowStamp();
    row.StoryId = StoryId();
    row.Keywords = Keywords();
    row.Source = Source();
    row.Symbols = Symbols();
    row.Headline = Headline();
    row.HeadlineKey = Key();
}

int64_t CKeptHeadlines::IndexOf(const std::string& key) const
{
    size_t digits = 0;
    while (digits < key.size() && std::isdigit(static_cast<unsigned char>(key[key.size() - 1 - digits])) != 0) {
        ++digits;
    }
    // The number is the last six digits or more (a prefix may end in
    // digits too): each width is tried, the key itself decides.
    int64_t number = 0;
    int64_t scale = 1;
    for (size_t width = 1; width <= std::min<size_t>(digits, 10); ++width) {
        // Digits are added from the right: with m_first 100, a key ending in 000105 reaches 105 at
        // width 6 and gives position 5. Stopping at ten digits keeps the sum well inside 64 bits.
        number += (key[key.size() - width] - '0') * scale;
        scale *= 10;
        const int64_t at = number - m_first;
        if (width >= 6 && at >= 0 && at < static_cast<int64_t>(m_items.size()) &&
            m_items[static_cast<size_t>(at)]->Key() == key) {
            return at;
        }
    }
    return -1;
}

const CKeptHeadline* CKeptHeadlines::Find(const std::string& key) const
{
    const int64_t at = IndexOf(key);
    return at < 0 ? nullptr : &*m_items[static_cast<size_t>(at)];
}

CKeptHeadline::Ref CKeptHeadlines::FindRef(const std::string& key) const
{
    const int64_t at = IndexOf(key);
    return at < 0 ? CKeptHeadline::Ref() : m_items[static_cast<size_t>(at)];
}

void CKeptHeadlines::Clear(int first)
{
    // Headlines still referenced elsewhere outlive this; just the list's own references go.
    m_items.clear();
    m_first = first;
}

} // namespace tw::zuvu
