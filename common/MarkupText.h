// Text set into HTML or XML that the programs write themselves: reports,
// pages, speech markup, the simulator's news answers.
#pragma once

#include <string>
#include <string_view>

namespace tw {

// text with '&', '<' and '>' as "&amp;", "&lt;" and "&gt;", and with quotes
// also '"' as "&quot;" (for text that may stand inside a quoted attribute
// value). Every other byte, the apostrophe included, stays as it is.
std::string EscapeMarkup(std::string_view text, bool quotes);

} // namespace tw
