// The pricing engine against values computed here by other means: the
// closed-form Black-Scholes formulas on std::erfc, and a binomial tree in long
// double whose node prices come straight from powers of u.
#include "option_chains/engine/PricingEngine.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

namespace {

using tw::OptionGreeks;
using tw::PricingEngine;

// Stands for a price that was not given and is what a failed calculation returns. NaN is unequal
// to itself, so tests look for it with std::isnan and never with a comparison.
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

// One option to price. Rate and volatility are fractions, 0.05 for 5 %, and the time in years is
// days over daysInYear. The year comes last with a default, so a row of the case list names it
// only where it is not 365.
struct OptionCase {
    const char* name;
    bool put;
    bool american;
    double S;
    double K;
    double rate;
    double sigma;
    int days;
    int daysInYear = 365;
};

// The units are those of the engine: theta is the change over seven days, vega and rho the change
// for one point of volatility or of the rate.
struct Results {
    double value, delta, gamma, theta, vega, rho;
};

// The volatility of the case is not set here, because the engine takes it with each call; that
// lets one engine price at the case's volatility and again at one it has found.
PricingEngine Engine(const OptionCase& c, int model, int method = PricingEngine::kSearchNewton)
{
    PricingEngine engine;
    engine.model = model;
    engine.impliedVolMethod = method;
    engine.daysInYear = c.daysInYear;
    engine.interestRate = c.rate;
    engine.americanStyle = c.american;
    return engine;
}

// Without a market price the record carries NaN, which suits the tests that only value an option.
// Only the search for an implied volatility needs a real one.
OptionGreeks Option(const OptionCase& c, double marketPrice = kNaN)
{
    OptionGreeks option("TEST");
    option.isPut = c.put;
    option.underlyingPrice = c.S;
    option.strikePrice = c.K;
    option.marketPrice = marketPrice;
    option.SetDaysToExpiration(c.days);
    return option;
}

// The callers' order: value, then the greeks with the same volatility.
Results Compute(const PricingEngine& engine, OptionGreeks& option, double sigma)
{
    Results r;
    // All six calls share one record, and valuing writes to it, so the value comes first and the
    // greeks work on the record as the value left it.
    r.value = engine.FairValue(option, sigma);
    r.delta = engine.Delta(option, sigma);
    r.gamma = engine.Gamma(option, sigma);
    r.theta = engine.Theta(option, sigma, 7);
    r.vega = engine.Vega(option, sigma);
    r.rho = engine.Rho(option, sigma);
    return r;
}

// Uses a new record each time, so nothing from an earlier calculation can reach the result.
Results Compute(const OptionCase& c, int model)
{
    OptionGreeks option = Option(c);
    return Compute(Engine(c, model), option, c.sigma);
}

// The standard normal distribution from the complementary error function: N(0) = 0.5 * erfc(0) =
// 0.5. erfc stays accurate far to the left, where 1 + erf would lose its digits.
double N(double x)
{
    return 0.5 * std::erfc(-x / std::sqrt(2.0));
}

// Black-Scholes in closed form; rho is the analytic derivative per point.
Results ClosedForm(const OptionCase& c)
{
    const double T = static_cast<double>(c.days) / c.daysInYear;
    const double root = std::sqrt(T);
    // For the first case T is 1 and ln(S/K) is 0, so d1 = (0.05 + 0.02) / 0.2 = 0.35 and d2 =
    // 0.15.
    const double d1 = (std::log(c.S / c.K) + (c.rate + c.sigma * c.sigma / 2) * T) / (c.sigma * root);
    const double d2 = d1 - c.sigma * root;
    const double discounted = c.K * std::exp(-c.rate * T);
    const double density = std::exp(-d1 * d1 / 2) / std::sqrt(2 * M_PI);
    const double decay = c.S * density * c.sigma / (2 * root);
    Results r;
    if (c.put) {
        r.value = discounted * N(-d2) - c.S * N(-d1);
        r.delta = N(d1) - 1;
        // The yearly decay is brought to seven days by 7/365 even when the case counts 253 days to
        // a year; the trading-year case checks that the engine does the same. The interest term is
        // added for a put and subtracted for a call.
        r.theta = (-decay + c.rate * discounted * N(-d2)) * 7 / 365;
        r.rho = -T * discounted * N(-d2) / 100;
    } else {
        r.value = c.S * N(d1) - discounted * N(d2);
        r.delta = N(d1);
        r.theta = (-decay - c.rate * discounted * N(d2)) * 7 / 365;
        r.rho = T * discounted * N(d2) / 100;
    }
    // Gamma and vega are the same for a call and a put, so they stand outside the branch. The
    // division by 100 gives vega per point.
    r.gamma = density / (c.S * c.sigma * root);
    r.vega = c.S * density * root / 100;
    return r;
}

// The tree's root, the two nodes after one step and the three after two steps, which is all that
// delta, gamma and theta are read from, together with the up factor that gives their stock prices.
struct TreeNodes {
    long double v0, down, up, downDown, upDown, upUp, u;
};

TreeNodes ReferenceTree(const OptionCase& c, long double rate, long double sigma)
{
    constexpr int n = 25;
    const long double T = static_cast<long double>(c.days) / c.daysInYear;
    const long double dt = T / n;
    const long double u = std::exp(sigma * std::sqrt(dt));
    const long double growth = std::exp(rate * dt);
    // The chance of an up move that makes the stock grow at the rate. In the first case dt is
    // 0.04, u is e^0.04 = 1.0408 and growth is e^0.002 = 1.0020, so p is about 0.515.
    const long double p = (growth - 1 / u) / (u - 1 / u);
    auto payoff = [&](int step, int j) {
        // After j up moves in step moves the price is S times u to the power 2j - step. At step 2
        // that gives S/u^2, S and S u^2 for j = 0, 1 and 2.
        const long double price = c.S * std::pow(u, static_cast<long double>(2 * j - step));
        return c.put ? c.K - price : price - c.K;
    };
    std::vector<long double> v(n + 1);
    for (int j = 0; j <= n; ++j) {
        v[j] = std::max(payoff(n, j), 0.0L);
    }
    TreeNodes nodes{};
    nodes.u = u;
    for (int step = n - 1; step >= 0; --step) {
        // The values are rolled back in place. v[j] needs the later step's v[j] and v[j + 1], and
        // counting j upwards reads v[j + 1] before it is overwritten; counting down would mix two
        // steps.
        for (int j = 0; j <= step; ++j) {
            const long double held = (p * v[j + 1] + (1 - p) * v[j]) / growth;
            v[j] = c.american ? std::max(held, payoff(step, j)) : held;
        }
        // These nodes have to be copied now, because the next rounds overwrite them on the way to
        // the root.
        if (step == 2) {
            nodes.downDown = v[0], nodes.upDown = v[1], nodes.upUp = v[2];
        } else if (step == 1) {
            nodes.down = v[0], nodes.up = v[1];
        }
    }
    nodes.v0 = v[0];
    return nodes;
}

Results TreeReference(const OptionCase& c)
{
    const TreeNodes t = ReferenceTree(c, c.rate, c.sigma);
    const long double S = c.S;
    const long double u2 = t.u * t.u;
    const long double T = static_cast<long double>(c.days) / c.daysInYear;
    Results r;
    r.value = static_cast<double>(t.v0);
    r.delta = static_cast<double>((t.up - t.down) / (S * t.u - S / t.u));
    // The slope between the upper two nodes of step 2 less the slope between the lower two, over
    // half the distance between the outer prices.
    r.gamma = static_cast<double>(((t.upUp - t.upDown) / (S * u2 - S) - (t.upDown - t.downDown) / (S - S / u2)) /
                                  (0.5L * (S * u2 - S / u2)));
    // The middle node of step 2 has the starting stock price again, so its difference from the
    // root is due to time alone: two of 25 steps, or 0.08 years for a one-year option.
    r.theta = static_cast<double>((t.upDown - t.v0) / (2 * T / 25) * 7 / 365);
    // Vega and rho come from a second tree with the input raised, by 0.02 for the volatility and
    // 0.01 for the rate. The rate's bump is one point already, so rho needs no scaling. These are
    // differences, not derivatives, so the engine agrees closely only if it bumps by the same
    // amounts.
    r.vega = static_cast<double>((ReferenceTree(c, c.rate, c.sigma + 0.02L).v0 - t.v0) / 0.02L / 100);
    r.rho = static_cast<double>(ReferenceTree(c, c.rate + 0.01L, c.sigma).v0 - t.v0);
    return r;
}

// Other tests pick cases by position, 0 to 3 and 8, so new ones belong at the end. The list is
// built once and handed out by reference.
const std::vector<OptionCase>& Cases()
{
    static const std::vector<OptionCase> cases = {
        {"AtTheMoneyCall", false, false, 100, 100, 0.05, 0.20, 365},
        {"AtTheMoneyPut", true, false, 100, 100, 0.05, 0.20, 365},
        {"AmericanCall", false, true, 100, 100, 0.05, 0.20, 365},
        {"AmericanPut", true, true, 100, 100, 0.05, 0.20, 365},
        {"OneWeekCall", false, false, 100, 102, 0.03, 0.35, 7},
        {"OneWeekAmericanPut", true, true, 50, 52, 0.03, 0.35, 7},
        {"ThreeYearCall", false, false, 100, 90, 0.04, 0.25, 1095},
        {"ThreeYearAmericanPut", true, true, 100, 110, 0.04, 0.25, 1095},
        {"InTheMoneyCall", false, false, 120, 100, 0.05, 0.30, 90},
        {"OutOfTheMoneyCall", false, false, 80, 100, 0.05, 0.30, 90},
        {"InTheMoneyPut", true, false, 80, 100, 0.05, 0.30, 90},
        {"OutOfTheMoneyAmericanPut", true, true, 120, 100, 0.05, 0.30, 90},
        {"ZeroRateCall", false, false, 100, 95, 0.0, 0.40, 180},
        {"ZeroRateAmericanPut", true, true, 100, 105, 0.0, 0.40, 180},
        {"TradingYearPut", true, false, 100, 100, 0.05, 0.20, 253, 253},
    };
    return cases;
}

void ExpectNear(const Results& got, const Results& want, double valueTolerance, double rhoTolerance,
                const char* name)
{
    // Adds the case's name to every failure below; without it a loop over the cases would not tell
    // which one failed.
    SCOPED_TRACE(name);
    EXPECT_NEAR(got.value, want.value, valueTolerance);
    EXPECT_NEAR(got.delta, want.delta, 1e-6);
    EXPECT_NEAR(got.gamma, want.gamma, 1e-6);
    EXPECT_NEAR(got.theta, want.theta, 1e-6);
    EXPECT_NEAR(got.vega, want.vega, 1e-6);
    EXPECT_NEAR(got.rho, want.rho, rhoTolerance);
}

TEST(PricingEngine, BlackScholesMatchesTheClosedForm)
{
    for (const OptionCase& c : Cases()) {
        // The value weighs S and K by the normal table, itself within 1e-7;
        // the forward bump of rho strays from the derivative as T squared.
        const double years = static_cast<double>(c.days) / c.daysInYear;
        // With S and K at 100 the value may be off by 1e-6 + 200 * 1e-7 = 2.1e-5. Rho may be off
        // by 2e-4 up to one year and by nine times that at three years. ClosedForm does not look
        // at the exercise style, so the American cases also require this model to price them as
        // European.
        ExpectNear(Compute(c, PricingEngine::kModelBlackScholes), ClosedForm(c), 1e-6 + (c.S + c.K) * 1e-7,
                   2e-4 * std::max(1.0, years * years), c.name);
    }
}

TEST(PricingEngine, TreeMatchesAnExactTree)
{
    for (const OptionCase& c : Cases()) {
        // The reference takes the same 25 steps and the same bumps, so only rounding separates the
        // two and every figure can be held to 1e-6.
        ExpectNear(Compute(c, PricingEngine::kModelTree), TreeReference(c), 1e-6, 1e-6, c.name);
    }
}

// Fixed figures guard against a mistake made both in the engine and in the formulas of this file.
// Calls and puts also fit each other: 10.450584 - 5.573526 = 4.877058, which is 100 - 100
// e^(-0.05), and the two tree values differ by the same amount.
TEST(PricingEngine, KnownFiguresOfTheOneYearAtTheMoneyOption)
{
    const OptionCase call = Cases()[0];
    const OptionCase put = Cases()[1];
    const Results bsCall = Compute(call, PricingEngine::kModelBlackScholes);
    EXPECT_NEAR(bsCall.value, 10.450584, 1e-6);
    EXPECT_NEAR(bsCall.delta, 0.636831, 1e-6);
    EXPECT_NEAR(bsCall.theta, -0.123009, 1e-6);
    EXPECT_NEAR(bsCall.vega, 0.375240, 1e-6);
    EXPECT_NEAR(Compute(put, PricingEngine::kModelBlackScholes).value, 5.573526, 1e-6);

    const Results treeCall = Compute(call, PricingEngine::kModelTree);
    EXPECT_NEAR(treeCall.value, 10.520966, 1e-6);
    EXPECT_NEAR(treeCall.delta, 0.634393, 1e-6);
    EXPECT_NEAR(treeCall.gamma, 0.019043, 1e-6);
    EXPECT_NEAR(treeCall.theta, -0.123771, 1e-6);
    EXPECT_NEAR(treeCall.vega, 0.380231, 1e-6);
    EXPECT_NEAR(treeCall.rho, 0.535595, 1e-6);
    // The American call is worth exactly the European one, as early exercise gains nothing without
    // dividends. The American put below is worth 0.5023 more than the European.
    EXPECT_NEAR(Compute(Cases()[2], PricingEngine::kModelTree).value, 10.520966, 1e-6);
    EXPECT_NEAR(Compute(put, PricingEngine::kModelTree).value, 5.643908, 1e-6);
    const Results americanPut = Compute(Cases()[3], PricingEngine::kModelTree);
    EXPECT_NEAR(americanPut.value, 6.146185, 1e-6);
    EXPECT_NEAR(americanPut.delta, -0.412122, 1e-6);
}

TEST(PricingEngine, NormalCdfIsExactAtItsEndsSymmetricAndCloseToTheNormal)
{
    EXPECT_EQ(PricingEngine::NormalCdf(0.0), 0.5);
    // From 7 outwards the result is exactly 1 or 0. The huge value makes sure that the argument is
    // bounded before it could be used as a position in the table.
    for (double x : {7.0, 7.5, 1e300}) {
        EXPECT_EQ(PricingEngine::NormalCdf(x), 1.0) << x;
        EXPECT_EQ(PricingEngine::NormalCdf(-x), 0.0) << x;
    }
    EXPECT_TRUE(std::isnan(PricingEngine::NormalCdf(kNaN)));
    double worst = 0;
    // Covers -8 to 8 in steps of 0.0001, past both ends of the table. Counting in integers keeps
    // rounding from adding up over the 160001 points.
    for (int k = -80000; k <= 80000; ++k) {
        const double x = k * 1e-4;
        const double n = PricingEngine::NormalCdf(x);
        worst = std::max(worst, std::fabs(n - N(x)));
        // The symmetry must be exact, not merely close. ASSERT ends the test at the first miss
        // instead of printing thousands.
        ASSERT_EQ(PricingEngine::NormalCdf(-x), 1.0 - n) << x;
    }
    EXPECT_LT(worst, 1e-7);
    // Just below 7 the last interpolation still stays inside the table.
    EXPECT_NEAR(PricingEngine::NormalCdf(std::nextafter(7.0, 0.0)), 1.0, 1e-11);
}

TEST(PricingEngine, MissingExpirationGivesNaNEverywhere)
{
    for (int model : {PricingEngine::kModelTree, PricingEngine::kModelBlackScholes}) {
        OptionCase c = Cases()[0];
        // A day count of -1 stands for an expiration that is not known. The market price is a
        // usable one, so the NaN can only come from the missing time.
        c.days = -1;
        OptionGreeks option = Option(c, 10.0);
        const PricingEngine engine = Engine(c, model);
        EXPECT_TRUE(std::isnan(engine.ImpliedVolatility(option))) << model;
        const Results r = Compute(engine, option, c.sigma);
        for (double v : {r.value, r.delta, r.gamma, r.theta, r.vega, r.rho, option.fairValue}) {
            EXPECT_TRUE(std::isnan(v)) << model;
        }
    }
}

TEST(PricingEngine, ZeroTimeIsIntrinsicForBlackScholesAndNaNForTheTree)
{
    struct Row {
        bool put;
        double S;
        double intrinsic;
    };
    // A call and a put on each side of the strike, and one option exactly at it, where both
    // ln(S/K) and the time are zero and the plain formula would divide zero by zero.
    for (const Row& row : {Row{false, 110, 10}, Row{false, 90, 0}, Row{true, 90, 10}, Row{true, 110, 0},
                           Row{false, 100, 0}}) {
        OptionCase c{"ZeroTime", row.put, false, row.S, 100, 0.05, 0.2, 0};
        OptionGreeks bs = Option(c);
        EXPECT_NEAR(Engine(c, PricingEngine::kModelBlackScholes).FairValue(bs, c.sigma), row.intrinsic, 1e-9);
        OptionGreeks tree = Option(c);
        // With no time left the up factor is 1, and the tree's probability would divide by u - 1/u
        // = 0.
        EXPECT_TRUE(std::isnan(Engine(c, PricingEngine::kModelTree).FairValue(tree, c.sigma)));
    }
}

TEST(PricingEngine, BlackScholesRaisesAZeroStrikeAndFloorsTinyValues)
{
    OptionCase c{"ZeroStrike", false, false, 100, 0, 0.05, 0.2, 30};
    OptionGreeks option = Option(c);
    const PricingEngine engine = Engine(c, PricingEngine::kModelBlackScholes);
    EXPECT_NEAR(engine.FairValue(option, c.sigma), 100.0, 1e-6);
    // The strike is raised in the caller's record, not in a copy, so it still reads 1e-6 after the
    // call. The call is then worth the stock price less about a millionth, just within the
    // tolerance above.
    EXPECT_EQ(option.strikePrice, 1e-6);
    // Far out of the money: the formula's crumbs count as worthless.
    OptionCase far{"Far", false, false, 10, 1000, 0.05, 0.2, 30};
    OptionGreeks farOption = Option(far);
    // Exactly zero is required here, not just a small number.
    EXPECT_EQ(engine.FairValue(farOption, far.sigma), 0.0);
}

TEST(PricingEngine, EarlyExerciseOnlyWhereItPays)
{
    for (const OptionCase& c : Cases()) {
        // At a negative rate exercising a call early can pay, and the equality checked below would
        // not hold. No case has such a rate at present; the test stays right if one is added.
        if (c.rate < 0) {
            continue;
        }
        OptionCase european = c;
        european.american = false;
        OptionCase american = c;
        american.american = true;
        const double e = Compute(european, PricingEngine::kModelTree).value;
        const double a = Compute(american, PricingEngine::kModelTree).value;
        if (c.put) {
            // The right to exercise early can only add value, and the put can be exercised at
            // once, so it is worth at least both K - S and the European put. The 1e-12 allows for
            // rounding.
            EXPECT_GE(a, std::max(c.K - c.S, e) - 1e-12) << c.name;
        } else {
            EXPECT_NEAR(a, e, 1e-12) << c.name;
        }
    }
}

// Price at a volatility, solve, and value again at the answer.
TEST(PricingEngine, ImpliedVolatilityRoundTrips)
{
    struct Method {
        int model;
        int method;
    };
    // Every search method is run on the tree; Black-Scholes is run with the bracketed search only.
    for (const Method m : {Method{PricingEngine::kModelTree, PricingEngine::kSearchNewton},
                           Method{PricingEngine::kModelTree, PricingEngine::kSearchBisection},
                           Method{PricingEngine::kModelBlackScholes, PricingEngine::kSearchBracketed},
                           Method{PricingEngine::kModelTree, PricingEngine::kSearchBracketed}}) {
        for (const OptionCase& c : Cases()) {
            SCOPED_TRACE(testing::Message() << c.name << " model " << m.model << " method " << m.method);
            const PricingEngine engine = Engine(c, m.model, m.method);
            OptionGreeks priced = Option(c);
            const double price = engine.FairValue(priced, c.sigma);
            // The search gets a new record that holds only the price, so it cannot pick up the
            // volatility from the record that was just valued.
            OptionGreeks option = Option(c, price);
            const double iv = engine.ImpliedVolatility(option);
            ASSERT_FALSE(std::isnan(iv));
            EXPECT_EQ(option.impliedVolatility, iv);
            EXPECT_TRUE(std::isnan(option.fairValue)); // as it was before the search
            EXPECT_TRUE(option.useCache);
            OptionGreeks check = Option(c);
            // The prices are compared, not the volatilities: where vega is small, clearly
            // different volatilities give almost the same price, and the search can promise only
            // the price.
            EXPECT_NEAR(engine.FairValue(check, iv), price, 0.0005);
        }
    }
}

TEST(PricingEngine, ImpliedVolatilityOfUnreachablePricesIsNaN)
{
    OptionCase call = Cases()[0];
    for (int model : {PricingEngine::kModelTree, PricingEngine::kModelBlackScholes}) {
        for (int method : {PricingEngine::kSearchNewton, PricingEngine::kSearchBisection}) {
            // Below the call's bound S - K e^(-rT) = 4.8771.
            OptionGreeks cheap = Option(call, 4.00);
            EXPECT_TRUE(std::isnan(Engine(call, model, method).ImpliedVolatility(cheap)));
            // Above anything a volatility of 10 000 % reaches.
            OptionGreeks dear = Option(call, 150.0);
            EXPECT_TRUE(std::isnan(Engine(call, model, method).ImpliedVolatility(dear)));
        }
    }
    // Method 2: both trial prices below the market price; and both ends
    // worth nothing (no time left), which once came back as 1000 %.
    OptionGreeks dear = Option(call, 150.0);
    EXPECT_TRUE(std::isnan(Engine(call, PricingEngine::kModelBlackScholes, 2).ImpliedVolatility(dear)));
    OptionCase expiring{"Expiring", false, false, 90, 100, 0.05, 0.2, 0};
    OptionGreeks flat = Option(expiring, 1.0);
    // With no time left and the stock at 90 against a strike of 100, the call is worth 0 whatever
    // the volatility, so a price of 1.0 has no answer.
    EXPECT_TRUE(std::isnan(Engine(expiring, PricingEngine::kModelBlackScholes, 2).ImpliedVolatility(flat)));
    // A NaN market price is no price.
    OptionGreeks none = Option(call);
    EXPECT_TRUE(std::isnan(Engine(call, PricingEngine::kModelTree).ImpliedVolatility(none)));
}

// A European put may trade below K - S; only the American one may not.
TEST(PricingEngine, PutLowerBoundIsDiscountedWhenEuropean)
{
    OptionCase put{"DeepPut", true, false, 80, 100, 0.05, 0.2, 365};
    // The price lies between the two bounds: 100 e^(-0.05) - 80 = 15.1229 for the European put and
    // 100 - 80 = 20 for the American. The first therefore has a volatility near 10 % and the
    // second has none.
    OptionGreeks option = Option(put, 15.2456);
    EXPECT_NEAR(Engine(put, PricingEngine::kModelTree).ImpliedVolatility(option), 0.0999, 0.0005);
    put.american = true;
    OptionGreeks american = Option(put, 15.2456);
    EXPECT_TRUE(std::isnan(Engine(put, PricingEngine::kModelTree).ImpliedVolatility(american)));
}

// The greeks of a given volatility never depend on whether a search before
// them found a volatility.
TEST(PricingEngine, FailedSearchLeavesTheCacheAsFound)
{
    for (int model : {PricingEngine::kModelTree, PricingEngine::kModelBlackScholes}) {
        for (int method : {0, 1, 2}) {
            // Below K - S, and below K e^(-rT) - S too.
            const OptionCase c{"InTheMoneyPut", true, true, 90, 100, 0.05, 0.2, 365};
            const PricingEngine engine = Engine(c, model, method);
            // The bounds are 10 for an American put and 95.1229 - 90 = 5.1229 for a European one.
            // 5.0 is below both, so the search fails under either model.
            OptionGreeks searched = Option(c, 5.0);
            EXPECT_TRUE(std::isnan(engine.ImpliedVolatility(searched)));
            EXPECT_TRUE(searched.useCache);
            OptionGreeks plain = Option(c);
            // One record has been through the failed search and the other is new. Both are valued
            // at the same volatility, so the results must be equal to the last bit; a trace of the
            // search left in the first would show here.
            const Results a = Compute(engine, searched, c.sigma);
            const Results b = Compute(engine, plain, c.sigma);
            SCOPED_TRACE(testing::Message() << "model " << model << " method " << method);
            EXPECT_EQ(a.value, b.value);
            EXPECT_EQ(a.delta, b.delta);
            EXPECT_EQ(a.gamma, b.gamma);
            EXPECT_EQ(a.theta, b.theta);
            EXPECT_EQ(a.vega, b.vega);
            EXPECT_EQ(a.rho, b.rho);
            EXPECT_FALSE(std::isnan(a.delta));
        }
    }
}

TEST(PricingEngine, GreeksAfterTheSearchUseTheRecordsOwnCache)
{
    // The calculator's path: search, then value and greeks at the answer,
    // all on one record; the greeks equal those of a fresh record.
    const OptionCase c = Cases()[8];
    const PricingEngine engine = Engine(c, PricingEngine::kModelBlackScholes, PricingEngine::kSearchBracketed);
    OptionGreeks priced = Option(c);
    // The price is made at 0.45 while the case itself has 0.30, so the search has to find a
    // volatility that stands nowhere in its inputs.
    OptionGreeks option = Option(c, engine.FairValue(priced, 0.45));
    const double iv = engine.ImpliedVolatility(option);
    const Results a = Compute(engine, option, iv);
    OptionGreeks fresh = Option(c);
    const Results b = Compute(engine, fresh, iv);
    EXPECT_EQ(a.value, b.value);
    EXPECT_EQ(a.delta, b.delta);
    EXPECT_EQ(a.rho, b.rho);
    // The found volatility takes the place of the case's own. The year is left out and falls back
    // to 365, which is what this case uses.
    EXPECT_NEAR(a.rho, ClosedForm({"", false, false, c.S, c.K, c.rate, iv, c.days}).rho, 2e-4);
}

TEST(PricingEngine, NaNInputsGiveNaN)
{
    OptionCase c = Cases()[0];
    c.rate = kNaN;
    for (int model : {PricingEngine::kModelTree, PricingEngine::kModelBlackScholes}) {
        const Results r = Compute(c, model);
        EXPECT_TRUE(std::isnan(r.value)) << model;
        // Built from the untouched first case, because c now has a NaN rate and would hide whether
        // the NaN volatility alone is enough.
        OptionGreeks option = Option(Cases()[0]);
        EXPECT_TRUE(std::isnan(Engine(Cases()[0], model).FairValue(option, kNaN))) << model;
    }
    // Days given against a year of no days.
    OptionCase noYear = Cases()[0];
    // 365 days over a year of 0 is an infinite time in floating point, which must end as NaN and
    // not as a price.
    noYear.daysInYear = 0;
    EXPECT_TRUE(std::isnan(Compute(noYear, PricingEngine::kModelBlackScholes).value));
}

} // namespace
