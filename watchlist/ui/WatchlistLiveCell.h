// CWatchlistLiveCell: a cell of the watchlist grid that shows live data.
// It keeps neither text nor colours of its own: each time it is drawn or
// read, its text comes through the grid's text source and its colours from
// the change state the document answers for its place then (the cell's row
// and column, fixed when the view made it: the watchlist grid never moves
// its stored cells, it rebuilds them). A text given to it (an edit's)
// shows instead until the grid is rebuilt; the colours stay live.
//
// Drawing it notes a key of what it drew (a hash of its text and colours,
// not the text), so that a refresh of its row draws it again only when
// what it would show differs. UI thread only.
#pragma once

#include "platform/ui/grid/GridCell.h"

#include <cstdint>
#include <functional>
#include <utility>

namespace tw {

class CWatchlistLiveCell : public CGridCell {
public:
    // (background, text) for a cell of the grid.
    using ColourSource = std::function<std::pair<COLORREF, COLORREF>(int row, int column)>;

    // The source must outlive the cell.
    CWatchlistLiveCell(const ColourSource& colours, int row, int column);

    COLORREF GetBackClr() const override { return m_colours(m_row, m_column).first; }
    COLORREF GetTextClr() const override { return m_colours(m_row, m_column).second; }
    bool Draw(QPainter& dc, int row, int col, QRect rect, bool eraseBackground = true) override;

    // Whether what the cell would show now differs from what it last drew
    // (true before its first drawing).
    bool ShowsOtherThanDrawn() const { return !m_drawn || ShownKey() != m_drawnKey; }

private:
    std::uint64_t ShownKey() const;

    const ColourSource& m_colours;
    int m_row;
    int m_column;
    bool m_drawn = false;
    std::uint64_t m_drawnKey = 0;
};

} // namespace tw
