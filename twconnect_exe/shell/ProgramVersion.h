// The connection manager's own version, as sent to the vendor's servers and
// printed by -help.
#pragma once

#include <string_view>

namespace tw {

inline constexpr std::string_view kProgramVersion = "6.2.4.2";

} // namespace tw
