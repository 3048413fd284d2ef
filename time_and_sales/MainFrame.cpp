#include "time_and_sales/MainFrame.h"

#include "client_framework/HistoryLevel1.h"
#include "client_framework/KorvexWinAppEx.h"
#include "client_framework/PriceText.h"
#include "client_framework/ProgramConstants.h"
#include "client_framework/SettingsStore.h"
#include "time_and_sales/TNSConstants.h"
#include "time_and_sales/engine/TNSColumns.h"
#include "time_and_sales/engine/TNSRequestPlan.h"

#include <fmt/format.h>

namespace tw::tns {

namespace {

SettingsStore& Settings() { return SettingsStore::Instance(); }

const ProgramConstants& TNSConstants() { return *FindProgramConstants("TWTimeAndSales.exe"); }

template <size_t N>
int IndexOfText(const std::array<const char*, N>& texts, const std::string& text)
{
    for (size_t i = 0; i < N; ++i) {
        if (text == texts[i]) {
            return static_cast<int>(i);
        }
    }
    return -1;
}

} // namespace

CMainFrame::CMainFrame(CKorvexWinAppEx* app) : CKorvexMainFrame(app)
{
    sTNSNameSources names{[this](int id) { return m_markets.GetShortName(id); },
                          [this](int code) { return m_conditions.GetName(code); }};
    m_engine = std::make_unique<CTNSHistoryEngine>(
        m_store, std::move(names),
        [] {
            sTNSRequestSettings settings;
            SplitByComma(Settings().GetString("RequestFilterChecked"), settings.filterChecked);
            settings.labelAtBeginning = Settings().GetBool("LabelAtBeginning");
            return settings;
        },
        [this](TNSChannel channel, const std::string& text) {
            if (channel == TNSChannel::kLevel1) {
                return SendToSocket(kLevel1Connection, text) > 0;
            }
            CTidewellClientAppSocket* lookup = GetSocket(kLookupConnection);
            if (lookup == nullptr) {
                return false;
            }
            if (!lookup->IsConnected()) {
                // Still connecting (the Level1 greeting can come first): the
                // request goes out right after the connection's own lines.
                // The connection holds one such line, so a request waiting
                // there already is replaced and will never be answered.
                if (m_requestWaiting) {
                    m_engine->OnRequestWithdrawn();
                }
                lookup->SetPendingCommand(text);
                m_requestWaiting = true;
                return true;
            }
            m_requestWaiting = false;
            return SendToSocket(kLookupConnection, text) > 0;
        });
}

CMainFrame::~CMainFrame() = default;

std::string CMainFrame::GetExeName() const { return TNSConstants().exeName; }

std::string CMainFrame::GetProductTitle() const { return TNSConstants().productTitle; }

int CMainFrame::OnCreate()
{
    if (CKorvexMainFrame::OnCreate() == -1) {
        return -1;
    }
    // Every start begins without a symbol and without a search filter.
    Settings().SetBool("RequestFilterOn", false);
    Settings().SetString("CurrentSymbol", "");
    if (MakeView && !MakeView()) {
        return -1;
    }
    if (Window() != nullptr) {
        Window()->AddStatusPane(ID_STATUS_REQUEST_INFO, "", "Request Info");
    }
    StartTwconnect();
    OpenConnection(kAdminConnection, kAdminRetries, "AdminPort", "9300", 9300);
    return 0;
}

void CMainFrame::RegisterSettings()
{
    SettingsStore& s = Settings();
    const std::string five = "20171115,20171115,20171115,20171115,20171115";
    s.RegisterString("CurrentSymbol", "");
    s.RegisterInt("Search Type", 1);
    s.RegisterString("Symbols", "");
    s.RegisterInt("DataType", 0);
    s.RegisterInt("RequestIntervalIndex", 0);
    s.RegisterString("RequestDatapoints", "10000,10000,10000,10000,10000");
    s.RegisterString("RequestDays", "1,5,0,0,0");
    s.RegisterBool("RequestFilterOn", false);
    s.RegisterString("RequestRecentType", "0,3,6,8,9");
    s.RegisterString("RequestBeginDate", five);
    s.RegisterString("RequestBeginTime", "093000,093000,093000,093000,093000");
    s.RegisterString("RequestBeginFilterTime", "093000,093000,093000,093000,093000");
    s.RegisterString("RequestEndDate", five);
    s.RegisterString("RequestEndTime", "160000,160000,160000,160000,160000");
    s.RegisterString("RequestEndFilterTime", "160000,160000,160000,160000,160000");
    s.RegisterInt("RequestType", 0);
    s.RegisterString("FontFace", "Arial");
    s.RegisterBool("FontBold", false);
    s.RegisterBool("FontItalic", false);
    s.RegisterBool("FontUnderline", false);
    s.RegisterBool("FontStrikeOut", false);
    s.RegisterDouble("FontSize", 8);
    RegisterColorSetting("ColorBackgroundOne", 0xFFFFFF);
    RegisterColorSetting("ColorBackgroundTwo", 0xFFFFFF);
    RegisterColorSetting("ColorForeGround", 0);
    RegisterColorSetting("ColorUpTick", 0x00AF00);
    RegisterColorSetting("ColorDownTick", 0x0000C8);
    RegisterColorSetting("ColorQuoteBackground", 0xC4E0FF);
    RegisterColorSetting("ColorQuoteForeground", 0);
    RegisterColorSetting("ColorQuoteExtendedBackground", 0x80FFFF);
    RegisterColorSetting("ColorQuoteExtendedForeground", 0);
    s.RegisterString("SymbolsSymbols", "");
    s.RegisterBool("EnableExtendedTrades", false);
    s.RegisterString("RequestFilterChecked", "false,false,false,false,false");
    s.RegisterBool("ExchangeFormat", true);
    s.RegisterString("EnableQuoteUpdates", "false,false,false,false,false");
    s.RegisterInt("NumVisibleTickCols", 13);
    s.RegisterColumnList("TickColumnList", "Time,Date,Price,Inc Vol,Bid,Ask,Volume,B Size,A Size,TickID,Info,"
                                           "Mkt Center,Trade Conditions,Zuvu");
    s.RegisterColumnList("TickColumnWidths", "133,63,59,43,59,59,69,43,43,79,39,68,150,300");
    s.RegisterInt("NumVisibleIntervalCols", 8);
    s.RegisterColumnList("IntervalColumnList", "Date,Time,Open,High,Low,Close,Inc Vol,Volume,Zuvu");
    s.RegisterColumnList("IntervalColumnWidths", "67,63,59,59,59,59,69,79,300");
    s.RegisterInt("NumVisibleHistoryCols", 7);
    s.RegisterColumnList("HistoryColumnList", "Date,Open,High,Low,Close,Volume,Open Int");
    s.RegisterColumnList("HistoryColumnWidths", "67,59,59,59,59,89,69");
    s.RegisterInt("PreviousRequestType", 0);
    s.RegisterBool("LabelAtBeginning", true);
}

void CMainFrame::OnFeedConnected()
{
    OpenConnection(kLookupConnection, kDataRetries, "LookupPort", "9100", 9100);
    OpenConnection(kLevel1Connection, kDataRetries, "Level1Port", "5009", 5009, HistoryUpdateFieldList());
}

void CMainFrame::OnSystemMessage(std::string_view line)
{
    if (line.find("S,IP,") == std::string_view::npos) {
        return;
    }
    ApplyCommandLineRequest();
    FocusSymbolBox();
}

void CMainFrame::OnLookupMessage(std::string_view line)
{
    if (line.starts_with("LSe")) {
        AddSymbolSearchResult(line);
    } else if (line.starts_with("Loo")) {
        m_engine->OnHistoryReply(line);
    } else if (line.starts_with("LN,")) {
        m_engine->AddHeadline(line);
    }
}

void CMainFrame::OnLevel1Update(std::string_view line) { m_engine->OnLevel1Update(line); }

void CMainFrame::OnZuvuMessage(std::string_view line)
{
    const std::string key = ":" + Settings().GetString("CurrentSymbol") + ":";
    if (line.find(key) != std::string_view::npos) {
        m_engine->AddHeadline("LN," + std::string(line));
    }
}

void CMainFrame::OnNotFoundMessage(std::string_view line)
{
    const std::string_view rest = line.size() > 2 ? line.substr(2) : std::string_view();
    SetStatusText(fmt::format("Symbol {} has no results...", rest), 0);
}

void CMainFrame::OnConnectionClosed(int index)
{
    if (index == kLookupConnection) {
        // No reply that was asked for will come on this connection.
        m_engine->OnLookupConnectionLost();
        if (m_view != nullptr) {
            m_view->OnLookupLost();
        }
    }
}

bool CMainFrame::SendHistoryRequest()
{
    const bool sent = m_engine->SendHistoryRequest();
    if (!sent) {
        SetStatusText(GetSocket(kLookupConnection) == nullptr ? "Unable to request data: not connected to Tidewell."
                                                              : "Unable to request data.",
                      ID_STATUS_MAIN);
    }
    return sent;
}

void CMainFrame::UnwatchHistorySymbol()
{
    std::string symbol;
    {
        std::lock_guard lock(m_store.Lock());
        symbol = m_store.symbol;
    }
    if (!symbol.empty()) {
        UnwatchSymbol(symbol);
    }
}

void CMainFrame::ApplyCommandLineRequest()
{
    if (App() == nullptr) {
        return;
    }
    CKorvexCommandLineInfo& info = App()->CommandLine();
    if (info.m_symbol.empty()) {
        return;
    }
    Settings().SetString("CurrentSymbol", info.m_symbol);
    if (!info.m_type.empty()) {
        const int type = IndexOfText(kDataTypeNames, info.m_type);
        if (type >= 0) {
            if (m_ribbon != nullptr) {
                m_ribbon->SelectComboIndex(ID_RIBBON_DATA_TYPE, type);
            }
            Settings().SetInt("DataType", type);
            // The request kind follows the data type, as a pick in the combo
            // does (else "-type Minute" would ask for ticks).
            SelectRecentRequestType(Settings());
            if (m_view != nullptr) {
                m_view->BuildColumnMap();
            }
            if (!info.m_interval.empty()) {
                const int interval = IndexOfText(kIntervalNames, info.m_interval);
                if (interval >= 0) {
                    if (m_ribbon != nullptr) {
                        m_ribbon->SelectComboIndex(ID_RIBBON_TIMEANDSALES_INTERVAL, interval);
                    }
                    Settings().SetInt("RequestIntervalIndex", interval);
                }
            }
        }
    }
    LoadCurrentSymbol();
    info.m_symbol.clear();
    info.m_interval.clear();
    info.m_type.clear();
    info.m_left = info.m_top = info.m_right = info.m_bottom = 0;
}

void CMainFrame::LoadCurrentSymbol()
{
    const std::string symbol = Settings().GetString("CurrentSymbol");
    if (symbol.empty()) {
        return;
    }
    SetTitleSuffix(symbol);
    UnwatchHistorySymbol();
    if (Window() != nullptr) {
        Window()->SetSymbolBoxText(symbol);
    }
    AddSymbolToHistory("Symbols", symbol);
    if (m_view != nullptr) {
        Settings().SetString("CurrentSymbol", symbol);
        m_view->LoadSymbol();
    }
}

std::string CMainFrame::GetWorkspaceCommandLine() const
{
    std::string line;
    const std::string symbol = Settings().GetString("CurrentSymbol");
    if (!symbol.empty()) {
        line = "-symbol " + symbol;
    }
    std::string type;
    std::string interval;
    if (m_ribbon != nullptr) {
        type = m_ribbon->ComboItemText(ID_RIBBON_DATA_TYPE, Settings().GetInt("DataType"));
        interval = m_ribbon->ComboItemText(ID_RIBBON_TIMEANDSALES_INTERVAL, Settings().GetInt("RequestIntervalIndex"));
    }
    return line + fmt::format(" -type {} -interval {}", type, interval);
}

std::string CMainFrame::GetLaunchArguments(const std::string& exeName) const
{
    if (exeName == TNSConstants().exeName) {
        return {};
    }
    const std::string symbol = Settings().GetString("CurrentSymbol");
    return symbol.empty() ? std::string() : "-symbol " + symbol;
}

void CMainFrame::OnRibbonComboSelection(uint32_t comboId, int index)
{
    switch (comboId) {
    case ID_RIBBON_SYMBOL_COMBO:
        if (m_ribbon != nullptr) {
            Settings().SetString("CurrentSymbol", m_ribbon->SymbolComboText());
            LoadCurrentSymbol();
        }
        break;
    case ID_RIBBON_TIMEANDSALES_INTERVAL:
        OnInterval(index);
        break;
    case ID_RIBBON_DATA_TYPE:
        OnDataType(index);
        break;
    default:
        break;
    }
}

void CMainFrame::OnSymbolCombo()
{
    if (m_ribbon != nullptr) {
        Settings().SetString("CurrentSymbol", m_ribbon->SymbolComboText());
    }
}

void CMainFrame::OnDataType(int value)
{
    if (value < 0 || value == Settings().GetInt("DataType")) {
        return;
    }
    Settings().SetInt("DataType", value);
    SelectRecentRequestType(Settings());
    if (m_view != nullptr) {
        m_view->BuildColumnMap();
    }
    if (!Settings().GetString("CurrentSymbol").empty()) {
        UnwatchHistorySymbol();
        m_store.Clear();
    }
    LoadCurrentSymbol();
}

void CMainFrame::OnInterval(int index)
{
    if (index < 0 || index == Settings().GetInt("RequestIntervalIndex")) {
        return;
    }
    Settings().SetInt("RequestIntervalIndex", index);
    if (m_ribbon != nullptr && !m_ribbon->SymbolComboText().empty()) {
        UnwatchHistorySymbol();
        m_store.Clear();
        LoadCurrentSymbol();
    }
}

void CMainFrame::OnSettings()
{
    if (m_view != nullptr) {
        m_view->OnSettings();
    }
    if (m_ribbon != nullptr) {
        m_ribbon->SelectComboIndex(ID_RIBBON_DATA_TYPE, Settings().GetInt("DataType"));
        m_ribbon->SelectComboIndex(ID_RIBBON_TIMEANDSALES_INTERVAL, Settings().GetInt("RequestIntervalIndex"));
    }
    LoadCurrentSymbol();
}

void CMainFrame::OnMoreDataSettings()
{
    if (m_ribbon != nullptr) {
        m_ribbon->ShowDataSettings();
    }
}

void CMainFrame::OnRequestSettingsChanged()
{
    if (m_ribbon != nullptr) {
        m_ribbon->SelectComboIndex(ID_RIBBON_DATA_TYPE, Settings().GetInt("DataType"));
        m_ribbon->SelectComboIndex(ID_RIBBON_TIMEANDSALES_INTERVAL, Settings().GetInt("RequestIntervalIndex"));
    }
    LoadCurrentSymbol();
}

void CMainFrame::OnDisplaySettingsChanged()
{
    const int dataType = Settings().GetInt("DataType");
    std::vector<std::string> quotes;
    SplitByComma(Settings().GetString("EnableQuoteUpdates"), quotes);
    {
        std::lock_guard lock(m_store.Lock());
        m_store.extendedTrades = dataType == 0 && Settings().GetBool("EnableExtendedTrades");
        if (dataType >= 0 && static_cast<size_t>(dataType) < quotes.size()) {
            m_store.quoteRows = quotes[static_cast<size_t>(dataType)] == "true";
        }
        m_store.exchangeFormat = Settings().GetBool("ExchangeFormat");
    }
    if (m_view != nullptr) {
        m_view->Repaint();
    }
}

} // namespace tw::tns
