// The filter conditions of the filter dialog, without windows: five rows
// of column, operator and value become three arrays kept in step (one
// entry per condition, in row order) and come back from them.
//
// A row counts when it has a column. Its operator is the chosen one, or
// "=" when the choice was cleared (the arrays would lose step otherwise).
// "BLANK" and "NOT BLANK" need no value and store their own text; every
// other operator needs one.
#pragma once

#include <array>
#include <string>
#include <vector>

namespace tw {

inline constexpr int kFilterRows = 5;
inline constexpr std::array<const char*, 8> kFilterOperators = {"=", ">", "<", ">=", "<=", "!=", "BLANK",
                                                                 "NOT BLANK"};
inline constexpr int kFilterBlank = 6;
inline constexpr int kFilterNotBlank = 7;

struct sFilterRow {
    std::string column; // empty: no column chosen
    int op = -1;        // index into kFilterOperators; -1: none chosen
    std::string value;
};

struct sFilterConditions {
    std::vector<std::string> columns;
    std::vector<int> operators;
    std::vector<std::string> values;
    int matchAll = 0;
};

// Builds the arrays from the rows. Returns the index of the first row that
// needs a value and has none (the arrays are then incomplete), or -1.
int CollectFilterConditions(const std::array<sFilterRow, kFilterRows>& rows, sFilterConditions& out);
// The rows of saved conditions: condition k fills row k (column name as
// saved, operator and value when the arrays have them).
std::array<sFilterRow, kFilterRows> FilterRowsFromConditions(const sFilterConditions& conditions);
// The operators' texts for their indexes, and back, for a program that
// keeps the texts; an index or text that is not an operator's counts as "=".
std::vector<std::string> FilterOperatorTexts(const std::vector<int>& operators);
std::vector<int> FilterOperatorIndexes(const std::vector<std::string>& texts);

} // namespace tw
