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

} // namespace

CMainFrame::CMainFrame(CKorvexWinAppEx* app)
    : CHistoryProgramFrame(app, {"DataType", ID_RIBBON_DATA_TYPE, ID_RIBBON_TIMEANDSALES_INTERVAL, ID_STATUS_MAIN})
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
            return SendLookupRequest(text);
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

std::string CMainFrame::GetLaunchArguments(const std::string& exeName) const
{
    if (exeName == TNSConstants().exeName) {
        return {};
    }
    const std::string symbol = Settings().GetString("CurrentSymbol");
    return symbol.empty() ? std::string() : "-symbol " + symbol;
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

void CMainFrame::OnCommandLineDataType()
{
    SelectRecentRequestType(Settings());
    if (m_view != nullptr) {
        m_view->BuildColumnMap();
    }
}

void CMainFrame::LoadSymbolIntoView(const std::string& symbol)
{
    if (m_view != nullptr) {
        Settings().SetString("CurrentSymbol", symbol);
        m_view->LoadSymbol();
    }
}

void CMainFrame::OnSettings()
{
    if (m_view != nullptr) {
        m_view->OnSettings();
    }
    ShowRequestSettingsInRibbon();
    LoadCurrentSymbol();
}

void CMainFrame::OnRequestSettingsChanged()
{
    ShowRequestSettingsInRibbon();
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
