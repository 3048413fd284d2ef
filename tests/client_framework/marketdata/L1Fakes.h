// Small stand-ins the level 1 store is given in tests: a reference table, a
// connection that records (and can cut) lines, and a poster that records
// paint notices.
#pragma once

#include <map>
#include <string>
#include <vector>

#include "client_framework/marketdata/FieldDecoder.h"
#include "client_framework/marketdata/L1DataStore.h"

namespace tw::marketdata::test {

class FakeNames : public IReferenceNames {
public:
    std::map<int, std::string> markets{{0, "ZERO"}, {7, "A"}, {11, "B"}, {12, "NYSE"}};
    std::map<int, std::string> types{{1, "Common Stock"}};
    std::string ListedMarketShortName(int id) const override
    {
        const auto it = markets.find(id);
        return it == markets.end() ? std::string() : it->second;
    }
    std::string SecurityTypeDescription(int id) const override
    {
        const auto it = types.find(id);
        return it == types.end() ? std::string() : it->second;
    }
};

class FakeConnection : public IClientConnection {
public:
    std::vector<std::string> lines;
    int cutNext = 0; // the next n sends take only one byte
    long Send(std::string_view text) override
    {
        lines.emplace_back(text);
        if (cutNext > 0) {
            --cutNext;
            return 1;
        }
        return static_cast<long>(text.size());
    }
};

struct Notice {
    WindowHandle window;
    int kind;
    std::uint32_t hash;
    bool operator==(const Notice&) const = default;
};

class FakePoster : public IPaintPoster {
public:
    std::vector<Notice> notices;
    void PostPaint(WindowHandle window, int kind, std::uint32_t hash) override
    {
        notices.push_back({window, kind, hash});
    }
};

// A 'Q' or 'P' line with the given fields (by quote table index) set and
// every other of the 69 fields empty; each field is followed by ",".
inline std::string QuoteLine(char letter, const std::map<int, std::string>& fields, int count = 69)
{
    std::string line(1, letter);
    line += ',';
    for (int i = 0; i < count; ++i) {
        const auto it = fields.find(i);
        if (it != fields.end()) {
            line += it->second;
        }
        line += ',';
    }
    return line;
}

// Quote table indexes used by the tests.
enum QuoteField {
    kSymbol = 0, kExchangeID = 1, kChange = 2, kPercentChange = 3, kTotalVolume = 4, kHigh = 5, kBid = 7,
    kAsk = 8, kBidSize = 9, kAskSize = 10, kTick = 11, kDelay = 18, kSettlementDate = 45,
    kAvailableRegions = 48, kMessageContents = 49, kMostRecentTradeMarketCenter = 54, kExtendedTrade = 56,
    kExtendedTradeSize = 57, kExtendedTradeTime = 58, kLast = 63, kLastMarketCenter = 66, kAggressor = 68,
};

} // namespace tw::marketdata::test
