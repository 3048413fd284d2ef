#include "market_depth/engine/MainFrame.h"

#include "client_framework/KorvexWinAppEx.h"
#include "client_framework/SettingsStore.h"
#include "client_framework/marketdata/FieldDecoder.h"
#include "platform/EventLoop.h"
#include "platform/Registry.h"

#include <fmt/format.h>
#include <spdlog/spdlog.h>

#include <algorithm>
#include <charconv>

namespace tw::market_depth {

namespace {

// The listed-market and security-type tables, loaded from the Lookup port
// at their first use, as the level 1 store's names.
class CReferenceNames final : public marketdata::IReferenceNames {
public:
    CReferenceNames(CListedMarkets& markets, CSecurityTypes& types) : m_markets(markets), m_types(types) {}
    std::string ListedMarketShortName(int id) const override
    {
        return id >= 0 && id <= 255 ? m_markets.GetShortName(id) : std::string();
    }
    std::string SecurityTypeDescription(int id) const override
    {
        return id >= 0 && id <= 255 ? m_types.GetEntry(id).description : std::string();
    }

private:
    CListedMarkets& m_markets;
    CSecurityTypes& m_types;
};

// The watchlist store's quote fields, then "Decimal Precision" once more (the
// store decodes the first 69 in that order), the list ended by a line feed
// of its own.
std::string UpdateFieldList()
{
    return std::string(marketdata::kWatchlistUpdateFields) + ",Decimal Precision\n";
}

// Wakes the loop for notices posted while notices were delivered.
constexpr uintptr_t kDeliveryTimer = 0x4D445054;

} // namespace

CMainFrame::CMainFrame(CKorvexWinAppEx* app)
    : CKorvexMainFrame(app),
      m_names(std::make_unique<CReferenceNames>(m_listedMarkets, m_securityTypes)),
      m_level1Connection(Links(), kLevel1Connection, eWhileConnecting::Wait),
      m_depthConnection(Links(), kMarketDepthConnection, eWhileConnecting::Wait),
      m_level1(*this, *m_names),
      m_level2(*this),
      m_intake(m_level2, *this),
      m_settings(SettingsStore::Instance())
{
    // The greeting hands the level 1 store this connection, which keeps
    // what is asked before the connection is up.
    Links().RegisterMarketData(&m_level1, &m_level2, &m_level1Connection);
}

CMainFrame::~CMainFrame()
{
    Links().RegisterMarketData(nullptr, nullptr); // the stores go before the framework's part
    std::erase(WaitingFrames(), this);
    if (SettingsStore::Instance().IsSealed()) {
        m_settings.SaveColors();
        m_settings.SaveFont();
    }
    // The last window of a symbol ends its watches while the connections
    // are still open.
    if (!m_l1Doc.Symbol.empty()) {
        m_level1.Unwatch(m_l1Doc.Symbol, m_l1Doc.Window);
    }
    if (!m_l2Doc.Symbol.empty()) {
        m_intake.Unwatch(m_l2Doc.Symbol, m_l2Doc.Window);
    }
}

void CMainFrame::RegisterSettings()
{
    RegisterMarketDepthSettings(SettingsStore::Instance(), m_systemColors);
    m_settings.LoadFont();
}

int CMainFrame::OnCreate()
{
    if (CKorvexMainFrame::OnCreate() == -1) {
        return -1;
    }
    SettingsStore::Instance().SetString("CurrentSymbol", ""); // the program starts without a symbol
    Links().StartConnections();
    return 0;
}

const ConnectionTable& CMainFrame::Connections() const
{
    static const ConnectionTable table = {AdminPort().WithProtocol(kAdminProtocol), LookupPort(), Level2Port(),
                                          Level1Port(UpdateFieldList())};
    return table;
}

void CMainFrame::OnReconnected()
{
    // The level 1 store watched again by itself; the depth watches are this
    // program's own.
    m_intake.WatchAgain();
}

std::string CMainFrame::GetWorkspaceCommandLine() const
{
    const std::string symbol = SettingsStore::Instance().GetString("CurrentSymbol");
    return symbol.empty() ? std::string() : "-symbol " + symbol;
}

std::string CMainFrame::GetLaunchArguments(const std::string& exeName) const
{
    if (exeName == GetExeName()) {
        return {};
    }
    return GetWorkspaceCommandLine();
}

void CMainFrame::OnSystemMessage(std::string_view line)
{
    if (line.find("S,IP,") != std::string_view::npos) {
        if (SettingsStore::Instance().GetString("CurrentSymbol").empty()) {
            Links().NothingShown(); // no symbol: no value shown is stale
        }
        // The greeting of a Level1 connection (the framework has handed the
        // level 1 store its connection); the Level2 one carries none, so
        // this one wires the level 2 store too.
        m_level2.SetConnection(&m_depthConnection);
        Links().SendToSocket(kLevel1Connection, "S,TIMESTAMPSOFF\n");
        if (App() != nullptr && !App()->CommandLine().m_symbol.empty()) {
            SettingsStore::Instance().SetString("CurrentSymbol", App()->CommandLine().m_symbol);
            App()->CommandLine().ClearOneShotValues();
            LoadCurrentSymbol();
        }
        FocusSymbolBox();
    } else if (line.find("S,CLEAR DEPTH,") != std::string_view::npos) {
        m_intake.OnClearDepth(line);
    }
}

void CMainFrame::OnLookupMessage(std::string_view line)
{
    if (line.starts_with("LSe")) {
        AddSymbolSearchResult(line);
    }
}

void CMainFrame::LoadCurrentSymbol()
{
    const std::string symbol = SendableCurrentSymbol();
    if (symbol.empty()) {
        return;
    }
    SetTitleSuffix(symbol);
    if (Window() != nullptr) {
        Window()->SetSymbolBoxText(symbol);
    }
    AddSymbolToHistory("Symbols", symbol);
    // The new watch is made before the old one goes.
    m_level1.SetTimeAndSalesDepth(kTradesKept);
    m_level1.Watch(symbol, kFrameWindow);
    if (!m_l1Doc.Symbol.empty() && m_l1Doc.Symbol != symbol) {
        m_level1.Unwatch(m_l1Doc.Symbol, m_l1Doc.Window);
    }
    m_l1Doc = {symbol, kFrameWindow};
    UpdateLevel1(kHintData);
    // The depth watch follows with the next level 1 notice that brings the
    // security type.
    m_depthWatchStarted = false;
}

void CMainFrame::SetDepthSymbol(const std::string& symbol, std::uint8_t kind)
{
    if (!m_l2Doc.Symbol.empty() && m_l2Doc.Symbol != symbol) {
        m_intake.Unwatch(m_l2Doc.Symbol, m_l2Doc.Window);
    }
    if (!symbol.empty()) {
        m_intake.Watch(symbol, kFrameWindow, kind, SettingsStore::Instance().GetString("MaxDepthLevels"));
    }
    m_l2Doc = {symbol, kFrameWindow};
    UpdateLevel2(kHintData);
}

void CMainFrame::PostPaint(marketdata::WindowHandle window, int kind, std::uint32_t hash)
{
    (void)window;
    const sNotice notice{kind, hash};
    if (std::find(m_notices.begin(), m_notices.end(), notice) == m_notices.end()) {
        m_notices.push_back(notice);
    }
    if (m_deliveryArmed) {
        return;
    }
    // Delivered once the loop has taken in everything ready in this round,
    // before it sleeps: a burst of lines costs one delivery and no wake-up
    // of its own.
    if (CEventLoop* loop = CEventLoop::Current()) {
        m_deliveryArmed = true;
        WaitingFrames().push_back(this);
        loop->SetBeforeSleep(DeliverWaitingFrames);
    }
}

std::vector<CMainFrame*>& CMainFrame::WaitingFrames()
{
    static std::vector<CMainFrame*> frames; // UI thread only
    return frames;
}

void CMainFrame::DeliverWaitingFrames()
{
    if (CEventLoop* loop = CEventLoop::Current()) {
        loop->SetBeforeSleep({});
    }
    std::vector<CMainFrame*> frames;
    frames.swap(WaitingFrames());
    for (CMainFrame* frame : frames) {
        frame->m_deliveryArmed = false;
        frame->DeliverPaintNotices();
    }
    // Notices posted by the delivery itself: the hook runs only in a round
    // that something woke, so a timer makes sure there is one.
    CEventLoop* loop = CEventLoop::Current();
    if (loop != nullptr && !WaitingFrames().empty()) {
        loop->SetTimer(kDeliveryTimer, CEventLoop::kMinimumTimerPeriod, [](uintptr_t) {
            if (CEventLoop* current = CEventLoop::Current()) {
                current->KillTimer(kDeliveryTimer);
            }
        });
    }
}

void CMainFrame::DeliverPaintNotices()
{
    std::vector<sNotice> notices;
    notices.swap(m_notices);
    for (const sNotice& notice : notices) {
        OnPaintMessage(notice.kind, notice.hash);
    }
}

void CMainFrame::OnPaintMessage(int kind, std::uint32_t hash)
{
    (void)hash;
    if (kind == marketdata::CL2SymbolRec::kLevel2Kind) {
        UpdateLevel2(kHintData);
        return;
    }
    if (kind != 1) {
        UpdateLevel1(kHintData);
        UpdateLevel2(kHintData);
        return;
    }
    if (!m_depthWatchStarted) {
        const std::string symbol = SettingsStore::Instance().GetString("CurrentSymbol");
        const marketdata::CL1SymbolRec* record = symbol.empty() ? nullptr : m_level1.FindSymbol(symbol);
        if (record != nullptr && record->FundamentalsReceived() &&
            record->GetFundamentals().SecurityType.id.code != marketdata::kNoValue) {
            SetDepthSymbol(symbol, static_cast<std::uint8_t>(record->GetFundamentals().SecurityType.id.value));
            m_depthWatchStarted = true;
        } else {
            SetDepthSymbol({}, 0);
        }
    }
    UpdateLevel1(kHintData);
}

void CMainFrame::UpdateLevel1(int hint)
{
    if (m_ui != nullptr) {
        m_ui->UpdateLevel1Document(hint);
    }
}

void CMainFrame::UpdateLevel2(int hint)
{
    if (m_ui != nullptr) {
        m_ui->UpdateLevel2Document(hint);
    }
}

void CMainFrame::ShowOrdersAtLevel(const std::string& symbol, char side, double price, int precision)
{
    if (m_ui != nullptr) {
        m_ui->ShowOrdersAtLevel(symbol, side, price, precision);
    }
}

void CMainFrame::Toggle(const std::string& key)
{
    // A switch and the one it turns off together.
    WriteSettingsToldByStore([&] {
        const bool value = !SettingsStore::Instance().GetBool(key);
        SettingsStore::Instance().SetBool(key, value);
        if (value && key == "ShowTimeAndSales") {
            SettingsStore::Instance().SetBool("ShowOrdersAtLevel", false);
        } else if (value && key == "ShowOrdersAtLevel") {
            SettingsStore::Instance().SetBool("ShowTimeAndSales", false);
        }
        return true;
    });
}

namespace {

struct sToggleCommand {
    uint32_t ribbon;
    uint32_t popup;
    const char* key;
    int hint; // -1: the panes are rebuilt
};

constexpr sToggleCommand kToggles[] = {
    {cmd::kLevel1, cmd::kLevel1Popup, "ShowLevel1", -1},
    {cmd::kLevel2, cmd::kLevel2Popup, "ShowBidAsk", -1},
    {cmd::kTimeAndSales, cmd::kTimeAndSalesPopup, "ShowTimeAndSales", -1},
    {cmd::kOrders, cmd::kOrdersPopup, "ShowOrdersAtLevel", -1},
    {cmd::kTrackMMID, cmd::kTrackMMIDPopup, "ShowMMIDHighlight", kHintHighlight},
    {cmd::kPriceBars, cmd::kPriceBarsPopup, "ShowPriceBars", kHintPriceBars},
    {cmd::kSizeBars, cmd::kSizeBarsPopup, "ShowSizeBars", kHintSizeBars},
};

const sToggleCommand* FindToggle(uint32_t id)
{
    for (const sToggleCommand& toggle : kToggles) {
        if (toggle.ribbon == id || toggle.popup == id) {
            return &toggle;
        }
    }
    return nullptr;
}

} // namespace

bool CMainFrame::OnCommand(uint32_t id)
{
    if (const sToggleCommand* toggle = FindToggle(id)) {
        Toggle(toggle->key);
        if (toggle->hint < 0) {
            if (m_ui != nullptr) {
                m_ui->RebuildPanes();
            }
        } else {
            UpdateLevel2(toggle->hint);
        }
        return true;
    }
    if (id == cmd::kAutosize || id == cmd::kAutosizePopup) {
        UpdateLevel1(kHintAutosize);
        UpdateLevel2(kHintAutosize);
        return true;
    }
    return false;
}

CL2ReportPrinter::Result CMainFrame::PrintReport(IReportPrinter& printer)
{
    CL2ReportPrinter report(&m_settings, Sources());
    const CL2ReportPrinter::Result result = report.PrintReport(SettingsStore::Instance().GetString("CurrentSymbol"), printer);
    if (result == CL2ReportPrinter::Result::FileFailed) {
        MessageBox(CL2ReportPrinter::kFileFailedText, BoxCaption(), 0); // OK only
    }
    return result;
}

bool CMainFrame::IsChecked(uint32_t id) const
{
    const sToggleCommand* toggle = FindToggle(id);
    return toggle != nullptr && SettingsStore::Instance().GetBool(toggle->key);
}

bool CMainFrame::OnDepthLevelsEdited(const std::string& text)
{
    int value = 0;
    const char* end = text.data() + text.size();
    const auto [last, error] = std::from_chars(text.data(), end, value);
    if (error != std::errc() || last != end || value < kMinDepthLevels || value > kMaxDepthLevels) {
        spdlog::info("{}: depth levels \"{}\" refused ({} to {})", BoxCaption(), text.substr(0, 40),
                     kMinDepthLevels, kMaxDepthLevels);
        return false;
    }
    if (std::to_string(value) == SettingsStore::Instance().GetString("MaxDepthLevels")) {
        return true;
    }
    SettingsStore::Instance().SetInt("MaxDepthLevels", value);
    m_depthWatchStarted = false;
    PostPaint(kFrameWindow, 1, 0);
    return true;
}

} // namespace tw::market_depth
