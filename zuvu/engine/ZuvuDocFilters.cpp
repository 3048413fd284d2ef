// The news document's filters: loading, listing and deleting them, firing
// them on headlines, and taking over the filters of the older layout.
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

namespace {

// The name of the single filter that MigrateOldFilters makes from the older alerts key. The older
// filters are converted under their own names.
constexpr const char* kOldAlertsName = "Alerts From Previous Install";

// An older list: items each followed by ",", the last one's comma optional.
std::vector<std::string> OldList(const std::string& text)
{
    std::vector<std::string> items;
    SplitByComma(text, items);
    return items;
}

} // namespace

// ---- filters ----

int CZuvuDoc::LoadFilters()
{
    // Migration comes first so that the filters it saves are read by this same load. Its result is
    // not needed: older keys it could not convert do not stop the stored filters from loading.
    MigrateOldFilters();
    Filters.clear();
    CZuvuKey zuvu(kZuvuKey);
    bool created = false;
    if (!zuvu.Create(&created)) {
        return 0;
    }
    // A key made just now holds no list, so there is nothing to read and the load counts as done.
    if (created) {
        return 1;
    }
    std::string list;
    const RegResult rc = zuvu.Read(kFilterListValue, list);
    // No list yet (the key was made for bookmarks or older filters): nothing to load.
    if (rc == RegFault::NotFound) {
        return 1;
    }
    // Any other read error is a failure, unlike a missing list. Filters was emptied above, so it
    // stays empty.
    if (!rc) {
        return 0;
    }
    list = Trim(list);
    if (list.empty()) {
        return 1;
    }
    std::vector<std::string> names;
    SplitByComma(list + ",", names);
    for (const auto& name : names) {
        CFilter filter;
        // A filter that fails to load is left out of memory only; its name stays in the stored
        // list.
        if (filter.Load(name, m_frame)) {
            Filters.push_back(filter);
        } else {
            spdlog::warn("Zuvu: the filter \"{}\" is listed but missing or damaged; left out", name);
        }
    }
    return 1;
}

namespace {

// The three texts are copied only when the filter has them, so an empty one leaves what item
// already holds. The symbols of the watchlists are not copied here; GetFilter adds them.
void FillItem(const CFilter& f, tagFilterItem& item)
{
    item.Name = f.Name;
    f.GetSources(item.Sources);
    f.GetWords(item.Words);
    f.GetSymbols(item.Symbols);
    f.GetWatchlists(item.Watchlists);
    item.MessageBoxMode = f.GetMessageBoxMode();
    item.SoundMode = f.GetSoundMode();
    if (!f.MessageBoxText.empty()) {
        item.MessageBoxText = f.MessageBoxText;
    }
    if (!f.WaveFile.empty()) {
        item.WaveFile = f.WaveFile;
    }
    if (!f.SpeechText.empty()) {
        item.SpeechText = f.SpeechText;
    }
}

} // namespace

int CZuvuDoc::GetFilterList(std::vector<tagFilterItem>& list) const
{
    for (const auto& f : Filters) {
        tagFilterItem item;
        FillItem(f, item);
        list.push_back(std::move(item));
    }
    return static_cast<int>(Filters.size());
}

// Looks only among the loaded filters and compares the trimmed name exactly, including case.
// Unlike GetFilterList it also hands out the symbols of the watchlists, which GetFilterHeadlines
// needs.
int CZuvuDoc::GetFilter(const std::string& name, tagFilterItem& item) const
{
    const std::string n = Trim(name);
    if (n.empty()) {
        return 0;
    }
    for (const auto& f : Filters) {
        if (f.Name == n) {
            FillItem(f, item);
            item.WatchlistSymbols.insert(item.WatchlistSymbols.end(), f.WatchlistSymbols.begin(),
                                         f.WatchlistSymbols.end());
            return 1;
        }
    }
    return 0;
}

int CZuvuDoc::DeleteFilter(const std::string& name)
{
    const std::string n = Trim(name);
    if (n.empty()) {
        return 0;
    }
    for (auto it = Filters.begin(); it != Filters.end(); ++it) {
        if (it->Name == n) {
            // The stored filter goes first. If that fails, the loaded one stays, so the two still
            // agree.
            if (!it->Delete()) {
                return 0;
            }
            Filters.erase(it);
            // Returning at once matters, because erase has made the loop's iterator invalid.
            return 1;
        }
    }
    return 0;
}

// Runs a filter over the headlines already kept. One match is enough: a filter with the symbol
// "ABC" and the word "merger" also catches "Merger talks" for another symbol. Rows are added to
// list source by source, so they are not in time order across sources.
int CZuvuDoc::GetFilterHeadlines(const std::string& name, std::vector<tagHeadlineItem>& list) const
{
    tagFilterItem item;
    if (GetFilter(name, item) == 0) {
        return 0;
    }
    // A filter that names only sources catches every headline of those sources.
    const bool noCriteria =
        item.Symbols.empty() && item.Watchlists.empty() && item.WatchlistSymbols.empty() && item.Words.empty();
    const SymbolSet watchlistSymbols(item.WatchlistSymbols.begin(), item.WatchlistSymbols.end());
    int count = 0;
    for (const auto& code : item.Sources) {
        std::vector<tagHeadlineItem> rows;
        GetSourceHeadlines(code, rows);
        for (auto& row : rows) {
            const bool caught = SymbolListed(item.Symbols, row.Symbols) || noCriteria ||
                                std::any_of(item.Words.begin(), item.Words.end(),
                                            [&](const std::string& w) {
                                                // Both sides go through Upper, so case does not
                                                // count, and a word also matches inside a longer
                                                // one: "art" is found in "Start of trading".
                                                return Upper(row.Headline).find(Upper(w)) != std::string::npos;
                                            }) ||
                                SymbolListed(watchlistSymbols, row.Symbols);
            if (caught) {
                // Rows leave here without a source name; FireFiltersOnLoad puts it back on the row
                // it fires.
                row.SourceName.clear();
                list.push_back(std::move(row));
                ++count;
            }
        }
    }
    return count;
}

void CZuvuDoc::Fire(const CFilter& filter, const tagHeadlineItem& row)
{
    // The row is put into a copy, so the filter in the list stays as it was loaded. Firing only
    // once is up to the callers, which keep FiredAlerts.
    CFilter copy = filter.ActionsOnly();
    copy.Item = row;
    copy.Fire(m_frame);
}

void CZuvuDoc::OnFirstLoadDone(bool fire)
{
    // Filters test new headlines from the end of the first load whatever
    // the setting; the setting only decides the firing on load.
    m_filtersActive = true;
    if (fire) {
        FireFiltersOnLoad();
    }
}

void CZuvuDoc::FireFiltersOnLoad()
{
    // Set here as well, so that a direct call also makes the filters active.
    m_filtersActive = true;
    for (const auto& f : Filters) {
        if (!f.HasAction()) {
            continue;
        }
        std::vector<tagHeadlineItem> rows;
        if (GetFilterHeadlines(f.Name, rows) == 0) {
            continue;
        }
        // The count above was not 0, so there is a first row. Only a later time stamp replaces the
        // choice: of rows at 10:00, 10:05 and 10:05, the second is taken.
        const tagHeadlineItem* newest = &rows.front();
        for (const auto& r : rows) {
            if (r.TimeStamp > newest->TimeStamp) {
                newest = &r;
            }
        }
        // ApplyFilters builds its key the same way, so a filter acts once per story whichever of
        // the two methods meets it first. The filter "Oil" and story "123" give "Oil_123". The two
        // forms must stay alike.
        const std::string fired = f.Name + "_" + newest->StoryId;
        if (FiredAlerts.count(fired) == 0) {
            tagHeadlineItem row = *newest;
            row.SourceName = m_sources.SourceName(row.Source);
            Fire(f, row);
            FiredAlerts[fired] = 1;
        }
    }
}

// Tests one headline against every loaded filter. The result is true only when an action was fired
// by this call; a match alone does not make it true.
bool CZuvuDoc::ApplyFilters(const CZuvuHeadline& headline)
{
    if (!m_filtersActive) {
        return false;
    }
    tagHeadlineItem row;
    // The views find the headline by the key in the hint, so headline must already have its
    // HeadlineKey when it comes here.
    RowOf(headline, headline.HeadlineKey, row);
    bool fired = false;
    for (const auto& f : Filters) {
        if (!f.Matches(row)) {
            continue;
        }
        // The hint goes out for every match, even when the filter has no action or has acted on
        // this story before. FiredAlerts holds back only the action.
        CCommunicationObject hint;
        hint.NewHeadline = 1;
        hint.ItemKey = headline.HeadlineKey;
        hint.FilterName = f.Name;
        hint.Selection = Globals().AllZuvuName;
        SendHint(hint);
        const std::string key = f.Name + "_" + row.StoryId;
        if (f.HasAction() && FiredAlerts.count(key) == 0) {
            Fire(f, row);
            FiredAlerts[key] = 1;
            fired = true;
        }
    }
    return fired;
}

// Turns the older alerts and filters into present ones and deletes each older key once its filter
// is saved. What could not be saved stays, so a later call tries it again. A result of 1 also
// covers "nothing to do" and "not yet possible"; 0 means an older value could not be read.
int CZuvuDoc::MigrateOldFilters()
{
    CZuvuKey zuvu(kZuvuKey);
    if (!zuvu.OpenToWrite()) {
        return 1;
    }
    CZuvuKey alerts = zuvu.Child(kOldAlertsKey);
    CZuvuKey filters = zuvu.Child(kOldFiltersKey);
    const bool haveAlerts = alerts.OpenToWrite().Ok();
    const bool haveFilters = filters.OpenToWrite().Ok();
    if (!haveAlerts && !haveFilters) {
        return 1;
    }
    // A filter needs a source: the older keys stay until the configuration
    // has given the source codes.
    if (m_sources.GetSourceCodes().empty()) {
        return 1;
    }
    // The older entries are read without any source, so each new filter is given all the codes.
    const std::vector<std::string> codes = UniqueCodes(m_sources.GetSourceCodes());
    if (haveAlerts) {
        std::string symbols;
        std::string watchlists;
        if (!alerts.Read(kOldSymbolsValue, symbols) || !alerts.Read(kOldWatchlistsValue, watchlists)) {
            // Leaving here keeps the older alerts key and also puts off the older filters, which
            // come after it.
            return 0;
        }
        CFilter f;
        f.SetName(kOldAlertsName);
        for (const auto& c : codes) {
            f.AddSource(c);
        }
        for (const auto& s : OldList(symbols)) {
            f.AddSymbol(s);
        }
        for (const auto& w : OldList(watchlists)) {
            f.AddWatchlist(w, m_frame);
        }
        // Converted alerts keep a message box, while the converted filters below get neither
        // message nor sound.
        f.MessageBoxMode = kMessageDefault;
        f.SoundMode = kSoundNone;
        // The key is closed before DeleteChild removes it.
        alerts.Close();
        // The new filter and the end of the old key are one save.
        if (!WriteSettings([&] { return f.Save() && zuvu.DeleteChild(kOldAlertsKey).Ok(); })) {
            spdlog::warn("Zuvu: the older alerts could not be saved as a filter; they are kept");
        }
    }
    if (haveFilters) {
        // The names are collected before the loop, because the loop deletes the children it has
        // converted.
        const std::vector<std::string> names = filters.ChildNames();
        bool allSaved = true;
        for (const auto& n : names) {
            CZuvuKey old = filters.Child(n);
            std::string symbols, text, watchlists;
            if (!old.OpenToWrite() || !old.Read(kOldSymbolsValue, symbols) || !old.Read(kOldWordsValue, text) ||
                !old.Read(kOldWatchlistsValue, watchlists)) {
                // Filters converted in earlier rounds stay converted. This one and those after it
                // wait for the next call.
                return 0;
            }
            old.Close();
            // Older words are parted by \x05, but OldList splits at commas: "oil\x05gas" becomes
            // "oil,gas" and gives two words.
            std::replace(text.begin(), text.end(), '\x05', ',');
            CFilter f;
            const bool named = f.SetName(n);
            for (const auto& c : codes) {
                f.AddSource(c);
            }
            for (const auto& s : OldList(symbols)) {
                f.AddSymbol(s);
            }
            for (const auto& w : OldList(text)) {
                f.AddWord(w);
            }
            for (const auto& w : OldList(watchlists)) {
                f.AddWatchlist(w, m_frame);
            }
            f.MessageBoxMode = kMessageNone;
            f.SoundMode = kSoundNone;
            // A name that SetName refuses stops the chain before Save, so that older filter stays
            // under its key.
            if (!WriteSettings([&] { return named && f.Save() && filters.DeleteChild(n).Ok(); })) {
                spdlog::warn("Zuvu: the older filter \"{}\" could not be saved; it is kept", n);
                allSaved = false;
            }
        }
        filters.Close();
        // The parent key goes only when no child failed; otherwise it would take the unsaved
        // filters with it. With no children at all, allSaved is still true and the empty key is
        // deleted.
        if (allSaved) {
            zuvu.DeleteChild(kOldFiltersKey);
        }
    }
    return 1;
}

} // namespace tw::zuvu
