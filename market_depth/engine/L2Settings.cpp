/*
 * Registers the market depth settings with their defaults and moves the tier colours and the list
 * font between the settings store and the memory of CL2Settings. RegisterMarketDepthSettings gives
 * each key the default that ResetColors later returns to, so it belongs before the loads.
 * Registering, loading, saving and resetting colours all build their keys with TierColorKey, which
 * keeps them on the same entries. Changes made in memory reach the store only through SaveColors
 * and SaveFont.
 */
#include "market_depth/engine/L2Settings.h"
#include "platform/Registry.h"

#include <fmt/format.h>

#include <algorithm>
#include <cstring>

namespace tw::market_depth {

std::string TierColorKey(int code, bool foreground)
{
    // Code 19 gives "Tier 19 BGColor" and code 20 gives "Tier 21 BGColor". Colours are stored
    // under these names, so a changed rule would no longer find the ones already saved.
    const int number = code < kTierDefault ? code : code + 1;
    return fmt::format("Tier {} {}", number, foreground ? "FGColor" : "BGColor");
}

std::string TierCaption(int code)
{
    // Stands in the order of the enum from kTierDefault on, because the code minus 20 is the
    // index.
    static const char* const named[] = {"Default", "Marked", "Up Tick", "Down Tick",
                                        "Stale Order", "Major Banding", "Minor Banding"};
    // Captions count from one while keys count from zero: code 0 is shown as "Tier 1" but stored
    // under "Tier 0".
    if (code < kTierDefault) {
        return fmt::format("Tier {}", code + 1);
    }
    // The cap keeps the index inside the array: code 30 is taken as 26, index 6, "Minor Banding".
    return named[std::min(code, static_cast<int>(kTierMinorBand)) - kTierDefault];
}

int BidAskSortOrder(const SettingsStore& store)
{
    const bool byTime = store.GetBool("SortBidAskByTime");
    const bool ascending = store.GetBool("SortBidAskAscending");
    // 2 is size ascending, 3 size descending, 4 time ascending and 5 time descending. With both
    // toggles at their registered default of false the result is 3.
    return byTime ? (ascending ? 4 : 5) : (ascending ? 2 : 3);
}

void RegisterMarketDepthSettings(SettingsStore& store, const sSystemColors& system)
{
    store.RegisterString("CurrentSymbol", "");
    store.RegisterInt("Search Type", 1);
    store.RegisterString("Symbols", "");
    for (int code = 0; code < kTierCodeCount; ++code) {
        std::uint32_t background = system.window;
        std::uint32_t foreground = system.windowText;
        // Codes 5 to 19 have no case of their own and keep the window background and window text
        // set above.
        switch (code) {
        case 0: background = Rgb(255, 255, 0); foreground = Rgb(0, 0, 0); break;
        case 1: background = Rgb(0, 255, 0); foreground = Rgb(0, 0, 0); break;
        case 2: background = Rgb(0, 255, 255); foreground = Rgb(0, 0, 0); break;
        case 3: background = Rgb(255, 0, 0); foreground = Rgb(0, 0, 0); break;
        case 4: background = Rgb(0, 0, 255); foreground = Rgb(255, 255, 255); break;
        // Shares the next case: both codes keep the window background and take the frame colour as
        // text.
        case kTierDefault:
        case kTierMarked: foreground = system.windowFrame; break;
        case kTierUpTick: background = Rgb(255, 255, 255); foreground = Rgb(0, 192, 0); break;
        case kTierDownTick: background = Rgb(255, 255, 255); foreground = Rgb(192, 0, 0); break;
        case kTierStale: background = Rgb(255, 200, 200); foreground = Rgb(128, 0, 0); break;
        case kTierMajorBand: background = Rgb(225, 225, 225); foreground = system.windowFrame; break;
        case kTierMinorBand: background = Rgb(240, 240, 240); foreground = system.windowFrame; break;
        default: break;
        }
        store.RegisterColor(TierColorKey(code, false), background);
        store.RegisterColor(TierColorKey(code, true), foreground);
    }
    static const std::pair<const char*, bool> toggles[] = {
        {"ShowLevel1", true},           {"ShowBidAsk", true},
        {"ShowMMIDHighlight", true},    {"ShowPriceBars", true},
        {"ShowSizeBars", true},         {"ShowTimeAndSales", true},
        {"ShowOrdersAtLevel", false},   {"ShowStaleOrders", false},
        {"ShowBandingLevel2", true},    {"ShowBandingOrdersAtLevel", true},
        {"ShowLevel2Grid", false},      {"ShowLevel1Grid", false},
        {"ShowTimeAndSalesGrid", false}, {"SortBidAskAscending", false},
        {"SortBidAskByTime", false},    {"SortMMIDAscending", false},
    };
    // Registers in the order of the list, so a toggle's place in it is also its place among the
    // keys.
    for (const auto& [key, value] : toggles) {
        store.RegisterBool(key, value);
    }
    store.RegisterString("FontFace", "Courier New");
    store.RegisterBool("FontBold", false);
    store.RegisterBool("FontItalic", false);
    // Whole points, held within the two limits; LoadFont turns the default 10 into a height of
    // 100.
    store.RegisterInt("FontSize", 10, SettingsStore::kMinFontPoints, SettingsStore::kMaxFontPoints);
    store.RegisterInt("MaxDepthLevels", 40);
}

void CL2Settings::LoadColors()
{
    // Overwrites both arrays, so colours set in memory but not yet saved are lost.
    for (int code = 0; code < kTierCodeCount; ++code) {
        m_background[static_cast<size_t>(code)] = m_store.GetColor(TierColorKey(code, false));
        m_foreground[static_cast<size_t>(code)] = m_store.GetColor(TierColorKey(code, true));
    }
}

void CL2Settings::SaveColors()
{
    WriteSettingsToldByStore([&] {
        for (int code = 0; code < kTierCodeCount; ++code) {
            m_store.SetColor(TierColorKey(code, false), m_background[static_cast<size_t>(code)]);
            m_store.SetColor(TierColorKey(code, true), m_foreground[static_cast<size_t>(code)]);
        }
        return true;
    });
}

void CL2Settings::ResetColors()
{
    WriteSettingsToldByStore([&] {
        for (int code = 0; code < kTierCodeCount; ++code) {
            m_store.ResetToDefault(TierColorKey(code, false));
            m_store.ResetToDefault(TierColorKey(code, true));
        }
        // Runs inside the callback, so the arrays already hold the defaults when
        // WriteSettingsToldByStore gets control back.
        LoadColors();
        return true;
    });
}

void CL2Settings::LoadFont()
{
    const std::string face = m_store.GetString("FontFace");
    // At most 31 bytes are taken, which leaves the last of the 32 for the terminating zero.
    const size_t n = std::min(face.size(), sizeof Font.faceName - 1); // longer names are cut
    // Clearing first ends the copied name with a zero and removes the tail of a longer earlier
    // name.
    std::memset(Font.faceName, 0, sizeof Font.faceName);
    std::memcpy(Font.faceName, face.data(), n);
    Font.height = m_store.GetInt("FontSize") * 10;
    Font.weight = m_store.GetBool("FontBold") ? 700 : 400;
    Font.italic = m_store.GetBool("FontItalic") ? 1 : 0;
    Font.charSet = 1; // DEFAULT_CHARSET
    Font.pitchAndFamily = 0;
}

void CL2Settings::SaveFont()
{
    WriteSettingsToldByStore([&] {
        // Read as a zero-terminated text, so whoever fills faceName must keep a zero within its 32
        // bytes.
        m_store.SetString("FontFace", Font.faceName);
        // Back to whole points by integer division: a height of 100 is stored as 10, and 105 as 10
        // too.
        m_store.SetInt("FontSize", Font.height / 10);
        // Only the exact values LoadFont writes count as set: weight 700 for bold, and 1 for
        // italic below.
        m_store.SetBool("FontBold", Font.weight == 700);
        m_store.SetBool("FontItalic", Font.italic == 1);
        return true;
    });
}

} // namespace tw::market_depth
