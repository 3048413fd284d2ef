/*
 * Ties the numbers of the scan columns to their captions, layout and cell text. A column number is
 * an index into one constant table and, in the same order, into the values of a record. A field
 * name from the scans server is first turned into the caption used here and then into its index;
 * an index and a stored text give a finished cell. Nothing here keeps state between calls.
 */
#include "scans/engine/ScanColumns.h"

#include <fmt/format.h>

#include <cstdlib>
#include <utility>

namespace tw::scans {

// The order of the rows is fixed by what indexes them: kDisplayOrder, kChangeColumn and the values
// of each record. Name, for example, is row 15 and is shown ninth. A value without the numeric
// flag, such as Volume, is shown as stored even when right-aligned.
const std::array<sScanColumn, kScanColumns> kScanColumnTable = {{
    {"Symbol", 50, false, false, false, false},
    {"Last", 75, true, true, false, false},
    {"Change", 75, true, true, false, false},
    {"% Chg", 75, true, true, true, true},
    {"Volume", 75, true, false, false, false},
    {"Tick Vol", 75, true, false, false, false},
    {"Bid", 75, true, true, false, false},
    {"Ask", 75, true, true, false, false},
    {"Open", 75, true, true, false, false},
    {"High", 75, true, true, false, false},
    {"Low", 75, true, true, false, false},
    {"Close", 75, true, true, false, false},
    {"Range", 75, true, true, false, false},
    {"Spread", 75, true, true, false, false},
    {"Volatility", 75, false, false, false, false},
    {"Name", 150, false, false, false, false},
    {"% Held", 75, true, false, false, false},
    {"52wk High", 75, true, true, false, false},
    {"52wk Low", 75, true, true, false, false},
    {"Cal High", 75, true, true, false, false},
    {"Cal Low", 75, true, true, false, false},
    {"Avg Vol", 75, true, false, false, false},
    {"Beta", 75, true, true, false, false},
    {"Shares Out", 75, true, false, false, false},
    {"Current Year Earnings Per Share", 75, true, false, false, false},
    {"Assets", 75, true, true, false, false},
    {"Liabilities", 75, true, true, false, false},
    {"Div Amt", 75, true, true, false, false},
    {"Div Rate", 75, true, true, false, false},
    {"Div Yield", 75, true, true, false, false},
    {"5yr Growth %", 75, true, false, false, false},
    {"LT Debt", 75, true, true, false, false},
    {"Next Year Earnings Per Share", 75, true, false, false, false},
    {"P/E", 75, true, true, false, false},
}};

int ScanColumnOfField(std::string_view fieldName)
{
    // The scans server's names of the fields whose columns are captioned
    // otherwise; every other field is its column's caption.
    static constexpr std::pair<std::string_view, std::string_view> kFieldColumns[] = {
        {"% Change", "% Chg"}, {"Equity Volatility", "Volatility"}};
    for (const auto& [name, caption] : kFieldColumns) {
        if (fieldName == name) {
            fieldName = caption;
        }
    }
    // Just the 16 displayed columns are searched, so Beta gives -1, while % Change has become %
    // Chg by now and gives 3.
    for (const int column : kDisplayOrder) {
        if (fieldName == kScanColumnTable[static_cast<size_t>(column)].caption) {
            return column;
        }
    }
    return -1;
}

// A column outside the table gives an empty cell in the default colour. In column 3 a stored
// 0.0123 becomes 1.23 padded to 13 characters, then the percent sign.
sScanCell FormatScanCell(int column, const std::string& value)
{
    sScanCell cell;
    if (column < 0 || column >= kScanColumns) {
        return cell;
    }
    const sScanColumn& entry = kScanColumnTable[static_cast<size_t>(column)];
    // An empty or non-numeric text reads 0.
    const double number = std::strtod(value.c_str(), nullptr);
    if (!entry.numeric) {
        cell.text = value;
    } else if (entry.percent && entry.sign) {
        cell.text = fmt::format("{:13.2f}%", number * 100);
    } else if (entry.percent) {
        cell.text = fmt::format("{:13.4f}", number * 100);
    } else {
        cell.text = fmt::format("{:13.4f}", number);
    }
    // Zero, and so an empty text, keeps the default colour.
    if (column == kChangeColumn) {
        cell.color = number < 0 ? eCellColor::Down : number > 0 ? eCellColor::Up : eCellColor::Default;
    }
    return cell;
}

} // namespace tw::scans
