// CKeptHeadline: a headline as the news document keeps it, its texts in one
// block of memory that never changes once made. The document's lists and
// every list row that shows the headline share that block (counted
// references), so a kept and shown headline costs its texts once.
// CKeptHeadlines: the document's headlines (or search results) in arrival
// order, found by key. UI thread only: the counts are not atomic.
#pragma once

#include "zuvu/engine/ZuvuHeadline.h"

#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace tw::zuvu {

class CKeptHeadline {
public:
    // A counted reference; null when empty.
    class Ref {
    public:
        Ref() = default;
        Ref(const Ref& other) : m_p(other.m_p) { Hold(); }
        Ref(Ref&& other) noexcept : m_p(other.m_p) { other.m_p = nullptr; }
        Ref& operator=(Ref other) noexcept
        {
            std::swap(m_p, other.m_p);
            return *this;
        }
        ~Ref();
        const CKeptHeadline* operator->() const { return m_p; }
        const CKeptHeadline& operator*() const { return *m_p; }
        explicit operator bool() const { return m_p != nullptr; }

    private:
        friend class CKeptHeadline;
        explicit Ref(CKeptHeadline* p) : m_p(p) {}
        void Hold()
        {
            if (m_p != nullptr) {
                ++m_p->m_refs;
            }
        }
        CKeptHeadline* m_p = nullptr;
    };

    // The headline's texts, its key its HeadlineKey.
    static Ref Make(const CZuvuHeadline& headline);
    // A row's texts (its TimeStamp as the row has it), its key its
    // HeadlineKey; SourceName and DisplayTime are not kept (DisplayTime
    // follows from TimeStamp).
    static Ref Make(const tagHeadlineItem& row);

    CKeptHeadline(const CKeptHeadline&) = delete;
    CKeptHeadline& operator=(const CKeptHeadline&) = delete;

    std::string_view StoryId() const { return Text(kStoryId); }
    std::string_view Source() const { return Text(kSource); }
    std::string_view TimeStamp() const { return Text(kTimeStamp); }
    std::string_view Symbols() const { return Text(kSymbols); }
    std::string_view Headline() const { return Text(kHeadline); }
    std::string_view Keywords() const { return Text(kKeywords); }
    std::string_view Key() const { return Text(kKey); }

    CZuvuHeadline ToHeadline() const;
    // As CZuvuHeadline::ToHeadlineItem, with the key as HeadlineKey.
    void ToHeadlineItem(tagHeadlineItem& row) const;
    // What a row shows and sorts by: the stamp when it is fourteen digits,
    // else the 1980 fallback; and its "HH:MM:SS YYYY-MM-DD".
    std::string_view RowStamp() const;
    std::string DisplayTime() const;

private:
    enum Field : uint8_t { kStoryId, kSource, kTimeStamp, kSymbols, kHeadline, kKeywords, kKey, kFields };
    static Ref Make(const std::string_view (&texts)[kFields]);
    CKeptHeadline() = default;
    ~CKeptHeadline() = default;
    std::string_view Text(Field f) const;
    bool HasDigitStamp() const;

    uint32_t m_refs = 0;
    uint32_t m_ends[kFields] = {}; // where each text ends in the bytes that follow
    // The texts follow the object in the same block.
};

class CKeptHeadlines {
public:
    // Keys are a prefix and a number of six digits at least; the number of
    // the headline at position i is first + i.
    explicit CKeptHeadlines(int first = 0) : m_first(first) {}
    void Add(CKeptHeadline::Ref headline) { m_items.push_back(std::move(headline)); }
    // The headline of that key; null when none.
    const CKeptHeadline* Find(const std::string& key) const;
    CKeptHeadline::Ref FindRef(const std::string& key) const;
    // Empties the list; the next one added is number first.
    void Clear(int first);
    size_t size() const { return m_items.size(); }
    bool empty() const { return m_items.empty(); }
    // The number the next one added gets.
    int NextNumber() const { return m_first + static_cast<int>(m_items.size()); }
    const std::vector<CKeptHeadline::Ref>& Items() const { return m_items; }

private:
    int64_t IndexOf(const std::string& key) const; // -1: none

    std::vector<CKeptHeadline::Ref> m_items;
    int m_first = 0;
};

} // namespace tw::zuvu
