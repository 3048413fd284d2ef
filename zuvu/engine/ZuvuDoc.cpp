#include "zuvu/engine/ZuvuDoc.h"

#include "client_framework/PriceText.h"
#include "client_framework/SettingsStore.h"
#include "client_framework/marketdata/SymbolHash.h"
#include "zuvu/engine/StoryPage.h"
#include "zuvu/engine/ZuvuGlobals.h"
#include "zuvu/engine/ZuvuRegistry.h"
#include "zuvu/engine/ZuvuText.h"

#include <fmt/chrono.h>
#include <fmt/format.h>
#include <spdlog/spdlog.h>
#include <tinyxml2.h>

#include <algorithm>
#include <cctype>
#include <ctime>
#include <set>

namespace tw::zuvu {

namespace {

// The headline limit while the frame has not registered its setting.
constexpr int kDefaultLimit = 100;
// Enter-symbol rounds before a premium symbol that never fits counts as Cancel.
constexpr int kPremiumAsks = 5;
// The older filter layout's values were read into buffers of this size.
constexpr uint32_t kOldValueBytes = 260;
constexpr const char* kOldAlertsName = "Alerts From Previous Install";

std::string Attribute(const tinyxml2::XMLElement* e, const char* name)
{
    const char* v = e->Attribute(name);
    return v != nullptr ? v : "";
}

// The four texts of a type element: "icon_id" names the closed-folder image.
void TypeTexts(const tinyxml2::XMLElement* e, std::string& type, std::string& name, std::string& auth,
               std::string& icon)
{
    for (const tinyxml2::XMLAttribute* a = e->FirstAttribute(); a != nullptr; a = a->Next()) {
        const std::string n = a->Name();
        if (n == "type") {
            type = a->Value();
        } else if (n == "name") {
            name = a->Value();
        } else if (n == "auth_code") {
            auth = a->Value();
        } else if (n == "icon_id") {
            icon = "5";
        }
    }
}

// Each code once, at its first place.
std::vector<std::string> UniqueCodes(const std::vector<std::string>& codes)
{
    std::vector<std::string> out;
    std::set<std::string> seen;
    for (const auto& c : codes) {
        if (seen.insert(c).second) {
            out.push_back(c);
        }
    }
    return out;
}

// Texts a request line carries in a field: no field separator, no line end.
bool FitsRequestField(const std::string& text)
{
    return text.find_first_of(",\r\n") == std::string::npos;
}

// A code from a reply that goes back into a request: no field or code list
// separator, no line end.
bool FitsRequestCode(const std::string& code)
{
    return code.find_first_of(",:\r\n") == std::string::npos;
}

bool IsSearchKey(const std::string& key)
{
    return key.rfind("Search", 0) == 0;
}

// An older list: items each followed by ",", the last one's comma optional.
std::vector<std::string> OldList(const std::string& text)
{
    std::vector<std::string> items;
    SplitByComma(text, items);
    return items;
}

} // namespace

CZuvuDoc::CZuvuDoc() = default;

CZuvuDoc::~CZuvuDoc()
{
    ClearSearch();
}

std::string CZuvuDoc::GetTitle() const
{
    const std::string& name = Globals().CommandLineName;
    return name.empty() ? kTitle : fmt::format("{} - {}", kTitle, name);
}

void CZuvuDoc::DeleteContents()
{
    Categories.clear();
}

// ---- frame access ----

bool CZuvuDoc::Send(const std::string& line, bool counted)
{
    if (m_frame == nullptr) {
        spdlog::warn("Zuvu: no Lookup connection; not sent: {}", Trim(line));
        return false;
    }
    return m_frame->SendLookupRequest(line, counted);
}

void CZuvuDoc::Status(const std::string& text)
{
    if (m_frame != nullptr) {
        m_frame->SetStatusText(text);
    }
}

int CZuvuDoc::ShowMessage(const std::string& text, const std::string& caption, unsigned type)
{
    if (m_frame == nullptr) {
        spdlog::warn("Zuvu: {}", text);
        return kIdOk;
    }
    return m_frame->MessageBox(text, caption, type);
}

void CZuvuDoc::SendHint(const CCommunicationObject& hint)
{
    if (m_frame != nullptr) {
        m_frame->UpdateAllViews(hint);
    }
}

int CZuvuDoc::Limit() const
{
    SettingEntry entry;
    if (!SettingsStore::Instance().Find("Limit", entry)) {
        return kDefaultLimit;
    }
    return SettingsStore::Instance().GetInt("Limit");
}

std::string CZuvuDoc::SourceName(const std::string& code) const
{
    const auto it = SourceNames.find(code);
    return it != SourceNames.end() ? it->second : std::string();
}

void CZuvuDoc::RowOf(const CZuvuHeadline& h, const std::string& key, tagHeadlineItem& row) const
{
    h.ToHeadlineItem(row);
    row.HeadlineKey = key;
    row.SourceName = SourceName(h.Source);
}

// ---- configuration ----

void CZuvuDoc::ParseConfiguration(const std::string& text)
{
    Status("Retrieving news configuration");
    if (text.empty()) {
        return;
    }
    tinyxml2::XMLDocument xml;
    if (xml.Parse(text.c_str(), text.size()) != tinyxml2::XML_SUCCESS || xml.RootElement() == nullptr ||
        xml.RootElement()->FirstChildElement() == nullptr) {
        return;
    }
    // A second configuration (twconnect greeted again) replaces the first.
    std::vector<CCategory> categories;
    std::vector<std::string> codes;
    std::map<std::string, std::string> names;
    std::string allZuvu;
    for (auto* c = xml.RootElement()->FirstChildElement(); c != nullptr; c = c->NextSiblingElement()) {
        if (std::string(c->Name()) != "category" || c->Attribute("name") == nullptr) {
            continue;
        }
        CCategory category(Attribute(c, "name"));
        if (category.Name == kAllZuvuCategory) {
            allZuvu = category.Name;
        }
        for (auto* m = c->FirstChildElement(); m != nullptr; m = m->NextSiblingElement()) {
            if (std::string(m->Name()) != "major_type") {
                continue;
            }
            std::string type, name, auth, icon;
            TypeTexts(m, type, name, auth, icon);
            if (!FitsRequestCode(type)) {
                spdlog::warn("Zuvu: news source \"{}\" dropped: a request line cannot carry its code", marketdata::PrintableSymbol(type));
                continue;
            }
            CMajorType major(type, name, auth, icon);
            names[type] = name;
            codes.push_back(type);
            for (auto* n = m->FirstChildElement(); n != nullptr; n = n->NextSiblingElement()) {
                if (std::string(n->Name()) != "minor_type") {
                    continue;
                }
                std::string mtype, mname, mauth, micon;
                TypeTexts(n, mtype, mname, mauth, micon);
                if (!FitsRequestCode(mtype)) {
                    spdlog::warn("Zuvu: news source \"{}\" dropped: a request line cannot carry its code",
                                 marketdata::PrintableSymbol(mtype));
                    continue;
                }
                names[mtype] = mname;
                codes.push_back(mtype);
                major.MinorTypes.emplace_back(mtype, mname, mauth, micon);
            }
            category.MajorTypes.push_back(std::move(major));
        }
        categories.push_back(std::move(category));
    }
    Categories = std::move(categories);
    SourceCodes = std::move(codes);
    SourceNames = std::move(names);
    Globals().AllZuvuName = allZuvu;

    // Filters of the older layout wait for source codes to convert.
    CRegKey zuvu;
    CRegKey old;
    if (zuvu.Open(HKEY_CURRENT_USER, kZuvuKey, KEY_READ) == ERROR_SUCCESS && !SourceCodes.empty() &&
        (old.Open(zuvu, "Alerts", KEY_READ) == ERROR_SUCCESS || old.Open(zuvu, "Filters", KEY_READ) == ERROR_SUCCESS)) {
        old.Close();
        LoadFilters();
    }
}

int CZuvuDoc::GetCategoryNames(std::vector<std::string>& names) const
{
    for (const auto& c : Categories) {
        names.push_back(c.Name);
    }
    return static_cast<int>(Categories.size());
}

int CZuvuDoc::GetMajorItems(const std::string& category, std::vector<tagMajorItem>& items) const
{
    for (const auto& c : Categories) {
        if (c.Name == category) {
            return c.GetMajorItems(items);
        }
    }
    return 0;
}

int CZuvuDoc::GetMinorItems(const std::string& category, const std::string& major,
                            std::vector<tagMinorItem>& items) const
{
    for (const auto& c : Categories) {
        if (c.Name == category) {
            const CMajorType* m = c.FindMajorType(major);
            return m != nullptr ? m->GetMinorItems(items) : 0;
        }
    }
    return 0;
}

bool CZuvuDoc::GetMajorItem(const std::string& category, const std::string& major, tagMajorItem& item) const
{
    for (const auto& c : Categories) {
        if (c.Name == category) {
            const CMajorType* m = c.FindMajorType(major);
            if (m == nullptr) {
                return false;
            }
            item = m->ToItem();
            return true;
        }
    }
    return false;
}

bool CZuvuDoc::GetMinorItem(const std::string& category, const std::string& major, const std::string& minor,
                            tagMinorItem& item) const
{
    std::vector<tagMinorItem> items;
    GetMinorItems(category, major, items);
    for (const auto& i : items) {
        if (i.Name == minor) {
            item = i;
            return true;
        }
    }
    return false;
}

bool CZuvuDoc::HasMinorTypes(const std::string& category, const std::string& major) const
{
    std::vector<tagMinorItem> items;
    return GetMinorItems(category, major, items) > 0;
}

// ---- headlines and searches ----

bool CZuvuDoc::RequestHeadlines()
{
    if (m_headlinesRequested) {
        return true;
    }
    const std::time_t now = std::time(nullptr);
    std::tm local{};
    localtime_r(&now, &local);
    const std::string today = fmt::format("{:%Y%m%d}", local);
    const int limit = Limit();
    const std::vector<std::string> codes = UniqueCodes(SourceCodes);
    std::string batch;
    size_t inBatch = 0;
    for (size_t i = 0; i < codes.size(); ++i) {
        Status(fmt::format("Retrieving headlines ({})", codes[i]));
        batch += (inBatch == 0 ? "" : ":") + codes[i];
        ++inBatch;
        if (inBatch == kCodesPerRequest || i + 1 == codes.size()) {
            Send(fmt::format("NHL,{},,t,{},{},{}\r\n", batch, limit, today, kTagHeadlines), true);
            batch.clear();
            inBatch = 0;
        }
    }
    m_headlinesRequested = true;
    return true;
}

int CZuvuDoc::RequestSearch(const std::string& symbols, const std::string& dates, bool withoutLimit)
{
    if (!FitsRequestField(symbols) || !FitsRequestField(dates)) {
        ShowMessage("A search cannot hold a comma or a line break.", "", kMbOk | kMbIconError);
        return 0;
    }
    std::string codes;
    for (const auto& c : UniqueCodes(SourceCodes)) {
        codes += c + ":";
    }
    while (!codes.empty() && codes.back() == ':') {
        codes.pop_back();
    }
    Status(fmt::format("Retrieving headlines for symbol(s) {}", symbols));
    const std::string limit = withoutLimit ? std::string() : std::to_string(Limit());
    Send(fmt::format("NHL,{},{},t,{},{},{}\r\n", codes, symbols, limit, dates, kTagSearch), true);
    SearchText = symbols;
    return 1;
}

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
    if (!FitsRequestField(symbols) || !FitsRequestField(dates)) {
        return RequestSearch(symbols, dates, false);
    }
    auto& list = Globals().CommandLineSymbols;
    list.clear();
    SplitByComma(symbols + ":", list, ':');
    if (m_frame != nullptr) {
        m_frame->SetTitleSuffix(symbols);
    }
    SettingsStore::Instance().SetString("CurrentSymbol", "");
    return RequestSearch(symbols, dates, false);
}

void CZuvuDoc::AddHeadline(const tagHeadlineItem& record, const std::string& tag)
{
    // The story id goes into the story request: a headline whose id would
    // cut that line is dropped (a flood of them logged in a few lines).
    if (!FitsRequestField(record.StoryId)) {
        if (++m_refusedHeadlines <= 10 || m_refusedHeadlines % 1000 == 0) {
            spdlog::warn("Zuvu: headline dropped ({} so far): a request line cannot carry its story id \"{}\"",
                         m_refusedHeadlines, marketdata::PrintableSymbol(record.StoryId.substr(0, 80)));
        }
        return;
    }
    std::string stamp = record.TimeStamp;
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
        headline.HeadlineKey = HeadlineKey("Search", m_searchCounter++);
        SearchResults[headline.HeadlineKey] = headline;
        m_hasSearchResults = true;
        return;
    }
    if (SourceNames.count(record.Source) == 0) { // every source code of the configuration
        return;
    }
    if (Headlines.size() >= kMaxHeadlines) {
        if (!m_headlinesFull) {
            m_headlinesFull = true;
            spdlog::warn("Zuvu: {} headlines kept; further headlines are dropped", kMaxHeadlines);
        }
        return;
    }
    const std::string key = HeadlineKey(record.Source, static_cast<int>(Headlines.size()));
    headline.HeadlineKey = key;
    const CZuvuHeadline& stored = Headlines[key] = headline;
    Status("");
    HeadlinesByTime.emplace(stored.TimeStamp, key);
    if (m_filtersActive) {
        ApplyFilters(stored);
    }
    CCommunicationObject hint;
    hint.NewHeadline = 1;
    hint.ItemKey = key;
    hint.Selection = Globals().AllZuvuName;
    SendHint(hint);
}

int CZuvuDoc::GetSourceHeadlines(const std::string& code, std::vector<tagHeadlineItem>& list) const
{
    int count = 0;
    for (const auto& [key, h] : Headlines) {
        if (h.Source == code) {
            tagHeadlineItem row;
            RowOf(h, key, row);
            list.push_back(std::move(row));
            ++count;
        }
    }
    return count;
}

bool CZuvuDoc::GetHeadlineItem(const std::string& key, tagHeadlineItem& row) const
{
    const auto it = Headlines.find(key);
    if (it == Headlines.end()) {
        return false;
    }
    RowOf(it->second, key, row);
    return true;
}

int CZuvuDoc::GetAllHeadlines(std::vector<tagHeadlineItem>& list) const
{
    for (const auto& [stamp, key] : HeadlinesByTime) {
        tagHeadlineItem row;
        RowOf(Headlines.at(key), key, row);
        list.push_back(std::move(row));
    }
    return static_cast<int>(HeadlinesByTime.size());
}

int CZuvuDoc::GetSearchResults(std::vector<tagHeadlineItem>& list) const
{
    list.clear();
    for (const auto& [key, h] : SearchResults) {
        tagHeadlineItem row;
        h.ToHeadlineItem(row);
        row.HeadlineKey = key;
        list.push_back(std::move(row));
    }
    return static_cast<int>(list.size());
}

void CZuvuDoc::ClearSearch()
{
    SearchResults.clear();
    m_searchFull = false;
    m_hasSearchResults = false;
}

bool CZuvuDoc::IsPremiumStory(const std::string& id)
{
    return id.size() == 16 && id.rfind("99", 0) == 0;
}

bool CZuvuDoc::PremiumStoryId(const std::string& id, const std::string& symbol, std::string& out)
{
    if (symbol.empty() || symbol.size() > kMaxPremiumSymbol || id.size() < 2 + 2 * symbol.size()) {
        return false;
    }
    out = id;
    for (size_t k = 0; k < symbol.size(); ++k) {
        const int code = std::toupper(static_cast<unsigned char>(symbol[k]));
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
    if (!PremiumStoryId(std::string(16, '9'), upper, probe)) {
        return false;
    }
    PremiumSymbol = upper;
    return true;
}

bool CZuvuDoc::AskPremiumSymbol()
{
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

// ---- stories ----

bool CZuvuDoc::OpenStory(const std::string& key)
{
    if (IsSearchKey(key)) {
        const auto it = SearchResults.find(key);
        if (it == SearchResults.end()) {
            return false;
        }
        Status(fmt::format("Requesting story {} from source {}.", it->second.StoryId, it->second.Source));
        Send(fmt::format("NSY,{},t,,{}{}\r\n", it->second.StoryId, kTagStory, key), false);
        return true;
    }
    const auto it = Headlines.find(key);
    if (it == Headlines.end()) {
        return false;
    }
    std::string id = it->second.StoryId;
    if (IsPremiumStory(id)) {
        if (PremiumSymbol.empty() && !AskPremiumSymbol()) {
            return true;
        }
        if (!PremiumStoryId(it->second.StoryId, PremiumSymbol, id)) {
            return true;
        }
    }
    Status(fmt::format("Requesting story {} from source {}.", id, it->second.Source));
    Send(fmt::format("NSY,{},t,,{}{}\r\n", id, kTagStory, key), false);
    return true;
}

bool CZuvuDoc::RequestBookmarkStory(const std::string& key)
{
    const auto it = Bookmarks.find(key);
    if (it == Bookmarks.end()) {
        return false;
    }
    Status(fmt::format("Requesting story {} from source {}.", it->second.StoryId, it->second.Source));
    Send(fmt::format("NSY,{},t,,{}{}\r\n", it->second.StoryId, kTagStory, key), false);
    return true;
}

int CZuvuDoc::EmailStory(const std::string& key, const std::string& address)
{
    const CZuvuHeadline* h = nullptr;
    if (key.rfind("Bookmarks", 0) == 0) {
        const auto it = Bookmarks.find(key);
        h = it != Bookmarks.end() ? &it->second : nullptr;
    } else {
        h = FindForStory(key);
    }
    // An address is one field of the request: no separator, line end or blank.
    const bool addressFits = !address.empty() && address.find_first_of(",\r\n \t") == std::string::npos;
    if (h == nullptr || !addressFits) {
        ShowMessage("Error occured while sending the email", "", kMbOk | kMbIconError);
        return 0;
    }
    Status(fmt::format("Requesting story {} from source {} to be emailed to {}.", h->StoryId, h->Source, address));
    Send(fmt::format("NSY,{},e,{},{}\r\n", h->StoryId, address, kTagEmail), false);
    return 1;
}

const CZuvuHeadline* CZuvuDoc::FindForStory(const std::string& key) const
{
    if (IsSearchKey(key)) {
        const auto it = SearchResults.find(key);
        return it != SearchResults.end() ? &it->second : nullptr;
    }
    if (const auto it = Headlines.find(key); it != Headlines.end()) {
        return &it->second;
    }
    const auto it = Bookmarks.find(key);
    return it != Bookmarks.end() ? &it->second : nullptr;
}

void CZuvuDoc::StoreStory(const std::string& text, const std::string& key)
{
    const CZuvuHeadline* h = FindForStory(key);
    if (h == nullptr) {
        return;
    }
    // Each line end loses its carriage return, in one pass over the text.
    std::string story;
    story.reserve(text.size());
    for (size_t i = 0; i < text.size(); ++i) {
        if (!(text[i] == '\r' && i + 1 < text.size() && text[i + 1] == '\n')) {
            story += text[i];
        }
    }
    story = Trim(story);
    // The Lookup port wraps a story in these markers; they are no part of it.
    if (story.rfind("<BEGIN>", 0) == 0) {
        story.erase(0, 7);
    }
    if (story.size() >= 5 && story.compare(story.size() - 5, 5, "<END>") == 0) {
        story.erase(story.size() - 5);
    }
    story = Trim(story);
    if (story.empty()) {
        return;
    }
    StoryText.clear();
    for (char c : story) {
        if (c == '\n') {
            StoryText += '\r';
        }
        StoryText += c;
    }
    if (!WriteStoryPage(PrepareStoryText(story), *h)) {
        return;
    }
    CCommunicationObject hint;
    hint.ItemKey = key;
    SendHint(hint);
}

std::string CZuvuDoc::StoryPagePath() const
{
    return zuvu::StoryPagePath(m_mainWindow);
}

bool CZuvuDoc::WriteStoryPage(const std::string& preparedStory, const CZuvuHeadline& headline)
{
    const std::string name = SourceName(headline.Source);
    const std::string page = StoryPageText(preparedStory, name.empty() ? headline.Source : name, headline.TimeStamp);
    if (!WriteFileReplacing(StoryPagePath(), page)) {
        spdlog::warn("Zuvu: cannot write the story page \"{}\"", StoryPagePath());
        return false;
    }
    return true;
}

void CZuvuDoc::BuildStyleBlock(std::string& out) const
{
    out = zuvu::BuildStyleBlock();
}

int CZuvuDoc::RewriteStoryPage(const std::string& key)
{
    const CZuvuHeadline* h = FindForStory(key);
    if (h == nullptr) {
        return 0;
    }
    if (IsPremiumStory(h->StoryId) && PremiumSymbol.empty() && !AskPremiumSymbol()) {
        return 0;
    }
    return WriteStoryPage(PrepareRewriteText(StoryText), *h) ? 1 : 0;
}

// ---- bookmarks ----

int CZuvuDoc::SaveBookmark(const std::string& key, const std::string& folder)
{
    const std::string k = Trim(key);
    if (k.empty()) {
        return 0;
    }
    const CZuvuHeadline* h = nullptr;
    if (IsSearchKey(k)) {
        const auto it = SearchResults.find(k);
        h = it != SearchResults.end() ? &it->second : nullptr;
    } else {
        const auto it = Headlines.find(k);
        h = it != Headlines.end() ? &it->second : nullptr;
    }
    if (h == nullptr) {
        return 0;
    }
    std::string id;
    std::string text;
    if (IsPremiumStory(h->StoryId)) {
        if (PremiumSymbol.empty() && !AskPremiumSymbol()) {
            return 0;
        }
        if (!PremiumStoryId(h->StoryId, PremiumSymbol, id)) {
            return 0;
        }
        text = h->Headline + " (" + PremiumSymbol + ")";
    }
    return h->SaveBookmark(folder, id, text);
}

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
                f = pos <= record.size() ? record.substr(pos) : std::string();
                pos = record.size() + 1;
                continue;
            }
            f = record.substr(pos, comma - pos);
            pos = comma + 1;
        }
        const std::string headline = pos <= record.size() ? record.substr(pos) : std::string();
        CZuvuHeadline h(fields[0], fields[1], fields[2], fields[3], headline, fields[4]);
        h.HeadlineKey = HeadlineKey(prefix, number++);
        m_bookmarkFolder[h.HeadlineKey] = folder;
        Bookmarks[h.HeadlineKey] = h;
        ++count;
    }
    return count;
}

int CZuvuDoc::LoadBookmarks()
{
    Bookmarks.clear();
    BookmarkFolders.clear();
    m_bookmarkFolder.clear();
    CRegKey zuvu;
    if (zuvu.Open(HKEY_CURRENT_USER, kZuvuKey, KEY_READ) != ERROR_SUCCESS) {
        return 0;
    }
    std::string list;
    if (ReadText(zuvu, "Bookmarks", list) == ERROR_SUCCESS && !list.empty()) {
        std::vector<std::string> folders;
        SplitByComma(list + ",", folders);
        int number = 1;
        for (const auto& folder : folders) {
            BookmarkFolders.push_back(folder);
            CRegKey key;
            std::string value;
            if (key.Open(HKEY_CURRENT_USER, std::string(kBookmarksKey) + "\\" + folder, KEY_READ) != ERROR_SUCCESS ||
                ReadText(key, "Value", value) != ERROR_SUCCESS) {
                return 0;
            }
            ReadBookmarkValue(value, folder, number);
        }
    }
    CRegKey top;
    std::string value;
    if (top.Open(HKEY_CURRENT_USER, kBookmarksKey, KEY_READ) == ERROR_SUCCESS &&
        ReadText(top, "Value", value) == ERROR_SUCCESS) {
        int number = 1;
        ReadBookmarkValue(value, "", number);
    }
    return 1;
}

int CZuvuDoc::GetBookmarkFolders(std::vector<std::string>& folders) const
{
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
    CRegKey target;
    const std::string path = folder.empty() ? std::string(kBookmarksKey) : std::string(kBookmarksKey) + "\\" + folder;
    std::string value;
    if (target.Open(HKEY_CURRENT_USER, path) != ERROR_SUCCESS || ReadText(target, "Value", value) != ERROR_SUCCESS) {
        return 0;
    }
    const std::string lead = it->second.StoryId + ",";
    std::string kept;
    size_t start = 0;
    for (size_t end = value.find('\x05'); end != std::string::npos; end = value.find('\x05', start)) {
        const std::string record = value.substr(start, end - start + 1);
        if (record.rfind(lead, 0) != 0) {
            kept += record;
        }
        start = end + 1;
    }
    kept += value.substr(start);
    if (WriteText(target, "Value", kept) != ERROR_SUCCESS) {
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
    CRegKey zuvu;
    std::string list;
    if (zuvu.Open(HKEY_CURRENT_USER, kZuvuKey) != ERROR_SUCCESS || ReadText(zuvu, "Bookmarks", list) != ERROR_SUCCESS) {
        return 0;
    }
    if (!RemoveListElement(list, folder) || WriteText(zuvu, "Bookmarks", list) != ERROR_SUCCESS) {
        return 0;
    }
    CRegKey bookmarks;
    return bookmarks.Open(HKEY_CURRENT_USER, kBookmarksKey) == ERROR_SUCCESS &&
                   bookmarks.RecurseDeleteKey(folder) == ERROR_SUCCESS
               ? 1
               : 0;
}

// ---- filters ----

int CZuvuDoc::LoadFilters()
{
    MigrateOldFilters();
    Filters.clear();
    CRegKey zuvu;
    uint32_t disposition = 0;
    if (zuvu.Create(HKEY_CURRENT_USER, kZuvuKey, KEY_ALL_ACCESS, &disposition) != ERROR_SUCCESS) {
        return 0;
    }
    if (disposition == REG_CREATED_NEW_KEY) {
        return 1;
    }
    std::string list;
    const long rc = ReadText(zuvu, "Filters", list);
    // No list yet (the key was made for bookmarks or older filters): nothing to load.
    if (rc == ERROR_FILE_NOT_FOUND) {
        return 1;
    }
    if (rc != ERROR_SUCCESS) {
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
        if (filter.Load(name, m_frame)) {
            Filters.push_back(filter);
        }
    }
    return 1;
}

namespace {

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
            if (!it->Delete()) {
                return 0;
            }
            Filters.erase(it);
            return 1;
        }
    }
    return 0;
}

int CZuvuDoc::GetFilterHeadlines(const std::string& name, std::vector<tagHeadlineItem>& list) const
{
    tagFilterItem item;
    if (GetFilter(name, item) == 0) {
        return 0;
    }
    const bool noCriteria =
        item.Symbols.empty() && item.Watchlists.empty() && item.WatchlistSymbols.empty() && item.Words.empty();
    int count = 0;
    for (const auto& code : item.Sources) {
        std::vector<tagHeadlineItem> rows;
        GetSourceHeadlines(code, rows);
        for (auto& row : rows) {
            const bool caught = SymbolListed(item.Symbols, row.Symbols) || noCriteria ||
                                std::any_of(item.Words.begin(), item.Words.end(),
                                            [&](const std::string& w) {
                                                return Upper(row.Headline).find(Upper(w)) != std::string::npos;
                                            }) ||
                                SymbolListed(item.WatchlistSymbols, row.Symbols);
            if (caught) {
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
    CFilter copy(filter);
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
    m_filtersActive = true;
    for (const auto& f : Filters) {
        if (!f.HasAction()) {
            continue;
        }
        std::vector<tagHeadlineItem> rows;
        if (GetFilterHeadlines(f.Name, rows) == 0) {
            continue;
        }
        const tagHeadlineItem* newest = &rows.front();
        for (const auto& r : rows) {
            if (r.TimeStamp > newest->TimeStamp) {
                newest = &r;
            }
        }
        const std::string fired = f.Name + "_" + newest->StoryId;
        if (FiredAlerts.count(fired) == 0) {
            tagHeadlineItem row = *newest;
            row.SourceName = SourceName(row.Source);
            Fire(f, row);
            FiredAlerts[fired] = 1;
        }
    }
}

bool CZuvuDoc::ApplyFilters(const CZuvuHeadline& headline)
{
    if (!m_filtersActive) {
        return false;
    }
    tagHeadlineItem row;
    RowOf(headline, headline.HeadlineKey, row);
    bool fired = false;
    for (const auto& f : Filters) {
        if (!f.Matches(row)) {
            continue;
        }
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

int CZuvuDoc::MigrateOldFilters()
{
    CRegKey zuvu;
    if (zuvu.Open(HKEY_CURRENT_USER, kZuvuKey) != ERROR_SUCCESS) {
        return 1;
    }
    CRegKey alerts;
    CRegKey filters;
    const bool haveAlerts = alerts.Open(zuvu, "Alerts") == ERROR_SUCCESS;
    const bool haveFilters = filters.Open(zuvu, "Filters") == ERROR_SUCCESS;
    if (!haveAlerts && !haveFilters) {
        return 1;
    }
    // A filter needs a source: the older keys stay until the configuration
    // has given the source codes.
    if (SourceCodes.empty()) {
        return 1;
    }
    const std::vector<std::string> codes = UniqueCodes(SourceCodes);
    if (haveAlerts) {
        std::string symbols;
        std::string watchlists;
        if (ReadText(alerts, "Symbols", symbols, kOldValueBytes) != ERROR_SUCCESS ||
            ReadText(alerts, "Watchlists", watchlists, kOldValueBytes) != ERROR_SUCCESS) {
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
        f.MessageBoxMode = kMessageDefault;
        f.SoundMode = kSoundNone;
        alerts.Close();
        if (f.Save()) {
            zuvu.RecurseDeleteKey("Alerts");
        } else {
            spdlog::warn("Zuvu: the older alerts could not be saved as a filter; they are kept");
        }
    }
    if (haveFilters) {
        std::vector<std::string> names;
        std::string name;
        for (uint32_t i = 0; filters.EnumKey(i, name) == ERROR_SUCCESS; ++i) {
            names.push_back(name);
        }
        bool allSaved = true;
        for (const auto& n : names) {
            CRegKey old;
            std::string symbols, text, watchlists;
            if (old.Open(filters, n) != ERROR_SUCCESS || ReadText(old, "Symbols", symbols, kOldValueBytes) != ERROR_SUCCESS ||
                ReadText(old, "Text", text, kOldValueBytes) != ERROR_SUCCESS ||
                ReadText(old, "Watchlists", watchlists, kOldValueBytes) != ERROR_SUCCESS) {
                return 0;
            }
            old.Close();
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
            if (named && f.Save()) {
                filters.RecurseDeleteKey(n);
            } else {
                spdlog::warn("Zuvu: the older filter \"{}\" could not be saved; it is kept", n);
                allSaved = false;
            }
        }
        filters.Close();
        if (allSaved) {
            zuvu.RecurseDeleteKey("Filters");
        }
    }
    return 1;
}

} // namespace tw::zuvu
