// The news window's font as it is kept under the news program's key in
// "FontConfig": the logical font's fields as decimal texts, the text colour
// as a number, the point size in tenths and the face name. The tree, the
// list and the story page all use it.
#pragma once

#include <cstdint>
#include <string>

namespace tw::zuvu {

struct sZuvuFont {
    int Height = -13;
    int Width = 0;
    int Escapement = 0;
    int Orientation = 0;
    int Weight = 400;
    int Italic = 0;
    int Underline = 0;
    int StrikeOut = 0;
    int CharSet = 0;
    int OutPrecision = 3;
    int ClipPrecision = 2;
    int Quality = 1;
    int PitchAndFamily = 49;
    std::string FaceName = "Courier New";
    uint32_t Color = 0;
    int SizeTenths = 100; // written for the story page; not read back here

    bool operator==(const sZuvuFont&) const = default;
};

// The stored font. Reading stops at the first value that is missing or
// unreadable (a "Color" that is not a number among them); every field not
// read keeps its default, so a partly written key still gives a whole font.
sZuvuFont LoadFontConfig();
// Writes every value (the key is made when missing); false at the first
// write that fails.
bool SaveFontConfig(const sZuvuFont& font);

} // namespace tw::zuvu
