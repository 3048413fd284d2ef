// The simulator's option chains against its market: strikes around the
// underlying's price, and quotes that follow a pricing model of the
// underlying, checked with the option chains program's own pricing engine.
#include "option_chains/engine/OptionGreeks.h"
#include "option_chains/engine/PricingEngine.h"
#include "vendor_sim/MarketModel.h"
#include "vendor_sim/OptionChainServer.h"
#include "vendor_sim/OptionModel.h"
#include "vendor_sim/QuoteStream.h"
#include "vendor_sim/SimEventLoop.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

using namespace tw::vsim;

namespace {

std::vector<std::string> ChainSymbols(const std::string& line)
{
    std::vector<std::string> symbols;
    size_t start = 0;
    for (size_t comma = line.find(','); comma != std::string::npos; comma = line.find(',', start)) {
        const std::string field = line.substr(start, comma - start);
        if (!field.empty() && field != ":") {
            symbols.push_back(field);
        }
        start = comma + 1;
    }
    return symbols;
}

double Price(int64_t units, const sSimSymbol& s)
{
    return static_cast<double>(units) / static_cast<double>(CMarketModel::PriceScale(s));
}

struct sMarketCase {
    uint64_t seed;
    int date;       // YYYYMMDD of the session
    int minute;     // of the day the quotes are watched from
};

} // namespace

// Underlyings from about 12 to about 400, two seeds, in the session and out
// of it. Every option of the chain is followed for a few minutes of quote
// changes; each best quote is checked against the underlying's price at the
// moment it was made.
TEST(VendorSimOptions, ChainsBracketThePriceAndQuotesFollowTheModel)
{
    const sMarketCase cases[] = {{42, 20240416, 11 * 60}, {7, 20261215, 15 * 60 + 30}, {7, 20261216, 18 * 60}};
    const char* roots[] = {"CBLT", "MRDN", "KRNX", "GRNT"};
    for (const auto& mc : cases) {
        int64_t day = 0;
        ASSERT_TRUE(DaysFromDateNumber(mc.date, day));
        const SimTime start = day * kMicrosPerDay + mc.minute * kMicrosPerMinute;
        CSymbolUniverse universe(day, mc.seed);
        CMarketModel model(mc.seed, universe);
        CSimEventLoop loop;
        COptionChainServer server(loop, universe, [&](const sSimSymbol& s) {
            return Price(model.ReferencePrice(s, start), s);
        });
        for (const char* root : roots) {
            SCOPED_TRACE(std::string(root) + " seed " + std::to_string(mc.seed) + " on " + std::to_string(mc.date));
            const sSimSymbol& underlying = *universe.Find(root);
            const double price = Price(model.ReferencePrice(underlying, start), underlying);
            const double volatility = OptionVolatility(underlying);
            const auto symbols = ChainSymbols(server.Answer(std::string("o,user,6.2.4.2,") + root + ",,,,,2,,pc,"));
            ASSERT_FALSE(symbols.empty());

            // Strikes: about ten steps either side of the price.
            std::set<double> strikes;
            for (const auto& symbol : symbols) {
                strikes.insert(universe.Find(symbol)->strike);
            }
            const auto below = std::count_if(strikes.begin(), strikes.end(), [&](double k) { return k < price; });
            const auto above = static_cast<long>(strikes.size()) - below;
            EXPECT_GE(below, 6) << "price " << price << " lowest strike " << *strikes.begin();
            EXPECT_GE(above, 6) << "price " << price << " highest strike " << *strikes.rbegin();
            const double step = *std::next(strikes.begin()) - *strikes.begin();
            EXPECT_LE(step, price * 0.1) << "price " << price;

            int impliedChecked = 0;
            for (const auto& symbol : symbols) {
                const sSimSymbol& option = *universe.Find(symbol);
                CQuoteStream stream(model, option, start);
                auto check = [&](const sLevel1State& state) {
                    ASSERT_TRUE(state.hasQuote);
                    const SimTime quoted = std::max(state.bidTime, state.askTime);
                    const double spot = Price(model.ReferencePrice(underlying, quoted), underlying);
                    const double bid = Price(state.bid, option);
                    const double ask = Price(state.ask, option);
                    const double intrinsic =
                        std::max(option.right == 'C' ? spot - option.strike : option.strike - spot, 0.0);
                    sOptionMark mark;
                    ASSERT_TRUE(model.OptionMark(option, quoted, mark));
                    EXPECT_LT(bid, ask) << symbol;
                    EXPECT_GE(bid, intrinsic - 1e-9) << symbol << " spot " << spot;
                    EXPECT_LE(bid, mark.value + 1e-9) << symbol;
                    EXPECT_GE(ask, mark.value - 1e-9) << symbol;

                    // The chain program's engine finds the simulated
                    // volatility in the middle of the quote, where the quote
                    // pins it: a spread worth less than 5 volatility points.
                    tw::PricingEngine engine;
                    engine.model = tw::PricingEngine::kModelBlackScholes;
                    engine.interestRate = kOptionInterestRate;
                    tw::OptionGreeks greeks(symbol);
                    greeks.SetDaysToExpiration(static_cast<int>(std::ceil(OptionYears(option, quoted) * 365)));
                    greeks.cache[tw::OptionGreeks::kTime] = OptionYears(option, quoted);
                    greeks.isPut = option.right == 'P';
                    greeks.underlyingPrice = spot;
                    greeks.strikePrice = option.strike;
                    greeks.marketPrice = (bid + ask) / 2;
                    const double vegaPerPoint = engine.Vega(greeks, volatility);
                    if ((ask - bid) / 2 > 5 * vegaPerPoint) {
                        return;
                    }
                    const double implied = engine.ImpliedVolatility(greeks);
                    EXPECT_NEAR(implied, volatility, 0.05) << symbol << " bid " << bid << " ask " << ask;
                    ++impliedChecked;
                };
                check(stream.State());
                // The quotes of the next few minutes.
                sQuoteChange change;
                while (stream.PeekTime() < start + 5 * kMicrosPerMinute && stream.Next(change)) {
                    if (change.kind == sQuoteChange::Quote) {
                        check(stream.State());
                    }
                }
            }
            EXPECT_GE(impliedChecked, 10);
        }
    }
}
