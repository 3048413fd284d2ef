// The news document's bookmarks: saving, loading, listing and removing them.
#include "zuvu/engine/ZuvuDoc.h"

#include "client_framework/PriceText.h"
#include "client_framework/SettingsStore.h"
#include "client_framework/marketdata/SymbolHash.h"
#include "zuvu/engine/StoryPage.h"
#include "zuvu/engine/ZuvuDocInternal.h"
#include "zuvu/engine/ZuvuGlobals.h"
#include "zuvu/engine/ZuvuRegistry.h"
#include "zuvu/engine/ZuvuText.h"

#include <fmt/chrono.h>
#include <fmt/format.h>
#include <spdlog/spdlog.h>

#include <algorithm>
#include <cctype>
#include <ctime>
#include <set>

namespace tw::zuvu {

// ---- bookmarks ----

int CZuvuDoc::SaveBookmark(const std::string& key, const std::string& folder)
{
    const std::string k = Trim(key);
    if (k.empty()) {
        return 0;
    }
    // Search results and headlines are kept in two lists, and the form of the key decides which
    // one is asked. A key found in neither saves nothing.
    const CKeptHeadline* kept = IsSearchKey(k) ? SearchResults.Find(k) : Headlines.Find(k);
    if (kept == nullptr) {
        return 0;
    }
    // Working on a copy means the headline no longer depends on its list while AskPremiumSymbol
    // waits for the user.
    const CZuvuHeadline found = kept->ToHeadline();
    const CZuvuHeadline* h = &found;
    std::string id;
    std::string text;
    // For an ordinary story id and text stay empty. For a premium one they carry the id made for
    // PremiumSymbol and the headline with the symbol added: "Results" with the symbol "ABC"
    // becomes "Results (ABC)".
    if (IsPremiumStory(h->StoryId)) {
        // A symbol given earlier is used again without asking. Cancel ends the call with nothing
        // saved.
        if (PremiumSymbol.empty() && !AskPremiumSymbol()) {
            return 0;
        }
        if (!PremiumStoryId(h->StoryId, PremiumSymbol, id)) {
            return 0;
        }
        text = h->Headline + " (" + PremiumSymbol + ")";
    }
    // The Bookmarks map is not touched here; LoadBookmarks is what fills it from the registry.
    return h->SaveBookmark(folder, id, text);
}

// Reads records that each end in \x05: five fields parted by commas, then the headline. Text after
// the last \x05 is ignored. The number is passed by reference and goes up by one for each record,
// so a caller can let the keys run on over several values.
int CZuvuDoc::ReadBookmarkValue(const std::string& text, const std::string& folder, int& number)
{
    const std::string prefix = folder.empty() ? "Bookmarks" : folder;
    size_t start = 0;
    int count = 0;
    for (size_t end = text.find('\x05'); end != std::string::npos; end = text.find('\x05', start)) {
        const std::string record = text.substr(start, end - start);
        start = end + 1;
        std::string fields[5];
        size_t pos = 0;
        for (auto& f : fields) {
            const size_t comma = record.find(',', pos);
            if (comma == std::string::npos) {
                // A record that ends early leaves its remaining fields empty. For "a,b" the second
                // field is "b" and pos becomes 4, one past the length of 3; the later fields see
                // that and do not call substr, which would throw there.
                f = pos <= record.size() ? record.substr(pos) : std::string();
                pos = record.size() + 1;
                continue;
            }
            f = record.substr(pos, comma - pos);
            pos = comma + 1;
        }
        // The headline is all that follows the fifth comma, so it may hold commas itself:
        // "a,b,c,d,e,Up, then down" gives the headline "Up, then down".
        const std::string headline = pos <= record.size() ? record.substr(pos) : std::string();
        // The stored order differs from the constructor's: the fifth field is passed after the
        // headline. RemoveBookmark finds a record by the story id at its start, so the first field
        // must remain the story id.
        CZuvuHeadline h(fields[0], fields[1], fields[2], fields[3], headline, fields[4]);
        h.HeadlineKey = HeadlineKey(prefix, number++);
        // Both maps get the same key here. GetBookmarkItems and RemoveBookmark look the folder up
        // with at(), which throws if an entry is missing.
        m_bookmarkFolder[h.HeadlineKey] = folder;
        Bookmarks[h.HeadlineKey] = h;
        ++count;
    }
    return count;
}

int CZuvuDoc::LoadBookmarks()
{
    // The old lists are emptied before the registry is opened, so a return of 0 leaves no
    // bookmarks loaded.
    Bookmarks.clear();
    BookmarkFolders.clear();
    m_bookmarkFolder.clear();
    CZuvuKey zuvu(kZuvuKey);
    if (!zuvu.Open()) {
        return 0;
    }
    std::string list;
    if (zuvu.Read(kBookmarkFolderListValue, list).Ok() && !list.empty()) {
        std::vector<std::string> folders;
        SplitByComma(list + ",", folders);
        // One count runs through all folders: with two records in the first, the second folder's
        // first record gets number 3. The top level below starts at 1 again.
        int number = 1;
        for (const auto& folder : folders) {
            BookmarkFolders.push_back(folder);
            CZuvuKey key = CZuvuKey(kBookmarksKey).Child(folder);
            std::string value;
            // A folder listed without a readable entry (left by a crash or a
            // failed write, or damaged) stays listed, empty; the rest loads.
            if (!IsStorableName(folder) || !key.Open() || !key.Read(kBookmarkRecordsValue, value)) {
                spdlog::warn("Zuvu: the bookmark folder \"{}\" is listed but missing or damaged; its bookmarks are left out",
                             folder);
                continue;
            }
            ReadBookmarkValue(value, folder, number);
        }
    }
    // Top-level records are stored in the bookmarks key itself, not in a child. If they are
    // missing or cannot be read, the folders stay loaded and the result is still 1.
    CZuvuKey top(kBookmarksKey);
    std::string value;
    if (top.Open().Ok() && top.Read(kBookmarkRecordsValue, value).Ok()) {
        int number = 1;
        ReadBookmarkValue(value, "", number);
    }
    return 1;
}

int CZuvuDoc::GetBookmarkFolders(std::vector<std::string>& folders) const
{
    // The names are added behind whatever the caller's list holds, while the result counts only
    // the bookmark folders.
    folders.insert(folders.end(), BookmarkFolders.begin(), BookmarkFolders.end());
    return static_cast<int>(BookmarkFolders.size());
}

int CZuvuDoc::GetBookmarkItem(const std::string& key, tagHeadlineItem& row) const
{
    const std::string k = Trim(key);
    const auto it = Bookmarks.find(k);
    if (k.empty() || it == Bookmarks.end()) {
        return 0;
    }
    RowOf(it->second, k, row);
    return 1;
}

int CZuvuDoc::GetBookmarkItems(const std::string& folder, std::vector<tagHeadlineItem>& list) const
{
    const std::string f = Trim(folder);
    if (Bookmarks.empty() || f.empty()) {
        return 0;
    }
    // The top level is asked for by the prefix of its keys.
    const bool top = f == "Bookmark";
    if (!top && std::find(BookmarkFolders.begin(), BookmarkFolders.end(), f) == BookmarkFolders.end()) {
        return 0;
    }
    int count = 0;
    // Rows come in the string order of their keys, as the map keeps them.
    for (const auto& [key, h] : Bookmarks) {
        if (m_bookmarkFolder.at(key) == (top ? std::string() : f)) {
            tagHeadlineItem row;
            RowOf(h, key, row);
            list.push_back(std::move(row));
            ++count;
        }
    }
    return count;
}

int CZuvuDoc::RemoveBookmark(const std::string& key)
{
    const std::string k = Trim(key);
    const auto it = Bookmarks.find(k);
    if (k.empty() || it == Bookmarks.end()) {
        return 0;
    }
    const std::string folder = m_bookmarkFolder.at(k);
    // This must pick the same place LoadBookmarks read from: the bookmarks key for an empty folder
    // name, otherwise the child of that name.
    CZuvuKey target = folder.empty() ? CZuvuKey(kBookmarksKey) : CZuvuKey(kBookmarksKey).Child(folder);
    std::string value;
    if (!target.OpenToWrite() || !target.Read(kBookmarkRecordsValue, value)) {
        return 0;
    }
    // The comma is part of the comparison, so that removing story "12" does not also remove a
    // record starting with "123,".
    const std::string lead = it->second.StoryId + ",";
    std::string kept;
    size_t start = 0;
    for (size_t end = value.find('\x05'); end != std::string::npos; end = value.find('\x05', start)) {
        // The extra character takes the closing \x05 along, so the records kept can be joined as
        // they are.
        const std::string record = value.substr(start, end - start + 1);
        if (record.rfind(lead, 0) != 0) {
            kept += record;
        }
        start = end + 1;
    }
    // Anything after the last \x05 is carried over unchanged.
    kept += value.substr(start);
    // The registry is written first. If that fails, the maps still hold the bookmark, in line with
    // what is stored.
    if (!WriteSettings([&] { return target.Write(kBookmarkRecordsValue, kept).Ok(); })) {
        return 0;
    }
    Bookmarks.erase(it);
    m_bookmarkFolder.erase(k);
    return 1;
}

int CZuvuDoc::RemoveBookmarkFolder(const std::string& folder)
{
    // A name the layout cannot hold is no folder (and no key path to delete).
    if (!IsStorableName(folder)) {
        return 0;
    }
    CZuvuKey zuvu(kZuvuKey);
    std::string list;
    if (!zuvu.OpenToWrite() || !zuvu.Read(kBookmarkFolderListValue, list)) {
        return 0;
    }
    // RemoveListElement changes list in place. A name that is not listed ends the call before
    // anything is written.
    if (!RemoveListElement(list, folder)) {
        return 0;
    }
    // The list and the folder's key go together or not at all.
    const bool saved = WriteSettings([&] {
        CZuvuKey bookmarks(kBookmarksKey);
        return zuvu.Write(kBookmarkFolderListValue, list).Ok() && bookmarks.OpenToWrite().Ok() &&
               bookmarks.DeleteChild(folder).Ok();
    }).Ok();
    // Bookmarks and BookmarkFolders are not changed here; LoadBookmarks brings them in line with
    // the registry.
    return saved ? 1 : 0;
}

} // namespace tw::zuvu
