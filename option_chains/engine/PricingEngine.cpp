/*
 * Prices one option from the engine's parameters, derives its sensitivities, and runs the same
 * valuation backwards to find a volatility. ValueAt picks the tree or the closed formula; formula
 * valuations start from Terms, so a search works out the logarithm and discount once. The record's
 * cache is the shared state: Time, D1From and TreeAt fill it while useCache is on, and the greeks
 * read it back without checking which volatility filled it. One record must therefore keep one
 * volatility, and code that values at a bumped or trial input switches useCache off first.
 */
#include "option_chains/engine/PricingEngine.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <limits>

namespace tw {

namespace {

// Serves both as the "cannot be computed" result and as the mark of an empty cache slot. NaN
// compares unequal even to itself, so tests must go through IsNaN, not ==.
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
// Stands in for a zero denominator (the single-precision value of 1e-12), so
// an expiring option still gets finite values.
constexpr double kZeroFloor = 9.999999960041972e-13;
// Keeps the strike away from zero, because MakeTerms divides the underlying price by it.
constexpr double kSmallestStrike = 1e-6;
// Black-Scholes values below this are noise and count as worthless.
constexpr double kValueFloor = 1e-9;
constexpr double kTwoPi = 6.283185307179586;
constexpr double kThetaYear = 365.0; // theta is quoted in calendar days
// In price units: the Newton and bisection searches stop once the model value is this close to the
// market price. The bracketed search stops on the width of its bracket instead.
constexpr double kPriceTolerance = 0.0005;
// The searches' upper limit; reaching it means the price is out of reach.
constexpr double kSearchCeiling = 100.0;

// The standard normal distribution function at x = -0.05 + 0.05 k, rounded
// to 12 decimals; the last entry is exactly 1.
constexpr std::array<double, 143> kNormalTable = {
    0.480061194162, 0.500000000000, 0.519938805838, 0.539827837277, 0.559617692370,
    0.579259709439, 0.598706325683, 0.617911422189, 0.636830651176, 0.655421741610,
    0.673644779712, 0.691462461274, 0.708840313212, 0.725746882250, 0.742153889194,
    0.758036347777, 0.773372647623, 0.788144601417, 0.802337456877, 0.815939874653,
    0.828943873692, 0.841344746069, 0.853140943624, 0.864333939054, 0.874928064363,
    0.884930329778, 0.894350226333, 0.903199515414, 0.911492008563, 0.919243340766,
    0.926470740390, 0.933192798731, 0.939429241998, 0.945200708300, 0.950528531966,
    0.955434537241, 0.959940843136, 0.964069680887, 0.967843225204, 0.971283440184,
    0.974411940478, 0.977249868052, 0.979817784594, 0.982135579437, 0.984222392609,
    0.986096552487, 0.987775527345, 0.989275889978, 0.990613294465, 0.991802464075,
    0.992857189265, 0.993790334674, 0.994613854046, 0.995338811976, 0.995975411457,
    0.996533026197, 0.997020236765, 0.997444869670, 0.997814038545, 0.998134186700,
    0.998411130353, 0.998650101968, 0.998855793169, 0.999032396787, 0.999183647687,
    0.999312862062, 0.999422974958, 0.999516575858, 0.999595942198, 0.999663070734,
    0.999719706723, 0.999767370921, 0.999807384424, 0.999840891410, 0.999868879846,
    0.999892200267, 0.999911582715, 0.999927651956, 0.999940941088, 0.999951903656,
    0.999960924403, 0.999968328758, 0.999974391184, 0.999979342493, 0.999983376236,
    0.999986654251, 0.999989311474, 0.999991460095, 0.999993193123, 0.999994587456,
    0.999995706486, 0.999996602327, 0.999997317704, 0.999997887545, 0.999998340325,
    0.999998699193, 0.999998982917, 0.999999206672, 0.999999382693, 0.999999520817,
    0.999999628933, 0.999999713348, 0.999999779095, 0.999999830173, 0.999999869757,
    0.999999900356, 0.999999923950, 0.999999942099, 0.999999956023, 0.999999966680,
    0.999999974815, 0.999999981010, 0.999999985717, 0.999999989282, 0.999999991978,
    0.999999994010, 0.999999995538, 0.999999996684, 0.999999997542, 0.999999998182,
    0.999999998659, 0.999999999013, 0.999999999276, 0.999999999470, 0.999999999613,
    0.999999999718, 0.999999999795, 0.999999999851, 0.999999999892, 0.999999999922,
    0.999999999944, 0.999999999960, 0.999999999971, 0.999999999979, 0.999999999985,
    0.999999999990, 0.999999999993, 0.999999999995, 0.999999999996, 0.999999999997,
    0.999999999998, 0.999999999999, 1.000000000000,
};

bool IsNaN(double x)
{
    return std::isnan(x);
}

// A search's result is usable only when it is a real, positive volatility
// below the ceiling.
bool Usable(double sigma)
{
    // The exact comparison with the ceiling works because the searches return that very constant
    // when they give up. The 0.0 that bisection returns at its lower end is turned down by the
    // positive test.
    return !IsNaN(sigma) && sigma > 0.0 && sigma != kSearchCeiling;
}

} // namespace

double PricingEngine::NormalCdf(double x)
{
    // Must come first: NaN fails each range test below and would reach the conversion to int,
    // which is undefined for it.
    if (IsNaN(x)) {
        return kNaN;
    }
    if (x <= -7.0) {
        return 0.0;
    }
    // The table covers the upper half, so negative arguments use symmetry: at -1 the result is 1 -
    // 0.8413 = 0.1587.
    if (x < 0.0) {
        return 1.0 - NormalCdf(-x);
    }
    if (x >= 7.0) {
        return 1.0;
    }
    // Entry i lies one step to the left of the interval that holds x, which is why the table
    // starts at -0.05. For x = 1.02, t is 20.4, i is 20 and f is 0.4; a, b, c and e are then the
    // values at 0.95, 1.00, 1.05 and 1.10.
    const double t = x / 0.05;
    // Just below 7 the quotient may round up to 140; the last cubic still
    // needs its four entries.
    const int i = std::min(static_cast<int>(t), 139);
    const double f = t - i;
    const double a = kNormalTable[i];
    const double b = kNormalTable[i + 1];
    const double c = kNormalTable[i + 2];
    const double e = kNormalTable[i + 3];
    // The cubic through the four points, written in powers of f. At f = 0 it gives b and at f = 1
    // it gives c, so neighbouring intervals join without a jump.
    return b + f * (c - a * 0.33333333333333 - b / 2 - e * 0.16666666666666 +
                    f * (((a + c) / 2 - b) + f * ((e - a) * 0.166666666666666 + (b - c) / 2)));
}

// Years to expiration, read from the cache when present; 73 days with a 365-day year give 0.2. A
// day count of -1 means no expiration and gives NaN, while other negative counts pass through as
// negative years.
double PricingEngine::Time(OptionGreeks& option) const
{
    const double cached = option.cache[OptionGreeks::kTime];
    if (!IsNaN(cached)) {
        return cached;
    }
    if (option.daysToExpiration == -1 || daysInYear <= 0) {
        return kNaN;
    }
    const double years = static_cast<double>(option.daysToExpiration) / static_cast<double>(daysInYear);
    if (option.useCache) {
        option.cache[OptionGreeks::kTime] = years;
    }
    return years;
}

// Gathers the parts of the formula that do not depend on volatility. The rate is a parameter
// rather than read from the engine so that Rho can value at a bumped one.
PricingEngine::Terms PricingEngine::MakeTerms(const OptionGreeks& option, double rate, double years) const
{
    Terms t;
    t.rate = rate;
    t.years = years;
    // For d1 a missing or negative time counts as none.
    t.d1Years = IsNaN(years) || years < 0.0 ? 0.0 : years;
    t.d1Root = std::sqrt(t.d1Years);
    // Taken from the unclamped time on purpose: a negative time makes this root NaN, which
    // BlackScholesFrom then reports through d2, although d1 itself stays computable.
    t.root = std::sqrt(years);
    t.strike = option.strikePrice < kSmallestStrike ? kSmallestStrike : option.strikePrice;
    double ratio = option.underlyingPrice / t.strike;
    // A negative ratio would make the logarithm NaN, so it counts as at the money, with logarithm
    // 0. A ratio of exactly zero passes and gives minus infinity, which NormalCdf maps to 0.
    if (ratio < 0.0) {
        ratio = 1.0;
    }
    t.logRatio = std::log(ratio);
    t.discount = std::exp(-rate * years);
    return t;
}

// Computes d1 from prepared terms and, with useCache on, leaves it for the greeks. It writes to
// the record's strike, so later code reading strikePrice sees the raised value.
double PricingEngine::D1From(OptionGreeks& option, const Terms& t, double sigma) const
{
    if (IsNaN(sigma)) {
        return kNaN;
    }
    option.strikePrice = t.strike; // a strike below the smallest is raised for good
    double denominator = sigma * t.d1Root;
    // With no time left, the tiny divisor pushes d1 far out to the side of the money. For price
    // 110, strike 100 and zero time, 0.0953 / 1e-12 is about 9.5e10, NormalCdf gives 1 and the
    // call is worth its intrinsic 10. At the money d1 is 0 and the two halves cancel.
    if (denominator == 0.0) {
        denominator = kZeroFloor;
    }
    const double d1 = (t.logRatio + (t.rate + 0.5 * sigma * sigma) * t.d1Years) / denominator;
    if (option.useCache) {
        option.cache[OptionGreeks::kD1] = d1;
    }
    return d1;
}

double PricingEngine::D1(OptionGreeks& option, double sigma) const
{
    return D1From(option, MakeTerms(option, interestRate, Time(option)), sigma);
}

// A cached d1 is returned whatever sigma is passed, so the caller must use the volatility the
// record was first valued with.
double PricingEngine::CachedD1(OptionGreeks& option, double sigma) const
{
    const double cached = option.cache[OptionGreeks::kD1];
    return IsNaN(cached) ? D1(option, sigma) : cached;
}

// Builds on the cached d1, unlike the valuation itself. A negative time gives NaN through the
// square root.
double PricingEngine::D2(OptionGreeks& option, double sigma) const
{
    const double years = Time(option);
    const double d1 = CachedD1(option, sigma);
    if (IsNaN(sigma)) {
        return kNaN;
    }
    return d1 - sigma * std::sqrt(years);
}

// Values the option from the terms and one volatility. The put uses the mirrored arguments -d1 and
// -d2 instead of deriving its price from the call.
double PricingEngine::BlackScholesFrom(OptionGreeks& option, const Terms& t, double sigma) const
{
    if (IsNaN(t.rate) || IsNaN(t.years)) {
        return kNaN;
    }
    // d2 comes from this valuation's own d1, never from the cache: a bumped
    // rate or a trial volatility must not meet the d1 of another one.
    const double d1 = D1From(option, t, sigma);
    const double d2 = d1 - sigma * t.root;
    if (IsNaN(d1) || IsNaN(d2)) {
        return kNaN;
    }
    const double S = option.underlyingPrice;
    const double discountedStrike = t.strike * t.discount;
    const double value = option.isPut ? discountedStrike * NormalCdf(-d2) - S * NormalCdf(-d1)
                                      : S * NormalCdf(d1) - discountedStrike * NormalCdf(d2);
    // Also lifts tiny negative differences left by rounding to zero. NaN fails the comparison and
    // is returned as it is.
    return value < kValueFloor ? 0.0 : value;
}

// Builds the payoffs at expiration, then discounts them back step by step to today. Two arrays are
// reused for all steps, so the work needs no allocation. The rate is passed in for the sake of
// Rho, while the time comes from the record.
double PricingEngine::TreeAt(OptionGreeks& option, double sigma, double rate) const
{
    const double years = Time(option);
    if (IsNaN(rate) || IsNaN(sigma) || IsNaN(years)) {
        return kNaN;
    }
    const double dt = years / kTreeSteps;
    const double u = std::exp(sigma * std::sqrt(dt));
    const double d = 1.0 / u;
    const double growth = std::exp(rate * dt);
    // The up probability that makes the underlying grow at the given rate. With rate 0, volatility
    // 0.2 and one year, dt is 0.04, u is 1.0408, d is 0.9608 and p is about 0.49.
    const double p = (growth - d) / (u - d);
    const double K = option.strikePrice;
    const bool put = option.isPut;
    const bool early = americanStyle;
    if (option.useCache) {
        option.cache[OptionGreeks::kUpFactor] = u;
    }

    std::array<double, kTreeSteps + 1> prices;
    std::array<double, kTreeSteps + 1> values;
    const double u2 = u * u;
    // The lowest final price is all down moves. Swapping one down move for an up move multiplies
    // by u squared, so entry k holds S * u^(2k - 25): S / u at k = 12 and S * u at k = 13.
    prices[0] = option.underlyingPrice * std::pow(d, kTreeSteps);
    for (int k = 1; k <= kTreeSteps; ++k) {
        prices[k] = prices[k - 1] * u2;
    }
    for (int k = 0; k <= kTreeSteps; ++k) {
        values[k] = std::max(put ? K - prices[k] : prices[k] - K, 0.0);
    }
    for (int n = kTreeSteps - 1; n >= 0; --n) {
        // The upward order of j matters: entry j is overwritten from the later step's j and j + 1,
        // and j + 1 must still hold the later step's value when it is read.
        for (int j = 0; j <= n; ++j) {
            // One down move from the upper neighbour gives this node's own price, which the
            // exercise test below needs.
            prices[j] = d * prices[j + 1];
            values[j] = ((1.0 - p) * values[j] + p * values[j + 1]) / growth;
            // Taking the larger of holding and exercising at each node, not just at the end, lets
            // early exercise carry back into the values before it.
            if (early) {
                const double exercise = put ? K - prices[j] : prices[j] - K;
                if (exercise > values[j]) {
                    values[j] = exercise;
                }
            }
        }
        if (option.useCache && n <= 2) {
            // The first two steps of the tree give delta, gamma and theta.
            static constexpr int kFirstSlot[3] = {OptionGreeks::kTreeRoot, OptionGreeks::kTreeDown,
                                                  OptionGreeks::kTreeDownDown};
            // Relies on the slots of one step being consecutive, from the lowest node up: step 2
            // fills down-down, up-down and up-up, step 1 down and up, step 0 the root. Reordering
            // those slots would mix up the greeks.
            for (int j = 0; j <= n; ++j) {
                option.cache[kFirstSlot[n] + j] = values[j];
            }
        }
    }
    return values[0];
}

double PricingEngine::TreeValueCall(OptionGreeks& option, double sigma) const
{
    return option.isPut ? kNaN : TreeAt(option, sigma, interestRate);
}

double PricingEngine::TreeValuePut(OptionGreeks& option, double sigma) const
{
    return option.isPut ? TreeAt(option, sigma, interestRate) : kNaN;
}

// The common entry for both models. It leaves option.fairValue alone, so bumped valuations can use
// it; FairValue is the variant that stores.
double PricingEngine::ValueAt(OptionGreeks& option, double sigma, double rate) const
{
    return IsTree() ? TreeAt(option, sigma, rate)
                    : BlackScholesFrom(option, MakeTerms(option, rate, Time(option)), sigma);
}

double PricingEngine::FairValue(OptionGreeks& option, double sigma) const
{
    option.fairValue = ValueAt(option, sigma, interestRate);
    return option.fairValue;
}

// One empty slot is enough to rebuild the tree. Slots that are already filled are trusted as they
// are, even if sigma differs, and a rebuild also overwrites option.fairValue.
void PricingEngine::FillTree(OptionGreeks& option, double sigma) const
{
    for (int slot = OptionGreeks::kTreeRoot; slot <= OptionGreeks::kUpFactor; ++slot) {
        if (IsNaN(option.cache[slot])) {
            FairValue(option, sigma);
            return;
        }
    }
}

double PricingEngine::Delta(OptionGreeks& option, double sigma) const
{
    if (IsTree()) {
        FillTree(option, sigma);
        const auto& c = option.cache;
        const double S = option.underlyingPrice;
        const double u = c[OptionGreeks::kUpFactor];
        // Slope between the two nodes after one step, whose prices are S * u and S / u.
        option.delta = (c[OptionGreeks::kTreeUp] - c[OptionGreeks::kTreeDown]) / (S * u - S / u);
        return option.delta;
    }
    if (IsNaN(Time(option))) {
        return kNaN;
    }
    const double d1 = CachedD1(option, sigma);
    if (IsNaN(d1)) {
        return kNaN;
    }
    // The put's form equals NormalCdf(d1) - 1: a d1 of 0 gives 0.5 for the call and -0.5 for the
    // put.
    option.delta = option.isPut ? -NormalCdf(-d1) : NormalCdf(d1);
    return option.delta;
}

double PricingEngine::Gamma(OptionGreeks& option, double sigma) const
{
    if (IsTree()) {
        FillTree(option, sigma);
        const auto& c = option.cache;
        const double S = option.underlyingPrice;
        const double u2 = c[OptionGreeks::kUpFactor] * c[OptionGreeks::kUpFactor];
        // Two slopes from the three nodes of step 2, whose prices are S * u2, S and S / u2.
        const double upper = (c[OptionGreeks::kTreeUpUp] - c[OptionGreeks::kTreeUpDown]) / (S * u2 - S);
        const double lower = (c[OptionGreeks::kTreeUpDown] - c[OptionGreeks::kTreeDownDown]) / (S - S / u2);
        // The slopes belong to the midpoints of their intervals, and those midpoints lie half the
        // full price span apart, hence the factor 0.5.
        option.gamma = (upper - lower) / (0.5 * (S * u2 - S / u2));
        return option.gamma;
    }
    const double years = Time(option);
    if (IsNaN(years)) {
        return kNaN;
    }
    const double d1 = CachedD1(option, sigma);
    if (IsNaN(d1) || IsNaN(sigma)) {
        return kNaN;
    }
    const double density = std::exp(-d1 * d1 / 2) / std::sqrt(kTwoPi);
    double denominator = std::sqrt(std::max(0.0, years)) * sigma * option.underlyingPrice;
    // Happens with no time left, zero volatility or a zero underlying price; the floor avoids a
    // division by zero.
    if (denominator == 0.0) {
        denominator = kZeroFloor;
    }
    option.gamma = density / denominator;
    return option.gamma;
}

// Change in value as time passes, scaled from a yearly rate to the requested days: days = 1 takes
// 1/365 of it, days = 7 takes 7/365.
double PricingEngine::Theta(OptionGreeks& option, double sigma, double days) const
{
    const double years = Time(option);
    if (IsNaN(years)) {
        return kNaN;
    }
    const double period = days / kThetaYear;
    if (IsTree()) {
        FillTree(option, sigma);
        const auto& c = option.cache;
        // The middle node of step 2 has the same underlying price as the root, so the difference
        // between them is due to time alone, over two steps of years / 25.
        option.theta = (c[OptionGreeks::kTreeUpDown] - c[OptionGreeks::kTreeRoot]) / (2 * years / kTreeSteps) * period;
        return option.theta;
    }
    const double d1 = CachedD1(option, sigma);
    if (IsNaN(d1) || IsNaN(sigma)) {
        return kNaN;
    }
    const double clamped = std::max(0.0, years);
    double twoRoot = 2 * std::sqrt(clamped);
    if (twoRoot == 0.0) {
        twoRoot = kZeroFloor;
    }
    const double d2 = d1 - sigma * std::sqrt(clamped);
    const double density = 0.39894228 * std::exp(-d1 * d1 / 2);
    const double r = interestRate;
    const double decay = density * sigma * option.underlyingPrice / twoRoot;
    const double carry =
        r * option.strikePrice * std::exp(-r * clamped) * (option.isPut ? NormalCdf(-d2) : NormalCdf(d2));
    // Decay lowers both kinds of option. The interest on the discounted strike works against the
    // call's holder and for the put's, so with a positive rate a put's theta can turn positive.
    option.theta = (option.isPut ? -(decay - carry) : -(decay + carry)) * period;
    return option.theta;
}

// The tree has no closed form for vega, so it is valued again at a higher volatility;
// Black-Scholes uses the formula and the cached d1.
double PricingEngine::Vega(OptionGreeks& option, double sigma) const
{
    if (IsTree()) {
        FillTree(option, sigma);
        // Read after FillTree, so the base comes from the unbumped tree, as does the fair value
        // kept on the next line.
        const double base = option.cache[OptionGreeks::kTreeRoot];
        const double keptValue = option.fairValue;
        // The bump must not overwrite the cached unbumped tree.
        option.useCache = false;
        const double bumped = ValueAt(option, sigma + 0.02, interestRate);
        option.useCache = true;
        option.fairValue = keptValue;
        // The first division gives the change per unit of volatility, the second per point. A
        // value rising from 2.50 to 2.74 gives 0.24 / 0.02 / 100 = 0.12.
        option.vega = (bumped - base) / 0.02 / 100;
        return option.vega;
    }
    const double years = Time(option);
    if (IsNaN(years)) {
        return kNaN;
    }
    const double d1 = CachedD1(option, sigma);
    if (IsNaN(d1)) {
        return kNaN;
    }
    option.vega = std::exp(-d1 * d1 / 2) / std::sqrt(kTwoPi) * option.underlyingPrice * std::sqrt(years) * 0.01;
    return option.vega;
}

// Values the option at the engine's rate and again at a slightly higher one. The fair value is
// saved before anything else because both FillTree and FairValue may overwrite it.
double PricingEngine::Rho(OptionGreeks& option, double sigma) const
{
    const double keptValue = option.fairValue;
    double base = kNaN;
    double bump = 0.0;
    if (IsTree()) {
        FillTree(option, sigma);
        base = option.cache[OptionGreeks::kTreeRoot];
        // A full point for the tree, so the plain difference is already per point. The formula
        // takes a hundredth of a point and its difference is multiplied by 100: a rise of 0.0025
        // becomes 0.25.
        bump = 0.01;
    } else {
        base = FairValue(option, sigma);
        bump = 0.0001;
    }
    // With the cache on, the bumped valuation would store its own d1 or tree nodes, and greeks
    // asked for later would belong to the wrong rate.
    option.useCache = false;
    const double bumped = ValueAt(option, sigma, interestRate + bump);
    option.useCache = true;
    option.fairValue = keptValue;
    // Both quoted per rate point.
    option.rho = IsTree() ? bumped - base : (bumped - base) * 100;
    return option.rho;
}

// The terms are a snapshot of the record and the rate at construction, so neither may change
// during a search. Engine and record are held by reference and must outlive this object.
PricingEngine::Trials::Trials(const PricingEngine& engine, OptionGreeks& option)
    : m_engine(engine), m_option(option), m_terms(engine.MakeTerms(option, engine.interestRate, engine.Time(option)))
{
}

double PricingEngine::Trials::operator()(double sigma)
{
    // Leaves the latest trial in the record; ImpliedVolatility replaces it with the final result
    // when the search ends.
    m_option.impliedVolatility = sigma;
    return m_engine.IsTree() ? m_engine.TreeAt(m_option, sigma, m_engine.interestRate)
                             : m_engine.BlackScholesFrom(m_option, m_terms, sigma);
}

// Tells whether the market price is no higher than what the option is worth without any
// volatility, in which case a search has nothing to find. A missing time also counts as below, so
// the searches give up at once.
bool PricingEngine::BelowLowerBound(OptionGreeks& option) const
{
    const double years = Time(option);
    if (IsNaN(years)) {
        return true;
    }
    const double S = option.underlyingPrice;
    const double K = option.strikePrice;
    const double discountedStrike = K * std::exp(-interestRate * years);
    double bound = 0.0;
    if (!option.isPut) {
        bound = S - discountedStrike;
    } else if (IsTree() && americanStyle) {
        bound = K - S; // exercisable now
    } else {
        // With strike 100, price 80, rate 0.05 and one year, the discounted strike is 95.12 and
        // the bound 15.12, against 20 for a put exercisable now.
        bound = discountedStrike - S; // a European put may trade below K - S
    }
    // Equality counts as below, and the bound is at least zero, so a market price of zero or less
    // is turned away for calls and puts alike.
    return std::max(0.0, bound) >= option.marketPrice;
}

// Starts at or above the target price, then follows the slope of the value. It may jump to a
// negative volatility or run out of steps; ImpliedVolatility checks the result and falls back to
// bisection.
double PricingEngine::SearchNewton(OptionGreeks& option) const
{
    if (BelowLowerBound(option)) {
        return kNaN;
    }
    Trials trial(*this, option);
    const double target = option.marketPrice;
    double sigma = 1.0;
    double value = trial(sigma);
    // Doubles through 2, 4 and so on up to 64; the next doubling, 128, passes the ceiling and ends
    // the search.
    while (target > value) {
        sigma *= 2;
        if (sigma > kSearchCeiling) {
            return kSearchCeiling;
        }
        value = trial(sigma);
    }
    for (int step = 0; step <= 20; ++step) {
        // The first pass reuses the value already worked out while choosing the starting point.
        if (step > 0) {
            value = trial(sigma);
        }
        const double diff = target - value;
        if (std::fabs(diff) < kPriceTolerance) {
            return sigma;
        }
        // A forward difference serves as the slope, so both models can be searched alike, at the
        // cost of a second valuation per step.
        const double slope = (trial(sigma + 0.05) - value) / 0.05;
        sigma += diff / slope;
    }
    return kNaN;
}

// First brackets the target by halving or doubling from 1, then cuts the bracket in half until the
// price matches. It relies on the value rising with volatility.
double PricingEngine::SearchBisection(OptionGreeks& option) const
{
    if (BelowLowerBound(option)) {
        return kNaN;
    }
    Trials trial(*this, option);
    const double target = option.marketPrice;
    // Below r sqrt(dt) the tree's up probability leaves [0, 1].
    const double floor = interestRate * std::sqrt(Time(option) / kTreeSteps);
    double lo = 0.0;
    double hi = 1.0;
    double sigma = 1.0;
    double value = trial(sigma);
    if (value > target) {
        // A negative rate puts the floor below zero; the halvings stop anyway
        // long before sigma underflows.
        for (int halvings = 0;; ++halvings) {
            // The last volatility known to be too high becomes the upper end. If 1 and 0.5 are too
            // high and 0.25 is not, the bracket is 0.25 to 0.5.
            hi = sigma;
            sigma /= 2;
            if (sigma - floor < 0.0001 || halvings == 64) {
                // Zero means no volatility was found; Usable turns it into NaN for the caller.
                return 0.0;
            }
            value = trial(sigma);
            // Written as a negation so that a NaN value also ends the halving.
            if (!(value > target)) {
                break;
            }
        }
        lo = sigma;
    } else {
        do {
            // The old upper end was too low or just right, so it becomes the lower end before the
            // next doubling.
            lo = hi;
            hi *= 2;
            if (hi > kSearchCeiling) {
                return kSearchCeiling;
            }
            value = trial(hi);
        } while (target > value);
    }
    for (int step = 0; step < 100; ++step) {
        const double mid = (hi + lo) / 2;
        const double diff = trial(mid) - target;
        if (std::fabs(diff) < kPriceTolerance) {
            return mid;
        }
        if (diff < 0) {
            lo = mid;
        } else {
            hi = mid;
        }
    }
    return kNaN;
}

// Keeps a bracket whose ends give errors of opposite sign and narrows it by midpoints, later also
// by interpolation. It needs no lower bound test, since a price out of reach shows as equal signs
// at both ends.
double PricingEngine::SearchBracketed(OptionGreeks& option) const
{
    const double years = Time(option);
    if (IsNaN(years)) {
        return kNaN;
    }
    Trials trial(*this, option);
    const double target = option.marketPrice;
    double lo = 0.0001;
    if (IsTree()) {
        // Below |r| sqrt(dt) the tree's up probability leaves [0, 1] and its
        // values mean nothing; the bracket starts where they do.
        lo += std::fabs(interestRate) * std::sqrt(years / kTreeSteps);
    }
    double fLo = trial(lo) - target;
    double hi = 7.0;
    double fHi = trial(hi) - target;
    // No volatility between the two ends meets the price.
    if ((fLo < 0 && fHi < 0) || (fLo > 0 && fHi > 0)) {
        return kNaN;
    }
    double x = 0.2;
    double fx = trial(x) - target;
    for (int i = 0; i < 50; ++i) {
        if (fx == 0.0) {
            return x;
        }
        // The current point replaces the end whose error has the same sign, which keeps the target
        // between the two ends.
        if ((fHi > 0 && fx > 0) || (fHi < 0 && fx < 0)) {
            hi = x;
            fHi = fx;
        } else {
            lo = x;
            fLo = fx;
        }
        const double mid = (lo + hi) / 2;
        const double fMid = trial(mid) - target;
        const double width = hi - lo;
        double next = mid;
        double fNext = fMid;
        // The first five rounds only halve, while the bracket is still wide. The other two
        // conditions avoid interpolating over a tiny width or dividing by a difference near zero.
        if (i >= 5 && width > 1e-7 && std::fabs(fHi - fLo) > 1e-14) {
            // The straight line's crossing is kept a tenth of the width away from either end, so
            // the bracket shrinks noticeably each round. Between 0.2 and 0.4 the point stays
            // within 0.22 and 0.38.
            const double s = std::clamp(lo - fLo * width / (fHi - fLo), 0.9 * lo + 0.1 * hi, 0.1 * lo + 0.9 * hi);
            const double fS = trial(s) - target;
            // The interpolated point wins only if its price error is smaller than the midpoint's.
            if (std::fabs(fMid) > std::fabs(fS) && s != x) {
                next = s;
                fNext = fS;
            }
        }
        x = next;
        fx = fNext;
        if (width < 1e-6) {
            return x;
        }
    }
    return kNaN; // not converged: no answer rather than a guess
}

// Runs the chosen search on the record and restores the fair value and cache switch afterwards. A
// NaN market price skips the search and yields NaN.
double PricingEngine::ImpliedVolatility(OptionGreeks& option) const
{
    const double keptValue = option.fairValue;
    const bool keptCache = option.useCache;
    option.impliedVolatility = kNaN;
    double sigma = kNaN;
    if (!IsNaN(option.marketPrice)) {
        // Trial valuations must leave the cache as it is.
        option.useCache = false;
        switch (impliedVolMethod) {
        case kSearchBisection:
            sigma = SearchBisection(option);
            break;
        case kSearchBracketed:
            sigma = SearchBracketed(option);
            break;
        default:
            sigma = SearchNewton(option);
            // Any unusable Newton result, including the ceiling, gets a second try by bisection,
            // which does not depend on slopes.
            if (!Usable(sigma)) {
                sigma = SearchBisection(option);
            }
            break;
        }
    }
    // Whatever way the search ended, the record's cache is as it was found, so
    // later greeks never depend on whether a volatility was found.
    option.useCache = keptCache;
    option.impliedVolatility = Usable(sigma) ? sigma : kNaN;
    option.fairValue = keptValue;
    return option.impliedVolatility;
}

} // namespace tw
