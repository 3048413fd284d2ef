// sLogFont: a font as the programs describe and store it: face name (at
// most kMaxFaceName characters, longer names are cut), weight (400 normal,
// 700 bold, any of 100 to 900), italic, underline and strike-out, and
// height (negative: the size in points; positive: a cell height in pixels;
// 0: the default size). A font dialog also gives the size in tenths of a
// point (lfPointTenths, 0 when unknown), so 10.5 points stay 10.5. Plain
// data, no UI library.
#pragma once

#include <string>

namespace tw {

struct sLogFont {
    static constexpr size_t kMaxFaceName = 31;
    static constexpr int kNormal = 400;
    static constexpr int kBold = 700;

    int lfHeight = 0;
    int lfWeight = kNormal;
    bool lfItalic = false;
    std::string lfFaceName;
    bool lfUnderline = false;
    bool lfStrikeOut = false;
    int lfPointTenths = 0;

    void SetFaceName(const std::string& face) { lfFaceName = face.substr(0, kMaxFaceName); }
    bool operator==(const sLogFont&) const = default;
};

} // namespace tw
