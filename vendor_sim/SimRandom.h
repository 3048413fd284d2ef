// Deterministic random numbers for the simulated market. Every value the
// simulator produces comes from a CSimRandom seeded by a hash of the run's
// seed and the thing being generated (symbol, day, minute...), so any part
// of the market can be regenerated on its own, in any order, and always
// comes out the same for the same seed.
#pragma once

#include <cmath>
#include <cstdint>
#include <string_view>

namespace tw::vsim {

// splitmix64 finaliser: a cheap, well-mixed 64-bit hash step.
inline uint64_t MixBits(uint64_t x)
{
    x += 0x9E3779B97F4A7C15ULL;
    x = (x ^ (x >> 30)) * 0xBF58476D1CE4E5B9ULL;
    x = (x ^ (x >> 27)) * 0x94D049BB133111EBULL;
    return x ^ (x >> 31);
}

inline uint64_t HashText(std::string_view text)
{
    uint64_t h = 0xCBF29CE484222325ULL; // FNV-1a, then mixed
    for (unsigned char c : text) {
        h = (h ^ c) * 0x100000001B3ULL;
    }
    return MixBits(h);
}

// Combines any number of 64-bit keys into one seed.
inline uint64_t SeedOf(uint64_t a)
{
    return MixBits(a);
}
template <typename... Rest>
uint64_t SeedOf(uint64_t a, uint64_t b, Rest... rest)
{
    return SeedOf(MixBits(a) ^ (b + 0x632BE59BD9B4E019ULL), static_cast<uint64_t>(rest)...);
}

class CSimRandom {
public:
    explicit CSimRandom(uint64_t seed) : state_(seed) {}

    uint64_t Next()
    {
        state_ += 0x9E3779B97F4A7C15ULL;
        uint64_t z = state_;
        z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ULL;
        z = (z ^ (z >> 27)) * 0x94D049BB133111EBULL;
        return z ^ (z >> 31);
    }
    // Uniform in [0, 1).
    double Uniform() { return static_cast<double>(Next() >> 11) * (1.0 / 9007199254740992.0); }
    // Uniform integer in [lo, hi] (hi >= lo).
    int64_t Range(int64_t lo, int64_t hi)
    {
        uint64_t span = static_cast<uint64_t>(hi - lo) + 1;
        return lo + static_cast<int64_t>(span == 0 ? Next() : Next() % span);
    }
    bool Chance(double p) { return Uniform() < p; }
    // Standard normal (Box-Muller; one value per call keeps the stream simple).
    double Normal()
    {
        double u1 = Uniform();
        double u2 = Uniform();
        if (u1 < 1e-300) {
            u1 = 1e-300;
        }
        return std::sqrt(-2.0 * std::log(u1)) * std::cos(6.283185307179586 * u2);
    }
    double Exponential(double mean) { return -mean * std::log(1.0 - Uniform()); }
    // Poisson by inversion for small means, normal approximation above 40.
    int Poisson(double mean)
    {
        if (mean <= 0.0) {
            return 0;
        }
        if (mean > 40.0) {
            double v = mean + std::sqrt(mean) * Normal();
            return v < 0.0 ? 0 : static_cast<int>(v + 0.5);
        }
        double limit = std::exp(-mean);
        double p = Uniform();
        int k = 0;
        while (p > limit && k < 1000) {
            p *= Uniform();
            ++k;
        }
        return k;
    }

private:
    uint64_t state_;
};

} // namespace tw::vsim
