/*
 * Reads and writes the news window's font as values under one registry key. Both directions walk
 * the list from NumberFields, so a number field added there is loaded and saved without further
 * change. Loading reports no failure: it starts from the defaults and returns whatever it has read
 * so far.
 */
#include "zuvu/engine/FontConfig.h"

#include "zuvu/engine/ZuvuRegistry.h"

#include <array>
#include <cstdlib>
#include <utility>

namespace tw::zuvu {

namespace {

// The number fields, kept as decimal texts, in the order they are read and
// written.
template <typename Font>
auto NumberFields(Font& font)
{
    using Field = std::pair<sTextValue, decltype(&font.Height)>;
    // The pointers lead into the font passed in, so the array may be used only while that font
    // lives. The 13 is set by hand and has to change with the list.
    return std::array<Field, 13>{{{kFontHeightValue, &font.Height},
                                  {kFontWidthValue, &font.Width},
                                  {kFontEscapementValue, &font.Escapement},
                                  {kFontOrientationValue, &font.Orientation},
                                  {kFontWeightValue, &font.Weight},
                                  {kFontItalicValue, &font.Italic},
                                  {kFontUnderlineValue, &font.Underline},
                                  {kFontStrikeOutValue, &font.StrikeOut},
                                  {kFontCharSetValue, &font.CharSet},
                                  {kFontOutPrecisionValue, &font.OutPrecision},
                                  {kFontClipPrecisionValue, &font.ClipPrecision},
                                  {kFontQualityValue, &font.Quality},
                                  {kFontPitchAndFamilyValue, &font.PitchAndFamily}}};
}

} // namespace

sZuvuFont LoadFontConfig()
{
    sZuvuFont font;
    CZuvuKey key(kFontKey);
    if (!key.Open()) {
        return font;
    }
    uint32_t color = 0;
    if (!key.Read(kFontColorValue, color)) {
        return font;
    }
    font.Color = color;
    for (auto& field : NumberFields(font)) {
        std::string text;
        // Fields before a gap keep their stored values: with the weight missing, height to
        // orientation are the stored ones and weight stays 400. Face name and size are then not
        // read either.
        if (!key.Read(field.first, text)) {
            return font;
        }
        *field.second = std::atoi(text.c_str());
    }
    std::string text;
    // From here a missing value no longer ends the reading: without a face name "Courier New"
    // stays and the size is still tried.
    if (key.Read(kFontFaceNameValue, text).Ok()) {
        // 31 characters and the closing zero fill the 32 places of a Windows logical font's face
        // name.
        font.FaceName = text.substr(0, 31);
    }
    // The size is the story page's; it follows the font when present.
    if (key.Read(kFontSizeValue, text).Ok()) {
        font.SizeTenths = std::atoi(text.c_str());
    }
    return font;
}

bool SaveFontConfig(const sZuvuFont& font)
{
    // The font's values are one save: a failure half-way keeps the old font whole.
    return WriteSettings([&] {
        CZuvuKey key(kFontKey);
        if (!key.Create() || !key.Write(kFontColorValue, font.Color)) {
            return false;
        }
        sZuvuFont copy = font;
        for (auto& field : NumberFields(copy)) {
            if (!key.Write(field.first, std::to_string(*field.second))) {
                return false;
            }
        }
        return key.Write(kFontSizeValue, std::to_string(font.SizeTenths)).Ok() &&
               key.Write(kFontFaceNameValue, font.FaceName.substr(0, 31)).Ok();
    }).Ok();
}

} // namespace tw::zuvu
