/*
 * Gives each option chain setting its type and default under the key that the request and greeks
 * code reads it by. A key spelled differently here would leave its reader without this default, so
 * odd spellings such as "GreeksVolitility" have to stay the same on both sides. Colours go through
 * the caller's function instead of straight to the store.
 */
#include "option_chains/engine/ChainSettings.h"

#include "client_framework/SettingsStore.h"
#include "option_chains/engine/ChainColumns.h"

namespace tw {

std::string DefaultChainColumnWidths()
{
    std::string text;
    // Three zero widths follow the catalogue's columns: with two columns the text would be
    // "50,50,0,0,0".
    for (int i = 0; i < kChainColumnCount + 3; ++i) {
        if (i > 0) {
            text += ',';
        }
        text += i < kChainColumnCount ? "50" : "0";
    }
    return text;
}

void RegisterChainSettings(SettingsStore& s, const ColorRegistration& registerColor)
{
    // Switches that start on. "NearMonths" at 1 makes the first request use "NumNearMonths"
    // instead of month letters.
    for (const char* key : {"DisplayLevelOne", "DisplayZeroVolCalls", "DisplayZeroVolPuts", "DisplayCallsPutsHeader",
                            "DisplayDecimal", "GreeksUseAmericanStyle", "Greeks365DaysInYear", "DisplayCallsGrid",
                            "DisplayPutsGrid", "SortApplyToCalls", "SortApplyToPuts", "FilterCallsChkVal",
                            "FilterPutsChkVal", "NearMonths", "Search Type"}) {
        s.RegisterInt(key, 1);
    }
    for (const char* key : {"FontBold", "FontItalic", "FontUnderline", "FontStrikeOut", "NumberOfFrozenCols",
                            "FilterANDVal", "IncludeNonStandardOptions", "AllMonths", "UseMonthString"}) {
        s.RegisterInt(key, 0);
    }
    s.RegisterInt("FontSize", 8, SettingsStore::kMinFontPoints, SettingsStore::kMaxFontPoints);
    s.RegisterInt("NumVisibleCallsPutsCols", 38);
    s.RegisterInt("NumNearMonths", 2);
    // Filter 2 is the choice that makes BuildChainRequest read the two money settings below;
    // "StartRange" and "EndRange" count only under filter 1.
    s.RegisterInt("Filter", 2);
    s.RegisterInt("InTheMoney", 5);
    s.RegisterInt("OutOfTheMoney", 5);
    s.RegisterDouble("GreeksHistoricalVolatility", 0.0);
    // In percent, like the volatility: RecalculateRow divides by 100, so 5.0 is used as 0.05.
    s.RegisterDouble("GreeksInterestRate", 5.0);
    s.RegisterDouble("StartRange", 0.0);
    s.RegisterDouble("EndRange", 0.0);
    s.RegisterString("FontFace", "Arial");
    s.RegisterString("GreeksVolitility", "UseHistorical");
    s.RegisterString("GreeksTimerMinutes", "");
    s.RegisterString("UseBidAskMeanPrice", "Last");
    s.RegisterString("SortColArray", "Strike,Exp Date,Symbol");
    s.RegisterString("SortOrderArray", "A,A,A");
    s.RegisterString("FilterColArray", "");
    s.RegisterString("FilterOpArray", "");
    s.RegisterString("FilterValueArray", "");
    s.RegisterString("CallsPutsColumnList", DefaultChainColumnList());
    s.RegisterString("CallsPutsColumnWidths", DefaultChainColumnWidths());
    s.RegisterString("SecurityType", "o");
    s.RegisterString("MonthString", "");
    // Registered as text but read as a number: while both years are empty they count as 0, and the
    // year digits are "0".
    s.RegisterString("StartExpirationYear", "");
    s.RegisterString("EndExpirationYear", "");
    s.RegisterString("CurrentSymbol", "");
    s.RegisterString("Symbols", "");
    s.RegisterString("GreeksModel", "CRR");
    registerColor("GridBackColor", 0xFFFFFF);
    registerColor("GridForeColor", 0);
    registerColor("GridNonStandardBackColor", 0x80FFFF);
    registerColor("GridNonStandardForeColor", 0);
    // Red sits in the lowest byte: 0x0000FF is the red of a Diff below zero, not blue.
    registerColor("UpTickColor", 0x008000);
    registerColor("DownTickColor", 0x0000FF);
    // The export's "Include column names", as the user last left it.
    s.RegisterBool("CSVIncludeColumnNames", true);
}

} // namespace tw
