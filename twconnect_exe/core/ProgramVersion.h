// The connection manager's own version, as sent to the vendor's servers and
// printed by -help, and the protocol version pair taken from it.
#pragma once

#include "common/VersionText.h"

#include <string_view>

namespace tw {

inline constexpr std::string_view kProgramVersion = "6.2.4.2";

// The first two parts of the program's own version (6 and 2 for 6.2.4.2).
inline void GetOwnProtocolVersion(int& majorVersion, int& minorVersion)
{
    const std::string_view version = kProgramVersion;
    const size_t first = version.find('.');
    const size_t second = first == std::string_view::npos ? first : version.find('.', first + 1);
    ParseProtocolVersion(version.substr(0, second), majorVersion, minorVersion);
}

} // namespace tw
