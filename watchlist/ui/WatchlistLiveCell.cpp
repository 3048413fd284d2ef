/*
 * Computes a key from the text and colours a cell shows and stores it at each drawing, for
 * ShowsOtherThanDrawn to compare with later.
 */
#include "watchlist/ui/WatchlistLiveCell.h"

#include "platform/ui/grid/GridCtrl.h"

#include <string>

namespace tw {

CWatchlistLiveCell::CWatchlistLiveCell(const ColourSource& colours, int row, int column)
    : m_colours(colours), m_row(row), m_column(column)
{
    SetShowsSourceText(true);
}

std::uint64_t CWatchlistLiveCell::ShownKey(std::pair<COLORREF, COLORREF>& colours) const
{
    // The text the grid shows: the source's (read with the colours), or
    // the cell's own (an edit's).
    std::string text;
    if (GetGrid() != nullptr && ShowsSourceText()) {
        colours = m_colours(m_row, m_column, &text);
    } else {
        text = GetText();
        colours = m_colours(m_row, m_column, nullptr);
    }
    // Background in the upper 32 bits, text colour in the lower, so swapping the two gives another
    // value.
    const std::uint64_t packed = (static_cast<std::uint64_t>(colours.first) << 32) | colours.second;
    return std::hash<std::string>{}(text) ^ (packed * 0x9E3779B97F4A7C15ULL);
}

bool CWatchlistLiveCell::Draw(QPainter& dc, int row, int col, QRect rect, bool eraseBackground)
{
    m_drawnKey = ShownKey(m_drawColours);
    m_drawn = true;
    // While this is set the colour getters answer from m_drawColours, so the base class paints the
    // colours the key was made from.
    m_drawing = true;
    const bool drawn = CGridCell::Draw(dc, row, col, rect, eraseBackground);
    m_drawing = false;
    return drawn;
}

} // namespace tw
