/*
 * Holds the tables that tie the feed's field numbers to cells of the grid, and the few texts
 * derived from them. The level 1 table serves twice: UpdateFieldList joins its names into the
 * request, and the frame uses the same index to place each field of the lines that come back. The
 * fundamental rows take their captions from one table and their values from another, which must
 * name the same rows. MonthName and TickHistoryText turn raw feed values into the text a cell
 * shows.
 */
#include "snapquote/engine/SnapFields.h"

#include <charconv>

namespace tw::snapquote {

// The position in this table is the field number, so inserting or moving an entry shifts the
// request, the placing of values and the FieldIndex constants together; those constants must be
// changed to match. An entry left out would be filled with null pointers, and UpdateFieldList
// would then append a null name. Values sit in column 1 or 3 with the caption one to the left. A
// true last member sends the field through the switch in CMainFrame::ApplyLevel1Fields instead of
// straight to its cell.
const std::array<sSnapField, kFieldCount> kSnapFields = {{
    {"NotDisplayed", "MessageType", -1, -1, kTypeText, false},
    {"NotDisplayed", "Symbol", -1, -1, kTypeText, false},
    {"NotDisplayed", "Fraction Display Code", -1, -1, kTypeText, true},
    {"NotDisplayed", "Decimal Precision", -1, -1, kTypeText, true},
    {"NotDisplayed", "Message Contents", -1, -1, kTypeText, true},
    {"Change:", "Change", 1, 1, kTypeSignedPrice, true},
    {"% Chg:", "Percent Change", 1, 3, kTypeSignedText, true},
    {"Last:", "Last", 2, 1, kTypePrice, true},
    {"ET Size:", "Extended Trade Size", 2, 3, kTypeInt64, false},
    {"Tick Trend:", "Tick", 3, 1, kTypeTick, true},
    {"Volume:", "Total Volume", 3, 3, kTypeUnsigned64, false},
    {"Bid:", "Bid", 4, 1, kTypePrice, false},
    {"Bid Size:", "Bid Size", 4, 3, kTypeInt64, false},
    {"Ask:", "Ask", 5, 1, kTypePrice, false},
    {"Ask Size:", "Ask Size", 5, 3, kTypeInt64, false},
    {"Open:", "Open", 6, 1, kTypePrice, false},
    {"Close:", "Close", 6, 3, kTypePrice, false},
    {"High:", "High", 7, 1, kTypePrice, false},
    {"Low:", "Low", 7, 3, kTypePrice, false},
    {"ET Time:", "Extended Trade Time", 8, 1, kTypeText, false},
    {"Delay:", "Delay", 8, 3, kTypeText, false},
    {"ChgFrmOpn:", "Change From Open", 9, 1, kTypeSignedPrice, true},
    {"Volatility:", "Volatility", 9, 3, kTypeText, true},
    {"Mkt Cap:", "Market Capitalization", 10, 1, kTypeInt64, false},
    {"% OffAvgVol:", "Percent Off Average Volume", 10, 3, kTypeSignedPrice, true},
    {"Bid Chg:", "Bid Change", 11, 1, kTypeSignedPrice, false},
    {"Ask Chg:", "Ask Change", 11, 3, kTypeSignedPrice, false},
    {"Spread:", "Spread", 12, 1, kTypePrice, false},
    {"Range:", "Range", 12, 3, kTypePrice, false},
    {"ET Last:", "Extended Trade", 13, 1, kTypePrice, false},
    {"ET Change:", "Extended Trading Change", 13, 3, kTypeSignedPrice, false},
    {"Restricted:", "Restricted Code", 14, 1, kTypeText, false},
    {"ET Date:", "Extended Trade Date", 14, 3, kTypeText, false},
    {"DaysToExp:", "Days to Expiration", 15, 3, kTypeInt, false},
    {"Open Int:", "Open Interest", 17, 1, kTypeInt64, false},
    {"Mkt Center:", "Extended Trade Market Center", 17, 3, kTypeText, true},
    {"Settle:", "Settle", 18, 1, kTypePrice, false},
    {"Settlement Date:", "Settlement Date", 18, 3, kTypeText, false},
    {"Trades Today:", "Number of Trades Today", 19, 1, kTypeInt, false},
    {"VWAP:", "VWAP", 19, 3, kTypePrice, false},
    {"Tick ID:", "TickID", 20, 1, kTypeUnsigned64, false},
    {"FSI:", "Financial Status Indicator", 20, 3, kTypeText, false},
    {"Ask Time:", "Ask Time", 21, 1, kTypeText, false},
    {"Bid Time:", "Bid Time", 21, 3, kTypeText, false},
    {"Prev Vol:", "Previous Day Volume", 27, 1, kTypeUnsigned64, false},
    {"Open Range 1:", "Open Range 1", 38, 1, kTypePrice, false},
    {"Close Range 1:", "Close Range 1", 38, 3, kTypePrice, false},
    {"Open Range 2:", "Open Range 2", 39, 1, kTypePrice, false},
    {"Close Range 2:", "Close Range 2", 39, 3, kTypePrice, false},
}};

// The frame compares twconnect's answer with this text character by character, so the spelling,
// the order and the bare commas all count.
const std::string& UpdateFieldList()
{
    static const std::string list = [] {
        std::string text;
        // Entry 0 is the message type, which begins a line without being asked for, so the list
        // starts at entry 1 with "Symbol" and ends with "Close Range 2", with no comma after it.
        for (int k = 1; k < kFieldCount; ++k) {
            if (k > 1) {
                text += ',';
            }
            text += kSnapFields[static_cast<size_t>(k)].name;
        }
        return text;
    }();
    return list;
}

// An empty side means this table puts no caption there. In two rows that side belongs to a level 1
// field instead: row 15 has "DaysToExp:" on the right and row 27 has "Prev Vol:" on the left. A
// caption added here must not fall on a side kSnapFields already uses.
const std::array<sFixedCaption, 20> kFixedCaptions = {{
    {0, "Name:", ""},
    {15, "Exp Date:", ""},
    {16, "Exchange Root:", "Contract Months:"},
    {22, "52wk High:", "52wk Low:"},
    {23, "52wk High Date:", "52wk Low Date:"},
    {24, "Years High:", "Years Low:"},
    {25, "Years High Date:", "Years Low Date:"},
    {26, "SIC:", "NAICS:"},
    {27, "", "Hist Volatility:"},
    {28, "P/E:", "Beta:"},
    {29, "EPS:", "Strike:"},
    {30, "Div Amt:", "Div Rate:"},
    {31, "Div Yield:", "Ex Div Date:"},
    {32, "Pay Date:", "Cmn Shr Out:"},
    {33, "Assets:", "Liabilities:"},
    {34, "Debt:", "Balance Date:"},
    {35, "Growth %:", "Fisc Yr End:"},
    {36, "Split #1:", "Split #2:"},
    {37, "% Held:", "Avg Vol:"},
    {40, "Options:", ""},
}};

// Each entry reads {field, row, column, type}. {5, 22, 1, kTypePrice} puts field 5 into row 22,
// column 1, beside the caption "52wk High:". The entries carry their own field number, so their
// order is free and numbers may be missing, as 15 and 22 are. The last entry has no cell:
// ApplyFundamentalFields sends it to the exchange label before any cell is written.
const std::array<sFundamentalPlace, 37> kFundamentalPlaces = {{
    {3, 28, 1, kTypeText},   {4, 37, 3, kTypeInt64},  {5, 22, 1, kTypePrice},  {6, 22, 3, kTypePrice},
    {7, 24, 1, kTypePrice},  {8, 24, 3, kTypePrice},  {9, 31, 1, kTypeText},   {10, 30, 1, kTypeText},
    {11, 30, 3, kTypeText},  {12, 32, 1, kTypeText},  {13, 31, 3, kTypeText},  {14, 29, 1, kTypeText},
    {16, 35, 1, kTypeText},  {17, 35, 3, kTypeText},  {18, 0, 1, kTypeText},   {19, 40, 1, kTypeText},
    {20, 37, 1, kTypeText},  {21, 28, 3, kTypeText},  {23, 33, 1, kTypeText},  {24, 33, 3, kTypeText},
    {25, 34, 3, kTypeText},  {26, 34, 1, kTypeInt},   {27, 32, 3, kTypeInt64}, {28, 36, 1, kTypeText},
    {29, 36, 3, kTypeText},  {32, 26, 1, kTypeText},  {33, 27, 3, kTypePrice}, {36, 23, 1, kTypeText},
    {37, 23, 3, kTypeText},  {38, 25, 1, kTypeText},  {39, 25, 3, kTypeText},  {43, 15, 1, kTypeText},
    {44, 29, 3, kTypeText},  {45, 26, 3, kTypeText},  {46, 16, 1, kTypeText},  {53, 16, 3, kTypeText},
    {kFundListedMarket, -1, -1, kTypeText},
}};

std::string MonthName(std::string_view number)
{
    static constexpr const char* kMonths[] = {"January", "February", "March",     "April",   "May",      "June",
                                              "July",    "August",   "September", "October", "November", "December"};
    int month = 0;
    const auto [end, error] = std::from_chars(number.data(), number.data() + number.size(), month);
    // The whole text must be the number, so "3" and "03" give March while "3 ", "+3", "13" and
    // empty text give an empty name. The range check also guards the array index below.
    if (error != std::errc() || end != number.data() + number.size() || month < 1 || month > 12) {
        return {};
    }
    return kMonths[month - 1];
}

// Keeps the order of the history, newest first. An arrow takes three bytes and the dot two, so the
// result can be longer than the history; the ten-byte limit therefore applies to the raw codes and
// not to this text.
std::string TickHistoryText(std::string_view history)
{
    std::string text;
    for (const char c : history) {
        // The tick codes lie above 0x7F, so they need their cases here; the default branch would
        // turn them into '?'.
        switch (c) {
        case kTickUp:
            text += "\xE2\x86\x91"; // up arrow
            break;
        case kTickDown:
            text += "\xE2\x86\x93"; // down arrow
            break;
        case kTickFlat:
            text += "\xC2\xB7"; // middle dot
            break;
        default:
            // Other bytes of the feed's text: printable ones as they are.
            text += (static_cast<unsigned char>(c) >= 0x20 && static_cast<unsigned char>(c) < 0x7F) ? c : '?';
            break;
        }
    }
    return text;
}

} // namespace tw::snapquote
