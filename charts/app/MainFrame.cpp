/*
 * Holds the chart program's frame logic apart from its widgets: it registers the settings with
 * their defaults, opens the connection and turns incoming lines and ribbon commands into work for
 * the history engine and the chart view. Lookup and level 1 lines go to the engine, which is built
 * on m_store; commands mostly store a setting first and then reload or redraw, because the view
 * and the engine read their options from the settings. The symbol is passed the same way, through
 * "CurrentSymbol", where an empty text means none is loaded. Handlers that use the view test
 * m_view first, so commands may arrive without one.
 */
#include "charts/app/MainFrame.h"

#include "charts/base/ChartConstants.h"
#include "charts/app/ChartFormView.h"
#include "charts/studies/TrendLook.h"
#include "client_framework/KorvexWinAppEx.h"
#include "client_framework/PriceText.h"
#include "client_framework/ProgramConstants.h"
#include "client_framework/SettingsStore.h"

#include <fmt/format.h>

#include <algorithm>
#include <ctime>

namespace tw::charts {

namespace {

SettingsStore& Settings() { return SettingsStore::Instance(); }

// The program table must have an entry under this name, since the lookup result is dereferenced at
// once.
const ProgramConstants& ChartsConstants() { return *FindProgramConstants("TWCharts.exe"); }

// Gives the local date, not UTC, as eight digits: year, month, day. The 16-byte buffer leaves room
// for them and the terminating null.
std::string Today()
{
    const std::time_t now = std::time(nullptr);
    std::tm local{};
    ::localtime_r(&now, &local);
    char text[16] = {};
    std::strftime(text, sizeof text, "%Y%m%d", &local);
    return text;
}

// Joins copies of one value with commas, so Repeat("093000", 2) gives "093000,093000"; zero times
// gives an empty text. Used for the request settings that hold five entries.
std::string Repeat(const std::string& value, int times)
{
    std::string list;
    for (int i = 0; i < times; ++i) {
        list += (i == 0 ? "" : ",") + value;
    }
    return list;
}

// "RequestType" = the "RequestRecentType" entry of the data type, when the
// list has one.
void TakeRecentRequestKind()
{
    std::vector<std::string> recent;
    // With the default list "0,3,6,8,9", data type 2 picks "6" and "RequestType" becomes 6. A type
    // beyond the list, or a negative one, leaves "RequestType" as it was.
    SplitByComma(Settings().GetString("RequestRecentType"), recent);
    const int type = Settings().GetInt("RequestDataType");
    if (type >= 0 && type < static_cast<int>(recent.size())) {
        // atoi gives 0 for an entry that does not start with a number, so such an entry selects
        // request type 0.
        Settings().SetInt("RequestType", std::atoi(recent[static_cast<size_t>(type)].c_str()));
    }
}

} // namespace

CMainFrame::CMainFrame(CKorvexWinAppEx* app)
    : CHistoryProgramFrame(app, {"RequestDataType", ID_RIBBON_DATA_TYPE, ID_RIBBON_CHART_INTERVAL, ID_STATUS_INFO})
{
    // The engine gets a function instead of fixed values: each call reads the settings afresh, so
    // filter and label changes made later are seen without rebuilding the engine.
    m_engine = std::make_unique<CChartHistoryEngine>(m_store, [] {
        sChartRequestSettings settings;
        SplitByComma(Settings().GetString("RequestFilterOn"), settings.requestFilterOn);
        settings.labelAtBeginning = Settings().GetBool("LabelAtBeginning");
        return settings;
    });
}

CMainFrame::~CMainFrame() = default;

std::string CMainFrame::GetExeName() const { return ChartsConstants().exeName; }

std::string CMainFrame::GetProductTitle() const { return ChartsConstants().productTitle; }

// Returning -1 reports failure and stops the start before any connection is opened. The view is
// made before StartTwconnect and OpenConnection, so it can already exist when the first message
// arrives.
int CMainFrame::OnCreate()
{
    if (CKorvexMainFrame::OnCreate() == -1) {
        return -1;
    }
    // Clears the symbol left from an earlier run. Otherwise code that tests this setting for empty
    // would take a chart to be loaded before one was requested.
    Settings().SetString("CurrentSymbol", "");
    if (MakeView && !MakeView()) {
        return -1;
    }
    // The frame can run without a window; only the status panes are left out then.
    if (Window() != nullptr) {
        Window()->AddStatusPane(ID_STATUS_SYMBOL, "Symbol", "Symbol BUFFER");
        Window()->AddStatusPane(ID_STATUS_CHART_TYPE, "Chart Type", "120 - Monthly BUFFER");
    }
    StartTwconnect();
    OpenConnection(kAdminConnection, kAdminRetries, "AdminPort", "9300", 9300);
    return 0;
}

// Gives each setting its type and default. The keys are plain text repeated in the settings
// sheet's code, so a renamed key must be changed there as well.
void CMainFrame::RegisterSettings()
{
    SettingsStore& s = Settings();
    s.RegisterString("CurrentSymbol", "");
    s.RegisterInt("Search Type", 1);
    s.RegisterString("Symbols", "");
    s.RegisterInt("Candle Price Chart Style", 1);
    s.RegisterInt("Show Grid", 1);
    s.RegisterInt("Grid Style", 0);
    s.RegisterBool("Price Bar Show/Hide", false);
    s.RegisterInt("PTS INDEX", 3);
    s.RegisterInt("RequestDataType", 0);
    s.RegisterInt("RequestType", 0);
    s.RegisterInt("RequestIntervalIndex", 0);
    s.RegisterBool("RequestUseExchangeFormat", true);
    s.RegisterBool("LabelAtBeginning", true);
    s.RegisterBool("Scrolling by Items", true);
    s.RegisterInt("Scrolling By Items Not Percent", 1);
    s.RegisterInt("Scrolling by Percent", 20);
    s.RegisterInt("Show Price Bar", 1);
    s.RegisterInt("Show Level 1", 1);
    // The keys run from 0, and key 0 is the first study chart, as the settings sheet writes them.
    for (int k = 0; k <= 10; ++k) {
        s.RegisterInt(fmt::format("Type of study chart {}", k), kStudyVolume);
    }
    // Only charts 0 and 1 get a real top, which fits the default of one displayed study chart; the
    // others start at -1.
    s.RegisterDouble("Top of chart 0", 0);
    s.RegisterDouble("Top of chart 1", 0.66);
    for (int k = 2; k <= 11; ++k) {
        s.RegisterDouble(fmt::format("Top of chart {}", k), -1);
    }
    s.RegisterBool("Y Axis Orientation", false);
    s.RegisterInt("MAs SHOW", 0);
    // Colours are COLORREF values with red in the lowest byte, so 0x0000FF is red, 0xFF0000 is
    // blue and 0x00FFFF is yellow.
    RegisterColorSetting("Moving Average 1 Color", 0x0000FF);
    RegisterColorSetting("Moving Average 2 Color", 0xFF0000);
    RegisterColorSetting("Moving Average 3 Color", 0x00FFFF);
    s.RegisterInt("Moving Average Exponential", 0);
    // Average 1 starts at 5 points, average 2 at 10 and average 3 at 15; the array counts from 0,
    // hence m - 1.
    const int averagePoints[] = {5, 10, 15};
    for (int m = 1; m <= 3; ++m) {
        s.RegisterInt(fmt::format("Moving Average {} Select", m), 1);
        s.RegisterInt(fmt::format("Moving Average {} Points", m), averagePoints[m - 1]);
    }
    s.RegisterInt("BB STUDY SHOW", 0);
    RegisterColorSetting("BB Color", 0xCECECE);
    s.RegisterInt("BB AVG PERIOD", 20);
    s.RegisterDouble("BB DIVIATIONS NUMBER", 2);
    // The keys come from the CTrendLooks functions that the settings sheet also uses when storing
    // a changed look, so the two cannot drift apart.
    for (int kind = 0; kind < kTrendKindCount; ++kind) {
        RegisterColorSetting(CTrendLooks::ColorKey(kind), TrendDefaultColor(kind));
        s.RegisterInt(CTrendLooks::WidthKey(kind), 1);
        s.RegisterInt(CTrendLooks::ExtendableKey(kind), 1);
    }
    s.RegisterInt("RSI Radio Select", 1);
    s.RegisterInt("RSI Upper Level", 70);
    RegisterColorSetting("RSI Up Level Color", 0xD8BFD8);
    s.RegisterInt("RSI Lower Level", 30);
    RegisterColorSetting("RSI Low Level Color", 0x8CB4D2);
    s.RegisterInt("OBV Radio Select", 1);
    RegisterColorSetting("OBV zero Color", 0xFFFFFF);
    s.RegisterInt("MOM Radio Select", 1);
    RegisterColorSetting("Momentum zero Color", 0xD9BB8A);
    s.RegisterInt("ROC Radio Select", 1);
    RegisterColorSetting("ROC 100% Color", 0xBB39C6);
    s.RegisterInt("MACD Radio Select", 1);
    s.RegisterInt("MACD Short Period", 8);
    s.RegisterInt("MACD Long Period", 17);
    s.RegisterInt("MACD Custom Short Period", 38);
    s.RegisterInt("MACD Custom Long Period", 78);
    RegisterColorSetting("MACD Signal Line Color", 0xC080FF);
    RegisterColorSetting("MACD Histogram Color", 0xB48246);
    s.RegisterInt("STO Radio Select", 0);
    s.RegisterInt("STO Fast", 0);
    s.RegisterInt("STO Upper Level", 80);
    RegisterColorSetting("STO Up Level Color", 0xD8BFD8);
    s.RegisterInt("STO Lower Level", 20);
    RegisterColorSetting("STO Low Level Color", 0x8CB4D2);
    RegisterColorSetting("STO %D Line Color", 0x8000FF);
    RegisterColorSetting("STO %K Line Color", 0);
    s.RegisterInt("Volume Average All Data", 1);
    s.RegisterInt("Show Volume Average", 1);
    RegisterColorSetting("VolumeAverage Color", 0x0000FF);
    RegisterColorSetting("VolumeLabel Color", 0);
    s.RegisterInt("MF Radio Select", 1);
    RegisterColorSetting("Negative Flow Line Color", 0x0000FF);
    RegisterColorSetting("Positive Flow Line Color", 0xB48246);
    s.RegisterInt("MFI Radio Select", 1);
    s.RegisterInt("MFI Upper Level", 80);
    RegisterColorSetting("MFI Up Level Color", 0xD8BFD8);
    s.RegisterInt("MFI Lower Level", 20);
    RegisterColorSetting("MFI Low Level Color", 0x8CB4D2);
    s.RegisterInt("ADX Radio Select", 1);
    RegisterColorSetting("Negative Directional Indicator Color", 0x0000FF);
    RegisterColorSetting("Positive Directional Indicator Color", 0xB48246);
    s.RegisterInt("Number of displayed study charts", 1);
    RegisterColorSetting("Background Color", 0xFFFFFF);
    RegisterColorSetting("Grid Color", 0xC0C0C0);
    RegisterColorSetting("PriceData Color", 0);
    RegisterColorSetting("PriceLabel Color", 0);
    RegisterColorSetting("Price Up Candle Color", 0x00FF00);
    RegisterColorSetting("Price Down Candle Color", 0x0000FF);
    RegisterColorSetting("Price Bar Color", 0xC0C0C0);
    s.RegisterInt("Maximized Chart Index", kNoMaximizedPane);
    // Every pane that can be shown keeps its minimised state, the tenth
    // study pane (pane 10) too.
    for (int k = 0; k <= 10; ++k) {
        s.RegisterBool(fmt::format("Chart {} Minimized", k), false);
    }
    s.RegisterBool("EnableExtendedTrades", false);
    // A list indexed by "RequestDataType", one entry for each of five data types. The request
    // lists below have five entries too; a further data type would need all of them extended.
    s.RegisterString("RequestRecentType", "0,3,6,8,9");
    s.RegisterString("RequestDatapoints", "10000,10000,10000,10000,10000");
    s.RegisterString("RequestDays", "1,30,1,0,0");
    s.RegisterString("RequestFilterOn", "false,false,false,false,false");
    // Worked out once, when the settings are registered; a program left running past midnight
    // keeps the earlier day as its default.
    const std::string today = Repeat(Today(), 5);
    s.RegisterString("RequestBeginDate", today);
    s.RegisterString("RequestEndDate", today);
    s.RegisterString("RequestBeginTime", Repeat("093000", 5));
    s.RegisterString("RequestEndTime", Repeat("160000", 5));
    s.RegisterString("RequestBeginFilterTime", Repeat("093000", 5));
    s.RegisterString("RequestEndFilterTime", Repeat("160000", 5));
    s.RegisterString("STUDY AVG PERIOD", kDefaultStudyPeriods);
    s.RegisterString("STUDY CUSTOM AVG PERIOD", kDefaultStudyCustomPeriods);
    s.RegisterBool("Fixed Y Axis Scaling", false);
    // One data colour and one label colour for each study type, 0 to 9, under the keys the
    // settings sheet builds from the type number.
    for (int n = 0; n <= 9; ++n) {
        RegisterColorSetting(fmt::format("Study Data Color {}", n), 0);
        RegisterColorSetting(fmt::format("Study Label Color {}", n), 0);
    }
}

void CMainFrame::OnSystemMessage(std::string_view line)
{
    // The mark may stand anywhere in the line; lines without it are ignored. Each line that has it
    // runs the steps below again.
    if (line.find("S,IP,") == std::string_view::npos) {
        return;
    }
    // Said before the command line's request, so the request's own text
    // (loading, or why it was refused) is the one left in the pane.
    if (m_view != nullptr) {
        SetStatusText("Connected to Tidewell...", ID_STATUS_INFO);
    }
    ApplyCommandLineRequest();
    FocusSymbolBox();
}

void CMainFrame::OnLookupMessage(std::string_view line)
{
    // Sorted by the first three characters: symbol search results go to the frame's own list,
    // history replies to the engine. Lines with another start are dropped.
    if (line.starts_with("LSe")) {
        AddSymbolSearchResult(line);
    } else if (line.starts_with("Loo")) {
        m_engine->OnHistoryReply(line);
    }
}

void CMainFrame::OnLevel1Update(std::string_view line) { m_engine->OnLevel1Update(line); }

void CMainFrame::OnConnectionClosed(int index)
{
    // Only the lookup connection carries history replies, so the closing of another one does not
    // disturb a running request.
    if (index == kLookupConnection) {
        // No reply that was asked for will come on this connection.
        m_engine->OnLookupConnectionLost();
    }
}

bool CMainFrame::SendHistoryRequest()
{
    // The engine builds the request and hands the line to SendLookupRequest through this function,
    // so it needs no knowledge of the sockets.
    const bool sent = m_engine->SendHistoryRequest([this](const std::string& line) { return SendLookupRequest(line); });
    if (!sent) {
        // The reason is told apart after the failure: without a lookup socket the text speaks of
        // the connection, otherwise of the request settings.
        SetStatusText(GetSocket(kLookupConnection) == nullptr
                          ? "Unable to request data: not connected to Tidewell."
                          : "Unable to request data: the request settings are incomplete.",
                      ID_STATUS_INFO);
    }
    return sent;
}
void CMainFrame::OnCommandLineDataType() { TakeRecentRequestKind(); }

void CMainFrame::LoadSymbolIntoView(const std::string& symbol)
{
    if (m_view != nullptr) {
        // Has to be stored before LoadSymbol, which takes no argument. Without a view nothing is
        // stored, so the setting does not name a symbol that no chart shows.
        Settings().SetString("CurrentSymbol", symbol);
        // Put out before the load, so that a text set during the load, such as a refused request,
        // is the one that remains. During the view's initial update the pane is left alone.
        if (!m_view->IsInInitialUpdate()) {
            SetStatusText("Loading Data...", ID_STATUS_INFO);
        }
        m_view->LoadSymbol();
    }
}
std::string CMainFrame::GetLaunchArguments(const std::string& exeName) const
{
    (void)exeName;
    // Lets a program started from here open on the same symbol; with none loaded the argument text
    // is empty, not a bare "-symbol".
    const std::string symbol = Settings().GetString("CurrentSymbol");
    return symbol.empty() ? std::string() : "-symbol " + symbol;
}

void CMainFrame::OnRibbonComboSelection(uint32_t comboId, int index)
{
    // The chart style is the one combo handled here; the others go to the base class, which was
    // given the data type and interval ids in the constructor.
    if (comboId == ID_RIBBON_CHART_STYLE) {
        OnChartStyle(index);
    } else {
        CHistoryProgramFrame::OnRibbonComboSelection(comboId, index);
    }
}
void CMainFrame::OnSettings()
{
    if (m_view != nullptr && SettingsHandler) {
        SettingsHandler();
    }
}

void CMainFrame::OnChartStyle(int value)
{
    // Stops a negative index, meaning no selection, and a repeated choice, which would otherwise
    // cause a needless redraw.
    if (value < 0 || value == Settings().GetInt("Candle Price Chart Style")) {
        return;
    }
    Settings().SetInt("Candle Price Chart Style", value);
    // The style is stored in any case, but drawn at once only when a complete reply with at least
    // one record is there. While data is still arriving the panes are left alone.
    if (m_view != nullptr && m_store.ReplyComplete && m_store.GetRecordCount() >= 1) {
        m_view->RedrawAll();
    }
}

// The order matters: the new type is stored first, then the request kind that depends on it is
// brought up to date, then the old records are cleared and the symbol is loaded again with both.
void CMainFrame::OnDataType(int value)
{
    if (value < 0 || value == Settings().GetInt("RequestDataType")) {
        return;
    }
    Settings().SetInt("RequestDataType", value);
    if (m_view != nullptr) {
        m_view->OnDataTypeChanged();
    } else {
        // Stands in for the view's OnDataTypeChanged, so "RequestType" follows the data type even
        // without a view.
        TakeRecentRequestKind();
    }
    // Loading the symbol again unwatches it first.
    if (!Settings().GetString("CurrentSymbol").empty()) {
        m_store.Clear();
    }
    LoadCurrentSymbol();
}

void CMainFrame::OnPrint()
{
    if (m_view != nullptr && PrintHandler) {
        PrintHandler();
    }
}

void CMainFrame::OnZoomIn()
{
    if (m_view != nullptr) {
        m_view->OnZoomIn();
    }
}

void CMainFrame::OnZoomOut()
{
    if (m_view != nullptr) {
        m_view->OnZoomOut();
    }
}

void CMainFrame::OnChartGrid()
{
    if (m_view != nullptr) {
        m_view->OnShowGrid();
    }
    if (m_ribbon != nullptr) {
        m_ribbon->RecalcLayout();
    }
    SetStatusText("", ID_STATUS_INFO);
}

void CMainFrame::OnPriceBar()
{
    if (m_view != nullptr) {
        m_view->OnShowPriceBar();
    }
}

void CMainFrame::OnRequestSettingsChanged()
{
    // Shows the stored request settings in the ribbon before the reload, so the combos already
    // match the request that goes out.
    ShowRequestSettingsInRibbon();
    // Loading the symbol again unwatches it first.
    if (!Settings().GetString("CurrentSymbol").empty()) {
        m_store.Clear();
    }
    LoadCurrentSymbol();
}

void CMainFrame::OnDisplaySettingsChanged()
{
    {
        // Both flags are set under one lock, so a reader holding it never sees one new and one
        // old. The inner block releases it before the window is invalidated.
        std::lock_guard lock(m_store.Lock());
        // Extended trades count only for data type 0: with type 1 the flag is false even if
        // "EnableExtendedTrades" is on, and the setting itself is kept for a return to type 0.
        m_store.ExtendedTrades =
            Settings().GetInt("RequestDataType") == 0 && Settings().GetBool("EnableExtendedTrades");
        m_store.UseExchangeFormat = Settings().GetBool("RequestUseExchangeFormat");
    }
    if (m_view != nullptr && m_view->Window() != nullptr) {
        m_view->Window()->Invalidate();
    }
}

} // namespace tw::charts
