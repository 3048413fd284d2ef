/*
 * Decides row by row which grid rows a filter leaves visible. Each condition names a column by its
 * heading, the heading decides how the texts are compared, and the comparison yields 1 or 0 so
 * that a row's passed conditions can be summed. Dates and times are turned into integers whose
 * order is the order in time. The grid's texts are only read; rows are shown or hidden, not
 * removed.
 */
#include "option_chains/engine/ChainFilter.h"

#include "option_chains/engine/ChainGrid.h"
#include "option_chains/engine/PriceText.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <utility>

namespace tw {

namespace {

// The leading digits of a piece of text as an integer (0 when none).
long Digits(std::string_view text, size_t pos, size_t count)
{
    // substr throws when the position lies past the end, so short texts are answered here.
    if (pos >= text.size()) {
        return 0;
    }
    text = text.substr(pos, count);
    long value = 0;
    // Stops at the first character that is not a digit, and leaves the 0 in place when no number
    // can be read.
    std::from_chars(text.data(), text.data() + text.size(), value);
    return value;
}

// YYYYMMDD of an MM/DD/YY text (the last two characters are the year).
long DateKey(std::string_view text)
{
    const long year = text.size() >= 2 ? Digits(text, text.size() - 2, 2) : 0;
    // Two-digit years from 90 up belong to the 1900s, the rest to the 2000s: "03/15/24" gives
    // 20240315 and "03/15/95" gives 19950315.
    const long century = year >= 90 ? 1900 : 2000;
    return (century + year) * 10000 + Digits(text, 0, 2) * 100 + Digits(text, 3, 2);
}

// HHMM of an HH:MM text; whatever follows the minutes (seconds, their
// fractions) takes no part.
long TimeKey(std::string_view text) { return Digits(text, 0, 2) * 100 + Digits(text, 3, 2); }

double Number(std::string_view text)
{
    PriceText price;
    price.Parse(text);
    return price.value;
}

template <typename T>
int Compare(const T& cell, const T& value, const std::string& op)
{
    if (op == "=") {
        return cell == value ? 1 : 0;
    }
    if (op == ">") {
        return cell > value ? 1 : 0;
    }
    if (op == "<") {
        return cell < value ? 1 : 0;
    }
    if (op == ">=") {
        return cell >= value ? 1 : 0;
    }
    if (op == "<=") {
        return cell <= value ? 1 : 0;
    }
    if (op == "!=") {
        return cell != value ? 1 : 0;
    }
    // An unknown operator fails for every cell.
    return 0;
}

} // namespace

FilterType GetFilterDataType(std::string_view column)
{
    static const std::array<std::string_view, 27> kNumbers = {
        "Strike", "Last",  "Tick Vol", "Change", "Volume",   "Open Int",  "Ask",
        "Bid",    "High",  "Low",      "Close",  "Open",     "Delta",     "Gamma",
        "Theta",  "Vega",  "Rho",      "FairValue", "ImpliedVolatility", "Diff (FairValue - Last)",
        "Days to Exp", "A Size", "B Size", "Premium Multiplier", "Multiple Deliverable", "Settle", "Prev Vol"};
    for (std::string_view name : kNumbers) {
        if (name == column) {
            return FilterType::Number;
        }
    }
    if (column == "Exp Date" || column == "Trade Date") {
        return FilterType::Date;
    }
    if (column == "T Time") {
        return FilterType::Time;
    }
    return FilterType::Text;
}

int EvaluateCondition(const std::string& cell, const std::string& column, const std::string& op,
                      const std::string& value)
{
    // The blank tests look at the raw text before any conversion, since an empty number or date
    // would otherwise be compared as a value. A cell of spaces is not blank.
    if (op == "BLANK") {
        return cell.empty() ? 1 : 0;
    }
    if (op == "NOT BLANK") {
        return cell.empty() ? 0 : 1;
    }
    const FilterType type = GetFilterDataType(column);
    // Equality of dates and times is judged on the whole text, their order on the keys. So
    // "09:30:15" is not "=" to "09:30", yet it is both ">=" and "<=" to it, as both keys are 930.
    if (type == FilterType::Text || ((type == FilterType::Date || type == FilterType::Time) && (op == "=" || op == "!="))) {
        return Compare(cell, value, op);
    }
    if (type == FilterType::Number) {
        return Compare(Number(cell), Number(value), op);
    }
    if (type == FilterType::Date) {
        return Compare(DateKey(cell), DateKey(value), op);
    }
    return Compare(TimeKey(cell), TimeKey(value), op);
}

void ApplyChainFilter(IChainGrid& grid, const sChainFilter& filter)
{
    if (grid.GetRowCount() >= 2) {
        // The three lists run in parallel; entries beyond the shortest one are ignored.
        const size_t count = std::min({filter.columns.size(), filter.operators.size(), filter.values.size()});
        std::vector<int> columns(count, -1);
        for (size_t i = 0; i < count; ++i) {
            for (int col = 0; col < grid.GetColumnCount(); ++col) {
                // Columns are found by the heading text in row 0, once before the rows are walked.
                // One that is not found stays -1 and gives an empty cell in each row, so BLANK
                // passes for it.
                if (grid.GetItemText(0, col) == filter.columns[i]) {
                    columns[i] = col;
                    break;
                }
            }
        }
        for (int row = 1; row < grid.GetRowCount(); ++row) {
            int passed = 0;
            for (size_t i = 0; i < count; ++i) {
                const std::string cell = columns[i] >= 0 ? grid.GetItemText(row, columns[i]) : std::string();
                passed += EvaluateCondition(cell, filter.columns[i], filter.operators[i], filter.values[i]);
            }
            // With two of three conditions passed, the row is shown only if one is enough. With no
            // conditions at all, the "all" form shows every row and the other form hides every
            // row.
            const bool shown = filter.all ? passed == static_cast<int>(count) : passed > 0;
            if (shown) {
                grid.ShowRow(row);
            } else {
                grid.HideRow(row);
            }
        }
    }
    grid.Repaint();
}

} // namespace tw
