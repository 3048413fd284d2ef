#include "charts/studies/TrendLook.h"

#include "charts/studies/ChartSettings.h"
#include "platform/Registry.h"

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

std::string CTrendLooks::ColorKey(int kind) { return ChartSettings().trendColor[kind].Key(); }
std::string CTrendLooks::WidthKey(int kind) { return ChartSettings().trendWidth[kind].Key(); }
std::string CTrendLooks::ExtendableKey(int kind) { return ChartSettings().trendExtendable[kind].Key(); }

size_t CTrendLooks::Index(int kind) { return static_cast<size_t>(std::clamp(kind, 0, kTrendKindCount - 1)); }

void CTrendLooks::Load()
{
    const CChartSettings& settings = ChartSettings();
    for (int kind = 0; kind < kTrendKindCount; ++kind) {
        sTrendLook& look = m_looks[static_cast<size_t>(kind)];
        look.color = settings.trendColor.Get(kind);
        look.width = std::max(settings.trendWidth.Get(kind), 1);
        look.extendable = settings.trendExtendable.Get(kind) != 0;
    }
}

void CTrendLooks::Store() const
{
    WriteSettingsToldByStore([&] {
        const CChartSettings& settings = ChartSettings();
        for (int kind = 0; kind < kTrendKindCount; ++kind) {
            const sTrendLook& look = m_looks[static_cast<size_t>(kind)];
            settings.trendColor.Set(kind, look.color);
            settings.trendWidth.Set(kind, look.width);
            settings.trendExtendable.Set(kind, look.extendable ? 1 : 0);
        }
        return true;
    });
}

} // namespace tw::charts
