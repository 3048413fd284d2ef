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
#include <string>
#include <utility>

namespace tw {

class CWatchlistLiveCell : public CGridCell {
public:
    // (background, text) for a cell of the grid; when text is given, also
    // the text the grid's text source shows for it (both read at once).
    using ColourSource = std::function<std::pair<COLORREF, COLORREF>(int row, int column, std::string* text)>;

    // The source must outlive the cell.
    CWatchlistLiveCell(const ColourSource& colours, int row, int column);

    COLORREF GetBackClr() const override { return Colours().first; }
    COLORREF GetTextClr() const override { return Colours().second; }
    bool Draw(QPainter& dc, int row, int col, QRect rect, bool eraseBackground = true) override;

    // Whether what the cell would show now differs from what it last drew
    // (true before its first drawing).
    bool ShowsOtherThanDrawn() const
    {
        std::pair<COLORREF, COLORREF> colours;
        return !m_drawn || ShownKey(colours) != m_drawnKey;
    }

private:
    // The key of what the cell shows now; its colours in colours.
    std::uint64_t ShownKey(std::pair<COLORREF, COLORREF>& colours) const;
    // The colours now; while the cell draws, those it is drawn with (read
    // once: nothing changes what it shows during its drawing).
    std::pair<COLORREF, COLORREF> Colours() const
    {
        return m_drawing ? m_drawColours : m_colours(m_row, m_column, nullptr);
    }

    const ColourSource& m_colours;
    int m_row;
    int m_column;
    bool m_drawn = false;
    bool m_drawing = false;
    std::pair<COLORREF, COLORREF> m_drawColours{};
    std::uint64_t m_drawnKey = 0;
};

} // namespace tw
