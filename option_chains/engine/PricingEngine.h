// PricingEngine: values one option at a time by Black-Scholes or a 25-step
// Cox-Ross-Rubinstein tree (European, or American with early exercise), with
// delta, gamma, theta, vega, rho and the implied volatility of a market
// price. The engine is a plain record of the model and market parameters;
// all state of a computation lives in the OptionGreeks record passed in.
//
// Rates and volatilities are fractions (callers divide percent by 100).
// Every operation returns its result and stores it in the record's field of
// the same name; NaN means the value cannot be computed (missing expiration,
// NaN input, no implied volatility). Nothing allocates and nothing throws.
//
// Order of use, one fresh record per computation: ImpliedVolatility, then
// FairValue, Delta, Gamma, Theta, Vega and Rho with one volatility. The
// record's cache makes one tree serve the value, delta, gamma and theta.
#pragma once

#include "option_chains/engine/OptionGreeks.h"

namespace tw {

struct PricingEngine {
    static constexpr int kModelTree = 0; // any value but 1 means the tree
    static constexpr int kModelBlackScholes = 1;
    static constexpr int kSearchNewton = 0; // any value but 1 and 2: Newton, bisection as fallback
    static constexpr int kSearchBisection = 1;
    static constexpr int kSearchBracketed = 2;
    static constexpr int kTreeSteps = 25;

    int model = kModelTree;
    int impliedVolMethod = kSearchNewton;
    int daysInYear = 365;      // turns days to expiration into years
    double interestRate = 0.0; // a fraction
    bool americanStyle = false; // tree only: early exercise at every node

    double FairValue(OptionGreeks& option, double sigma) const;
    double Delta(OptionGreeks& option, double sigma) const;
    double Gamma(OptionGreeks& option, double sigma) const;
    // Theta quoted per `days` calendar days of a 365-day year.
    double Theta(OptionGreeks& option, double sigma, double days) const;
    // Per volatility point.
    double Vega(OptionGreeks& option, double sigma) const;
    // Per rate point.
    double Rho(OptionGreeks& option, double sigma) const;
    // The volatility at which the model's value meets option.marketPrice,
    // by impliedVolMethod. Leaves fairValue and useCache as it found them.
    double ImpliedVolatility(OptionGreeks& option) const;

    double D1(OptionGreeks& option, double sigma) const;
    double D2(OptionGreeks& option, double sigma) const;
    double TreeValueCall(OptionGreeks& option, double sigma) const;
    double TreeValuePut(OptionGreeks& option, double sigma) const;

    // The standard normal distribution function, from a table at 0.05 steps
    // with cubic interpolation; exactly 0 at -7 and below, 1 at 7 and above.
    static double NormalCdf(double x);

private:
    bool IsTree() const { return model != kModelBlackScholes; }
    double Time(OptionGreeks& option) const;
    // What a Black-Scholes valuation needs apart from the volatility; the
    // searches work it out once for all their trials.
    struct Terms {
        double rate;
        double years;
        double d1Years; // the time d1 uses: none when missing or negative
        double d1Root;
        double root;
        double logRatio;
        double strike; // raised to the smallest strike
        double discount;
    };
    // Values one option at the trial volatilities of a search.
    class Trials {
    public:
        Trials(const PricingEngine& engine, OptionGreeks& option);
        double operator()(double sigma);

    private:
        const PricingEngine& m_engine;
        OptionGreeks& m_option;
        const Terms m_terms;
    };

    Terms MakeTerms(const OptionGreeks& option, double rate, double years) const;
    double D1From(OptionGreeks& option, const Terms& terms, double sigma) const;
    double BlackScholesFrom(OptionGreeks& option, const Terms& terms, double sigma) const;
    double ValueAt(OptionGreeks& option, double sigma, double rate) const;
    double TreeAt(OptionGreeks& option, double sigma, double rate) const;
    // Fills the tree's cache slots through FairValue when one is missing.
    void FillTree(OptionGreeks& option, double sigma) const;
    double CachedD1(OptionGreeks& option, double sigma) const;
    bool BelowLowerBound(OptionGreeks& option) const;
    double SearchNewton(OptionGreeks& option) const;
    double SearchBisection(OptionGreeks& option) const;
    double SearchBracketed(OptionGreeks& option) const;
};

} // namespace tw
