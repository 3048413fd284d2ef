// The news document's headlines and searches: the requests, the kept
// headlines and search results, and the premium story symbol.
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

// Enter-symbol rounds before a premium symbol that never fits counts as Cancel.
constexpr int kPremiumAsks = 5;

// Texts a request line carries in a field: no field separator, no line end.
bool FitsRequestField(const std::string& text)
{
    // An empty text passes, so callers that need a value have to check for one themselves.
    return text.find_first_of(",\r\n") == std::string::npos;
}

} // namespace

// ---- headlines and searches ----

bool CZuvuDoc::RequestHeadlines()
{
    // The first call asks for today's headlines only. Later calls ask from the day of
    // m_newestStamp up to today, which AddHeadline keeps current, and turn on m_catchingUp so that
    // AddHeadline drops repeats.
    const std::time_t now = std::time(nullptr);
    std::tm local{};
    localtime_r(&now, &local);
    const std::string today = fmt::format("{:%Y%m%d}", local);
    std::string dates = today;
    if (m_headlinesRequested) {
        // Asked before: only what came since the newest headline kept (its
        // day to today); nothing kept yet, nothing to ask again.
        if (m_newestStamp.size() < 8) {
            return true;
        }
        const std::string since = m_newestStamp.substr(0, 8);
        // A newest stamp from an earlier day gives a range "since-today". When it is from today,
        // the single day already set is enough, and the repeats this brings back are caught by
        // m_keptStories.
        if (since < today) {
            dates = since + "-" + today;
        }
        m_catchingUp = true;
    }
    const int limit = Limit();
    const std::vector<std::string> codes = UniqueCodes(m_sources.GetSourceCodes());
    std::string batch;
    size_t inBatch = 0;
    for (size_t i = 0; i < codes.size(); ++i) {
        Status(fmt::format("Retrieving headlines ({})", codes[i]));
        batch += (inBatch == 0 ? "" : ":") + codes[i];
        ++inBatch;
        // A batch goes out when it is full or when the last code is reached, so a short final
        // batch is not lost. With a batch size of 2, codes A, B and C would go out as "A:B" and
        // then "C". Without codes nothing is sent.
        if (inBatch == kCodesPerRequest || i + 1 == codes.size()) {
            Send(fmt::format("NHL,{},,t,{},{},{}\r\n", batch, limit, dates, kTagHeadlines), true);
            batch.clear();
            inBatch = 0;
        }
    }
    m_headlinesRequested = true;
    return true;
}

int CZuvuDoc::RequestSearch(const std::string& symbols, const std::string& dates, bool withoutLimit)
{
    // A comma would shift every later field of the request and a line break would end it early, so
    // such text is refused before anything is sent or SearchText changes.
    if (!FitsRequestField(symbols) || !FitsRequestField(dates)) {
        ShowMessage("A search cannot hold a comma or a line break.", "", kMbOk | kMbIconError);
        return 0;
    }
    std::string codes;
    for (const auto& c : UniqueCodes(m_sources.GetSourceCodes())) {
        codes += c + ":";
    }
    // Removes the separator left by the loop, and also any that empty codes at the end of the list
    // would add.
    while (!codes.empty() && codes.back() == ':') {
        codes.pop_back();
    }
    Status(fmt::format("Retrieving headlines for symbol(s) {}", symbols));
    // Without a limit the field stays empty but keeps its comma, so the dates and the tag remain
    // in their places.
    const std::string limit = withoutLimit ? std::string() : std::to_string(Limit());
    Send(fmt::format("NHL,{},{},t,{},{},{}\r\n", codes, symbols, limit, dates, kTagSearch), true);
    SearchText = symbols;
    return 1;
}

// Returns 1 when the user cancels or there is no frame, 0 for any other result than OK, and
// otherwise what RequestSearch returns.
int CZuvuDoc::RunSearchDialog()
{
    SettingEntry entry;
    std::string symbols =
        SettingsStore::Instance().Find("CurrentSymbol", entry) ? SettingsStore::Instance().GetString("CurrentSymbol") : "";
    std::string dates;
    const int result = m_frame != nullptr ? m_frame->RunSearchDialog(symbols, dates) : kIdCancel;
    if (result == kIdCancel) {
        return 1;
    }
    if (result != kIdOk) {
        return 0;
    }
    // Unfit text goes to RequestSearch just for its error message. Doing this first leaves the
    // command line symbols, the window title and the CurrentSymbol setting as they were.
    if (!FitsRequestField(symbols) || !FitsRequestField(dates)) {
        return RequestSearch(symbols, dates, false);
    }
    auto& list = Globals().CommandLineSymbols;
    list.clear();
    SplitByComma(symbols + ":", list, ':');
    if (m_frame != nullptr) {
        m_frame->SetTitleSuffix(symbols);
    }
    // CurrentSymbol only prefills the dialog. Once a search is accepted it is emptied, so the next
    // dialog opens blank unless the setting is filled again.
    SettingsStore::Instance().SetString("CurrentSymbol", "");
    return RequestSearch(symbols, dates, false);
}

// Sorts one incoming record by its tag: search replies go to SearchResults, all others to
// Headlines once source, repeat and size checks pass. Only a headline kept in Headlines moves
// m_newestStamp, runs the filters and tells the views.
void CZuvuDoc::AddHeadline(const tagHeadlineItem& record, const std::string& tag)
{
    // The story id goes into the story request: a headline whose id would
    // cut that line is dropped (a flood of them logged in a few lines).
    if (!FitsRequestField(record.StoryId)) {
        // Logs the first ten refusals and then one in a thousand: numbers 1 to 10, 1000, 2000 and
        // so on.
        if (++m_refusedHeadlines <= 10 || m_refusedHeadlines % 1000 == 0) {
            spdlog::warn("Zuvu: headline dropped ({} so far): a request line cannot carry its story id \"{}\"",
                         m_refusedHeadlines, marketdata::PrintableSymbol(record.StoryId.substr(0, 80)));
        }
        return;
    }
    std::string stamp = record.TimeStamp;
    // With the separators gone, stamps of equal length compare as plain strings in time order, and
    // the first eight characters are the day that RequestHeadlines cuts out.
    std::erase_if(stamp, [](char c) { return c == ' ' || c == ':' || c == '-'; });
    CZuvuHeadline headline(record.StoryId, record.Source, stamp, record.Symbols, record.Headline, "");
    if (tag == kTagSearch) {
        if (SearchResults.size() >= kMaxSearchResults) {
            if (!m_searchFull) {
                m_searchFull = true;
                spdlog::warn("Zuvu: {} search results kept; the rest of the search is dropped", kMaxSearchResults);
            }
            return;
        }
        // The number has to be read before Add, so that the key is already in the headline when it
        // is stored. The "Search" prefix is what IsSearchKey looks for later to pick the right
        // list.
        headline.HeadlineKey = HeadlineKey("Search", SearchResults.NextNumber());
        SearchResults.Add(CKeptHeadline::Make(headline));
        m_hasSearchResults = true;
        return;
    }
    // This check stands after the search branch, so search results are kept whatever their source.
    if (!m_sources.IsSource(record.Source)) { // every source code of the configuration
        return;
    }
    // A headline asked for again after an outage is kept once: the reply
    // since the newest kept one names that one (and its like) again.
    std::string story = record.Source;
    // The separator keeps pairs apart that would otherwise join to the same text, such as "AB"
    // with "C" and "A" with "BC".
    story += '\x1f';
    story += record.StoryId;
    const bool catchUp = m_catchingUp && tag == kTagHeadlines;
    // Repeats are dropped only while catching up and only for headlines with a story id. Without
    // an id there is nothing to recognise them by, so they are kept again.
    if (catchUp && !record.StoryId.empty() && m_keptStories.count(story) != 0) {
        return;
    }
    if (Headlines.size() >= kMaxHeadlines) {
        if (!m_headlinesFull) {
            m_headlinesFull = true;
            spdlog::warn("Zuvu: {} headlines kept; further headlines are dropped", kMaxHeadlines);
        }
        return;
    }
    const std::string key = HeadlineKey(record.Source, Headlines.NextNumber());
    headline.HeadlineKey = key;
    Headlines.Add(CKeptHeadline::Make(headline));
    // Recorded for every kept headline with an id, not just during a catch-up, because a later
    // catch-up compares against the earlier ones.
    if (!record.StoryId.empty()) {
        m_keptStories.insert(std::move(story));
    }
    // Headlines can arrive out of order, so the stamp only ever moves forward. An older one must
    // not widen the next catch-up range.
    if (stamp > m_newestStamp) {
        m_newestStamp = stamp;
    }
    Status("");
    if (m_filtersActive) {
        ApplyFilters(headline);
    }
    CCommunicationObject hint;
    hint.NewHeadline = 1;
    hint.ItemKey = key;
    hint.ByTime = catchUp ? 1 : 0;
    hint.Selection = Globals().AllZuvuName;
    SendHint(hint);
}

// Appends to the list without clearing it; the result counts only the headlines added by this
// call.
int CZuvuDoc::GetSourceHeadlines(const std::string& code, std::vector<CKeptHeadline::Ref>& list) const
{
    int count = 0;
    for (const auto& h : Headlines.Items()) {
        if (h->Source() == code) {
            list.push_back(h);
            ++count;
        }
    }
    return count;
}

int CZuvuDoc::GetSourceHeadlines(const std::string& code, std::vector<tagHeadlineItem>& list) const
{
    std::vector<CKeptHeadline::Ref> kept;
    const int count = GetSourceHeadlines(code, kept);
    for (const auto& h : kept) {
        tagHeadlineItem row;
        RowOf(*h, row);
        list.push_back(std::move(row));
    }
    return count;
}

// Looks only among the kept headlines, so the key of a search result is not found here.
CKeptHeadline::Ref CZuvuDoc::FindHeadline(const std::string& key) const
{
    return Headlines.FindRef(key);
}

bool CZuvuDoc::GetHeadlineItem(const std::string& key, tagHeadlineItem& row) const
{
    const CKeptHeadline* h = Headlines.Find(key);
    if (h == nullptr) {
        return false;
    }
    RowOf(*h, row);
    return true;
}

// Appends to the caller's list, and the result is the number of kept headlines rather than the
// length of that list.
int CZuvuDoc::GetAllHeadlines(std::vector<CKeptHeadline::Ref>& list) const
{
    // Sorted when asked for: newest first, equal stamps in arrival order.
    const size_t start = list.size();
    list.insert(list.end(), Headlines.Items().begin(), Headlines.Items().end());
    // Sorting begins at the old end, so entries the caller already had stay in place. The start is
    // kept as an index because the insert may move the list's storage and invalidate iterators.
    std::stable_sort(list.begin() + static_cast<std::ptrdiff_t>(start), list.end(),
                     [](const CKeptHeadline::Ref& a, const CKeptHeadline::Ref& b) {
                         return a->TimeStamp() > b->TimeStamp();
                     });
    return static_cast<int>(Headlines.size());
}

int CZuvuDoc::GetAllHeadlines(std::vector<tagHeadlineItem>& list) const
{
    std::vector<CKeptHeadline::Ref> kept;
    const int count = GetAllHeadlines(kept);
    for (const auto& h : kept) {
        tagHeadlineItem row;
        RowOf(*h, row);
        list.push_back(std::move(row));
    }
    return count;
}

// Replaces the caller's list, unlike GetAllHeadlines and GetSourceHeadlines, which append.
int CZuvuDoc::GetSearchResults(std::vector<CKeptHeadline::Ref>& list) const
{
    list = SearchResults.Items();
    // In the order of their keys, as their numbers grow past six digits too.
    std::stable_sort(list.begin(), list.end(),
                     [](const CKeptHeadline::Ref& a, const CKeptHeadline::Ref& b) { return a->Key() < b->Key(); });
    return static_cast<int>(list.size());
}

int CZuvuDoc::GetSearchResults(std::vector<tagHeadlineItem>& list) const
{
    list.clear();
    std::vector<CKeptHeadline::Ref> kept;
    GetSearchResults(kept);
    for (const auto& h : kept) {
        tagHeadlineItem row;
        h->ToHeadlineItem(row);
        list.push_back(std::move(row));
    }
    return static_cast<int>(list.size());
}

void CZuvuDoc::ClearSearch()
{
    // Both flags must go back with the list: m_searchFull so that a later overflow is logged
    // again, m_hasSearchResults because nothing is left to show.
    SearchResults.Clear(SearchResults.NextNumber());
    m_searchFull = false;
    m_hasSearchResults = false;
}

bool CZuvuDoc::IsPremiumStory(const std::string& id)
{
    return id.size() == 16 && id.rfind("99", 0) == 0;
}

// Writes the symbol into the id from its third character on, two decimal digits for each
// upper-case character code. "IBM" gives 73, 66 and 77, so an id starting "99" becomes "99736677"
// followed by its old remainder. On failure out may already be partly overwritten, so use it only
// when the result is true.
bool CZuvuDoc::PremiumStoryId(const std::string& id, const std::string& symbol, std::string& out)
{
    if (symbol.empty() || symbol.size() > kMaxPremiumSymbol || id.size() < 2 + 2 * symbol.size()) {
        return false;
    }
    out = id;
    for (size_t k = 0; k < symbol.size(); ++k) {
        const int code = std::toupper(static_cast<unsigned char>(symbol[k]));
        // Each character has exactly two digits in the id, so a code outside 10 to 99 cannot be
        // written.
        if (code < 10 || code > 99) {
            return false;
        }
        out[2 + 2 * k] = static_cast<char>('0' + code / 10);
        out[3 + 2 * k] = static_cast<char>('0' + code % 10);
    }
    return true;
}

bool CZuvuDoc::SetPremiumSymbol(const std::string& symbol)
{
    const std::string upper = Upper(Trim(symbol));
    std::string probe;
    // A trial run against a 16-character id, the length IsPremiumStory demands, so a symbol
    // accepted here also fits a real premium id. The old symbol stays when the new one is refused.
    if (!PremiumStoryId(std::string(16, '9'), upper, probe)) {
        return false;
    }
    PremiumSymbol = upper;
    return true;
}

bool CZuvuDoc::AskPremiumSymbol()
{
    // Each round starts again from the symbol in force, not from the refused entry. Without a
    // frame the loop does not run and the result is false, as for Cancel.
    for (int round = 0; round < kPremiumAsks && m_frame != nullptr; ++round) {
        std::string symbol = PremiumSymbol;
        if (m_frame->AskPremiumSymbol(symbol) != kIdOk) {
            return false;
        }
        if (SetPremiumSymbol(symbol)) {
            return true;
        }
        ShowMessage(fmt::format("A premium symbol has 1 to {} letters, digits or punctuation marks.",
                                kMaxPremiumSymbol),
                    "", kMbOk | kMbIconError);
    }
    return false;
}

} // namespace tw::zuvu
