/*
 * Turns the comma-separated settings texts and the user's choice into the fields of one history
 * request. Defaults come first, the lists are read over them, and PrepareRequest then copies what
 * the chosen kind needs into the store and returns a matching description. The kind selects the
 * range fields, while the data type separately selects the time filter and quote rows. Direct
 * field access to the store happens under its lock, taken in short steps.
 */
#include "time_and_sales/engine/TNSRequestPlan.h"

#include "client_framework/SymbolSearch.h"

#include "client_framework/PriceText.h"
#include "common/TextUtil.h"
#include "time_and_sales/engine/TNSSettings.h"

#include <fmt/printf.h>

#include <ctime>
#include <vector>

namespace tw {

namespace {

// Entry i of the text goes to data type i, and entries past the fifth are ignored. "500,200" sets
// Tick to 500 and Minute to 200 and leaves the other three as they were.
template <typename Apply>
void ReadList(const CTextSetting& list, TNSPerTypeArray& perType, Apply apply)
{
    std::vector<std::string> parts;
    SplitByComma(list.Get(), parts);
    for (size_t i = 0; i < parts.size() && i < perType.size(); ++i) {
        apply(perType[i], parts[i]);
    }
}

// An index outside the table falls back to its first interval, so the result can be used without a
// further check.
int IntervalMinutes(int index)
{
    return index >= 0 && index < static_cast<int>(kIntervalMinutes.size()) ? kIntervalMinutes[static_cast<size_t>(index)]
                                                                              : kIntervalMinutes[0];
}

} // namespace

TNSPerTypeArray DefaultPerType()
{
    TNSPerTypeArray perType;
    const std::time_t now = std::time(nullptr);
    std::tm local{};
    ::localtime_r(&now, &local);
    // tm_year counts from 1900 and tm_mon from 0, so 126, 0 and 5 give "20260105". The date is the
    // computer's local one.
    const std::string today = fmt::sprintf("%04d%02d%02d", local.tm_year + 1900, local.tm_mon + 1, local.tm_mday);
    for (sTNSPerType& p : perType) {
        p.beginDate = today;
        p.endDate = today;
    }
    return perType;
}

void ReadPerTypeLists(const CTNSSettings& s, TNSPerTypeArray& perType)
{
    ReadList(s.datapoints, perType, [](sTNSPerType& p, const std::string& v) { p.datapoints = AtoiText(v); });
    ReadList(s.days, perType, [](sTNSPerType& p, const std::string& v) { p.days = AtoiText(v); });
    // Only the exact text "true" switches a flag on; "TRUE" or "1" switches it off.
    ReadList(s.filterChecked, perType,
             [](sTNSPerType& p, const std::string& v) { p.timeFilter = v == "true"; });
    ReadList(s.quoteUpdates, perType,
             [](sTNSPerType& p, const std::string& v) { p.quoteUpdates = v == "true"; });
    ReadList(s.beginDate, perType, [](sTNSPerType& p, const std::string& v) { p.beginDate = v; });
    ReadList(s.beginTime, perType, [](sTNSPerType& p, const std::string& v) { p.beginTime = v; });
    ReadList(s.beginFilterTime, perType, [](sTNSPerType& p, const std::string& v) { p.beginFilterTime = v; });
    ReadList(s.endDate, perType, [](sTNSPerType& p, const std::string& v) { p.endDate = v; });
    ReadList(s.endTime, perType, [](sTNSPerType& p, const std::string& v) { p.endTime = v; });
    ReadList(s.endFilterTime, perType, [](sTNSPerType& p, const std::string& v) { p.endFilterTime = v; });
}

// The symbol must be in the store already, since it is copied out for the description. The lock is
// released between steps, so the fields do not change as one unit for a reader on another thread.
std::string PrepareRequest(CTNSHistRequest& store, const TNSPerTypeArray& perType, const sTNSRequestChoice& c)
{
    const sTNSPerType& tick = perType[0];
    const sTNSPerType& minute = perType[1];
    const int minutes = IntervalMinutes(c.intervalIndex);
    std::string info;
    {
        std::lock_guard lock(store.Lock());
        // Direction and both filter times are reset for every kind. The -1 values stay unless the
        // data type's time filter is on, so an earlier request's filter does not carry over.
        store.requestKind = c.requestType;
        store.direction.assign(1, '1'); // assign(): GCC 12 warns falsely about operator= here
        store.beginFilterTime = -1;
        store.endFilterTime = -1;
    }
    const std::string symbol = [&] {
        std::lock_guard lock(store.Lock());
        return store.symbol;
    }();
    // These setters are called without the lock held here, unlike the direct field writes, which
    // go through set.
    auto setRange = [&](const sTNSPerType& p) {
        store.SetBeginDate(p.beginDate);
        store.SetEndDate(p.endDate);
        store.SetBeginTime(p.beginTime);
        store.SetEndTime(p.endTime);
    };
    auto set = [&](auto apply) {
        std::lock_guard lock(store.Lock());
        apply();
    };
    // Kinds 0 to 2 use the Tick entry, 3 to 5 Minute, 6 and 7 Daily, 8 Weekly and 9 Monthly.
    // Within each group the kind picks a count, a number of days or a date range, and only the
    // fields of that case are written.
    switch (c.requestType) {
    case 0:
        set([&] { store.datapoints = tick.datapoints; });
        info = fmt::sprintf("Symbol: (%s)  Type(Tick)  Range(Last %d Ticks)", symbol, tick.datapoints);
        break;
    case 1:
        set([&] { store.days = tick.days; });
        if (tick.timeFilter) {
            info = fmt::sprintf("Symbol: (%s)  Type(Tick)  Range(%d Day(s))", symbol, tick.days);
        }
        break;
    case 2:
        setRange(tick);
        info = fmt::sprintf("Symbol: (%s)  Type(Tick)  Range(%s - %s)", symbol, tick.beginDate, tick.endDate);
        break;
    case 3:
        set([&] {
            // The store holds seconds while the text shows minutes: a 5-minute choice is stored as
            // 300. UpdateLiveBar reads this same field.
            store.interval = minutes * 60;
            store.datapoints = minute.datapoints;
        });
        info = fmt::sprintf("Symbol: (%s)  Type(Minute)  Interval(%d-Minute)  Range(Last %d Datapoints)", symbol,
                            minutes, minute.datapoints);
        break;
    case 4:
        set([&] {
            store.interval = minutes * 60;
            store.days = minute.days;
        });
        info = fmt::sprintf("Symbol: (%s)  Type(Minute)  Interval(%d-Minute)  Range(Last %d Days)", symbol, minutes,
                            minute.days);
        break;
    case 5:
        set([&] { store.interval = minutes * 60; });
        setRange(minute);
        info = fmt::sprintf("Symbol: (%s)  Type(Minute)  Interval(%d-Minute)  Range(%s - %s)", symbol, minutes,
                            minute.beginDate, minute.endDate);
        break;
    case 6:
        set([&] { store.datapoints = perType[2].datapoints; });
        info = fmt::sprintf("Symbol: (%s)  Type(Daily)", symbol);
        break;
    case 7:
        // Daily ranges set dates only; the begin and end times are left alone.
        store.SetBeginDate(perType[2].beginDate);
        store.SetEndDate(perType[2].endDate);
        info = fmt::sprintf("Symbol: (%s)  Type(Daily)", symbol);
        break;
    case 8:
        set([&] { store.datapoints = perType[3].datapoints; });
        info = fmt::sprintf("Symbol: (%s)  Type(Weekly)", symbol);
        break;
    case 9:
        set([&] { store.datapoints = perType[4].datapoints; });
        info = fmt::sprintf("Symbol: (%s)  Type(Monthly)", symbol);
        break;
    default:
        break;
    }
    // This looks at the data type, not the request kind. The null pointer for a type outside the
    // table keeps the array from being indexed out of range.
    const sTNSPerType* current = IsDataType(c.dataType) ? &perType[static_cast<size_t>(c.dataType)] : nullptr;
    std::lock_guard lock(store.Lock());
    if (current != nullptr && current->timeFilter) {
        store.beginFilterTime = AtoiText(current->beginFilterTime);
        store.endFilterTime = AtoiText(current->endFilterTime);
    }
    store.quoteRows = current != nullptr && current->quoteUpdates;
    // Extended trades need both the switch and the Tick data type, so the switch has no effect on
    // bars.
    store.extendedTrades = c.dataType == 0 && c.extendedTrades;
    store.exchangeFormat = c.exchangeFormat;
    return info;
}

// The finished text is chosen before the data type is checked, so it appears for an unknown type
// too.
std::string ProgressText(int dataType, int count, bool complete)
{
    if (complete) {
        return fmt::sprintf("Displaying %d datapoints.", count);
    }
    // The order must follow the data type numbers, and each text must keep exactly one %d, because
    // count is the only argument passed.
    static constexpr std::array<const char*, kDataTypeCount> kTexts = {
        "Retrieving Tick Data (%d Ticks Received)", "Retrieving Minute Data (%d Minutes Received)",
        "Retrieving Day Data (%d Days Received)", "Retrieving Week Data (%d Weeks Received)",
        "Retrieving Month Data (%d Months Received)"};
    if (!IsDataType(dataType)) {
        return {};
    }
    return fmt::sprintf(kTexts[static_cast<size_t>(dataType)], count);
}

// Delegates to IsRequestableSymbol, so the rule is kept in one place.
bool IsUsableSymbol(const std::string& symbol)
{
    return IsRequestableSymbol(symbol);
}

} // namespace tw
