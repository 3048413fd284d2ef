// The grid kit's small types: cell ids and ranges, item masks, states,
// text formats, grid-line choices, mouse modes, and the notifications the
// grid sends its owner (with the codes owners already handle).
#pragma once

#include "platform/ColorRef.h"
#include "platform/LogFont.h"

#include <cstdint>
#include <string>

class QWidget;

namespace tw {

struct CCellID {
    int row = -1;
    int col = -1;

    constexpr CCellID() = default;
    constexpr CCellID(int r, int c) : row(r), col(c) {}
    constexpr bool IsValid() const { return row >= 0 && col >= 0; }
    constexpr bool operator==(const CCellID&) const = default;
};

struct CCellRange {
    int minRow = -1;
    int minCol = -1;
    int maxRow = -1;
    int maxCol = -1;

    constexpr CCellRange() = default;
    constexpr CCellRange(int r1, int c1, int r2, int c2) : minRow(r1), minCol(c1), maxRow(r2), maxCol(c2) {}
    constexpr bool IsValid() const { return minRow >= 0 && minCol >= 0 && maxRow >= minRow && maxCol >= minCol; }
    constexpr bool InRange(int row, int col) const
    {
        return IsValid() && row >= minRow && row <= maxRow && col >= minCol && col <= maxCol;
    }
    constexpr bool InRange(const CCellID& cell) const { return InRange(cell.row, cell.col); }
    constexpr CCellID GetTopLeft() const { return {minRow, minCol}; }
    constexpr int GetRowSpan() const { return IsValid() ? maxRow - minRow + 1 : 0; }
    constexpr int GetColSpan() const { return IsValid() ? maxCol - minCol + 1 : 0; }
    constexpr bool operator==(const CCellRange&) const = default;
};

// Which fields of a GV_ITEM count.
constexpr unsigned GVIF_TEXT = 0x0001;
constexpr unsigned GVIF_PARAM = 0x0004;
constexpr unsigned GVIF_STATE = 0x0008;
constexpr unsigned GVIF_BKCLR = 0x0010;
constexpr unsigned GVIF_FGCLR = 0x0020;
constexpr unsigned GVIF_FORMAT = 0x0040;
constexpr unsigned GVIF_FONT = 0x0080;

// Cell states.
constexpr unsigned GVIS_FOCUSED = 0x0001;
constexpr unsigned GVIS_SELECTED = 0x0002;
constexpr unsigned GVIS_READONLY = 0x0008;
constexpr unsigned GVIS_FIXED = 0x0010;
constexpr unsigned GVIS_FIXEDROW = 0x0020;
constexpr unsigned GVIS_FIXEDCOL = 0x0040;
constexpr unsigned GVIS_MODIFIED = 0x0080;

// Text formats of a cell.
constexpr unsigned DT_LEFT = 0x0000;
constexpr unsigned DT_CENTER = 0x0001;
constexpr unsigned DT_RIGHT = 0x0002;
constexpr unsigned DT_VCENTER = 0x0004;
constexpr unsigned DT_BOTTOM = 0x0008;
constexpr unsigned DT_WORDBREAK = 0x0010;
constexpr unsigned DT_SINGLELINE = 0x0020;
constexpr unsigned DT_NOPREFIX = 0x0800;
constexpr unsigned DT_END_ELLIPSIS = 0x8000;

// Grid lines.
constexpr int GVL_NONE = 0;
constexpr int GVL_HORZ = 1;
constexpr int GVL_VERT = 2;
constexpr int GVL_BOTH = 3;

// Scroll bars.
constexpr int SB_HORZ = 0;
constexpr int SB_VERT = 1;
constexpr int SB_BOTH = 3;

// What the mouse is doing in the grid (GetMouseMode).
enum GridMouseMode {
    MOUSE_NOTHING = 0,
    MOUSE_SELECT_ALL = 1,
    MOUSE_SELECT_COL = 2,
    MOUSE_SELECT_ROW = 3,
    MOUSE_SELECT_CELLS = 4,
    MOUSE_OVER_ROW_DIVIDE = 6,
    MOUSE_SIZING_ROW = 7,
    MOUSE_OVER_COL_DIVIDE = 8,
    MOUSE_SIZING_COL = 9,
};

// Notification codes.
constexpr int NM_DBLCLK = -3;
constexpr int GVN_COLUMNWIDTHSCHANGED = -18; // after the user resized a column
constexpr int GVN_SELCHANGED = -101;         // the selection changed by mouse
constexpr int GVN_ODCACHEHINT = -113;        // virtual mode: visible range before a paint
constexpr int GVN_GETDISPINFO = -150;        // virtual mode: fill one cell

// One cell's data, as handed to and from the grid.
struct GV_ITEM {
    int row = 0;
    int col = 0;
    unsigned mask = 0;
    unsigned nState = 0;
    unsigned nFormat = 0;
    std::string strText;
    COLORREF crBkClr = CLR_DEFAULT;
    COLORREF crFgClr = CLR_DEFAULT;
    sLogFont lfFont;
    intptr_t lParam = 0;
};

// The header every notification starts with; the owner looks at code and
// takes the full notification by static_cast.
struct NMHDR {
    QWidget* hwndFrom = nullptr;
    int idFrom = 0;
    int code = 0;
};

// NM_DBLCLK, GVN_SELCHANGED, GVN_COLUMNWIDTHSCHANGED: the cell concerned.
struct NM_GRIDVIEW : NMHDR {
    int iRow = -1;
    int iColumn = -1;
};

// GVN_GETDISPINFO: the owner fills item (row and col are set; the text is
// empty, colours CLR_DEFAULT, format and state the cell's defaults).
struct GV_DISPINFO : NMHDR {
    GV_ITEM item;
};

// GVN_ODCACHEHINT: the non-fixed cells about to be painted.
struct GV_CACHEHINT : NMHDR {
    CCellRange range;
};

} // namespace tw
