#include "zuvu/engine/FontConfig.h"

#include "zuvu/engine/ZuvuRegistry.h"

#include <array>
#include <cstdlib>
#include <utility>

namespace tw::zuvu {

namespace {

// The number fields in the order they are read and written.
template <typename Font>
auto NumberFields(Font& font)
{
    using Field = std::pair<const char*, decltype(&font.Height)>;
    return std::array<Field, 13>{{{"Height", &font.Height},
                                  {"Width", &font.Width},
                                  {"Escapement", &font.Escapement},
                                  {"Orientation", &font.Orientation},
                                  {"Weight", &font.Weight},
                                  {"Italic", &font.Italic},
                                  {"Underline", &font.Underline},
                                  {"StrikeOut", &font.StrikeOut},
                                  {"CharSet", &font.CharSet},
                                  {"OutPrecision", &font.OutPrecision},
                                  {"ClipPrecision", &font.ClipPrecision},
                                  {"Quality", &font.Quality},
                                  {"PitchAndFamily", &font.PitchAndFamily}}};
}

} // namespace

sZuvuFont LoadFontConfig()
{
    sZuvuFont font;
    CRegKey key;
    if (!key.Open(HKEY_CURRENT_USER, kFontKey, KEY_READ)) {
        return font;
    }
    uint32_t color = 0;
    if (!ReadNumber(key, "Color", color)) {
        return font;
    }
    font.Color = color;
    for (auto& field : NumberFields(font)) {
        std::string text;
        if (!ReadText(key, field.first, text)) {
            return font;
        }
        *field.second = std::atoi(text.c_str());
    }
    std::string text;
    if (ReadText(key, "FaceName", text).Ok()) {
        font.FaceName = text.substr(0, 31);
    }
    // The size is the story page's; it follows the font when present.
    if (ReadText(key, "Size", text).Ok()) {
        font.SizeTenths = std::atoi(text.c_str());
    }
    return font;
}

bool SaveFontConfig(const sZuvuFont& font)
{
    // The font's values are one save: a failure half-way keeps the old font whole.
    return WriteSettings([&] {
        CRegKey key;
        if (!key.Create(HKEY_CURRENT_USER, kFontKey) ||
            !key.SetDWORDValue("Color", font.Color)) {
            return false;
        }
        sZuvuFont copy = font;
        for (auto& field : NumberFields(copy)) {
            if (!WriteText(key, field.first, std::to_string(*field.second))) {
                return false;
            }
        }
        return WriteText(key, "Size", std::to_string(font.SizeTenths)).Ok() &&
               WriteText(key, "FaceName", font.FaceName.substr(0, 31)).Ok();
    }).Ok();
}

} // namespace tw::zuvu
