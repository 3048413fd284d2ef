// The chain criteria without windows: the month letters of the month
// string ("MonthString") that the chain request sends, and the criteria
// settings read and written as the criteria dialog keeps them.
//
// For equity and index options ("o") the string holds the put letters of
// the chosen months (when the puts grid is shown) followed by their call
// letters (when the calls grid is shown); for the futures kinds it holds
// the futures letters. Plain functions and data.
#pragma once

#include <array>
#include <string>

namespace tw {

class SettingsStore;

using MonthSet = std::array<bool, 12>; // January first

// 'MNAB' for January and February, type "o", both grids.
std::string BuildMonthString(const MonthSet& months, const std::string& securityType, bool puts, bool calls);
// The months whose letters the string holds (the same rules backwards).
MonthSet MonthsFromString(const std::string& text, const std::string& securityType, bool puts, bool calls);

// The criteria dialog's values.
struct sChainCriteria {
    int startYear = 0, endYear = 0;
    int numNearMonths = 1;
    int allMonths = 0, nonStandard = 0, nearMonths = 1;
    int inTheMoney = 0, outOfTheMoney = 0;
    double startRange = 0.0, endRange = 0.0;
    std::string securityType;
    int useMonthString = 0;
    std::string monthString;
    int filter = 0;
};

// Reads the criteria settings; a stored year before currentYear is raised
// to it and written back.
void LoadCriteria(SettingsStore& settings, sChainCriteria& criteria, int currentYear);
// Writes every criteria setting, in the order the dialog saves them.
void SaveCriteria(SettingsStore& settings, const sChainCriteria& criteria);

} // namespace tw
