// The price pane's overlays: up to three moving averages of the close
// (the averages settings: shown, selected, points, exponential) or, in
// their place, Bollinger bands (the bands settings: shown, period,
// deviations) as series 1 to 3 of the price control's trend group (bands:
// 1 lower, 2 upper, 3 middle), one point per shown record. They widen the
// price axis where they leave it, unless a fixed value axis holds it and no
// rescale is asked for.
#pragma once

#include "charts/studies/MovingAverages.h"

#include <vector>

namespace tw::charts {

class IChartPaneView;

class CPriceOverlays {
public:
    // Draws (or empties) the three overlay series for the view's shown
    // records.
    void Draw(IChartPaneView& view);

private:
    // Kept from draw to draw so that scrolling reuses their memory (the
    // chart control holds its own copy of what is drawn).
    std::vector<double> m_average;
    sBollingerBands m_bands;
};

} // namespace tw::charts
