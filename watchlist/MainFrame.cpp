/*
 * Brings the watchlist up in two stages. Frame creation starts twconnect and opens the Admin
 * connection; the Lookup and Level1 connections wait for the feed-connected callback. The Level1
 * connection also carries the quote field list, and the remaining methods supply the framework
 * with settings and names.
 */
#include "watchlist/MainFrame.h"

#include "client_framework/KorvexWinAppEx.h"
#include "client_framework/ProgramConstants.h"
#include "client_framework/SettingsStore.h"

namespace tw {

CMainFrame::CMainFrame(CKorvexWinAppEx* app) : CKorvexMainFrame(app) {}

// The list is built once, on the first call, and callers then share the same string by reference.
// The literal's pieces are joined by the compiler, so each piece but the last must end in a comma;
// without it two field names would run together as one.
const std::string& CMainFrame::UpdateFieldList()
{
    // Also the order of the level 1 store's quote fields.
    static const std::string fields =
        "Symbol,Exchange ID,Change,Percent Change,Total Volume,High,Low,Bid,Ask,Bid Size,Ask Size,Tick,Range,"
        "Open Interest,Open,Close,Spread,Settle,Delay,Restricted Code,Net Asset Value,Average Maturity,"
        "Price-Earnings Ratio,7 Day Yield,Percent Off Average Volume,Bid Change,Ask Change,Change From Open,"
        "Market Open,Volatility,Market Capitalization,Fraction Display Code,Decimal Precision,Days to Expiration,"
        "Previous Day Volume,Open Range 1,Close Range 1,Open Range 2,Close Range 2,Number of Trades Today,Bid Time,"
        "Ask Time,VWAP,TickID,Financial Status Indicator,Settlement Date,Bid Market Center,Ask Market Center,"
        "Available Regions,Message Contents,Most Recent Trade Conditions,Most Recent Trade,Most Recent Trade Size,"
        "Most Recent Trade Time,Most Recent Trade Market Center,Most Recent Trade Date,Extended Trade,"
        "Extended Trade Size,Extended Trade Time,Extended Trade Market Center,Extended Trade Date,"
        "Extended Trading Change,Extended Trading Difference,Last,Last Size,Last Time,Last Market Center,Last Date,"
        "Most Recent Trade Aggressor";
    return fields;
}

int CMainFrame::OnCreate()
{
    // A failed base creation ends here with -1, before twconnect is started or a connection
    // opened.
    if (CKorvexMainFrame::OnCreate() == -1) {
        return -1;
    }
    StartTwconnect();
    OpenConnection(kAdminConnection, kAdminRetries, "AdminPort", "9300", 9300);
    AddApplicationLinksPanel();
    SetTitleSuffix({});
    return 0;
}

void CMainFrame::RegisterSettings()
{
    // What the framework itself reads: the symbol shown and how the symbol
    // search searches (1: by description).
    SettingsStore& settings = SettingsStore::Instance();
    settings.RegisterString("CurrentSymbol", "");
    settings.RegisterInt("Search Type", 1);
}

void CMainFrame::OnFeedConnected()
{
    // Lookup and Level1 use the data retry setting, not the Admin one from OnCreate.
    OpenConnection(kLookupConnection, kDataRetries, "LookupPort", "9100", 9100);
    OpenConnection(kLevel1Connection, kDataRetries, "Level1Port", "5009", 5009, UpdateFieldList());
}

std::string CMainFrame::GetExeName() const
{
    return WatchlistConstants().exeName;
}

std::string CMainFrame::GetProductTitle() const
{
    return WatchlistConstants().productTitle;
}

} // namespace tw
