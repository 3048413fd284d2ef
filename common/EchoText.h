// Client text quoted back in a reply or an error line. A client may send any
// byte; what it gets back is printable ASCII only, so a reply line never
// carries a control character, a line end or a byte of binary the client's
// own parser could trip on.
#pragma once

#include <string>
#include <string_view>

namespace tw {

// The byte itself when it is printable ASCII, else '?'.
inline char EchoChar(char c)
{
    const auto u = static_cast<unsigned char>(c);
    return u < 0x20 || u >= 0x7F ? '?' : c;
}

// text with every byte below space, DEL and every byte above 0x7F replaced
// by '?'; the length is unchanged.
std::string EchoText(std::string_view text);

} // namespace tw
