/*
 * Turns the current settings into one comma-separated request line and its status text.
 * BuildChainRequest first works out the parts the security types share, then the type picks the
 * command and which parts go in. Fields count by position, so an unused one is sent empty or as 0
 * rather than left out.
 */
#include "option_chains/engine/ChainRequest.h"

#include "client_framework/SettingsStore.h"
#include "client_framework/SymbolSearch.h"

#include <fmt/format.h>

namespace tw {

std::string GetExpirationYearDigits(const SettingsStore& settings)
{
    const int start = settings.GetInt("StartExpirationYear");
    const int end = settings.GetInt("EndExpirationYear");
    std::string digits;
    // The years are four-digit texts; a huge range would only repeat digits.
    for (long long year = start; year == start || (year <= end && year < start + 10); ++year) {
        digits += std::to_string(year).back();
    }
    return digits;
}

sChainRequest BuildChainRequest(const SettingsStore& settings)
{
    const std::string type = settings.GetString("SecurityType");
    const std::string symbol = settings.GetString("CurrentSymbol");
    std::string sides;
    // Puts come first: both grids shown give "pc", neither gives an empty field.
    if (settings.GetInt("DisplayPutsGrid") != 0) {
        sides += 'p';
    }
    if (settings.GetInt("DisplayCallsGrid") != 0) {
        sides += 'c';
    }
    // Near months and month letters exclude each other: one is sent with its value, the other as
    // "0" or empty.
    const bool near = settings.GetInt("NearMonths") == 1;
    const std::string nearMonths = near ? fmt::format("{}", settings.GetInt("NumNearMonths")) : "0";
    // Month letters are the user's text: whatever could end or split the
    // line is left out.
    const std::string months = near ? std::string() : CleanSearchText(settings.GetString("MonthString"));
    const int filter = settings.GetInt("Filter");
    double first = 0.0;
    double second = 0.0;
    // Which pair of settings fills the two numbers depends on the filter; any other filter value
    // sends zeros.
    if (filter == 1) {
        first = settings.GetDouble("StartRange");
        second = settings.GetDouble("EndRange");
    } else if (filter == 2) {
        first = settings.GetDouble("InTheMoney");
        second = settings.GetDouble("OutOfTheMoney");
    }
    sChainRequest request;
    request.status = "Requesting ";
    if (type == "o") {
        request.status += "Index or Equity Option symbols...";
        // For symbol XYZ and otherwise default settings this gives
        // "CEO,XYZ,pc,,2,2,5.000000,5.000000,LookupChains,0" and the line end.
        request.line = fmt::format("CEO,{},{},{},{},{},{:f},{:f},{},{}\r\n", symbol, sides, months, nearMonths, filter,
                                   first, second, kChainRequestId, settings.GetInt("IncludeNonStandardOptions"));
    } else if (type == "f") {
        request.status += "Future symbols...";
        request.line = fmt::format("CFU,{},{},{},{},{}\r\n", symbol, months, GetExpirationYearDigits(settings),
                                   nearMonths, kChainRequestId);
    } else if (type == "fo") {
        // Takes the sides like an option and the year digits like a future, but no filter.
        request.status += "Future Option symbols...";
        request.line = fmt::format("CFO,{},{},{},{},{},{}\r\n", symbol, sides, months,
                                   GetExpirationYearDigits(settings), nearMonths, kChainRequestId);
    } else if (type == "fs") {
        request.status += "Future Spread symbols...";
        request.line = fmt::format("CFS,{},{},{},{},{}\r\n", symbol, months, GetExpirationYearDigits(settings),
                                   nearMonths, kChainRequestId);
    }
    // For an unknown type the line is empty and the status is just "Requesting ", so callers
    // should test the line before sending.
    return request;
}

} // namespace tw
