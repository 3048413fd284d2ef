/*
 * Ties a program's links, settings, window and sibling programs together. Events from the links
 * enter through the nested Link object, which picks a handler by a line's first byte or turns a
 * feed change into a status text followed by a hook. The window and the app may both be missing,
 * so steps that need one test for it first. OnCreate attaches the settings writer before the
 * settings are registered, and builds the ribbon before OnRibbonCreated runs. A symbol picked,
 * typed or found by search is stored in one setting first, and a hook then acts on it.
 */
#include "client_framework/KorvexMainFrame.h"

#include "client_framework/ConfigWriter.h"
#include "client_framework/KorvexCommandLineInfo.h"
#include "client_framework/KorvexWinAppEx.h"
#include "client_framework/SettingsStore.h"
#include "client_framework/SiblingPrograms.h"
#include "client_framework/WorkspaceSave.h"
#include "client_framework/marketdata/SymbolHash.h"
#include "platform/ProgramLauncher.h"
#include "platform/Registry.h"

#include <fmt/format.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <set>

namespace tw {

namespace {

constexpr const char* kSettingsSection = "ApplicationSettings";

using Hook = void (CKorvexMainFrame::*)(std::string_view);

// The hook of each kind of line, by the line's first byte.
std::array<Hook, 256> MakeHooks()
{
    std::array<Hook, 256> hooks;
    // The fill comes first, so a byte without an entry below still has a valid hook; an unset
    // member pointer would crash the call in OnLinkLine.
    hooks.fill(&CKorvexMainFrame::OnOtherMessage);
    hooks['Q'] = &CKorvexMainFrame::OnQuoteMessage;
    hooks['P'] = &CKorvexMainFrame::OnSummaryMessage;
    hooks['F'] = &CKorvexMainFrame::OnFundamentalMessage;
    hooks['Z'] = &CKorvexMainFrame::OnMessageZ;
    hooks['2'] = &CKorvexMainFrame::OnMessage2;
    hooks['3'] = &CKorvexMainFrame::OnMessage3;
    hooks['4'] = &CKorvexMainFrame::OnMessage4;
    hooks['5'] = &CKorvexMainFrame::OnMessage5;
    hooks['6'] = &CKorvexMainFrame::OnMessage6;
    hooks['0'] = &CKorvexMainFrame::OnMessage0;
    hooks['7'] = &CKorvexMainFrame::OnMessage7;
    hooks['8'] = &CKorvexMainFrame::OnMessage8;
    hooks['9'] = &CKorvexMainFrame::OnMessage9;
    hooks['R'] = &CKorvexMainFrame::OnRegionalMessage;
    hooks['M'] = &CKorvexMainFrame::OnMessageM;
    hooks['N'] = &CKorvexMainFrame::OnZuvuMessage;
    hooks['S'] = &CKorvexMainFrame::OnSystemMessage;
    hooks['T'] = &CKorvexMainFrame::OnTimeMessage;
    hooks['n'] = &CKorvexMainFrame::OnNotFoundMessage;
    hooks['q'] = &CKorvexMainFrame::OnMessageLowerQ;
    hooks['L'] = &CKorvexMainFrame::OnLookupMessage;
    hooks['A'] = &CKorvexMainFrame::OnMessageA;
    return hooks;
}

// twconnect and the eight display programs: nothing else is ever started.
std::set<std::string> LaunchablePrograms()
{
    // twconnect is added by hand, next to the names taken from the program constants. This set is
    // the list the launcher is built with, so a new program has to appear in one of the two
    // places.
    std::set<std::string> names{std::string(kTwconnectBinary)};
    for (const auto& program : AllProgramConstants()) {
        names.insert(program.BinaryName());
    }
    return names;
}

} // namespace

// The frame's side of its links: their events become the frame's texts and
// hooks.
class CKorvexMainFrame::Link final : public IFrameLinkEvents {
public:
    // links is declared before m_frame and so is built first, while m_frame is still unbound. The
    // CFrameLinks constructor may keep the reference to this object but must not call its events.
    Link(CKorvexMainFrame& frame, CKorvexWinAppEx* app, std::string installFolder)
        : links(*this, app, std::move(installFolder)), m_frame(frame)
    {
    }

    const ConnectionTable& LinkTable() const override { return m_frame.Connections(); }
    void OnLinkOpened(int index) override { m_frame.OnConnectionOpened(index); }
    void OnLinkClosed(int index) override
    {
        if (index == kLookupConnection) {
            // Cleared before the hook runs, so that a search sent from the hook keeps its own
            // mark.
            m_frame.m_searchOutstanding = false; // its reply will not come
        }
        m_frame.OnConnectionClosed(index);
    }
    void OnLinkLine(char kind, std::string_view line) override
    {
        // Built once, at the first line. The cast below matters because char may be signed: byte
        // 0xE9 would index as -23 instead of 233.
        static const std::array<Hook, 256> hooks = MakeHooks();
        (m_frame.*hooks[static_cast<unsigned char>(kind)])(line);
    }
    void OnFeedUp(bool restored) override
    {
        // The feed-state text is set here, so that no program's hook can
        // leave the drop's text standing after the feed is back.
        if (restored) {
            m_frame.SetStatusText(m_frame.FeedRestoredText(), m_frame.FeedStatusPane());
        }
        m_frame.OnFeedConnected();
    }
    void OnFeedDown(const std::string& why) override
    {
        // The text is set before the hook, so a program's hook can still replace it with its own.
        m_frame.SetStatusText(why, m_frame.FeedStatusPane());
        m_frame.OnFeedDisconnected();
    }
    // The feed was down already and just the reason differs, so the text changes and no hook runs.
    void OnDownReasonChanged(const std::string& why) override { m_frame.SetStatusText(why, m_frame.FeedStatusPane()); }
    void OnLinksReconnected() override { m_frame.OnReconnected(); }
    bool WantsSymbol(const std::string& symbol) const override { return m_frame.IsWatchedSymbol(symbol); }
    void ShowLinkBox(const std::string& text) override { m_frame.MessageBox(text, m_frame.BoxCaption(), 0); }
    void ShowLinkStatus(const std::string& text) override { m_frame.SetStatusText(text); }
    void ShowValuesStale(bool stale, const std::string& words) override
    {
        if (m_frame.Window() != nullptr) {
            m_frame.Window()->ShowValuesStale(stale, words);
        }
    }
    void OnStatusText(const std::string& text) override { m_frame.OnTidewellStatus(text); }

    CFrameLinks links;

private:
    // The frame owns this object through m_link, so the reference stays valid for as long as the
    // object lives.
    CKorvexMainFrame& m_frame;
};

// Without an app the install folder falls back to the executable's own. m_link is built from
// m_installFolder, and members are built in the order they are declared, so m_installFolder must
// stay declared before m_link.
CKorvexMainFrame::CKorvexMainFrame(CKorvexWinAppEx* app)
    : m_app(app), m_installFolder(app ? app->InstallFolder() : ExecutableFolder()),
      m_link(std::make_unique<Link>(*this, app, m_installFolder))
{
}

CKorvexMainFrame::~CKorvexMainFrame()
{
    // The connections close first, as the program's end, not a loss.
    m_link.reset();
    SettingsStore& settings = SettingsStore::Instance();
    // The store was given plain pointers to objects this frame owns, so they must be taken back
    // before the members are destroyed. If another frame has attached its own writer since, the
    // store is left alone.
    if (settings.Writer() == m_configWriter.get()) {
        settings.SetWriter(nullptr);
        settings.SetLogger(nullptr);
    }
}

// Needs m_link, so handlers must not call it once the destructor has started closing the links.
CFrameLinks& CKorvexMainFrame::Links() const
{
    return m_link->links;
}

std::string CKorvexMainFrame::ProfileName() const
{
    return m_app ? m_app->Constants().profileName : std::string();
}

// The frame's own executable name comes first; the app's is used when that is empty and there is
// an app.
std::string CKorvexMainFrame::BoxCaption() const
{
    return StripExeSuffix(GetExeName().empty() && m_app ? m_app->GetExeName() : GetExeName());
}

// Returns 0, or -1 when the window can't create its status bar; in that case there is no ribbon
// and OnRibbonCreated does not run. Without a window the settings are still registered and the
// hook still runs.
int CKorvexMainFrame::OnCreate()
{
    SetApplicationLook(m_app ? m_app->LookId() : ID_LOOK_FIRST);
    SettingsStore& settings = SettingsStore::Instance();
    if (m_app) {
        m_configWriter = std::make_unique<CConfigWriter>(ProfileName(), kSettingsSection);
        m_configLogger = std::make_unique<CConfigLogger>(&m_app->Log());
        // Attached before RegisterSettings, so that the writer and logger are in place while
        // settings are registered. Without an app the store keeps whatever it had.
        settings.SetWriter(m_configWriter.get());
        settings.SetLogger(m_configLogger.get());
    }
    RegisterSettings();
    settings.Seal();
    if (m_window) {
        if (!m_window->CreateStatusBar()) {
            return -1;
        }
        // The sizing text is longer than the first text to leave room: it has 20 characters, so
        // SetStatusText widens the pane from the 21st on.
        m_window->AddStatusPane(ID_STATUS_PANE, "Ready...", "Ready...BUFFER SPACE");
        m_window->CreateRibbon(m_categoryName);
        // The product's title from the start, before any symbol or file
        // gives it a suffix.
        SetTitleSuffix({});
    }
    OnRibbonCreated();
    return 0;
}

// ---- connections ----

const ConnectionTable& CKorvexMainFrame::Connections() const
{
    // Static because the caller receives a reference, which has to outlive the call.
    static const ConnectionTable none;
    return none;
}

void CKorvexMainFrame::OnFeedConnected()
{
    Links().OpenConnections(eConnectAt::FeedConnected);
}

void CKorvexMainFrame::OnFeedDisconnected() {}

bool CKorvexMainFrame::IsWatchedSymbol(const std::string& symbol) const
{
    return Links().WatchedBySymbol(symbol);
}

// ---- window texts ----

void CKorvexMainFrame::SetStatusText(const std::string& text, uint32_t paneId)
{
    // The log gets the text even if there is no window or no such pane. An empty text is not
    // logged but still clears the pane.
    if (!text.empty() && m_app) {
        m_app->Log().LogInfo("StatusBar: {}", text);
    }
    if (!m_window) {
        return;
    }
    // Id 0 is the information text and not a pane, so it must be handled before the HasStatusPane
    // test.
    if (paneId == 0) {
        m_window->SetInformationText(text);
        return;
    }
    if (!m_window->HasStatusPane(paneId)) {
        return;
    }
    // Lengths are compared in bytes, not in drawn width. The sizing text grows to the longest text
    // seen and isn't cut back, so the pane doesn't jump between short and long texts. The layout
    // is recalculated after both texts are set, and just when the size changed.
    const bool widen = text.size() > m_window->GetPaneSizingText(paneId).size();
    if (widen) {
        m_window->SetPaneSizingText(paneId, text);
    }
    m_window->SetPaneText(paneId, text);
    if (widen) {
        m_window->RecalcStatusLayout();
    }
}

// An empty suffix gives the bare product title; "IBM" gives the title followed by " - IBM".
void CKorvexMainFrame::SetTitleSuffix(const std::string& text)
{
    std::string title = GetProductTitle();
    if (!text.empty()) {
        title += " - " + text;
    }
    if (m_window) {
        m_window->SetTitle(title);
    }
}

void CKorvexMainFrame::SetApplicationLook(uint32_t commandId)
{
    // An id outside the range is ignored and the current look stays.
    if (commandId < ID_LOOK_FIRST || commandId > ID_LOOK_LAST) {
        return;
    }
    if (m_app) {
        m_app->SetLookId(commandId);
    }
    // The look is remembered for nobody: every start begins with the first.
}

void CKorvexMainFrame::FocusSymbolBox()
{
    if (m_window) {
        m_window->FocusSymbolBox();
    }
}

std::string CKorvexMainFrame::GetLaunchArguments(const std::string&) const
{
    return {};
}

// Places the window by the command line, or where it already stands if no usable rectangle was
// given. A lone "-left 100" leaves right at 0, so the rectangle counts as empty and the 100 is
// dropped. Left 100, right 500, top 50 and bottom 350 give a width of 400 and a height of 300.
void CKorvexMainFrame::ApplyCommandLinePlacement(const CKorvexCommandLineInfo& info)
{
    if (!m_window) {
        return;
    }
    int left = info.m_left;
    int top = info.m_top;
    int right = info.m_right;
    int bottom = info.m_bottom;
    bool maximize = info.m_maximize;
    if (!info.HasRectangle()) {
        const sFramePlacement current = m_window->GetPlacement();
        left = current.left;
        top = current.top;
        right = current.right;
        bottom = current.bottom;
        // A window that came back maximised stays so unless told otherwise.
        maximize = maximize || (current.maximized && !info.m_minimize);
    }
    m_window->ApplyPlacement(left, top, right - left, bottom - top, maximize, info.m_minimize);
}

// Without a window nobody can answer, so the text goes to the log, if there is one, and the caller
// gets 1 at once instead of waiting.
int CKorvexMainFrame::MessageBox(const std::string& text, const std::string& caption, unsigned type)
{
    if (m_window) {
        return m_window->MessageBox(text, caption, type);
    }
    if (m_app) {
        m_app->Log().LogInfo("Message box '{}': {}", caption, text);
    }
    return 1;
}

// ---- programs ----

void CKorvexMainFrame::SetInstallFolder(const std::string& folder)
{
    m_installFolder = folder;
    // The launcher was built with the old folder; Launcher() makes a new one at its next use. A
    // reference taken from Launcher() earlier is dead after this.
    m_launcher.reset();
    Links().SetInstallFolder(folder);
}

CProgramLauncher& CKorvexMainFrame::Launcher()
{
    if (!m_launcher) {
        m_launcher = std::make_unique<CProgramLauncher>(LaunchablePrograms(), m_installFolder);
    }
    return *m_launcher;
}

void AddCascadedPlacement(const sFramePlacement& from, std::vector<std::string>& args)
{
    if (from.maximized || from.minimized || from.right <= from.left || from.bottom <= from.top) {
        return; // a full-screen or hidden window gives no place to step from
    }
    const auto add = [&](const char* option, int value) {
        args.emplace_back(option);
        args.push_back(std::to_string(value));
    };
    // All four edges move by the same step, so the new window keeps this one's size.
    add("-left", from.left + kCascadeStep);
    add("-top", from.top + kCascadeStep);
    add("-right", from.right + kCascadeStep);
    add("-bottom", from.bottom + kCascadeStep);
}

// Starts the program behind a ribbon link. Returns -1 without a box for an unknown command id, 0
// on success, and otherwise the launcher's error after showing it.
int CKorvexMainFrame::OnApplicationLink(uint32_t commandId)
{
    const sApplicationLink* link = FindApplicationLink(commandId);
    if (!link) {
        return -1;
    }
    std::vector<std::string> args;
    const std::string text = GetLaunchArguments(link->exeName);
    // The arguments text is split at blanks: the programs' own options
    // ("-symbol IBM") never hold a blank inside a value.
    size_t start = 0;
    // "-symbol  IBM" with two blanks gives "-symbol", an empty piece that is dropped, and "IBM".
    // The last piece has no blank after it, so it runs to the end of the text and ends the loop.
    while (start < text.size()) {
        const size_t end = text.find(' ', start);
        const std::string piece = text.substr(start, end == std::string::npos ? std::string::npos : end - start);
        if (!piece.empty()) {
            args.push_back(piece);
        }
        if (end == std::string::npos) {
            break;
        }
        start = end + 1;
    }
    // Another window of this same program opens a step below and right of
    // this one, as desktops cascade new windows, not exactly over it.
    if (m_window != nullptr && m_app != nullptr && StripExeSuffix(link->exeName) == StripExeSuffix(m_app->GetExeName())) {
        // Added after the launch arguments, so if those name a position too, this one is read
        // later and replaces it.
        AddCascadedPlacement(m_window->GetPlacement(), args);
    }
    const int error = Launcher().Launch(StripExeSuffix(link->exeName), args);
    if (error != 0) {
        MessageBox(fmt::format("Unable to launch {}.  Error Code: {}", link->exeName, error), BoxCaption(), 0);
    }
    return error;
}

// False without a window or before the ribbon has the category. OnRibbonCreated is the first hook
// in OnCreate that runs after the ribbon was asked for.
bool CKorvexMainFrame::AddApplicationLinksPanel()
{
    return m_window && m_window->HasRibbonCategory(m_categoryName) && m_window->AddLinksPanel(m_categoryName);
}

// Adds the window's state to the program's own arguments, in the form that CKorvexCommandLineInfo
// reads back. A maximized or minimized window saves no rectangle. Without a window the four edges
// are 0, which reads back as an empty rectangle, so the placement then falls back to the window's
// own.
std::string CKorvexMainFrame::BuildWorkspaceCommandLine() const
{
    std::string text = GetWorkspaceCommandLine();
    const sFramePlacement placement = m_window ? m_window->GetPlacement() : sFramePlacement{};
    if (placement.maximized) {
        text += " -max";
    } else if (placement.minimized) {
        text += " -min";
    } else {
        text += fmt::format(" -top {} -bottom {} -left {} -right {}", placement.top, placement.bottom, placement.left,
                            placement.right);
    }
    return text;
}

void CKorvexMainFrame::OnSaveWorkspace(int workspaceIndex)
{
    // Finished saves go; one still waiting for its read-back stays.
    m_workspaceSaves.erase(std::remove_if(m_workspaceSaves.begin(), m_workspaceSaves.end(),
                                          [](const auto& save) { return save->Done(); }),
                           m_workspaceSaves.end());
    // Each save is kept on the heap and owned by m_workspaceSaves, because it may still be waiting
    // after this method returns. Its callback holds this frame, so a save must not outlive the
    // frame.
    auto save = std::make_unique<CWorkspaceSave>(m_app ? &m_app->Log() : nullptr,
                                                 [this](const std::string& text, const std::string& caption) {
                                                     MessageBox(text, caption, 0);
                                                 });
    // Started before the move below, which leaves the local pointer empty. The save object itself
    // stays at the same address.
    save->Start(workspaceIndex, GetExeName(), BuildWorkspaceCommandLine());
    m_workspaceSaves.push_back(std::move(save));
}

size_t CKorvexMainFrame::PendingWorkspaceSaves() const
{
    // Counts instead of taking the list's size, because finished saves remain in it until the next
    // OnSaveWorkspace.
    return static_cast<size_t>(std::count_if(m_workspaceSaves.begin(), m_workspaceSaves.end(),
                                             [](const auto& save) { return !save->Done(); }));
}

// Registers a colour and cuts its top byte: a stored 0xFF102030 becomes 0x00102030. The result is
// written back when it differs from the default.
void CKorvexMainFrame::RegisterColorSetting(const std::string& key, uint32_t defaultColor)
{
    SettingsStore& settings = SettingsStore::Instance();
    const uint32_t value = settings.RegisterColor(key, defaultColor);
    // Every colour of 0x00BBGGRR is one a true-colour screen can show.
    const uint32_t nearest = value & 0x00FFFFFFu;
    if (nearest != defaultColor) {
        settings.SetColor(key, nearest);
    }
}

// ---- symbol box and symbol search ----

namespace {

// The one setting a chosen symbol passes through: the box, the typed entry and the search write
// it, and SendableCurrentSymbol reads it.
constexpr const char* kCurrentSymbol = "CurrentSymbol";
constexpr const char* kSearchType = "Search Type";

} // namespace

bool CKorvexMainFrame::AddSymbolSearchPanel()
{
    return m_window != nullptr && m_window->HasRibbonCategory(m_categoryName) &&
           m_window->AddSymbolSearchPanel(m_categoryName);
}

// Adds the stored history after the items already in the box. It doesn't look for duplicates, so a
// second call would list the history twice.
void CKorvexMainFrame::LoadSymbolCombo(const std::string& settingName)
{
    const std::string text = SettingsStore::Instance().GetString(settingName);
    if (text.empty() || m_window == nullptr || !m_window->HasSymbolBox()) {
        return;
    }
    std::vector<std::string> items = m_window->SymbolBoxItems();
    for (std::string& item : ParseSymbolHistory(text)) {
        items.push_back(std::move(item));
    }
    m_window->SetSymbolBoxItems(items);
}

// True once the box's items are stored. False means either that there is no box, which is silent,
// or that the write failed, which is told in a message box.
bool CKorvexMainFrame::SaveSymbolCombo(const std::string& settingName)
{
    if (m_window == nullptr || !m_window->HasSymbolBox()) {
        return false;
    }
    if (!SettingsStore::Instance().SetString(settingName, JoinSymbolHistory(m_window->SymbolBoxItems()))) {
        MessageBox(fmt::format("Unable to write {} to the registry.  Error Code: {}\n", settingName, errno),
                   BoxCaption(), 0);
        return false;
    }
    return true;
}

void CKorvexMainFrame::AddSymbolToHistory(const std::string& settingName, const std::string& symbol)
{
    if (m_window == nullptr || !m_window->HasSymbolBox()) {
        return;
    }
    std::vector<std::string> items = m_window->SymbolBoxItems();
    AddSymbolToHistoryList(items, symbol);
    m_window->SetSymbolBoxItems(items);
    // An empty setting name updates the box for this session without storing the history.
    if (!settingName.empty()) {
        SaveSymbolCombo(settingName);
    }
}

// Runs the search dialog with the edit's text as its seed and makes the result the current symbol.
// A cancelled dialog changes no setting and runs no hook.
void CKorvexMainFrame::OnSymbolSearch()
{
    WriteSettingsToldByStore([&] {
        if (m_window == nullptr || !m_window->HasSearchEdit()) {
            return true;
        }
        const std::string chosen = RunSymbolSearchDialog(m_window->SearchEditText());
        if (chosen.empty()) {
            return true;
        }
        SettingsStore& settings = SettingsStore::Instance();
        if (m_window->HasSymbolBox()) {
            // With a symbol box the choice is shown, added at the end of the list and loaded.
            // Without one the program learns of it through OnSearchSymbolChosen. In both branches
            // the setting is written before the hook, so that a hook reading it finds the new
            // symbol.
            m_window->SetSymbolBoxText(chosen);
            std::vector<std::string> items = m_window->SymbolBoxItems();
            items.push_back(chosen);
            m_window->SetSymbolBoxItems(items);
            settings.SetString(kCurrentSymbol, chosen);
            LoadCurrentSymbol();
        } else {
            settings.SetString(kCurrentSymbol, chosen);
            OnSearchSymbolChosen();
        }
        return true;
    });
}

// Returns the chosen symbol, or an empty string on cancel. The results are cleared either way, and
// a symbol the dialog filled in before it was cancelled is dropped.
std::string CKorvexMainFrame::RunSymbolSearchDialog(const std::string& seed)
{
    std::string chosen;
    const bool ok = m_window != nullptr && m_window->RunSymbolSearchDialog(seed, chosen);
    SymbolSearchResults.Clear();
    return ok ? chosen : std::string();
}

void CKorvexMainFrame::SendSymbolSearchRequest(const std::string& text, const std::string& marketIds,
                                               const std::string& typeIds)
{
    if (text.empty()) {
        return;
    }
    // Earlier results go before the request is sent, so the new reply starts from an empty list.
    SymbolSearchResults.Clear();
    const std::string request = BuildSymbolSearchRequest(SearchType(), text, marketIds, typeIds);
    // The mark is set when bytes were really sent. Without it AddSymbolSearchResult drops the
    // lines, so a failed send leaves nothing waiting.
    if (!request.empty() && Links().SendToSocket(kLookupConnection, request) > 0) {
        m_searchOutstanding = true;
    }
}

void CKorvexMainFrame::AddSymbolSearchResult(std::string_view line)
{
    // Lines nobody asked for (or after the reply's end) are not kept.
    if (!m_searchOutstanding) {
        return;
    }
    // The line holding the end mark is added like the others, and the mark is cleared afterwards;
    // the other order would not lose it, but a later line is refused from here on.
    SymbolSearchResults.AddLine(line);
    if (line.find("!ENDMSG!") != std::string_view::npos) {
        m_searchOutstanding = false;
    }
}

// Stores 0 for a search by symbol; OnSearchByDescription stores 1. SearchType reads the value when
// a request is built, so a switch takes effect with the next request and leaves results already
// listed as they are.
void CKorvexMainFrame::OnSearchBySymbol()
{
    SettingsStore::Instance().SetInt(kSearchType, 0);
}

void CKorvexMainFrame::OnSearchByDescription()
{
    SettingsStore::Instance().SetInt(kSearchType, 1);
}

int CKorvexMainFrame::SearchType() const
{
    return SettingsStore::Instance().GetInt(kSearchType);
}

// An empty result means that there is no symbol or that it can't be sent; the status text appears
// in the second case. The check is made on reading, so it covers a symbol from whichever path
// stored it. A comma matters because it separates fields in the lines sent.
std::string CKorvexMainFrame::SendableCurrentSymbol()
{
    const std::string symbol = SettingsStore::Instance().GetString(kCurrentSymbol);
    if (!symbol.empty() && !marketdata::IsSendableSymbol(symbol)) {
        SetStatusText("Symbols cannot contain any commas or control characters.");
        return {};
    }
    return symbol;
}

void CKorvexMainFrame::OnRibbonComboSelection(uint32_t comboId, int index)
{
    if (comboId == ID_SYMBOL_BOX) {
        OnSymbolBoxPick(index);
    }
}

// Gives no value for an index outside the list: with three items 0 to 2 are valid, and -1 is
// refused. An optional is used so that an empty item differs from no item.
std::optional<std::string> CKorvexMainFrame::PickedSymbol(int index) const
{
    if (m_window == nullptr) {
        return std::nullopt;
    }
    const std::vector<std::string> items = m_window->SymbolBoxItems();
    if (index < 0 || static_cast<size_t>(index) >= items.size()) {
        return std::nullopt;
    }
    return items[static_cast<size_t>(index)];
}

void CKorvexMainFrame::OnSymbolBoxPick(int index)
{
    const std::optional<std::string> symbol = PickedSymbol(index);
    if (!symbol) {
        return;
    }
    // Stored before LoadCurrentSymbol, which takes no argument and so has to find the symbol in
    // the setting.
    SettingsStore::Instance().SetString(kCurrentSymbol, *symbol);
    LoadCurrentSymbol();
}

// Text that is empty after normalizing is ignored, so the current symbol stays. The box's list
// isn't changed here; AddSymbolToHistory does that.
void CKorvexMainFrame::OnSymbolBoxEnter(const std::string& text)
{
    const std::string symbol = NormalizeEnteredSymbol(text);
    if (symbol.empty()) {
        return;
    }
    SettingsStore::Instance().SetString(kCurrentSymbol, symbol);
    LoadCurrentSymbol();
}

} // namespace tw
