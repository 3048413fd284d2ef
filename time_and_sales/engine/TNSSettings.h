// The time and sales program's settings: every name, default and usable
// range once, in the order the program registers them. Several texts hold
// five comma-separated entries, one per data type (Tick, Minute, Daily,
// Weekly, Monthly: the value of dataType).
//
// TNSSettings() is the program's table on the process's store; tests may
// make their own on another store. UI thread only.
#pragma once

#include "client_framework/DataSettingsModel.h"
#include "client_framework/SettingsTable.h"

namespace tw {

class CTNSSettings : public CSettingsTable {
public:
    explicit CTNSSettings(SettingsStore* store = nullptr) : CSettingsTable(store) {}

    // The keys the data settings pop-up edits.
    sDataSettingsKeys DataSettingsKeys() const;

    CTextSetting currentSymbol{*this, "CurrentSymbol", ""};
    // Read as stored: 1 searches by description, any other value by symbol
    // with neither ribbon box checked.
    CIntSetting searchType{*this, "Search Type", 1};
    CTextSetting symbols{*this, "Symbols", ""};
    // Read as stored: a data type outside 0 to 4 has no column set, no
    // per-type entries (no time filter, no quote rows, no extended trades)
    // and no progress text; the request kind still decides the request.
    CIntSetting dataType{*this, "DataType", 0};
    CIntSetting intervalIndex{*this, "RequestIntervalIndex", 0, {0, 10}};
    CTextSetting datapoints{*this, "RequestDatapoints", "10000,10000,10000,10000,10000"};
    CTextSetting days{*this, "RequestDays", "1,5,0,0,0"};
    // The search filter is applied (not a per-type list here).
    CBoolSetting filterOn{*this, "RequestFilterOn", false};
    CTextSetting recentType{*this, "RequestRecentType", "0,3,6,8,9"};
    CTextSetting beginDate{*this, "RequestBeginDate", "20171115,20171115,20171115,20171115,20171115"};
    CTextSetting beginTime{*this, "RequestBeginTime", "093000,093000,093000,093000,093000"};
    CTextSetting beginFilterTime{*this, "RequestBeginFilterTime", "093000,093000,093000,093000,093000"};
    CTextSetting endDate{*this, "RequestEndDate", "20171115,20171115,20171115,20171115,20171115"};
    CTextSetting endTime{*this, "RequestEndTime", "160000,160000,160000,160000,160000"};
    CTextSetting endFilterTime{*this, "RequestEndFilterTime", "160000,160000,160000,160000,160000"};
    // Read as stored: a kind outside 0 to 9 requests with no fields set.
    CIntSetting requestType{*this, "RequestType", 0};
    CTextSetting fontFace{*this, "FontFace", "Arial"};
    CBoolSetting fontBold{*this, "FontBold", false};
    CBoolSetting fontItalic{*this, "FontItalic", false};
    CBoolSetting fontUnderline{*this, "FontUnderline", false};
    CBoolSetting fontStrikeOut{*this, "FontStrikeOut", false};
    CDoubleSetting fontSize{*this, "FontSize", 8};
    CColorSetting colorBackgroundOne{*this, "ColorBackgroundOne", 0xFFFFFF};
    CColorSetting colorBackgroundTwo{*this, "ColorBackgroundTwo", 0xFFFFFF};
    CColorSetting colorForeground{*this, "ColorForeGround", 0};
    CColorSetting colorUpTick{*this, "ColorUpTick", 0x00AF00};
    CColorSetting colorDownTick{*this, "ColorDownTick", 0x0000C8};
    CColorSetting colorQuoteBackground{*this, "ColorQuoteBackground", 0xC4E0FF};
    CColorSetting colorQuoteForeground{*this, "ColorQuoteForeground", 0};
    CColorSetting colorExtendedBackground{*this, "ColorQuoteExtendedBackground", 0x80FFFF};
    CColorSetting colorExtendedForeground{*this, "ColorQuoteExtendedForeground", 0};
    CTextSetting symbolsSymbols{*this, "SymbolsSymbols", ""};
    CBoolSetting extendedTrades{*this, "EnableExtendedTrades", false};
    CTextSetting filterChecked{*this, "RequestFilterChecked", "false,false,false,false,false"};
    CBoolSetting exchangeFormat{*this, "ExchangeFormat", true};
    CTextSetting quoteUpdates{*this, "EnableQuoteUpdates", "false,false,false,false,false"};
    CIntSetting tickColumnCount{*this, "NumVisibleTickCols", 13};
    CColumnListSetting tickColumns{*this, "TickColumnList",
                                   "Time,Date,Price,Inc Vol,Bid,Ask,Volume,B Size,A Size,TickID,Info,"
                                   "Mkt Center,Trade Conditions,Zuvu"};
    CWidthListSetting tickColumnWidths{*this, "TickColumnWidths", "133,63,59,43,59,59,69,43,43,79,39,68,150,300"};
    CIntSetting intervalColumnCount{*this, "NumVisibleIntervalCols", 8};
    CColumnListSetting intervalColumns{*this, "IntervalColumnList",
                                       "Date,Time,Open,High,Low,Close,Inc Vol,Volume,Zuvu"};
    CWidthListSetting intervalColumnWidths{*this, "IntervalColumnWidths", "67,63,59,59,59,59,69,79,300"};
    CIntSetting historyColumnCount{*this, "NumVisibleHistoryCols", 7};
    CColumnListSetting historyColumns{*this, "HistoryColumnList", "Date,Open,High,Low,Close,Volume,Open Int"};
    CWidthListSetting historyColumnWidths{*this, "HistoryColumnWidths", "67,59,59,59,59,89,69"};
    CIntSetting previousRequestType{*this, "PreviousRequestType", 0};
    CBoolSetting labelAtBeginning{*this, "LabelAtBeginning", true};
};

// The program's table on the process's store.
const CTNSSettings& TNSSettings();

} // namespace tw
