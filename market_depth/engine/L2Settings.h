// CL2Settings: the colours of the 27 tier colour codes (a foreground and a
// background each) and the depth lists' font, held in memory by the market
// depth frame for its whole life and read by every pane. The values live in
// the settings store under "Tier <n> FGColor" / "Tier <n> BGColor" (n is the
// code for codes 0 to 19, the code plus one above, so no key carries 20)
// and "FontFace", "FontSize", "FontBold", "FontItalic"; this object loads
// and saves them, and RegisterMarketDepthSettings registers every key of
// the program in its order.
//
// The store is not owned and must outlive the object. UI thread only.
#pragma once

#include "client_framework/SettingsStore.h"

#include <array>
#include <cstdint>
#include <string>

namespace tw::market_depth {

// Row, cell and bar colour codes.
enum TierColorCode : int {
    kTierDefault = 20,
    kTierMarked = 21,
    kTierUpTick = 22,
    kTierDownTick = 23,
    kTierStale = 24,
    kTierMajorBand = 25,
    kTierMinorBand = 26,
    kTierCodeCount = 27,
};

inline constexpr std::uint32_t Rgb(std::uint32_t r, std::uint32_t g, std::uint32_t b)
{
    return r | (g << 8) | (b << 16);
}

// The key of a code's colour: "Tier <n> FGColor" or "Tier <n> BGColor".
std::string TierColorKey(int code, bool foreground);
// The caption of a code on the colour page ("Tier 1" ... "Minor Banding").
std::string TierCaption(int code);

// The list font in the form a point-size font is made from: height in
// tenths of a point, weight 400 or 700.
struct sListFont {
    std::int32_t height = 0;
    std::int32_t weight = 0;
    std::uint8_t italic = 0;
    std::uint8_t charSet = 0;
    std::uint8_t pitchAndFamily = 0;
    char faceName[32] = {};
    // Shown until the program ends, never stored.
    std::uint8_t underline = 0;
    std::uint8_t strikeOut = 0;
};

// The system colours the defaults of some codes stand on, read when the
// keys are registered.
struct sSystemColors {
    std::uint32_t window = Rgb(255, 255, 255);
    std::uint32_t windowText = Rgb(0, 0, 0);
    std::uint32_t windowFrame = Rgb(100, 100, 100);
};

// The book order the bid and ask lists show (and the report and export
// follow): by time or by size behind the price ("SortBidAskByTime"), up or
// down ("SortBidAskAscending"); a DepthSortOrder from 2 to 5.
int BidAskSortOrder(const SettingsStore& store);

// Registers the program's keys in their order with their defaults.
void RegisterMarketDepthSettings(SettingsStore& store, const sSystemColors& system);

class CL2Settings {
public:
    explicit CL2Settings(SettingsStore& store) : m_store(store) {}
    virtual ~CL2Settings() = default;

    void LoadColors();
    void SaveColors();
    // Every colour key back to its default, then loaded.
    void ResetColors();
    void LoadFont();
    void SaveFont();

    // Codes of 27 or more take the colours of code 26.
    std::uint32_t Foreground(int code) const { return m_foreground[Clamp(code)]; }
    std::uint32_t Background(int code) const { return m_background[Clamp(code)]; }
    void SetForeground(int code, std::uint32_t color) { m_foreground[Clamp(code)] = color; }
    void SetBackground(int code, std::uint32_t color) { m_background[Clamp(code)] = color; }

    sListFont Font;

private:
    static size_t Clamp(int code)
    {
        return static_cast<size_t>(code < 0 ? kTierDefault : code >= kTierCodeCount ? kTierMinorBand : code);
    }

    SettingsStore& m_store;
    std::array<std::uint32_t, kTierCodeCount> m_foreground{};
    std::array<std::uint32_t, kTierCodeCount> m_background{};
};

} // namespace tw::market_depth
