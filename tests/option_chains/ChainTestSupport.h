// Shared pieces of the option chains tests: the program's settings
// registered fresh, a host that records what the engine asks of frame and
// window, and level 1 lines built field by field.
#pragma once

#include "client_framework/SettingsStore.h"
#include "client_framework/marketdata/L1DataStore.h"
#include "option_chains/engine/ChainGrid.h"
#include "option_chains/engine/ChainSettings.h"
#include "option_chains/engine/OptionChainsEngine.h"

#include <map>
#include <string>
#include <vector>

namespace twtest {

inline tw::SettingsStore& Settings() { return tw::SettingsStore::Instance(); }

inline void RegisterChainSettingsFresh()
{
    tw::SettingsStore& s = tw::SettingsStore::Instance();
    s.Reset();
    tw::RegisterChainSettings(s, [&](const std::string& key, uint32_t colour) { s.RegisterColor(key, colour); });
    s.Seal();
}

class RecordingChainHost : public tw::IChainViewHost {
public:
    void WatchSymbol(const std::string& symbol) override
    {
        watches.push_back(symbol);
        pending.push_back(symbol);
    }
    bool SendLookupLine(const std::string& line) override
    {
        lookup.push_back(line);
        return true;
    }
    bool UnwatchAllLevel1() override
    {
        level1.push_back("S,UNWATCH ALL\n");
        return true;
    }
    bool HasLevel1Connection() const override { return true; }
    bool FeedStatsValid() const override { return statsValid; }
    int WatchedAndInFlight() const override { return watched; }
    void InvalidateFeedStats() override { statsValid = false; }
    void ClearPendingWatches() override { pending.clear(); }
    void SetStatusText(const std::string& text, uint32_t paneId) override { status[paneId] = text; }
    void SetTitleSuffix(const std::string& text) override { title = text; }
    void StartSortTimer() override { ++sortTimerStarts; }
    void KillSortTimer() override { ++sortTimerKills; }
    // With deferReplies a chain reply waits for PlaceReplyRows, as in the
    // window; without, it is placed at once.
    bool ScheduleReplyRows() override
    {
        replyTurnsAsked += deferReplies ? 1 : 0;
        return deferReplies;
    }

    std::vector<std::string> watches, pending, lookup, level1;
    std::map<uint32_t, std::string> status;
    std::string title;
    bool statsValid = true;
    int watched = 0;
    int sortTimerStarts = 0;
    int sortTimerKills = 0;
    bool deferReplies = false;
    int replyTurnsAsked = 0;
};

// A line of `count` comma fields, field 0 the letter and field 1 the symbol,
// the given fields set, the rest empty.
inline std::string Level1Line(char letter, const std::string& symbol, const std::map<size_t, std::string>& values,
                              size_t count)
{
    std::vector<std::string> fields(count);
    fields[0] = std::string(1, letter);
    fields[1] = symbol;
    for (const auto& [index, value] : values) {
        if (index < count) {
            fields[index] = value;
        }
    }
    std::string line;
    for (size_t i = 0; i < fields.size(); ++i) {
        line += (i > 0 ? "," : "") + fields[i];
    }
    return line + ",";
}

// Update lines carry the 24 selected fields; fundamental lines 58 and more.
inline std::string QLine(const std::string& symbol, const std::map<size_t, std::string>& values, size_t count = 25)
{
    return Level1Line('Q', symbol, values, count);
}
inline std::string PLine(const std::string& symbol, const std::map<size_t, std::string>& values)
{
    return Level1Line('P', symbol, values, 25);
}
inline std::string FLine(const std::string& symbol, const std::map<size_t, std::string>& values, size_t count = 60)
{
    return Level1Line('F', symbol, values, count);
}

// The store's notices straight to the engine, as the program's frame does.
class EnginePoster : public tw::marketdata::IPaintPoster {
public:
    void PostPaint(tw::marketdata::WindowHandle window, int, std::uint32_t) override
    {
        if (engine != nullptr) {
            engine->OnRecordChanged(window);
        }
    }
    tw::COptionChainsEngine* engine = nullptr;
};

// A chain engine over three in-memory grids and a level 1 store, its lists
// loaded and columns applied as at view start. Feed hands a line to the
// store as the frame's line step does, then lets the greeks timer tick.
struct ChainFixture {
    ChainFixture()
    {
        poster.engine = &engine;
        engine.LoadViewLists();
        engine.LoadColumnWidths();
        engine.ApplyColumnsToGrids();
    }
    int Col(tw::ChainColumn column) const { return engine.Columns()[column]; }
    std::string Cell(tw::IChainGrid& grid, int row, tw::ChainColumn column) const
    {
        return grid.GetItemText(row, Col(column));
    }

    void Feed(const std::string& line)
    {
        switch (line.empty() ? '\0' : line[0]) {
        case 'Q':
            level1.OnUpdate(line);
            break;
        case 'P':
            level1.OnSummary(line);
            break;
        case 'F':
            level1.OnFundamental(line);
            break;
        default:
            break;
        }
        engine.Greeks().RecalculatePending();
    }

    tw::CChainTable calls{1, 0};
    tw::CChainTable puts{1, 0};
    tw::CChainTable pane{3, 6};
    RecordingChainHost host;
    EnginePoster poster;
    tw::marketdata::NoReferenceNames names;
    tw::marketdata::CL1DataStore level1{poster, names};
    tw::COptionChainsEngine engine{{calls, puts, pane}, host, level1};
};

} // namespace twtest
