// Scroll bars drawn in small bands. Qt's raster engine hands a fill or a
// line of many spans (some 96 pixel rows, or an antialiased edge of a long
// bar) to its thread pool and waits for it, so a scroll bar repainted
// whenever its range moves (a list that grows with each trade) would wake
// the pool's threads several times per repaint. Drawn band by band across
// its length into small images, the same pixels come out on the painting
// thread alone.
//
// UI thread only; the style lives as long as the application.
#pragma once

class QAbstractScrollArea;
class QScrollBar;

namespace tw {

// Both scroll bars of area are drawn in bands from now on.
void DrawScrollBarsInBands(QAbstractScrollArea& area);
// The bar is drawn in bands from now on.
void DrawScrollBarInBands(QScrollBar& bar);

} // namespace tw
