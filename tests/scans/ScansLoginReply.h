// A reply as the scans login server writes it: the scans server's address
// and port in the scrambled form the program decodes.
#pragma once

#include "common/LoginScramble.h"

#include <fmt/format.h>

#include <array>
#include <string>

namespace twtest {

inline std::string ScansLoginReply(const std::array<int, 4>& octets, int port)
{
    namespace ls = tw::loginscramble;
    std::string text;
    for (size_t slot = 0; slot < 4; ++slot) {
        text += ls::ScrambleText(fmt::format("{:03d}", octets[static_cast<size_t>(ls::kGroupOrder[slot])])) + ".";
    }
    return text + ls::ScrambleText(fmt::format("{:06d}", port));
}

} // namespace twtest
