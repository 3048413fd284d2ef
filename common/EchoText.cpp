/*
 * Replaces bytes in a copy, one for one, through EchoChar.
 */
#include "common/EchoText.h"

namespace tw {

std::string EchoText(std::string_view text)
{
    std::string echo(text);
    for (char& c : echo) {
        c = EchoChar(c);
    }
    return echo;
}

} // namespace tw
