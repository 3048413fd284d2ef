/*
 * Brings raw setting values into the ranges the studies can work with. StudyPeriodFromList only
 * reads a number and leaves the range to CheckedPeriod, while CheckedMacdPeriods runs both periods
 * through CheckedPeriod before comparing them. Bad values are replaced or reported as absent, not
 * thrown.
 */
#include "charts/studies/StudySettings.h"

#include "client_framework/PriceText.h"

#include <spdlog/spdlog.h>

#include <charconv>
#include <mutex>
#include <set>
#include <utility>
#include <vector>

namespace tw::charts {

int CheckedPeriod(int period) { return period < 1 ? 1 : period; }

int StudyPeriodFromList(const std::string& list, int type)
{
    std::vector<std::string> entries;
    SplitByComma(list, entries);
    if (type < 0 || static_cast<size_t>(type) >= entries.size()) {
        return kMissingStudyPeriod;
    }
    // A decimal number at the entry's start, as a C conversion reads it;
    // anything else gives 0 (and so period 1 once checked).
    const std::string& entry = entries[static_cast<size_t>(type)];
    size_t pos = entry.find_first_not_of(' ');
    if (pos == std::string::npos) {
        return 0;
    }
    // from_chars takes a leading minus but no plus, so the plus is stepped over by hand: "+14"
    // gives 14.
    if (entry[pos] == '+') {
        ++pos;
    }
    // from_chars leaves value alone when it fails, so text or a number too large for int gives 0;
    // "14x" gives 14.
    int value = 0;
    std::from_chars(entry.data() + pos, entry.data() + entry.size(), value);
    return value;
}

sMacdPeriods CheckedMacdPeriods(int shortPeriod, int longPeriod)
{
    shortPeriod = CheckedPeriod(shortPeriod);
    longPeriod = CheckedPeriod(longPeriod);
    if (shortPeriod < longPeriod) {
        return {shortPeriod, longPeriod};
    }
    static std::mutex lock;
    static std::set<std::pair<int, int>> logged;
    std::lock_guard guard(lock);
    // The set keeps a redraw from logging the same pair again, and the limit of 64 bounds its
    // growth; once it is full, further pairs fall back without a log line.
    if (logged.size() < 64 && logged.insert({shortPeriod, longPeriod}).second) {
        spdlog::warn("MACD: short period {} is not below long period {}; using {} and {}", shortPeriod, longPeriod,
                     kDefaultMacdShort, kDefaultMacdLong);
    }
    return {};
}

std::optional<int> CheckedStudyType(int storedType)
{
    if (storedType >= 0 && storedType < kStudyTypes) {
        return storedType;
    }
    spdlog::warn("Chart: unknown study type {}; its pane is not shown", storedType);
    return std::nullopt;
}

} // namespace tw::charts
