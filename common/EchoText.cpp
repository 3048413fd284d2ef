#include "common/EchoText.h"

namespace tw {

std::string EchoText(std::string_view text)
{
    std::string echo(text);
    for (char& c : echo) {
        const auto u = static_cast<unsigned char>(c);
        if (u < 0x20 || u >= 0x7F) {
            c = '?';
        }
    }
    return echo;
}

} // namespace tw
