// Lines and stores for the chart engine's tests.
#pragma once

#include "charts/base/ChartDateTime.h"
#include "charts/app/engine/ChartHistoryEngine.h"
#include "charts/base/ChartHistRequest.h"
#include "tests/support/HistoryLines.h"

#include <fmt/format.h>

#include <string>
#include <vector>

namespace charttest {

using namespace tw::charts;

// A Level1 'Q' (or 'P') line with the 25 update fields.
struct sLevel1 {
    char type = 'Q';
    std::string symbol = "KRNX";
    long long totalVolume = 1000;
    unsigned size = 100;
    double high = 0;
    double low = 0;
    double open = 0;
    double price = 100.5;
    std::string date = "05/01/2024";
    std::string time = "09:31:00.000000";
    std::string contents = "C";
    unsigned openInterest = 0;
    int dayCode = 0;

    std::string Line() const
    {
        // The arguments follow the placeholders, not the member order: time, openInterest and open
        // come before date and price. The empty field after contents keeps the later ones in
        // place, so the line has 25 fields counting type, with dayCode last.
        return fmt::format("{},{},{},{},{},{},100.25,100.75,300,400,{},{},{},0,{},{},14,777,11,12,13,{},,1,{}",
                           type, symbol, totalVolume, size, high, low, time, openInterest, open, date, price, contents,
                           dayCode);
    }
};

using twtest::FundamentalLine;

inline sDateParts Parts(const tw::COleDateTime& value)
{
    sDateParts parts;
    SplitDateTime(value, parts);
    return parts;
}

// Text to the whole second, such as 2024-05-01 09:31:00, so times that differ by less can compare
// equal.
inline std::string Stamp(const tw::COleDateTime& value) { return value.Format("%Y-%m-%d %H:%M:%S"); }

// A store and engine with a loaded symbol whose reply is open, as after a
// request the view made.
struct sLoadedChart {
    CChartHistRequest store;
    sChartRequestSettings settings{{"false", "false", "false", "false", "false"}, true};
    CChartHistoryEngine engine;
    std::vector<std::string> sent;

    // The lambda reads the settings member at each call, so a test can change it after
    // construction. It captures this, so a copied or moved object's engine would still read the
    // first one's settings.
    explicit sLoadedChart(int kind, int interval = 60, size_t pendingLimit = CChartHistoryEngine::kMaxPendingLines)
        : engine(store, [this] { return settings; }, pendingLimit)
    {
        store.symbol = "KRNX";
        store.RequestKind = kind;
        store.interval = interval;
        store.datapoints = 10000;
        store.direction = "1";
        // Runs last, once the store's request fields are filled in.
        Request();
    }
    void Request()
    {
        // Returning true reports the line as sent; lines from repeated requests add up in sent.
        engine.SendHistoryRequest([this](const std::string& line) {
            sent.push_back(line);
            return true;
        });
    }
    void Reply(const std::vector<std::string>& lines)
    {
        for (const std::string& line : lines) {
            engine.OnHistoryReply(line);
        }
    }
    // Uses the store's current kind: 1 gives "Lookup1,!ENDMSG!,".
    void End() { engine.OnHistoryReply(fmt::format("Lookup{},!ENDMSG!,", store.RequestKind)); }
    sTICK Last()
    {
        sTICK record;
        store.GetRecord(store.GetLastTickIndex(), record);
        return record;
    }
};

} // namespace charttest
