// What the depth engine is given in tests: a connection that records the
// requests and a poster that records paint notices; and a store, intake
// and window wired together as the frame wires them.
#pragma once

#include "market_depth/engine/DepthIntake.h"

#include <fmt/format.h>

#include <string>
#include <vector>

namespace tw::market_depth::test {

class RecordingConnection : public marketdata::IClientConnection {
public:
    std::vector<std::string> lines;
    long Send(std::string_view text) override
    {
        lines.emplace_back(text);
        return static_cast<long>(text.size());
    }
};

class RecordingPoster : public IPaintPoster {
public:
    int notices = 0;
    void PostPaint(WindowHandle, int, std::uint32_t) override { ++notices; }
};

struct DepthFixture {
    DepthFixture() { store.SetConnection(&connection); }

    // Feeds lines as the frame routes them by their first character.
    void Feed(const std::vector<std::string>& lines)
    {
        for (const std::string& line : lines) {
            switch (line.empty() ? '\0' : line[0]) {
            case '3': case '4': case '6': intake.OnOrderMessage(line); break;
            case '5': intake.OnOrderDelete(line); break;
            case '7': case '8': intake.OnLevelMessage(line); break;
            case '9': intake.OnLevelDelete(line); break;
            case 'M': intake.OnMarketMakerLine(line); break;
            case 'q': intake.OnDepthNotFound(line); break;
            case 'T': store.OnTimestamp(line); break;
            case 'S': intake.OnClearDepth(line); break;
            default: break;
            }
        }
    }
    // The side's live rows in one order, as "price/size/mmid" texts.
    std::vector<std::string> Rows(const std::string& symbol, char side, int order) const
    {
        std::vector<std::string> out;
        const CDepthBook* book = intake.FindSymbol(symbol);
        for (std::int64_t i = 0; book != nullptr && i < book->GetRowCount(side, order); ++i) {
            const CDepthRecord* row = book->GetRow(side, order, i);
            if (row == nullptr) {
                break;
            }
            out.push_back(fmt::format("{:.2f}/{}/{}", row->Price, row->Size, row->MarketMaker));
        }
        return out;
    }

    static constexpr WindowHandle kWindow = 77;
    RecordingConnection connection;
    RecordingPoster poster;
    marketdata::CL2DataStore store{poster};
    CDepthIntake intake{store, poster};
};

} // namespace tw::market_depth::test
