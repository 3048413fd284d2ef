// The price pane's overlays: up to three moving averages of the close
// ("MAs SHOW", "Moving Average %d Select/Points", "Moving Average
// Exponential") or, in their place, Bollinger bands ("BB STUDY SHOW", "BB
// AVG PERIOD", "BB DIVIATIONS NUMBER") as series 1 to 3 of the price
// control's trend group (bands: 1 lower, 2 upper, 3 middle), one point per
// shown record. They widen the price axis where they leave it, unless
// "Fixed Y Axis Scaling" holds the axis and no rescale is asked for.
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
