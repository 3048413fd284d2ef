// CZuvuDoc: the news program's data centre. It turns the news configuration
// into its source tree, builds the requests for headlines, searches, stories
// and e-mailed stories, keys and keeps every headline (Lookup replies and
// Level1 news lines, which the frame parses and hands in), writes the story
// page, keeps bookmarks and filters in the registry and fires alerts. The
// configuration's source tree is its CZuvuSources (ZuvuSources.h).
//
// It reaches the frame, its dialogs and the views only through IZuvuFrame
// (set with SetFrame; without one, requests are not sent, dialogs answer
// Cancel and message boxes are logged). The frame owns the document and
// outlives it. UI thread only.
#pragma once

#include "zuvu/engine/Category.h"
#include "zuvu/engine/Filter.h"
#include "zuvu/engine/KeptHeadline.h"
#include "zuvu/engine/ZuvuFrameLink.h"
#include "zuvu/engine/ZuvuHeadline.h"
#include "zuvu/engine/ZuvuSources.h"

#include <cstdint>
#include <functional>
#include <map>
#include <unordered_set>
#include <string>
#include <vector>

namespace tw::zuvu {

// The request ids of the news replies on the Lookup port.
inline constexpr const char* kTagConfig = "LConfig";
inline constexpr const char* kTagHeadlines = "LHeadlines";
inline constexpr const char* kTagSearch = "LHeadlinesSearch";
inline constexpr const char* kTagStory = "LStory";
inline constexpr const char* kTagEmail = "LEmail";

// Headline codes per headline request.
inline constexpr size_t kCodesPerRequest = 10;
// The longest premium symbol the 16-character premium story id holds.
inline constexpr size_t kMaxPremiumSymbol = 7;
// What the document keeps at most: headlines and search results. Past
// either, further ones are dropped with one log line, so a feed cannot grow
// the program without end.
inline constexpr size_t kMaxHeadlines = 50000;
inline constexpr size_t kMaxSearchResults = 10000;

class CZuvuDoc {
public:
    static constexpr const char* kTitle = "Tidewell Zuvu";

    CZuvuDoc();
    virtual ~CZuvuDoc();
    CZuvuDoc(const CZuvuDoc&) = delete;
    CZuvuDoc& operator=(const CZuvuDoc&) = delete;

    void SetFrame(IZuvuFrame* frame) { m_frame = frame; }
    IZuvuFrame* Frame() const { return m_frame; }
    // The main window the story page is named after (any value that tells
    // two windows apart).
    void SetMainWindow(const void* window) { m_mainWindow = window; }
    // "Tidewell Zuvu", with " - <name>" when the command line named one.
    std::string GetTitle() const;
    // Empties the source tree's categories.
    virtual void DeleteContents();

    // Configuration. A second configuration replaces the first.
    void ParseConfiguration(const std::string& text);
    // The configuration's categories, source codes and their names.
    const CZuvuSources& Sources() const { return m_sources; }

    // Headlines and searches. The first call asks for today's headlines;
    // a later one (a new connection after an outage) asks for those since
    // the newest one kept, from its day on: the list kept stays, and a
    // headline of that reply kept already (same source and story id) is not
    // added again, so the outage's headlines are merged once each.
    bool RequestHeadlines();
    // Whether the headlines since the newest kept one are being answered;
    // their end ends it.
    bool CatchingUp() const { return m_catchingUp; }
    void EndCatchUp() { m_catchingUp = false; }
    // 1 sent; 0 refused (symbols or dates holding ",", CR or LF).
    int RequestSearch(const std::string& symbols, const std::string& dates, bool withoutLimit);
    int RunSearchDialog();
    // The tag is the reply's request id; a Level1 news line uses any other.
    void AddHeadline(const tagHeadlineItem& record, const std::string& tag);
    int GetSourceHeadlines(const std::string& code, std::vector<tagHeadlineItem>& list) const;
    bool GetHeadlineItem(const std::string& key, tagHeadlineItem& row) const;
    // Newest first, equal times in arrival order.
    int GetAllHeadlines(std::vector<tagHeadlineItem>& list) const;
    int GetSearchResults(std::vector<tagHeadlineItem>& list) const;
    // The same as the four above, as the kept headlines themselves: a view
    // that holds them shows their texts without a copy of its own.
    int GetSourceHeadlines(const std::string& code, std::vector<CKeptHeadline::Ref>& list) const;
    CKeptHeadline::Ref FindHeadline(const std::string& key) const;
    int GetAllHeadlines(std::vector<CKeptHeadline::Ref>& list) const;
    int GetSearchResults(std::vector<CKeptHeadline::Ref>& list) const;
    void ClearSearch();
    bool HasSearchResults() const { return m_hasSearchResults; }
    static bool IsPremiumStory(const std::string& id);
    // The premium id of a story id for a symbol (taken in upper case); false
    // when the symbol does not fit or has a character whose code has not two
    // digits.
    static bool PremiumStoryId(const std::string& id, const std::string& symbol, std::string& out);
    // Asks the frame for the premium symbol until it fits or is cancelled;
    // false on Cancel.
    bool AskPremiumSymbol();
    const std::string& GetPremiumSymbol() const { return PremiumSymbol; }
    bool SetPremiumSymbol(const std::string& symbol);
    const std::string& GetSearchText() const { return SearchText; }

    // Stories.
    bool OpenStory(const std::string& key);
    bool RequestBookmarkStory(const std::string& key);
    // 1 sent; 0 not (unknown key, or an address the request cannot carry).
    int EmailStory(const std::string& key, const std::string& address);
    void StoreStory(const std::string& text, const std::string& key);
    int RewriteStoryPage(const std::string& key);
    bool WriteStoryPage(const std::string& preparedStory, const CZuvuHeadline& headline);
    void BuildStyleBlock(std::string& out) const;
    // The page this document writes; empty when it has none.
    std::string StoryPagePath() const;
    const std::string& GetStoryText() const { return StoryText; }

    // Bookmarks.
    int SaveBookmark(const std::string& key, const std::string& folder);
    int LoadBookmarks();
    int GetBookmarkFolders(std::vector<std::string>& folders) const;
    int GetBookmarkItem(const std::string& key, tagHeadlineItem& row) const;
    int GetBookmarkItems(const std::string& folder, std::vector<tagHeadlineItem>& list) const;
    int RemoveBookmark(const std::string& key);
    int RemoveBookmarkFolder(const std::string& folder);

    // Filters.
    int LoadFilters();
    int GetFilterList(std::vector<tagFilterItem>& list) const;
    int GetFilter(const std::string& name, tagFilterItem& item) const;
    int DeleteFilter(const std::string& name);
    int GetFilterHeadlines(const std::string& name, std::vector<tagHeadlineItem>& list) const;
    // The first headline load has ended: filters become active; with fire
    // (the setting "FireFiltersOnLoad") each filter with an action fires for
    // its newest caught headline.
    void OnFirstLoadDone(bool fire);
    void FireFiltersOnLoad();
    bool ApplyFilters(const CZuvuHeadline& headline);
    int MigrateOldFilters();
    bool FiltersActive() const { return m_filtersActive; }

private:
    friend class CZuvuDocTestAccess;

    // The search result, headline or bookmark of a key; false when none.
    bool FindForStory(const std::string& key, CZuvuHeadline& out) const;
    void SendHint(const CCommunicationObject& hint);
    int Limit() const;
    bool Send(const std::string& line, bool counted);
    void Status(const std::string& text);
    int ShowMessage(const std::string& text, const std::string& caption, unsigned type);
    void RowOf(const CZuvuHeadline& h, const std::string& key, tagHeadlineItem& row) const;
    void RowOf(const CKeptHeadline& h, tagHeadlineItem& row) const;
    void Fire(const CFilter& filter, const tagHeadlineItem& row);
    int ReadBookmarkValue(const std::string& text, const std::string& prefix, int& number);

    IZuvuFrame* m_frame = nullptr;
    const void* m_mainWindow = nullptr;

    std::string SearchText;
    std::string PremiumSymbol;
    std::string StoryText;
    CZuvuSources m_sources;
    std::vector<CFilter> Filters;
    std::vector<std::string> BookmarkFolders;
    // Keyed by source code and arrival number (0 first).
    CKeptHeadlines Headlines;
    std::map<std::string, CZuvuHeadline> Bookmarks;
    // The folder of each loaded bookmark (empty: the top level).
    std::map<std::string, std::string> m_bookmarkFolder;
    std::map<std::string, int> FiredAlerts;
    bool m_filtersActive = false;
    // Keyed "Search" and a number that goes on from one search to the next.
    CKeptHeadlines SearchResults;
    bool m_hasSearchResults = false;
    bool m_headlinesRequested = false;
    // Every kept headline's source and story id, to keep each once.
    std::unordered_set<std::string> m_keptStories;
    std::string m_newestStamp; // YYYYMMDDHHMMSS of the newest kept headline
    bool m_catchingUp = false; // a request since the newest kept one is answered
    std::uint64_t m_refusedHeadlines = 0; // headlines dropped for their story id
    bool m_headlinesFull = false;     // the headline limit was logged
    bool m_searchFull = false;        // the search result limit was logged
};

} // namespace tw::zuvu
