// The news program's headline types and its view update hint.
//
// tagHeadlineItem: the plain row the document hands to the views, the
// filters and the alerts. CZuvuHeadline: the document's stored headline; it
// makes its row and saves itself as a bookmark record. CCommunicationObject:
// the hint every sender builds for one UpdateAllViews call.
#pragma once

#include <cstdint>
#include <string>

namespace tw::zuvu {

// The headline key: a prefix (source code, "Search", a bookmark folder or
// "Bookmarks") and a sequence number of six digits at least.
std::string HeadlineKey(const std::string& prefix, int number);

struct tagHeadlineItem {
    std::string StoryId;
    std::string Source;
    std::string TimeStamp;   // YYYYMMDDHHMMSS
    std::string Symbols;     // every symbol wrapped in ":", e.g. ":IBM::MSFT:"
    std::string Headline;
    std::string Keywords;
    std::string HeadlineKey;
    std::string SourceName;
    std::string DisplayTime; // HH:MM:SS YYYY-MM-DD
};

class CZuvuHeadline {
public:
    CZuvuHeadline() = default;
    CZuvuHeadline(std::string storyId, std::string source, std::string timeStamp, std::string symbols,
                  std::string headline, std::string keywords);
    virtual ~CZuvuHeadline() = default;
    CZuvuHeadline(const CZuvuHeadline&) = default;
    CZuvuHeadline& operator=(const CZuvuHeadline&) = default;

    // The row: every text copied, DisplayTime made from TimeStamp (a stamp
    // that is not fourteen digits gives the 1980 fallback); SourceName is
    // left as it was.
    void ToHeadlineItem(tagHeadlineItem& row) const;

    // The bookmark record (six fields, then 0x05) with the overrides used
    // when not empty, appended to the folder's "Value" (the top level with
    // an empty folder); a new folder is added to the folder list in the
    // same save (all of it or nothing after a crash or a failed write).
    // 1 saved, 0 not (a registry failure, or a folder name the layout
    // cannot hold).
    int SaveBookmark(const std::string& folder, const std::string& storyIdOverride,
                     const std::string& headlineOverride) const;

    std::string Keywords;
    std::string Headline;
    std::string Symbols;
    std::string TimeStamp;
    std::string Source;
    std::string StoryId;
    std::string HeadlineKey;

private:
    // SaveBookmark's writes, inside its save.
    static bool WriteBookmark(const std::string& folder, const std::string& record);
};

class CCommunicationObject {
public:
    // A headline, search or bookmark key, or the key of the story just stored.
    std::string FilterName;
    std::string ItemKey;
    std::string MinorType;
    std::string MajorType;
    std::string Selection;
    int32_t NewHeadline = 0;
    int32_t IsBookmark = 0;
    int32_t RemoveItem = 0;
    int32_t BookmarkAdded = 0;
    uint8_t FiltersChanged = 0;
    uint8_t ConfigLoaded = 0;
    uint8_t SearchDone = 0;
    // With NewHeadline: an older headline asked for after an outage; it
    // takes its place by time among the rows, not the top.
    uint8_t ByTime = 0;

    bool IsMinorTypeSelection() const;
    bool IsMajorTypeSelection() const;
};

} // namespace tw::zuvu
