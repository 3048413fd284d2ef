/*
 * Translates between a set of months and the letters that stand for them, and moves the chain
 * criteria between the settings store and a plain struct. Both month functions use the same letter
 * tables and the same choice by security type, so a string must be read with the type it was built
 * for. Loading can also write, since expiration years that have passed are corrected in the store
 * at once.
 */
#include "option_chains/engine/ChainCriteria.h"

#include "client_framework/SettingsStore.h"
#include "platform/Registry.h"

#include <fmt/format.h>

namespace tw {

namespace {

// In all three tables the index is the month, January being 0, so each needs exactly one letter
// for each of the twelve months in order. March is 'O' for puts, 'C' for calls and 'H' for
// futures.
constexpr char kPutLetters[] = "MNOPQRSTUVWX";
constexpr char kCallLetters[] = "ABCDEFGHIJKL";
constexpr char kFutureLetters[] = "FGHJKMNQUVXZ";

} // namespace

std::string BuildMonthString(const MonthSet& months, const std::string& securityType, bool puts, bool calls)
{
    std::string text;
    auto append = [&](const char* letters) {
        for (size_t m = 0; m < months.size(); ++m) {
            if (months[m]) {
                text += letters[m];
            }
        }
    };
    // The grid flags count only for type "o", where both being false gives an empty string. Other
    // types ignore them: January and February give "FG".
    if (securityType == "o") {
        if (puts) {
            append(kPutLetters);
        }
        if (calls) {
            append(kCallLetters);
        }
    } else {
        append(kFutureLetters);
    }
    return text;
}

// A letter's month depends on the type: 'M' is January among the puts but June among the futures
// letters. Letters outside the chosen tables are ignored.
MonthSet MonthsFromString(const std::string& text, const std::string& securityType, bool puts, bool calls)
{
    MonthSet months{};
    auto mark = [&](const char* letters) {
        for (size_t m = 0; m < months.size(); ++m) {
            // Either letter marks the month, so with both grids "MB" gives January and February,
            // and building from that set returns "MNAB" rather than "MB".
            if (text.find(letters[m]) != std::string::npos) {
                months[m] = true;
            }
        }
    };
    if (securityType == "o") {
        if (puts) {
            mark(kPutLetters);
        }
        if (calls) {
            mark(kCallLetters);
        }
    } else {
        mark(kFutureLetters);
    }
    return months;
}

void LoadCriteria(SettingsStore& s, sChainCriteria& c, int currentYear)
{
    c.nearMonths = s.GetInt("NearMonths");
    c.numNearMonths = s.GetInt("NumNearMonths");
    c.nonStandard = s.GetInt("IncludeNonStandardOptions");
    c.allMonths = s.GetInt("AllMonths");
    c.startYear = s.GetInt("StartExpirationYear");
    // With currentYear 2024 a stored 2022 becomes 2024 here and in the store, while 2025 is kept.
    if (c.startYear < currentYear) {
        c.startYear = currentYear;
        s.SetString("StartExpirationYear", fmt::format("{}", c.startYear));
    }
    c.endYear = s.GetInt("EndExpirationYear");
    if (c.endYear < currentYear) {
        c.endYear = currentYear;
        s.SetString("EndExpirationYear", fmt::format("{}", c.endYear));
    }
    c.startRange = s.GetDouble("StartRange");
    c.endRange = s.GetDouble("EndRange");
    c.inTheMoney = s.GetInt("InTheMoney");
    c.outOfTheMoney = s.GetInt("OutOfTheMoney");
    c.securityType = s.GetString("SecurityType");
    c.filter = s.GetInt("Filter");
    c.useMonthString = s.GetInt("UseMonthString");
    // When the month string is not in use, the field keeps what the caller had in it.
    if (c.useMonthString != 0) {
        c.monthString = s.GetString("MonthString");
    }
}

void SaveCriteria(SettingsStore& s, const sChainCriteria& c)
{
    // The chain criteria are one save.
    WriteSettingsToldByStore([&] {
        s.SetString("SecurityType", c.securityType);
        s.SetInt("NearMonths", c.nearMonths);
        s.SetInt("NumNearMonths", c.numNearMonths);
        s.SetInt("IncludeNonStandardOptions", c.nonStandard);
        s.SetInt("AllMonths", c.allMonths);
        s.SetInt("UseMonthString", c.useMonthString);
        s.SetString("MonthString", c.monthString);
        s.SetString("StartExpirationYear", fmt::format("{}", c.startYear));
        s.SetString("EndExpirationYear", fmt::format("{}", c.endYear));
        s.SetString("Filter", fmt::format("{}", c.filter));
        // Fixed notation with six decimals: 2.5 is stored as "2.500000", and finer digits are
        // rounded away.
        s.SetString("StartRange", fmt::format("{:f}", c.startRange));
        s.SetString("EndRange", fmt::format("{:f}", c.endRange));
        s.SetString("InTheMoney", fmt::format("{}", c.inTheMoney));
        s.SetString("OutOfTheMoney", fmt::format("{}", c.outOfTheMoney));
        return true;
    });
}

} // namespace tw
