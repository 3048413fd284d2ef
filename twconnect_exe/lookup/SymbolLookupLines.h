// Conversions of the symbol lookup server's answer lines into the client's
// data lines, shared by every symbol lookup class.
#pragma once

#include <string>
#include <string_view>

namespace tw {

// A search answer line re-formed into four comma-separated fields: the first
// three fields count only when a comma ends them, the rest only when the line
// has three commas; a line with three or more commas passes unchanged.
std::string FourFieldSearchLine(std::string_view line);

// The old reply form of a search answer line: its first field, one blank and
// the text after the third comma (only the first field and the blank when the
// line has fewer than three commas; just the blank when it has none).
std::string OldFormSearchLine(std::string_view line);

// A table answer line without its first two characters.
inline std::string_view TableAnswerText(std::string_view line)
{
    return line.size() > 2 ? line.substr(2) : std::string_view{};
}

} // namespace tw
