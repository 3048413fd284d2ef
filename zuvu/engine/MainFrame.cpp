/*
 * Drives the news traffic: it sends requests, sorts replies by connection and three-letter prefix,
 * and passes finished pieces to the document. A greeting starts the news stream and asks for the
 * configuration; the configuration's end line triggers the headline load or a start-up search; end
 * lines count m_outstanding down until the load is done. Configuration and story text gather in
 * member buffers across many lines, so a closed Lookup connection has to reset them together with
 * the count. Two flags, for a greeting and a finished load since the last drop, help decide when
 * the list counts as live again.
 */
#include "zuvu/engine/MainFrame.h"

#include "client_framework/ConfigWriter.h"

#include "client_framework/PriceText.h"
#include "client_framework/SettingsStore.h"
#include "zuvu/engine/ZuvuCommandLineInfo.h"
#include "zuvu/engine/ZuvuGlobals.h"
#include "zuvu/engine/ZuvuRegistry.h"

#include <spdlog/spdlog.h>

#include <cstdlib>
#include <filesystem>

namespace tw::zuvu {

namespace {

constexpr unsigned kMbIconInformation = 0x0040;

bool Contains(std::string_view text, std::string_view part)
{
    return text.find(part) != std::string_view::npos;
}

std::string_view WithoutLineEnd(std::string_view line)
{
    while (!line.empty() && (line.back() == '\r' || line.back() == '\n')) {
        line.remove_suffix(1);
    }
    return line;
}

std::string JoinSymbols(const std::vector<std::string>& symbols, char separator)
{
    std::string text;
    for (const std::string& symbol : symbols) {
        if (!text.empty()) {
            text += separator;
        }
        text += symbol;
    }
    return text;
}

// The document's progress texts, by the work they tell of.
bool TellsOfLoad(std::string_view text)
{
    return text == "Retrieving news configuration" || text.starts_with("Retrieving headlines (");
}
bool TellsOfSearch(std::string_view text)
{
    return text.starts_with("Retrieving headlines for symbol(s) ");
}
bool TellsOfEmail(std::string_view text)
{
    // Story and mail requests begin alike, so the mail text is told apart by its middle part, and
    // TellsOfStory has to rule it out.
    return text.starts_with("Requesting story ") && Contains(text, " to be emailed to ");
}
bool TellsOfStory(std::string_view text)
{
    return text.starts_with("Requesting story ") && !TellsOfEmail(text);
}

} // namespace

CMainFrame::CMainFrame(CKorvexWinAppEx* app) : CKorvexMainFrame(app)
{
    Globals().SelectedFilterName.clear();
    Globals().AllZuvuName.clear();
    // The document holds a pointer back to this frame, which the destructor takes away again
    // before the members are destroyed.
    m_document.SetFrame(this);
}

CMainFrame::~CMainFrame()
{
    m_document.SetFrame(nullptr);
}

void CMainFrame::SetCommandLine(const CZuvuCommandLineInfo& info)
{
    SplitByComma(info.m_symbol, Globals().CommandLineSymbols);
    Globals().CommandLineName = info.Name;
    m_keyword = info.Keyword;
}

void CMainFrame::RegisterSettings()
{
    SettingsStore& store = SettingsStore::Instance();
    store.RegisterInt("Search Type", 1);
    store.RegisterString("CurrentSymbol", "");
    store.RegisterBool("FireFiltersOnLoad", false);
    store.RegisterInt("Limit", 100);
    store.RegisterInt("TreeWidth", 200);
    // Registering writes the default when nothing is stored: look first.
    m_listHeightStored = !CConfigWriter(ProfileName(), "ApplicationSettings").GetString("ListHeight", "").empty();
    store.RegisterInt("ListHeight", 183);
    // The tree's folder the user last opened (the tree keeps it).
    store.RegisterString("SelectedFolder", "");
}

int CMainFrame::OnCreate()
{
    if (CKorvexMainFrame::OnCreate() == -1) {
        return -1;
    }
    Links().StartConnections();
    m_document.LoadFilters();
    return 0;
}

const ConnectionTable& CMainFrame::Connections() const
{
    static const ConnectionTable table = {AdminPort(), Level1Port(), LookupPort()};
    return table;
}

std::string CMainFrame::GetWorkspaceCommandLine() const
{
    // One value the command line reads back: the symbols joined by ",".
    const std::vector<std::string>& symbols = Globals().CommandLineSymbols;
    // Two symbols ABC and XYZ give -symbol ABC,XYZ; ApplyCommandLinePlacement takes such a list
    // apart again with SplitByComma.
    return symbols.empty() ? std::string() : "-symbol " + JoinSymbols(symbols, ',');
}

void CMainFrame::ApplyCommandLinePlacement(const CKorvexCommandLineInfo& info)
{
    // An empty symbol leaves the symbols from SetCommandLine in place instead of clearing them.
    if (!info.m_symbol.empty()) {
        SplitByComma(info.m_symbol, Globals().CommandLineSymbols);
    }
    // Without symbols the window shows the name the command line gave it.
    CKorvexMainFrame::SetTitleSuffix(info.m_symbol.empty() ? Globals().CommandLineName : info.m_symbol);
    CKorvexMainFrame::ApplyCommandLinePlacement(info);
}

void CMainFrame::OnSearchSymbolChosen()
{
    CCommunicationObject empty;
    UpdateAllViews(empty);
    if (m_document.RunSearchDialog() == 1) {
        UpdateAllViews(empty);
    }
}

bool CMainFrame::SendWhenConnected(int index, const std::string& text)
{
    CTidewellClientAppSocket* socket = Links().GetSocket(index);
    if (socket == nullptr) {
        return false;
    }
    // A socket still connecting drops what is sent to it: the text waits
    // for the connection and goes out after its handshake.
    if (socket->IsConnected()) {
        Links().SendToSocket(index, text);
    } else {
        socket->SetPendingCommand(text);
    }
    return true;
}

void CMainFrame::OnSystemMessage(std::string_view line)
{
    if (Contains(line, "S,IP,")) {
        // The flag is set before the requests go out, so that a load asked for from here on counts
        // as news since the drop. Either connection may still be connecting when the greeting is
        // read; SendWhenConnected then leaves the text waiting on that socket.
        m_greetedSinceDrop = true;
        SendWhenConnected(kLevel1Connection, kNewsOn);
        SendWhenConnected(kLookupConnection, kConfigRequest);
    }
}

void CMainFrame::OnFeedConnected()
{
    CKorvexMainFrame::OnFeedConnected();
    if (m_loadedSinceDrop) {
        Links().DataShown();
    }
}

void CMainFrame::OnFeedDisconnected()
{
    CKorvexMainFrame::OnFeedDisconnected();
    // Both flags fall together. OnHeadlinesEnd copies the greeting flag, so a load that was under
    // way before the drop cannot make the list live again.
    m_greetedSinceDrop = false;
    m_loadedSinceDrop = false;
}

void CMainFrame::OnZuvuMessage(std::string_view line)
{
    if (!Links().LineFrom(kLevel1Connection)) {
        return; // the news stream is the Level1 connection's
    }
    Links().DataShown();
    ParseHeadlineLine(WithoutLineEnd(line), std::string());
}

void CMainFrame::OnLookupMessage(std::string_view line)
{
    if (!Links().LineFrom(kLookupConnection)) {
        return; // configuration, headlines and stories come from the Lookup connection only
    }
    line = WithoutLineEnd(line);
    // A line shorter than three characters yields itself here and matches none of the prefixes.
    const std::string_view prefix = line.substr(0, 3);
    if (prefix == "LSe") {
        AddSymbolSearchResult(line);
    } else if (prefix == "LCo") {
        OnConfigReply(line);
    } else if (prefix == "LSt") {
        OnStoryReply(line);
    } else if (prefix == "LEm") {
        // The mail is sent by the news server; only the reply's end is read.
        if (Contains(line, "!ENDMSG!")) {
            EndStatus(eWork::Email, std::string());
        }
    } else if (prefix == "LHe") {
        if (Contains(line, "!ENDMSG!")) {
            OnHeadlinesEnd(line);
        } else {
            OnHeadlineReply(line);
        }
    }
}

void CMainFrame::AppendBounded(std::string& text, std::string_view part, size_t limit, bool& cut, const char* what)
{
    // Once a part does not fit, every later one is dropped too, even one that would fit, so the
    // kept text is an unbroken beginning. With a limit of 10 and 8 bytes held, a 3-byte part sets
    // cut and a following 1-byte part is ignored. The flag also holds the warning to one until the
    // caller resets it.
    if (!cut && text.size() + part.size() <= limit) {
        text.append(part);
    } else if (!cut) {
        cut = true;
        spdlog::warn("Zuvu: the {} passes {} bytes; the rest of it is dropped", what, limit);
    }
}

void CMainFrame::OnHeadlinesEnd(std::string_view line)
{
    // An end line nobody counted leaves the count at 0 rather than wrapping,
    // so later loads still end with the done text.
    if (m_outstanding > 0) {
        --m_outstanding;
    }
    if (Contains(line, kTagSearch)) {
        EndStatus(eWork::Search, std::string());
        CCommunicationObject hint;
        hint.SearchDone = 1;
        UpdateAllViews(hint);
        return;
    }
    // With three requests under way, the first two end lines leave the count at 2 and 1 and return
    // here; the third goes on to finish the load.
    if (m_outstanding != 0) {
        return;
    }
    Links().DataShown(); // every headline asked for is in
    // Copied rather than set to true: a load that ends after a drop with no new greeting was asked
    // for before that drop and does not count as fresh.
    m_loadedSinceDrop = m_greetedSinceDrop;
    SetStatusText(kDoneText);
    const bool fire = SettingsStore::Instance().GetBool("FireFiltersOnLoad");
    if (!m_firstLoadDone) {
        m_firstLoadDone = true;
        m_document.OnFirstLoadDone(fire);
    } else if (fire) {
        m_document.FireFiltersOnLoad();
    }
    if (m_document.CatchingUp()) {
        // The outage's headlines took their places in the list shown; the
        // user's list stays as it is.
        m_document.EndCatchUp();
        return;
    }
    // A full load returns the user to the whole list, so old search results go before the views
    // are told to select it.
    if (m_document.HasSearchResults()) {
        m_document.ClearSearch();
    }
    CCommunicationObject hint;
    hint.Selection = kAllZuvuCategory;
    UpdateAllViews(hint);
}

void CMainFrame::OnHeadlineReply(std::string_view line)
{
    const size_t first = line.find(',');
    if (first == std::string_view::npos || first == 0) {
        return;
    }
    const size_t second = line.find(',', first + 1);
    if (second == std::string_view::npos) {
        return;
    }
    // A reply's headlines carry its request id (a news line on Level1 none).
    ParseHeadlineLine(line.substr(second + 1), Contains(line, kTagSearch) ? kTagSearch : kTagHeadlines);
}

void CMainFrame::ParseHeadlineLine(std::string_view text, const std::string& tag)
{
    std::string_view fields[5];
    size_t start = 0;
    for (std::string_view& field : fields) {
        // Just the first five commas split the text: x,SRC,17,ABC,20240305143015,Up, then down
        // keeps "Up, then down" whole as the headline. The first field is cut out but not used.
        const size_t comma = text.find(',', start);
        if (comma == std::string_view::npos) {
            return;
        }
        field = text.substr(start, comma - start);
        start = comma + 1;
    }
    tagHeadlineItem item;
    item.Source = std::string(fields[1]);
    item.StoryId = std::string(fields[2]);
    item.Symbols = std::string(fields[3]);
    item.TimeStamp = std::string(fields[4]);
    item.Headline = std::string(text.substr(start));
    m_document.AddHeadline(item, tag);
}

void CMainFrame::OnConfigReply(std::string_view line)
{
    if (!Contains(line, "!ENDMSG!")) {
        // The first eleven characters are not part of the configuration, and a line no longer than
        // that adds nothing. Unlike in OnStoryReply, no line end is put back between the pieces.
        if (line.size() > 11) {
            AppendBounded(m_configText, line.substr(11), kMaxConfigBytes, m_configCut, "configuration");
        }
        return;
    }
    m_document.ParseConfiguration(m_configText);
    // Clearing alone may keep the capacity; shrink_to_fit asks for the memory to be given back,
    // since this buffer can grow to megabytes and is idle until the next configuration.
    m_configText.clear();
    m_configText.shrink_to_fit();
    m_configCut = false;
    CCommunicationObject hint;
    hint.ConfigLoaded = 1;
    const std::vector<std::string>& symbols = Globals().CommandLineSymbols;
    // Symbols or a keyword from the command line turn the start-up load into a search.
    // RequestSearch gets the symbols joined by colons, as ABC:XYZ, not by the commas of the
    // command line.
    if (symbols.empty() && m_keyword.empty()) {
        if (!m_document.RequestHeadlines()) {
            MessageBox("Failed to Get the Headlines", BoxCaption(), kMbIconError);
        }
    } else {
        if (m_document.RequestSearch(JoinSymbols(symbols, ':'), std::string(), true) == 0) {
            MessageBox("Unable to Find any Zuvu Items.", BoxCaption(), kMbIconInformation);
        }
        hint.Selection = "Search";
    }
    // Nothing asked for (no source codes, or the headlines came in an
    // earlier greeting's load): the load ends with the configuration.
    if (m_outstanding == 0) {
        EndStatus(eWork::Load, std::string());
        Links().DataShown(); // nothing more to come for the list
        m_loadedSinceDrop = m_greetedSinceDrop;
    }
    UpdateAllViews(hint);
}

void CMainFrame::OnStoryReply(std::string_view line)
{
    if (!Contains(line, "!ENDMSG!")) {
        const size_t first = line.find(',');
        if (first == std::string_view::npos || first == 0) {
            return;
        }
        const size_t second = line.find(',', first + 1);
        if (second != std::string_view::npos) {
            // OnLookupMessage took the line end off, so a CR LF is put back after each line. Both
            // appends share the cut flag: when a line passes the limit, its line end is dropped
            // with it.
            AppendBounded(m_storyText, line.substr(second + 1), kMaxStoryBytes, m_storyCut, "story");
            AppendBounded(m_storyText, "\r\n", kMaxStoryBytes, m_storyCut, "story");
        }
        return;
    }
    // The tag is the end line's text from the seventh character up to the next comma, or to the
    // end of the line when no comma follows.
    std::string_view tag = line.size() > 6 ? line.substr(6) : std::string_view();
    tag = tag.substr(0, tag.find(','));
    EndStatus(eWork::Story, std::string());
    m_document.StoreStory(m_storyText, std::string(tag));
    m_storyText.clear();
    m_storyText.shrink_to_fit();
    m_storyCut = false;
}

void CMainFrame::OnConnectionClosed(int index)
{
    if (index != kLookupConnection) {
        return;
    }
    // No reply asked for on this connection will come, and a reply cut off
    // must not run into one on the next connection.
    m_outstanding = 0;
    // The end lines that would have ended the catching up are lost with the connection, so it is
    // ended here.
    m_document.EndCatchUp();
    m_configText.clear();
    m_configCut = false;
    m_storyText.clear();
    m_storyCut = false;
    EndStatus(eWork::Any, kFeedDownText);
}

void CMainFrame::EndStatus(eWork work, const std::string& replacement)
{
    const std::string_view text = m_statusText;
    bool ended = false;
    switch (work) {
    case eWork::Load:
        ended = TellsOfLoad(text);
        break;
    case eWork::Search:
        ended = TellsOfSearch(text);
        break;
    case eWork::Story:
        ended = TellsOfStory(text);
        break;
    case eWork::Email:
        ended = TellsOfEmail(text);
        break;
    case eWork::Any:
        ended = TellsOfLoad(text) || TellsOfSearch(text) || TellsOfStory(text) || TellsOfEmail(text);
        break;
    }
    // Any other text, such as the done text, stays. The view into m_statusText must not be read
    // after this point, since SetStatusText overwrites that string.
    if (ended) {
        SetStatusText(replacement);
    }
}

bool CMainFrame::SendLookupRequest(const std::string& line, bool counted)
{
    const int sent = Links().SendToSocket(kLookupConnection, line);
    // A request sent in part counts as failed. The count rises just for a whole line, because it
    // takes an answered request to bring the end line that lowers it again. Negative results are
    // ruled out before the cast, which would turn them into huge sizes.
    const bool whole = sent >= 0 && static_cast<size_t>(sent) == line.size();
    if (whole && counted) {
        ++m_outstanding;
    }
    return whole;
}

int CMainFrame::AskPremiumSymbol(std::string& symbol)
{
    return m_zuvuWindow != nullptr ? m_zuvuWindow->AskPremiumSymbol(symbol) : kIdCancel;
}

int CMainFrame::RunSearchDialog(std::string& symbols, std::string& dates)
{
    return m_zuvuWindow != nullptr ? m_zuvuWindow->RunSearchDialog(symbols, dates) : kIdCancel;
}

void CMainFrame::UpdateAllViews(const CCommunicationObject& hint)
{
    if (m_zuvuWindow != nullptr) {
        m_zuvuWindow->UpdateAllViews(hint);
    }
}

void CMainFrame::ShowAlertWindow(const std::string& title, const std::string& text)
{
    if (m_zuvuWindow != nullptr) {
        m_zuvuWindow->ShowAlertWindow(title, text);
    } else {
        spdlog::info("Alert {}: {}", title, text);
    }
}

bool CMainFrame::OnPremiumSymbolEntered(const std::string& symbol, const std::string& shownKey)
{
    m_document.SetPremiumSymbol(symbol);
    tagHeadlineItem row;
    return !shownKey.empty() && m_document.GetHeadlineItem(shownKey, row) && CZuvuDoc::IsPremiumStory(row.StoryId);
}

void CMainFrame::OnClose()
{
    const std::string page = m_document.StoryPagePath();
    if (!page.empty()) {
        // The error_code form reports a failed removal without throwing, so a page that is already
        // gone or still in use does not stop the pane sizes from being stored.
        std::error_code error;
        std::filesystem::remove(page, error);
    }
    if (m_zuvuWindow != nullptr) {
        // The two splitter positions together.
        WriteSettingsToldByStore([&] {
            SettingsStore::Instance().SetInt("TreeWidth", m_zuvuWindow->TreeWidth());
            SettingsStore::Instance().SetInt("ListHeight", m_zuvuWindow->ListHeight());
            return true;
        });
    }
}

sZuvuWindowConfig CMainFrame::LoadWindowConfig()
{
    sZuvuWindowConfig config;
    CZuvuKey key(kWindowConfigKey);
    if (!key.Open()) {
        return config;
    }
    uint32_t state = 0;
    // The state is read on its own, so it is kept even when one of the five placement texts is
    // missing.
    if (key.Read(kWindowStateValue, state).Ok()) {
        config.State = state;
    }
    std::string texts[5];
    const sTextValue values[5] = {kWindowAlwaysOnTopValue, kWindowLeftValue, kWindowTopValue, kWindowHeightValue,
                                  kWindowWidthValue};
    for (int i = 0; i < 5; ++i) {
        // One missing value rejects the whole placement. The fields are filled after the loop, so
        // a caller gets either all five or the defaults.
        if (!key.Read(values[i], texts[i])) {
            return config;
        }
    }
    config.Complete = true;
    config.AlwaysOnTop = texts[0] == "1";
    // The texts follow the order of the values array, with height before width. atoi turns text
    // that is no number into 0.
    config.Left = std::atoi(texts[1].c_str());
    config.Top = std::atoi(texts[2].c_str());
    config.Height = std::atoi(texts[3].c_str());
    config.Width = std::atoi(texts[4].c_str());
    return config;
}

} // namespace tw::zuvu
