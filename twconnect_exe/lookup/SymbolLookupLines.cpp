/*
 * Rebuilds server answer lines by counting commas, so that the text after the third comma keeps
 * any commas of its own.
 */
#include "twconnect_exe/lookup/SymbolLookupLines.h"

namespace tw {

std::string FourFieldSearchLine(std::string_view line)
{
    std::string out;
    std::string_view rest = line;
    bool complete = true;
    // "a,b" gives "a,,,": b lacks its ending comma and is dropped, while the three commas are
    // still written.
    for (int i = 0; i < 3; ++i) {
        size_t comma = complete ? rest.find(',') : std::string_view::npos;
        if (comma == std::string_view::npos) {
            complete = false;
        } else {
            out.append(rest.substr(0, comma));
            rest.remove_prefix(comma + 1);
        }
        out += ',';
    }
    if (complete) {
        out.append(rest);
    }
    return out;
}

std::string OldFormSearchLine(std::string_view line)
{
    size_t first = line.find(',');
    if (first == std::string_view::npos) {
        // A blank rather than nothing, because SendLine drops empty text.
        return " ";
    }
    std::string out(line.substr(0, first));
    out += ' ';
    size_t second = line.find(',', first + 1);
    size_t third = second == std::string_view::npos ? second : line.find(',', second + 1);
    if (third != std::string_view::npos) {
        out.append(line.substr(third + 1));
    }
    return out;
}

} // namespace tw
