// COLORREF: a colour as the programs store and compare it, 0x00BBGGRR
// (red in the low byte), with the RGB and Get?Value helpers. Plain integers,
// so settings, files and engines hold colours without any UI library.
#pragma once

#include <cstdint>

namespace tw {

using COLORREF = uint32_t;

constexpr COLORREF RGB(unsigned red, unsigned green, unsigned blue)
{
    return (red & 0xFFu) | ((green & 0xFFu) << 8) | ((blue & 0xFFu) << 16);
}
constexpr unsigned GetRValue(COLORREF colour) { return colour & 0xFFu; }
constexpr unsigned GetGValue(COLORREF colour) { return (colour >> 8) & 0xFFu; }
constexpr unsigned GetBValue(COLORREF colour) { return (colour >> 16) & 0xFFu; }

// "Use the default colour" marker of cells and controls; no real colour has
// its top byte set.
constexpr COLORREF CLR_DEFAULT = 0xFF000000u;

} // namespace tw
