#include "charts/studies/TrendLook.h"

#include "client_framework/SettingsStore.h"

#include <algorithm>

namespace tw::charts {

namespace {

struct sKindEntry {
    const char* name;
    int series;
    COLORREF color;
};

constexpr std::array<sKindEntry, kTrendKindCount> kKinds = {{
    {"Horizontal", 1, 0x8080FF},
    {"Sloping", 1, 0xA8A800},
    {"Parallel", 2, 0xA09E5F},
    {"Andrew's Pitchfork", 4, 0x4F52DF},
    {"Fibonacci Fan", 4, 0xF37B3A},
    {"Fibonacci Retracements", 10, 0xFF0080},
    {"Speed Resistance", 3, 0x38B88B},
}};

bool IsKind(int kind) { return kind >= 0 && kind < kTrendKindCount; }

} // namespace

int TrendSeriesCount(int kind) { return IsKind(kind) ? kKinds[static_cast<size_t>(kind)].series : 0; }

std::string TrendKindName(int kind) { return IsKind(kind) ? kKinds[static_cast<size_t>(kind)].name : ""; }

COLORREF TrendDefaultColor(int kind) { return IsKind(kind) ? kKinds[static_cast<size_t>(kind)].color : 0; }

std::string CTrendLooks::ColorKey(int kind) { return TrendKindName(kind) + " Trendline Color"; }
std::string CTrendLooks::WidthKey(int kind) { return TrendKindName(kind) + " Trendline Width"; }
std::string CTrendLooks::ExtendableKey(int kind) { return TrendKindName(kind) + " Trendline Extendable"; }

size_t CTrendLooks::Index(int kind) { return static_cast<size_t>(std::clamp(kind, 0, kTrendKindCount - 1)); }

void CTrendLooks::Load()
{
    SettingsStore& settings = SettingsStore::Instance();
    for (int kind = 0; kind < kTrendKindCount; ++kind) {
        sTrendLook& look = m_looks[static_cast<size_t>(kind)];
        look.color = settings.GetColor(ColorKey(kind));
        look.width = std::max(settings.GetInt(WidthKey(kind)), 1);
        look.extendable = settings.GetInt(ExtendableKey(kind)) != 0;
    }
}

void CTrendLooks::Store() const
{
    SettingsStore& settings = SettingsStore::Instance();
    for (int kind = 0; kind < kTrendKindCount; ++kind) {
        const sTrendLook& look = m_looks[static_cast<size_t>(kind)];
        settings.SetColor(ColorKey(kind), look.color);
        settings.SetInt(WidthKey(kind), look.width);
        settings.SetInt(ExtendableKey(kind), look.extendable ? 1 : 0);
    }
}

} // namespace tw::charts
