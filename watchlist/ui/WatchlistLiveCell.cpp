#include "watchlist/ui/WatchlistLiveCell.h"

#include "platform/ui/grid/GridCtrl.h"

#include <string>

namespace tw {

CWatchlistLiveCell::CWatchlistLiveCell(const ColourSource& colours, int row, int column)
    : m_colours(colours), m_row(row), m_column(column)
{
    SetShowsSourceText(true);
}

std::uint64_t CWatchlistLiveCell::ShownKey() const
{
    const CGridCtrl* grid = GetGrid();
    const std::string text = grid != nullptr ? grid->CellText(m_row, m_column, *this) : GetText();
    const auto [background, foreground] = m_colours(m_row, m_column);
    const std::uint64_t colours = (static_cast<std::uint64_t>(background) << 32) | foreground;
    return std::hash<std::string>{}(text) ^ (colours * 0x9E3779B97F4A7C15ULL);
}

bool CWatchlistLiveCell::Draw(QPainter& dc, int row, int col, QRect rect, bool eraseBackground)
{
    m_drawnKey = ShownKey();
    m_drawn = true;
    return CGridCell::Draw(dc, row, col, rect, eraseBackground);
}

} // namespace tw
