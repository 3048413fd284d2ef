// Option pricing cost per row, against a plain valuation of the same options.
//   OptionPricing/GridPath        fresh record, implied volatility by the
//                                 Newton search on the 25-step tree, then the
//                                 fair value and the five greeks at it;
//                                 baseline: a plain 25-step tree valuation
//                                 written here. Aim: a row costs at most 15
//                                 plain valuations.
//   OptionPricing/CalculatorPath  the same on Black-Scholes with the
//                                 bracketed search; baseline: a closed-form
//                                 valuation on std::erfc. Aim: at most 40.
// Counters: rows_per_s, baseline_per_s, ratio (baseline valuations a row
// costs) and allocs_per_row (should be 0); the time column includes the
// baseline passes.
#include "bench/AllocationCount.h"
#include "option_chains/engine/PricingEngine.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <new>
#include <random>
#include <vector>

namespace {

using tw::OptionGreeks;
using tw::PricingEngine;
using Clock = std::chrono::steady_clock;

constexpr double kRate = 0.05;
constexpr double kUnderlying = 100.0;
constexpr int kOptions = 1000;

struct Quote {
    bool put;
    bool american;
    double strike;
    int days;
    double sigma;  // the volatility the price was made from
    double market; // the model's price at sigma, moved up to 3 %
};

PricingEngine Engine(int model, int method, bool american)
{
    PricingEngine engine;
    engine.model = model;
    engine.impliedVolMethod = method;
    engine.daysInYear = 365;
    engine.interestRate = kRate;
    engine.americanStyle = american;
    return engine;
}

OptionGreeks Record(const Quote& q)
{
    OptionGreeks option("BENCH"); // short enough to need no allocation
    option.isPut = q.put;
    option.underlyingPrice = kUnderlying;
    option.strikePrice = q.strike;
    option.marketPrice = q.market;
    option.SetDaysToExpiration(q.days);
    return option;
}

// A fixed table: strikes 80-120, 3-182 days, calls and puts, American and
// European, priced by the given model at 15-60 % volatility and moved up to 3 %.
std::vector<Quote> Table(int model)
{
    std::mt19937 rng(20261214);
    std::uniform_real_distribution<double> strike(80.0, 120.0);
    std::uniform_int_distribution<int> days(3, 182);
    std::uniform_real_distribution<double> sigma(0.15, 0.60);
    std::uniform_real_distribution<double> move(-0.03, 0.03);
    std::vector<Quote> table;
    table.reserve(kOptions);
    for (int i = 0; i < kOptions; ++i) {
        Quote q{};
        q.put = (i % 2) == 1;
        q.american = model != PricingEngine::kModelBlackScholes && (i % 4) >= 2;
        q.strike = std::round(strike(rng) * 2) / 2;
        q.days = days(rng);
        q.sigma = sigma(rng);
        OptionGreeks option = Record(q);
        q.market = Engine(model, 0, q.american).FairValue(option, q.sigma) * (1.0 + move(rng));
        table.push_back(q);
    }
    return table;
}

// The plain tree: 25 steps over two arrays, nothing cached.
double PlainTree(const Quote& q)
{
    constexpr int n = 25;
    const double dt = q.days / 365.0 / n;
    const double u = std::exp(q.sigma * std::sqrt(dt));
    const double d = 1 / u;
    const double growth = std::exp(kRate * dt);
    const double p = (growth - d) / (u - d);
    std::array<double, n + 1> price;
    std::array<double, n + 1> value;
    price[0] = kUnderlying * std::pow(d, n);
    for (int k = 1; k <= n; ++k) {
        price[k] = price[k - 1] * u * u;
    }
    for (int k = 0; k <= n; ++k) {
        value[k] = std::max(q.put ? q.strike - price[k] : price[k] - q.strike, 0.0);
    }
    for (int step = n - 1; step >= 0; --step) {
        for (int j = 0; j <= step; ++j) {
            price[j] = d * price[j + 1];
            value[j] = ((1 - p) * value[j] + p * value[j + 1]) / growth;
            if (q.american) {
                value[j] = std::max(value[j], q.put ? q.strike - price[j] : price[j] - q.strike);
            }
        }
    }
    return value[0];
}

double ClosedForm(const Quote& q)
{
    const double T = q.days / 365.0;
    const double root = q.sigma * std::sqrt(T);
    const double d1 = (std::log(kUnderlying / q.strike) + (kRate + q.sigma * q.sigma / 2) * T) / root;
    const double d2 = d1 - root;
    auto N = [](double x) { return 0.5 * std::erfc(-x / std::sqrt(2.0)); };
    const double discounted = q.strike * std::exp(-kRate * T);
    return q.put ? discounted * N(-d2) - kUnderlying * N(-d1) : kUnderlying * N(d1) - discounted * N(d2);
}

// One row as the grids and the calculator compute it.
double Row(const Quote& q, int model, int method)
{
    const PricingEngine engine = Engine(model, method, q.american);
    OptionGreeks option = Record(q);
    const double sigma = engine.ImpliedVolatility(option);
    double sum = engine.FairValue(option, sigma);
    sum += engine.Delta(option, sigma);
    sum += engine.Gamma(option, sigma);
    sum += engine.Theta(option, sigma, 7);
    sum += engine.Vega(option, sigma);
    sum += engine.Rho(option, sigma);
    return sum;
}

// Rows and baseline alternate in every iteration, the baseline over several
// passes so both take a similar time; the fastest iteration of each counts,
// which keeps the ratio steady on a busy machine.
template <typename Baseline>
void Compare(benchmark::State& state, int model, int method, Baseline baseline)
{
    constexpr int kBaselinePasses = 8;
    const std::vector<Quote> table = Table(model);
    double rowSeconds = 1e300;
    double baseSeconds = 1e300;
    long allocations = 0;
    long rows = 0;
    for (auto _ : state) {
        const long before = twbench::Allocations();
        const auto t0 = Clock::now();
        for (const Quote& q : table) {
            benchmark::DoNotOptimize(Row(q, model, method));
        }
        const auto t1 = Clock::now();
        allocations += twbench::Allocations() - before;
        for (int pass = 0; pass < kBaselinePasses; ++pass) {
            for (const Quote& q : table) {
                benchmark::DoNotOptimize(baseline(q));
            }
        }
        const auto t2 = Clock::now();
        rowSeconds = std::min(rowSeconds, std::chrono::duration<double>(t1 - t0).count());
        baseSeconds = std::min(baseSeconds, std::chrono::duration<double>(t2 - t1).count() / kBaselinePasses);
        rows += static_cast<long>(table.size());
    }
    const double rowRate = static_cast<double>(table.size()) / rowSeconds;
    const double baseRate = static_cast<double>(table.size()) / baseSeconds;
    state.counters["rows_per_s"] = rowRate;
    state.counters["baseline_per_s"] = baseRate;
    state.counters["ratio"] = baseRate / rowRate;
    state.counters["allocs_per_row"] = static_cast<double>(allocations) / static_cast<double>(rows);
}

void GridPath(benchmark::State& state)
{
    Compare(state, PricingEngine::kModelTree, PricingEngine::kSearchNewton, PlainTree);
}

void CalculatorPath(benchmark::State& state)
{
    Compare(state, PricingEngine::kModelBlackScholes, PricingEngine::kSearchBracketed, ClosedForm);
}

BENCHMARK(GridPath)->Name("OptionPricing/GridPath")->Unit(benchmark::kMillisecond)->MinTime(1.0);
BENCHMARK(CalculatorPath)->Name("OptionPricing/CalculatorPath")->Unit(benchmark::kMillisecond)->MinTime(1.0);

} // namespace

BENCHMARK_MAIN();
