/*
 * Turns a headline into a row for display or a record in the bookmark settings, and tells which
 * kind of selection a hint carries. For a bookmark, SaveBookmark builds the record text and
 * WriteBookmark adds it to the settings, both settings changes running inside one WriteSettings
 * call. A failed step returns false through that call and ends as a result of 0.
 */
#include "zuvu/engine/ZuvuHeadline.h"

#include "zuvu/engine/ZuvuRegistry.h"
#include "zuvu/engine/ZuvuText.h"

#include <fmt/format.h>

#include <algorithm>
#include <cctype>

namespace tw::zuvu {

// Six digits are a minimum: 42 with "Search" gives "Search000042", while 1000000 keeps all seven.
std::string HeadlineKey(const std::string& prefix, int number)
{
    return fmt::format("{}{:06d}", prefix, number);
}

CZuvuHeadline::CZuvuHeadline(std::string storyId, std::string source, std::string timeStamp, std::string symbols,
                             std::string headline, std::string keywords)
    : Keywords(std::move(keywords)), Headline(std::move(headline)), Symbols(std::move(symbols)),
      TimeStamp(std::move(timeStamp)), Source(std::move(source)), StoryId(std::move(storyId))
{
}

void CZuvuHeadline::ToHeadlineItem(tagHeadlineItem& row) const
{
    // Tests only for 14 digits, not for a real date. Any other stamp gets the fixed 1980 one, so
    // "19800101000000" and "00:00:00 1980-01-01" also show how the two forms correspond.
    const bool digits = TimeStamp.size() == 14 &&
                        std::all_of(TimeStamp.begin(), TimeStamp.end(),
                                    [](char c) { return std::isdigit(static_cast<unsigned char>(c)) != 0; });
    if (digits) {
        const std::string& t = TimeStamp;
        row.DisplayTime = t.substr(8, 2) + ":" + t.substr(10, 2) + ":" + t.substr(12, 2) + " " + t.substr(0, 4) + "-" +
                          t.substr(4, 2) + "-" + t.substr(6, 2);
        row.TimeStamp = TimeStamp;
    } else {
        row.DisplayTime = "00:00:00 1980-01-01";
        row.TimeStamp = "19800101000000";
    }
    row.StoryId = StoryId;
    row.Keywords = Keywords;
    row.Source = Source;
    row.Symbols = Symbols;
    row.Headline = Headline;
    row.HeadlineKey = HeadlineKey;
}

int CZuvuHeadline::SaveBookmark(const std::string& folder, const std::string& storyIdOverride,
                                const std::string& headlineOverride) const
{
    // An empty override means the headline's own value. The closing \x05 marks where a record
    // ends, as all records of a folder share one value.
    const std::string record = (storyIdOverride.empty() ? StoryId : storyIdOverride) + "," + Source + "," +
                               TimeStamp + "," + Symbols + "," + Keywords + "," +
                               (headlineOverride.empty() ? Headline : headlineOverride) + '\x05';
    // A new folder's place in the list and the folder's entry are one save:
    // a crash or a failed write never leaves a listed folder without its entry.
    return WriteSettings([&] { return WriteBookmark(folder, record); }) ? 1 : 0;
}

// An empty folder name stores the record directly under the bookmarks key and leaves the folder
// list alone.
bool CZuvuHeadline::WriteBookmark(const std::string& folder, const std::string& record)
{
    CZuvuKey target(kBookmarksKey);
    if (!folder.empty()) {
        if (!IsStorableName(folder)) {
            return false;
        }
        CZuvuKey zuvu(kZuvuKey);
        if (!zuvu.Create()) {
            return false;
        }
        std::string list;
        if (!zuvu.Read(kBookmarkFolderListValue, list)) {
            list.clear();
        }
        // Folder names are compared whole: a folder "A" is not listed by "AB".
        if (!IsListElement(list, folder)) {
            if (!list.empty()) {
                list += ",";
            }
            list += folder;
            if (!zuvu.Write(kBookmarkFolderListValue, list)) {
                return false;
            }
        }
        target = target.Child(folder);
    }
    if (!target.Create()) {
        return false;
    }
    // The new record goes behind those already stored, so the old value has to be read first; a
    // value that cannot be read counts as empty.
    std::string value;
    if (!target.Read(kBookmarkRecordsValue, value)) {
        value.clear();
    }
    value += record;
    return target.Write(kBookmarkRecordsValue, value).Ok();
}

// An item key without NewHeadline means the hint is about a single story, so it is no selection
// even when a type is set.
bool CCommunicationObject::IsMinorTypeSelection() const
{
    if (!ItemKey.empty() && NewHeadline == 0) {
        return false;
    }
    return !MinorType.empty();
}

bool CCommunicationObject::IsMajorTypeSelection() const
{
    // The minor type wins: with both types set, only IsMinorTypeSelection is true.
    if (IsMinorTypeSelection()) {
        return false;
    }
    if (!ItemKey.empty() && NewHeadline == 0) {
        return false;
    }
    return !MajorType.empty();
}

} // namespace tw::zuvu
