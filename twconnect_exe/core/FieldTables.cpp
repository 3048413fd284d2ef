/*
 * Maps field names to numeric ids and server codes, and ids back to names, for a fixed set of
 * tables in which the order of the entries matters as much as their contents. Update tables and
 * default lists are kept as bare names and filled in from one catalogue by FromCatalogue, while
 * the fundamental tables write out their own ids. The Get functions choose a table by enumerator,
 * build it on first use and return a reference to that same object from then on. Within a table,
 * FindName turns a name into the id and the index, and CodeOfIndex takes that index; NameList and
 * IdList give the table in its own order.
 */
#include "twconnect_exe/core/FieldTables.h"

namespace tw {

namespace {

// display name, field id, server code
const std::vector<FieldTableEntry> kCatalogue = {
    {"Message ID", 0, "0"},
    {"Symbol", 2, "1"},
    {"Last", 3, "g44,+g37,C"},
    {"Last Size", 4, "g45,+g37,C"},
    {"Last Time", 5, "g42,+g41,+g37,C"},
    {"Last TimeMS", 5, "g42,+g41,+g37,C"},
    {"Last Date", 6, "g43,+g37,C"},
    {"Last Market Center", 7, "m+g37,C"},
    {"Most Recent Trade", 21, "29"},
    {"Incremental Volume", 22, "30"},
    {"Most Recent Trade Size", 22, "30"},
    {"Most Recent Trade Time", 23, "31"},
    {"Most Recent Trade TimeMS", 23, "31"},
    {"Most Recent Trade Date", 24, "32"},
    {"Most Recent Trade Market Center", 25, "33"},
    {"Extended Trade", 27, "34"},
    {"Extended Trading Last", 27, "34"},
    {"Extended Trade Size", 28, "35"},
    {"Extended Trade Time", 29, "36"},
    {"Extended Trade TimeMS", 29, "36"},
    {"Trade Time", 29, "36"},
    {"Extended Trade Date", 30, "37"},
    {"Last Trade Date", 30, "37"},
    {"Extended Trade Market Center", 31, "38"},
    {"Trade Market Center", 31, "38"},
    {"Ask", 33, "a"},
    {"Ask Size", 34, "k"},
    {"Ask Time", 35, "g13,+g41,"},
    {"Ask TimeMS", 35, "g13,+g41,"},
    {"Ask Market Center", 37, "m+a"},
    {"Bid", 39, "b"},
    {"Bid Size", 40, "j"},
    {"Bid Time", 41, "g12,+g41,"},
    {"Bid TimeMS", 41, "g12,+g41,"},
    {"Bid Market Center", 43, "m+b"},
    {"Settle", 45, "g44,+g37,S"},
    {"Settlement Date", 47, "g43,+g37,S"},
    {"Most Recent Trade Conditions", 48, "g23,"},
    {"Most Recent Trade Aggressor", 49, "g47,"},
    {"Most Recent Trade Day Code", 50, "g46,"},
    {"Decimal Precision", 51, "f"},
    {"Fraction Display Code", 52, "g1,"},
    {"Delay", 54, "f73,"},
    {"7 Day Yield", 55, "c"},
    {"Open Interest", 56, "e"},
    {"Change", 57, "n"},
    {"Open", 58, "o"},
    {"High", 59, "h"},
    {"Low", 60, "l"},
    {"Close", 61, "y"},
    {"Total Volume", 62, "v"},
    {"Previous Day Volume", 63, "w"},
    {"Market Open", 65, "g3,"},
    {"Restricted Code", 66, "u"},
    {"Open Range 1", 71, "g7,"},
    {"Close Range 1", 72, "g8,"},
    {"Open Range 2", 73, "g9,"},
    {"Close Range 2", 74, "g10,"},
    {"Number of Trades Today", 75, "g11,"},
    {"VWAP", 79, "g14,"},
    {"Financial Status Indicator", 81, "g15,"},
    {"Exchange ID", 82, "2"},
    {"Percent Change", 83, "3"},
    {"Range", 84, "5"},
    {"Extended Trading Change", 85, "9"},
    {"Extended Trading Difference", 86, "10"},
    {"Percent Off Average Volume", 87, "12"},
    {"Ask Change", 88, "14"},
    {"Bid Change", 89, "13"},
    {"Change From Open", 90, "15"},
    {"Market Capitalization", 91, "17"},
    {"Days to Expiration", 92, "18"},
    {"Available Regions", 93, "19"},
    {"Spread", 94, "6"},
    {"TickID", 95, "d"},
    {"Volatility", 96, "16"},
    {"Strike", 97, "27"},
    {"Expiration Date", 99, "28"},
    {"Price-Earnings Ratio", 100, "11"},
    {"Message Contents", 102, "39"},
    {"Tick", 103, "4"},
    {"Net Asset Value", 104, "7"},
    {"Net Asset Value 2", 104, "25"},
    {"Average Maturity", 105, "8"},
    {"Last Trade Time", 108, "21"},
    {"(Reserved)", 109, "23"},
    {"Market Center", 110, "22"},
    {"Regional Volume", 111, "24"},
    {"Regions", 112, "26"},
    {"Bid Tick", 113, "20"},
};

// 67 entries
const std::vector<std::string_view> kUpdate49 = {
    "Message ID", "Symbol", "Exchange ID", "Last", "Change", "Percent Change", "Total Volume", "Incremental Volume",
    "High", "Low", "Bid", "Ask", "Bid Size", "Ask Size", "Tick", "Bid Tick", "Range", "Last Trade Time",
    "Open Interest", "Open", "Close", "Spread", "Strike", "Settle", "Delay", "Market Center", "Restricted Code",
    "Net Asset Value", "Average Maturity", "7 Day Yield", "Last Trade Date", "(Reserved)", "Extended Trading Last",
    "Expiration Date", "Regional Volume", "Net Asset Value 2", "Extended Trading Change",
    "Extended Trading Difference", "Price-Earnings Ratio", "Percent Off Average Volume", "Bid Change", "Ask Change",
    "Change From Open", "Market Open", "Volatility", "Market Capitalization", "Fraction Display Code",
    "Decimal Precision", "Days to Expiration", "Previous Day Volume", "Regions", "Open Range 1", "Close Range 1",
    "Open Range 2", "Close Range 2", "Number of Trades Today", "Bid Time", "Ask Time", "VWAP", "TickID",
    "Financial Status Indicator", "Settlement Date", "Trade Market Center", "Bid Market Center", "Ask Market Center",
    "Trade Time", "Available Regions",
};

// 74 entries
const std::vector<std::string_view> kUpdate50 = {
    "Message ID", "Symbol", "Exchange ID", "Last", "Change", "Percent Change", "Total Volume", "High", "Low", "Bid",
    "Ask", "Bid Size", "Ask Size", "Tick", "Range", "Open Interest", "Open", "Close", "Spread", "Strike", "Settle",
    "Delay", "Restricted Code", "Net Asset Value", "Average Maturity", "7 Day Yield", "Last Trade Date",
    "Expiration Date", "Regional Volume", "Net Asset Value 2", "Extended Trading Change",
    "Extended Trading Difference", "Price-Earnings Ratio", "Percent Off Average Volume", "Bid Change", "Ask Change",
    "Change From Open", "Market Open", "Volatility", "Market Capitalization", "Fraction Display Code",
    "Decimal Precision", "Days to Expiration", "Previous Day Volume", "Open Range 1", "Close Range 1", "Open Range 2",
    "Close Range 2", "Number of Trades Today", "VWAP", "TickID", "Financial Status Indicator", "Settlement Date",
    "Bid Market Center", "Ask Market Center", "Available Regions", "Last Size", "Last TimeMS", "Last Market Center",
    "Most Recent Trade", "Most Recent Trade Size", "Most Recent Trade TimeMS", "Most Recent Trade Conditions",
    "Most Recent Trade Market Center", "Extended Trade", "Extended Trade Size", "Extended Trade TimeMS",
    "Extended Trade Market Center", "Message Contents", "Ask TimeMS", "Bid TimeMS", "Last Date",
    "Extended Trade Date", "Most Recent Trade Date",
};

// 71 entries
const std::vector<std::string_view> kUpdate51 = {
    "Message ID", "Symbol", "Exchange ID", "Last", "Change", "Percent Change", "Total Volume", "High", "Low", "Bid",
    "Ask", "Bid Size", "Ask Size", "Tick", "Range", "Open Interest", "Open", "Close", "Spread", "Strike", "Settle",
    "Delay", "Restricted Code", "Net Asset Value", "Average Maturity", "7 Day Yield", "Net Asset Value 2",
    "Extended Trading Change", "Extended Trading Difference", "Price-Earnings Ratio", "Percent Off Average Volume",
    "Bid Change", "Ask Change", "Change From Open", "Market Open", "Volatility", "Market Capitalization",
    "Fraction Display Code", "Decimal Precision", "Days to Expiration", "Previous Day Volume", "Open Range 1",
    "Close Range 1", "Open Range 2", "Close Range 2", "Number of Trades Today", "VWAP", "TickID",
    "Financial Status Indicator", "Settlement Date", "Bid Market Center", "Ask Market Center", "Available Regions",
    "Last Size", "Last TimeMS", "Last Market Center", "Most Recent Trade", "Most Recent Trade Size",
    "Most Recent Trade TimeMS", "Most Recent Trade Conditions", "Most Recent Trade Market Center", "Extended Trade",
    "Extended Trade Size", "Extended Trade TimeMS", "Extended Trade Market Center", "Message Contents", "Ask TimeMS",
    "Bid TimeMS", "Last Date", "Extended Trade Date", "Most Recent Trade Date",
};

// 69 entries
const std::vector<std::string_view> kUpdate52 = {
    "Message ID", "Symbol", "Exchange ID", "Last", "Change", "Percent Change", "Total Volume", "High", "Low", "Bid",
    "Ask", "Bid Size", "Ask Size", "Tick", "Range", "Open Interest", "Open", "Close", "Spread", "Settle", "Delay",
    "Restricted Code", "Net Asset Value", "Average Maturity", "7 Day Yield", "Extended Trading Change",
    "Extended Trading Difference", "Price-Earnings Ratio", "Percent Off Average Volume", "Bid Change", "Ask Change",
    "Change From Open", "Market Open", "Volatility", "Market Capitalization", "Fraction Display Code",
    "Decimal Precision", "Days to Expiration", "Previous Day Volume", "Open Range 1", "Close Range 1", "Open Range 2",
    "Close Range 2", "Number of Trades Today", "VWAP", "TickID", "Financial Status Indicator", "Settlement Date",
    "Bid Market Center", "Ask Market Center", "Available Regions", "Last Size", "Last Time", "Last Market Center",
    "Most Recent Trade", "Most Recent Trade Size", "Most Recent Trade Time", "Most Recent Trade Conditions",
    "Most Recent Trade Market Center", "Extended Trade", "Extended Trade Size", "Extended Trade Time",
    "Extended Trade Market Center", "Message Contents", "Ask Time", "Bid Time", "Last Date", "Extended Trade Date",
    "Most Recent Trade Date",
};

// 71 entries
const std::vector<std::string_view> kUpdate61 = {
    "Message ID", "Symbol", "Exchange ID", "Last", "Change", "Percent Change", "Total Volume", "High", "Low", "Bid",
    "Ask", "Bid Size", "Ask Size", "Tick", "Range", "Open Interest", "Open", "Close", "Spread", "Settle", "Delay",
    "Restricted Code", "Net Asset Value", "Average Maturity", "7 Day Yield", "Extended Trading Change",
    "Extended Trading Difference", "Price-Earnings Ratio", "Percent Off Average Volume", "Bid Change", "Ask Change",
    "Change From Open", "Market Open", "Volatility", "Market Capitalization", "Fraction Display Code",
    "Decimal Precision", "Days to Expiration", "Previous Day Volume", "Open Range 1", "Close Range 1", "Open Range 2",
    "Close Range 2", "Number of Trades Today", "VWAP", "TickID", "Financial Status Indicator", "Settlement Date",
    "Bid Market Center", "Ask Market Center", "Available Regions", "Last Size", "Last Time", "Last Market Center",
    "Most Recent Trade", "Most Recent Trade Size", "Most Recent Trade Time", "Most Recent Trade Conditions",
    "Most Recent Trade Market Center", "Extended Trade", "Extended Trade Size", "Extended Trade Time",
    "Extended Trade Market Center", "Message Contents", "Ask Time", "Bid Time", "Last Date", "Extended Trade Date",
    "Most Recent Trade Date", "Most Recent Trade Aggressor", "Most Recent Trade Day Code",
};

// 56 entries: name, fundamental field id
const std::vector<FieldTableEntry> kFundamental49 = {
    {"Message ID", 0, ""}, {"Symbol", 1, ""}, {"Exchange ID", 2, ""}, {"PE", 11, ""}, {"Average Volume", 7, ""},
    {"52 Week High", 36, ""}, {"52 Week Low", 38, ""}, {"Calendar Year High", 40, ""}, {"Calendar Year Low", 42, ""},
    {"Dividend Yield", 8, ""}, {"Dividend Amount", 9, ""}, {"Dividend Rate", 10, ""}, {"Pay Date", 12, ""},
    {"Ex-dividend Date", 13, ""}, {"(Reserved)", 61, ""}, {"(Reserved)", 62, ""}, {"(Reserved)", 63, ""},
    {"Short Interest", 56, ""}, {"(Reserved)", 64, ""}, {"Current Year EPS", 14, ""}, {"Next Year EPS", 15, ""},
    {"Five-year Growth Percentage", 17, ""}, {"Fiscal Year End", 18, ""}, {"(Reserved)", 20, ""},
    {"Company Name", 21, ""}, {"Root Option Symbol", 58, ""}, {"Percent Held By Institutions", 25, ""},
    {"Beta", 28, ""}, {"Leaps", 29, ""}, {"Current Assets", 31, ""}, {"Current Liabilities", 32, ""},
    {"Balance Sheet Date", 33, ""}, {"Long-term Debt", 34, ""}, {"Common Shares Outstanding", 35, ""},
    {"(Reserved)", 65, ""}, {"Split Factor 1", 59, ""}, {"Split Factor 2", 60, ""}, {"(Reserved)", 66, ""},
    {"Market Center", 67, ""}, {"Format Code", 6, ""}, {"Precision", 5, ""}, {"SIC", 16, ""},
    {"Historical Volatility", 19, ""}, {"Security Type", 3, ""}, {"Listed Market", 4, ""},
    {"52 Week High Date", 37, ""}, {"52 Week Low Date", 39, ""}, {"Calendar Year High Date", 41, ""},
    {"Calendar Year Low Date", 43, ""}, {"Year End Close", 26, ""}, {"Maturity Date", 22, ""},
    {"Coupon Rate", 24, ""}, {"Expiration Date", 44, ""}, {"Strike Price", 49, ""}, {"NAICS", 55, ""},
    {"Exchange Root", 52, ""},
};

// 58 entries: name, fundamental field id
const std::vector<FieldTableEntry> kFundamental52 = {
    {"Message ID", 0, ""}, {"Symbol", 1, ""}, {"Exchange ID", 2, ""}, {"PE", 11, ""}, {"Average Volume", 7, ""},
    {"52 Week High", 36, ""}, {"52 Week Low", 38, ""}, {"Calendar Year High", 40, ""}, {"Calendar Year Low", 42, ""},
    {"Dividend Yield", 8, ""}, {"Dividend Amount", 9, ""}, {"Dividend Rate", 10, ""}, {"Pay Date", 12, ""},
    {"Ex-dividend Date", 13, ""}, {"(Reserved)", 61, ""}, {"(Reserved)", 62, ""}, {"(Reserved)", 63, ""},
    {"Short Interest", 56, ""}, {"(Reserved)", 64, ""}, {"Current Year EPS", 14, ""}, {"Next Year EPS", 15, ""},
    {"Five-year Growth Percentage", 17, ""}, {"Fiscal Year End", 18, ""}, {"(Reserved)", 20, ""},
    {"Company Name", 21, ""}, {"Root Option Symbol", 58, ""}, {"Percent Held By Institutions", 25, ""},
    {"Beta", 28, ""}, {"Leaps", 29, ""}, {"Current Assets", 31, ""}, {"Current Liabilities", 32, ""},
    {"Balance Sheet Date", 33, ""}, {"Long-term Debt", 34, ""}, {"Common Shares Outstanding", 35, ""},
    {"(Reserved)", 65, ""}, {"Split Factor 1", 59, ""}, {"Split Factor 2", 60, ""}, {"(Reserved)", 66, ""},
    {"Market Center", 67, ""}, {"Format Code", 6, ""}, {"Precision", 5, ""}, {"SIC", 16, ""},
    {"Historical Volatility", 19, ""}, {"Security Type", 3, ""}, {"Listed Market", 4, ""},
    {"52 Week High Date", 37, ""}, {"52 Week Low Date", 39, ""}, {"Calendar Year High Date", 41, ""},
    {"Calendar Year Low Date", 43, ""}, {"Year End Close", 26, ""}, {"Maturity Date", 22, ""},
    {"Coupon Rate", 24, ""}, {"Expiration Date", 44, ""}, {"Strike Price", 49, ""}, {"NAICS", 55, ""},
    {"Exchange Root", 52, ""}, {"Option Premium Multiplier", 68, ""}, {"Option Multiple Deliverable", 69, ""},
};

// 58 entries: name, fundamental field id
const std::vector<FieldTableEntry> kFundamental61 = {
    {"Message ID", 0, ""}, {"Symbol", 1, ""}, {"Exchange ID", 2, ""}, {"PE", 11, ""}, {"Average Volume", 7, ""},
    {"52 Week High", 36, ""}, {"52 Week Low", 38, ""}, {"Calendar Year High", 40, ""}, {"Calendar Year Low", 42, ""},
    {"Dividend Yield", 8, ""}, {"Dividend Amount", 9, ""}, {"Dividend Rate", 10, ""}, {"Pay Date", 12, ""},
    {"Ex-dividend Date", 13, ""}, {"Current Year EPS", 14, ""}, {"Next Year EPS", 15, ""},
    {"Five-year Growth Percentage", 17, ""}, {"Fiscal Year End", 18, ""}, {"Company Name", 21, ""},
    {"Root Option Symbol", 58, ""}, {"Percent Held By Institutions", 25, ""}, {"Beta", 28, ""}, {"Leaps", 29, ""},
    {"Current Assets", 31, ""}, {"Current Liabilities", 32, ""}, {"Balance Sheet Date", 33, ""},
    {"Long-term Debt", 34, ""}, {"Common Shares Outstanding", 35, ""}, {"Split Factor 1", 59, ""},
    {"Split Factor 2", 60, ""}, {"Format Code", 6, ""}, {"Precision", 5, ""}, {"SIC", 16, ""},
    {"Historical Volatility", 19, ""}, {"Security Type", 3, ""}, {"Listed Market", 4, ""},
    {"52 Week High Date", 37, ""}, {"52 Week Low Date", 39, ""}, {"Calendar Year High Date", 41, ""},
    {"Calendar Year Low Date", 43, ""}, {"Year End Close", 26, ""}, {"Maturity Date", 22, ""},
    {"Coupon Rate", 24, ""}, {"Expiration Date", 44, ""}, {"Strike Price", 49, ""}, {"NAICS", 55, ""},
    {"Exchange Root", 52, ""}, {"Option Premium Multiplier", 68, ""}, {"Option Multiple Deliverable", 69, ""},
    {"Session Open Time", 70, ""}, {"Session Close Time", 71, ""}, {"Base Currency", 72, ""},
    {"Contract Size", 73, ""}, {"Contract Months", 74, ""}, {"Minimum Tick Size", 75, ""},
    {"First Delivery Date", 76, ""}, {"FIGI", 77, ""}, {"Security SubType", 57, ""},
};

// The default update field lists (17 entries each); the second form names
// the time without "MS".
const std::vector<std::string_view> kDefaultFirst = {
    "Message ID", "Symbol", "Most Recent Trade", "Most Recent Trade Size", "Most Recent Trade TimeMS",
    "Most Recent Trade Market Center", "Total Volume", "Bid", "Bid Size", "Ask", "Ask Size", "Open", "High", "Low",
    "Close", "Message Contents", "Most Recent Trade Conditions",
};
// Only entry 4 differs from the first list, and the catalogue gives both spellings id 23 and code
// 31. IdList therefore returns the same ids for both tables and a field has the same index in
// each. What tells them apart is the text from NameList and NameOfId, and which of the two
// spellings FindName accepts.
const std::vector<std::string_view> kDefaultSecond = {
    "Message ID", "Symbol", "Most Recent Trade", "Most Recent Trade Size", "Most Recent Trade Time",
    "Most Recent Trade Market Center", "Total Volume", "Bid", "Bid Size", "Ask", "Ask Size", "Open", "High", "Low",
    "Close", "Message Contents", "Most Recent Trade Conditions",
};

// An update table from its entry order; every name takes its id and code
// from the catalogue (a name has the same id and code in every table).
CFieldTable FromCatalogue(const std::vector<std::string_view>& names)
{
    std::vector<FieldTableEntry> entries;
    // A name adds at most one entry, so this is room enough for the whole table.
    entries.reserve(names.size());
    // The names drive the outer loop so that the table keeps the order of the list, not that of
    // the catalogue. Exchange ID is third in kUpdate49 and so gets index 2, with id 82, although
    // the catalogue holds it far further down.
    for (std::string_view name : names) {
        for (const FieldTableEntry& e : kCatalogue) {
            // The spelling must match exactly. A name that the catalogue lacks adds no entry and
            // raises no error, and the fields after it then get an index one lower, so a new name
            // in a list needs a catalogue entry as well.
            if (e.name == name) {
                // Pushes a copy, which leaves the catalogue whole for the next table.
                entries.push_back(e);
                // Holds each listed name to one entry. Should the catalogue ever have two rows of
                // the same name, the earlier one counts.
                break;
            }
        }
    }
    return CFieldTable(std::move(entries));
}

} // namespace

// Scans the whole table, and when several entries share an id the last of them wins. In the V49
// table id 104 belongs to Net Asset Value and, further on, to Net Asset Value 2, so the answer
// there is Net Asset Value 2; the V52_60 table has only the first name and returns that. An id
// that the table lacks gives an empty view.
std::string_view CFieldTable::NameOfId(uint32_t id) const
{
    // The comparison is made in 16 bits, so only the low half of the argument counts: 65539 is
    // 65536 + 3 and finds the same entry as 3.
    const auto wanted = static_cast<uint16_t>(id);
    std::string_view name;
    for (const FieldTableEntry& e : m_entries) {
        if (e.id == wanted) {
            // The scan goes on after a match; stopping here would change the answer for an id that
            // is listed twice.
            name = e.name;
        }
    }
    return name;
}

// Returns the first entry with exactly this name, as a found flag, the id and the index. A name
// can occur more than once: in the V49_51 fundamental table (Reserved) first stands at index 14
// with id 61, and that is the answer, so the later entries of that name can't be reached through
// this lookup.
FieldLookup CFieldTable::FindName(std::string_view name) const
{
    for (size_t i = 0; i < m_entries.size(); ++i) {
        if (m_entries[i].name == name) {
            return {true, m_entries[i].id, i};
        }
    }
    // A miss reports id 0, which is also the id of Message ID, so a caller has to test the flag
    // and not the id. The index is one past the last entry, and CodeOfIndex answers that with an
    // empty view.
    return {false, 0, m_entries.size()};
}

// Takes a position in this same table, as FindName returns it, and not a field id. An id would not
// always settle the code: in the V49 table id 104 goes with code 7 at index 27 (Net Asset Value)
// and with code 25 at index 35 (Net Asset Value 2).
std::string_view CFieldTable::CodeOfIndex(size_t index) const
{
    // The index is unsigned, so one comparison is enough to keep the access inside the vector,
    // also for an empty table.
    return index < m_entries.size() ? m_entries[index].code : std::string_view();
}

// Joins the names with commas in table order but leaves out entry 0, which is Message ID in each
// of the tables built here. The text for the first default list begins "Symbol,Most Recent
// Trade,Most Recent Trade Size". None of the names above contains a comma, so the text can be
// split into names again; a new name has to keep to that.
std::string CFieldTable::NameList() const
{
    std::string text;
    // With no entry or just one the loop does not run, and the result is an empty string.
    for (size_t i = 1; i < m_entries.size(); ++i) {
        text += m_entries[i].name;
        text += ',';
    }
    // The loop leaves a comma behind the last name, which is taken off here. The test has to stay,
    // since pop_back on an empty string is undefined behaviour.
    if (!text.empty()) {
        text.pop_back();
    }
    return text;
}

// Gives one id for each entry in table order, with entry 0 included, so ids[i] belongs to index i
// as FindName counts it. NameList starts one entry later: its first name goes with ids[1]. The ids
// are neither sorted nor unique. The first default list gives 0, 2, 21, 22, 23, 25, 62, 39 and so
// on, and the V49 table has 104 twice.
std::vector<uint16_t> CFieldTable::IdList() const
{
    std::vector<uint16_t> ids;
    ids.reserve(m_entries.size());
    for (const FieldTableEntry& e : m_entries) {
        ids.push_back(e.id);
    }
    return ids;
}

// The first call builds all five tables, whichever one is asked for; later calls only choose. C++
// runs the initializer of a local static once even if several threads arrive together, so callers
// need no lock of their own for that.
const CFieldTable& GetUpdateFieldTable(UpdateFieldTable which)
{
    // Building reads the name lists and kCatalogue, which are vectors set up during program start.
    // The first call must come after that, so it does not belong in the initializer of a global in
    // another source file, which may run before these vectors exist.
    static const CFieldTable t49 = FromCatalogue(kUpdate49);
    static const CFieldTable t50 = FromCatalogue(kUpdate50);
    static const CFieldTable t51 = FromCatalogue(kUpdate51);
    static const CFieldTable t52 = FromCatalogue(kUpdate52);
    static const CFieldTable t61 = FromCatalogue(kUpdate61);
    switch (which) {
    case UpdateFieldTable::V49:
        return t49;
    case UpdateFieldTable::V50:
        return t50;
    case UpdateFieldTable::V51:
        return t51;
    case UpdateFieldTable::V52_60:
        return t52;
    // Leaves the switch for the return below, which also serves a value that matches no
    // enumerator, so a table comes back for any argument. As there is no default label, a compiler
    // that checks switches can point out an enumerator added later.
    case UpdateFieldTable::V61_62:
        break;
    }
    return t61;
}

// These tables do not go through FromCatalogue because their ids are a separate numbering: Symbol
// is 1 here and 2 in the catalogue, and Exchange ID is 2 here and 82 there. An id therefore has a
// meaning only together with the kind of table it came from.
const CFieldTable& GetFundamentalFieldTable(FundamentalFieldTable which)
{
    // An index must not be carried from one of these tables to another. Current Year EPS has index
    // 19 in t49 and t52 but 14 in t61, whose list has no (Reserved) entries and no Short Interest
    // before it.
    static const CFieldTable t49(kFundamental49);
    static const CFieldTable t52(kFundamental52);
    static const CFieldTable t61(kFundamental61);
    // The grouping is coarser than for the update tables: one enumerator, V49_51, stands here
    // where the update tables have V49, V50 and V51, so the two enums can't be converted by
    // position.
    switch (which) {
    case FundamentalFieldTable::V49_51:
        return t49;
    case FundamentalFieldTable::V52_60:
        return t52;
    case FundamentalFieldTable::V61_62:
        break;
    }
    return t61;
}

// Both tables are built on the first call, from the catalogue, and the rule about program start
// given for the update tables holds here too. An argument other than First selects the second
// table.
const CFieldTable& GetDefaultUpdateFields(DefaultUpdateFields which)
{
    static const CFieldTable first = FromCatalogue(kDefaultFirst);
    static const CFieldTable second = FromCatalogue(kDefaultSecond);
    return which == DefaultUpdateFields::First ? first : second;
}

// Hands out the catalogue itself, in ascending order of id, with alternative names of one field
// next to each other: Last Time and Last TimeMS both have id 5. A search by id can therefore meet
// several rows, and a position in this list is not an index into the tables made from it.
const std::vector<FieldTableEntry>& UpdateFieldCatalogue()
{
    return kCatalogue;
}

} // namespace tw
