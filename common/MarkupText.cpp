/*
 * Escapes in a single pass over the input, so the '&' of an entity just written is not escaped
 * again.
 */
#include "common/MarkupText.h"

namespace tw {

std::string EscapeMarkup(std::string_view text, bool quotes)
{
    std::string out;
    out.reserve(text.size());
    for (const char c : text) {
        switch (c) {
        case '&': out += "&amp;"; break;
        case '<': out += "&lt;"; break;
        case '>': out += "&gt;"; break;
        case '"': out += quotes ? "&quot;" : "\""; break;
        default: out += c; break;
        }
    }
    return out;
}

} // namespace tw
