// The character and group orders of the login host's address-list lines.
// The address-list service and the connection manager must agree on them,
// so they are defined here once and used by both sides.
//
// A line carries one IPv4 address and port: four 3-digit groups and the port
// digits, "GGG.GGG.GGG.GGG.PPPPP" (the separators are not read). Each text
// (a group, or the port digits) is sent with its characters in scrambled
// order, and the four groups stand in the scrambled group order: line slot s
// holds octet kGroupOrder[s].
#pragma once

#include <array>
#include <string>
#include <string_view>

namespace tw::loginscramble {

inline constexpr std::array<int, 4> kGroupOrder = {2, 0, 3, 1};

// The characters at odd positions in order, then those at even positions
// from the last to the first ("12345" becomes "24531").
inline std::string ScrambleText(std::string_view plain)
{
    std::string out;
    out.reserve(plain.size());
    for (size_t i = 1; i < plain.size(); i += 2) {
        out += plain[i];
    }
    if (!plain.empty()) {
        size_t last = (plain.size() - 1) & ~size_t{1};
        for (size_t i = last + 2; i >= 2; i -= 2) {
            out += plain[i - 2];
        }
    }
    return out;
}

inline std::string UnscrambleText(std::string_view scrambled)
{
    const size_t n = scrambled.size();
    const size_t odd = n / 2; // how many characters came from odd positions
    std::string out(n, '\0');
    for (size_t k = 0; k < odd; ++k) {
        out[2 * k + 1] = scrambled[k];
    }
    const size_t even = n - odd;
    for (size_t k = 0; k < even; ++k) {
        out[2 * (even - 1 - k)] = scrambled[odd + k];
    }
    return out;
}

} // namespace tw::loginscramble
