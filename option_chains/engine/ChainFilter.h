// The grid filter's rules without windows: the comparison type of each
// catalogue column, one condition judged on one cell text, and a grid's
// rows shown or hidden by a set of conditions joined by ALL or ANY.
//
// Numbers are read as price texts (a text that is none, the empty text
// included, counts as NO_PRICE); dates compare by YYYYMMDD built from
// MM/DD/YY texts (YY at or above 90 is in the 1900s); times by the hours
// and minutes of HH:MM texts, so a cell's "HH:MM:SS.ffffff" compares by its
// minute. "=" and "!=" of dates and times compare the texts themselves.
// Plain functions; the grid is the caller's.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace tw {

class IChainGrid;

enum class FilterType : int { Text = 0, Number = 1, Date = 2, Time = 3 };

// The comparison type of a catalogue column name; Text for any other name.
FilterType GetFilterDataType(std::string_view column);

// 1 when the condition holds for the cell text, else 0 (also for an
// operator that is none of the eight).
int EvaluateCondition(const std::string& cell, const std::string& column, const std::string& op,
                      const std::string& value);

// Up to five conditions: entry i of the three lists is condition i.
struct sChainFilter {
    std::vector<std::string> columns, operators, values;
    bool all = false; // true: every condition must hold; false: any
};

// Shows every data row that passes and hides every one that does not. A
// condition's column is the first whose heading text is its name (hidden
// columns too); without one the cell text is empty.
void ApplyChainFilter(IChainGrid& grid, const sChainFilter& filter);

} // namespace tw
