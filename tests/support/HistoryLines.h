// Level1 lines for the history programs' tests.
#pragma once

#include <string>
#include <vector>

namespace twtest {

// An 'F' line of n fields with the exchange's display code (field 30) and
// the number of decimals (field 31) set where the line reaches them.
inline std::string FundamentalLine(const std::string& symbol, const std::string& formatCode,
                                   const std::string& decimals, size_t fields)
{
    std::vector<std::string> parts(fields);
    parts[0] = "F";
    parts[1] = symbol;
    if (fields > 30) {
        parts[30] = formatCode;
    }
    if (fields > 31) {
        parts[31] = decimals;
    }
    std::string line;
    for (size_t i = 0; i < parts.size(); ++i) {
        line += (i == 0 ? "" : ",") + parts[i];
    }
    return line;
}

} // namespace twtest
