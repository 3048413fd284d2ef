// The symbol hash that ties the level 1 store's paint notices to the rows of
// a watchlist, and the row-symbol helpers both sides share.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace tw::marketdata {

// h = h * 33 + c over the characters from the last to the first, each taken
// as a signed 8-bit value, starting at 0, modulo 2^32. The empty text is 0.
std::uint32_t SymbolHash(std::string_view text);

// The text before the first "--" of a row symbol (all of it when there is none).
std::string_view BaseSymbol(std::string_view rowSymbol);

// True when the symbol may go into a line to the connection manager: not
// empty, and no control character (it would cut the line), no ",", ";" or ":"
// (field and list separators of the Level1 and Lookup requests).
bool IsSendableSymbol(std::string_view symbol);

// The symbol for a log line: control characters and bytes above 0x7E as \xHH.
std::string PrintableSymbol(std::string_view symbol);

} // namespace tw::marketdata
