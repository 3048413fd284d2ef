// Helpers shared by the sources of CQuoteClientCurrent that build lines
// (QuoteClientCurrentMessages.cpp and QuoteClientCurrentLines.cpp); only
// they include this header.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>

namespace tw::quote_client_current {

// Precision digits for "%.*lf"; a corrupt precision cannot ask for more
// digits than a double carries.
inline int Digits(uint64_t precision)
{
    return static_cast<int>(std::min<uint64_t>(precision, 18));
}

// Columns are mostly a few characters long: those are moved as one block of
// this many bytes instead of by length. A string's buffer holds at least 16
// bytes in the standard library used here (the characters, the terminator
// and the rest of its inline buffer, or a heap buffer of at least that
// capacity); PutColumn checks the capacity, so the block never writes past
// a smaller one.
inline constexpr size_t kColumnCopy = 16;

} // namespace tw::quote_client_current
