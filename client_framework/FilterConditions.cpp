/*
 * Turns the dialog's rows into parallel arrays and back, and operator indexes into texts and back.
 * Collecting skips rows without a column, so the gaps are not kept: conditions from rows 0 and 2
 * come back in rows 0 and 1. Neither direction touches matchAll.
 */
#include "client_framework/FilterConditions.h"

#include <algorithm>

namespace tw {

int CollectFilterConditions(const std::array<sFilterRow, kFilterRows>& rows, sFilterConditions& out)
{
    out.columns.clear();
    out.operators.clear();
    out.values.clear();
    for (int k = 0; k < kFilterRows; ++k) {
        const sFilterRow& row = rows[static_cast<size_t>(k)];
        if (row.column.empty()) {
            continue;
        }
        const int op = row.op >= 0 && row.op < static_cast<int>(kFilterOperators.size()) ? row.op : 0;
        out.columns.push_back(row.column);
        out.operators.push_back(op);
        if (op == kFilterBlank || op == kFilterNotBlank) {
            out.values.emplace_back(kFilterOperators[static_cast<size_t>(op)]);
        } else if (row.value.empty()) {
            // Column and operator are already stored here, so values is one entry shorter than the
            // other two arrays.
            return k;
        } else {
            out.values.push_back(row.value);
        }
    }
    return -1;
}

std::array<sFilterRow, kFilterRows> FilterRowsFromConditions(const sFilterConditions& conditions)
{
    std::array<sFilterRow, kFilterRows> rows;
    // Conditions past the fifth are dropped; rows past the last condition keep an empty column and
    // operator -1.
    for (size_t k = 0; k < rows.size() && k < conditions.columns.size(); ++k) {
        rows[k].column = conditions.columns[k];
        rows[k].op = k < conditions.operators.size() ? conditions.operators[k] : 0;
        if (rows[k].op < 0 || rows[k].op >= static_cast<int>(kFilterOperators.size())) {
            rows[k].op = 0;
        }
        rows[k].value = k < conditions.values.size() ? conditions.values[k] : std::string();
    }
    return rows;
}

std::vector<std::string> FilterOperatorTexts(const std::vector<int>& operators)
{
    std::vector<std::string> texts;
    for (const int op : operators) {
        const bool known = op >= 0 && op < static_cast<int>(kFilterOperators.size());
        texts.emplace_back(kFilterOperators[known ? static_cast<size_t>(op) : 0]);
    }
    return texts;
}

std::vector<int> FilterOperatorIndexes(const std::vector<std::string>& texts)
{
    std::vector<int> operators;
    for (const std::string& text : texts) {
        // The comparison is by content and must match exactly: "<=" gives 4, while "<= " with a
        // trailing space gives 0.
        const auto found = std::find(kFilterOperators.begin(), kFilterOperators.end(), text);
        operators.push_back(found == kFilterOperators.end() ? 0 : static_cast<int>(found - kFilterOperators.begin()));
    }
    return operators;
}

} // namespace tw
