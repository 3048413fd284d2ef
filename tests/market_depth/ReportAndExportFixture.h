// A symbol on display as the report and the export read it: a depth book
// fed by recorded Level2 lines, a level 1 record with its trades, the
// program's settings registered and the tier colours loaded.
#pragma once

#include "tests/market_depth/DepthFakes.h"

#include "client_framework/SettingsStore.h"
#include "client_framework/marketdata/ReferenceNames.h"
#include "market_depth/engine/DepthSources.h"
#include "market_depth/engine/L2Settings.h"

#include <fmt/format.h>

namespace tw::market_depth::test {

struct ReportFixture : DepthFixture {
    ReportFixture()
    {
        SettingsStore::Instance().Reset();
        RegisterMarketDepthSettings(SettingsStore::Instance(), sSystemColors{});
        settings.LoadColors();
        level1.SetTimeAndSalesDepth(1000);
    }
    ~ReportFixture() { SettingsStore::Instance().Reset(); }

    void WatchLevel1(const std::string& symbol) { level1.Watch(symbol, kWindow); }
    // One trade, as a quote line with trade contents brings it.
    void Trade(const std::string& symbol, const std::string& time, double price, int size, double bid, double ask)
    {
        marketdata::sQuoteData quote;
        quote.Symbol = {symbol, marketdata::kSame};
        quote.MessageContents = {"C", marketdata::kSame};
        quote.ExtendedTrade = {price, marketdata::kSame};
        quote.ExtendedTradeSize = {size, marketdata::kSame};
        quote.ExtendedTradeTime = {time, marketdata::kSame};
        quote.Bid = {bid, marketdata::kSame};
        quote.Ask = {ask, marketdata::kSame};
        level1.SetQuoteData(quote);
    }
    // The company name through a fundamental line (its 18th field).
    void CompanyName(const std::string& symbol, const std::string& name)
    {
        level1.OnFundamental("F," + symbol + "," + std::string(16, ',') + name + ",");
    }
    // A market maker quote line.
    static std::string Quote(const std::string& symbol, const std::string& maker, char side, double price, int size)
    {
        return fmt::format("6,{},,{},{},{:.2f},{},0,2,09:30:00.000000,2024-04-15,", symbol, maker, side, price, size);
    }

    marketdata::NoReferenceNames names;
    marketdata::CL1DataStore level1{poster, names};
    CL2Settings settings{SettingsStore::Instance()};
    sDepthSources sources{level1, store, intake};
};

} // namespace tw::market_depth::test
