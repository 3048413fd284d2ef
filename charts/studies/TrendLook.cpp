/*
 * Carries each trend kind's colour, width and extendable flag between the chart settings and an
 * array of looks. Load fills the array and Store writes it back whole; neither touches lines
 * already drawn, which get their look through CTrendLists::ApplyLooks.
 */
#include "charts/studies/TrendLook.h"

#include "charts/studies/ChartSettings.h"
#include "platform/Registry.h"

#include <algorithm>

namespace tw::charts {

std::string CTrendLooks::ColorKey(int kind) { return ChartSettings().trendColor[kind].Key(); }
std::string CTrendLooks::WidthKey(int kind) { return ChartSettings().trendWidth[kind].Key(); }
std::string CTrendLooks::ExtendableKey(int kind) { return ChartSettings().trendExtendable[kind].Key(); }

// Clamps, so a number past the last kind reads that kind's look: 7 gives 6.
size_t CTrendLooks::Index(int kind) { return static_cast<size_t>(std::clamp(kind, 0, kTrendKindCount - 1)); }

void CTrendLooks::Load()
{
    const CChartSettings& settings = ChartSettings();
    for (int kind = 0; kind < kTrendKindCount; ++kind) {
        sTrendLook& look = m_looks[static_cast<size_t>(kind)];
        look.color = settings.trendColor.Get(kind);
        // A stored width of 0 or less loads as 1, and a later Store writes that 1 back.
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
