// The market depth window's panes: the bid and ask books, the market maker
// book, the orders at one level, the level 1 row and the time and sales
// list. Each pane is a list over a model that reads the book or the level 1
// record when the list paints; rows, cells and bar segments take the tier
// colours of CL2Settings. Every pane follows its document on the window's
// one 100 ms refresh tick, so a burst of lines costs one recomputation; a
// refresh repaints only the rows in view whose texts or colours changed, and
// moves the scroll bars only when the row count changed. The tick runs only
// while some pane has a refresh pending.
//
// Panes are children of the window's splitters and go with them; the frame
// must outlive them. UI thread only.
#pragma once

#include "market_depth/engine/Level1Catalogue.h"
#include "market_depth/engine/MainFrame.h"
#include "market_depth/engine/TierWalk.h"
#include "market_depth/ui/PaneColumns.h"
#include "market_depth/ui/PaneList.h"

#include <QPointer>
#include <QRect>
#include <QWidget>

#include <array>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <span>
#include <string>
#include <string_view>
#include <deque>
#include <utility>
#include <vector>

class QLineEdit;
class QPushButton;
class QTableView;

namespace tw::market_depth {

// The depth lists' font as Qt draws it.
QFont ListFont(const sListFont& font);

// A changed row of a list in view: its place, and the horizontal spans of
// its changed cells (see DirtyRects).
struct sSpan {
    int left = 0;
    int width = 0;
    bool operator==(const sSpan&) const = default;
};
struct sChangedRow {
    int top = 0;
    int height = 0;
    std::vector<sSpan> spans;
};
// The room DirtyRects works in, kept by a list from call to call.
struct sDirtyRectsRoom {
    std::vector<QRect> runs;
    std::vector<std::pair<sSpan, QRect>> byColumn;
    std::vector<QRect> columns;
    std::vector<QRect> bounds;
};

class CPane : public QWidget {
public:
    // What a cell's text is made from (a price and its precision, a size,
    // the seconds of an age): cells of equal known values show equal texts.
    // A cell left unknown is formatted and its text compared at each call.
    struct sCellValue {
        std::int64_t first = 0;
        std::int64_t second = 0;
        bool known = false;
        bool operator==(const sCellValue&) const = default;
    };
    CPane(CMainFrame& frame, const char* viewName, std::vector<CPaneModel::sColumn> columns, QWidget* parent);
    // Saves the column order and widths ("Column%03d", "Column%03d_Width"
    // per display position, under the view's own key).
    ~CPane() override;
    // An update of the pane's document with a hint.
    virtual void OnUpdate(int hint);
    const char* ViewName() const { return m_viewName; }
    QTableView* List() const { return m_list; }
    CPaneModel& Model() const { return *m_model; }
    CPaneColumns& Columns() const { return *m_columns; }

    // Runs a pending refresh now (the tick's work); false when none was pending.
    bool RunPendingRefresh();

protected:
    // The refresh a pane runs on the window's next refresh tick (see
    // RefreshSoon); without one, RefreshSoon does nothing.
    void SetRefresh(std::function<void()> refresh) { m_refresh = std::move(refresh); }
    void RefreshSoon();
    void CancelRefresh() { m_pending = false; }
    // The list shows rows rows: the count is set (the scroll bars follow
    // only when it changed) and each cell in view whose text or colour code
    // differs from what it showed at the last call is repainted. A cell
    // whose values (see CellValues) are those it showed keeps its text
    // without formatting it again. What is repainted is a few rectangles
    // (see DirtyRects), never a region of a rectangle per cell.
    // movedDown: the rows shown at the last call are now that many rows
    // further down (rows came in at the top); the pixels of the rows in view
    // move with them, so that only the rows new to their place are painted.
    void ShowRows(int rows, int movedDown = 0);
    // Everything shown may have changed (a setting, a new symbol): every
    // row in view is repainted.
    void ShowAllChanged();
    void ApplyFontAndColors();
    void ShowMenu(const QPoint& global);
    CL2Settings& Settings() const { return m_frame.Settings(); }

    CMainFrame& m_frame;
    const char* m_viewName;
    QTableView* m_list;
    CPaneModel* m_model;
    std::unique_ptr<CPaneColumns> m_columns;

    // The values of the cells of a row in view, one per column (values
    // comes in sized to the columns, every value unknown).
    virtual void CellValues(int row, std::vector<sCellValue>& values) const;
    // What the list shows is forgotten: the next ShowRows paints every row
    // in view (the rows were replaced by others whose values may repeat).
    void ForgetShown() { m_shownRows.clear(); }
    // Whether the rows in view at the last ShowRows are known (nothing
    // forgotten since, some row in view): a pane whose rows are as they
    // were then has nothing to show anew and may leave ShowRows out.
    bool KnowsWhatItShows() const { return !m_shownRows.empty(); }

private:
    // What one cell in view showed. Each text is handed to the column
    // widths when it is made.
    struct sShownCell {
        sCellValue value;
        std::string text;
        int code = 0;
    };
    using ShownRow = std::vector<sShownCell>;

    std::function<void()> m_refresh;
    bool m_pending = false;
    QPointer<CRefreshTick> m_tick; // the refresh tick of the pane's window, once found
    int m_shownFirst = 0;          // the row of m_shown[0]
    std::vector<ShownRow> m_shownRows; // the rows in view at the last ShowRows
    std::vector<ShownRow> m_spareRows; // those of the call before, room for the next
    bool m_comparing = false;         // within ShowRows: the shown texts are being replaced
    std::vector<sCellValue> m_values; // CellValues' room, kept between calls
    // Where each column stands in the viewport, as ShowRows finds it.
    struct sColumnSpan {
        bool known = false;
        std::optional<sSpan> span;
    };
    std::vector<sColumnSpan> m_columnSpans;   // ShowRows' room, kept between calls
    std::vector<sChangedRow> m_changedRows;   // the same
    sDirtyRectsRoom m_dirtyRects;             // the same
};

// The rectangles to repaint for the changed cells of a list: per row in
// view that changed, its place and the horizontal spans of its changed
// cells (sChangedRow). Every cell painted costs much the same, and a little more under a
// region of several rectangles (Qt would copy its picture on its slow path,
// so the copy is clipped to the cell first): the rectangles taken are the
// cheapest of the bounding rectangle of all changed cells; one per run of
// adjacent changed rows, across the run's changed cells; one per column of
// changed cells, over its changed rows.
std::vector<QRect> DirtyRects(std::span<const sChangedRow> changed);
// The same in room kept from call to call (a list repaints at each
// refresh): the rectangles returned lie in room, valid until its next use
// (see sDirtyRectsRoom).
std::span<const QRect> DirtyRects(std::span<const sChangedRow> changed, sDirtyRectsRoom& room);

// The bid ('B') or ask ('A') side of the book, with its bar strips.
class CBookPane final : public CPane {
public:
    CBookPane(CMainFrame& frame, char side, QWidget* parent);
    ~CBookPane() override;
    void OnUpdate(int hint) override;
    // The rows the list shows, copied at each refresh (the book may drop a
    // row before the next one), with their codes and the bars' totals.
    const std::vector<CDepthRecord>& Rows() const { return m_rows; }
    const sTierWalk& Walk() const { return m_walk; }
    // The symbol whose book the rows came from.
    const std::string& ShownSymbol() const { return m_shownSymbol; }
    int SortOrder() const { return m_sortOrder; }
    const std::set<std::string, std::less<>>& Highlighted() const { return m_highlighted; }
    void OnRowClicked(int row, int column);
    void OnHeaderClicked(int column);
    // Takes the book into the rows and repaints what changed.
    void Refresh();

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    void CellValues(int row, std::vector<sCellValue>& values) const override;
    void RefreshSortHeader();
    void Layout();
    // What a bar strip shows at a width: whether its bars are shown, the
    // background, and each level's segment and colour.
    struct sStripLook {
        bool shown = false;
        std::uint32_t background = 0;
        std::array<int, kTierLevels> widths{};
        std::array<std::uint32_t, kTierLevels> colours{};
        bool operator==(const sStripLook&) const = default;
    };
    sStripLook StripLook(bool sizes, int width) const;
    void PaintStrip(QPainter& painter, const QRect& rect, bool sizes) const;
    std::string CellText(int row, int column) const;
    std::string RegistryName() const { return m_side == 'B' ? "FollowBidMMID" : "FollowAskMMID"; }

    char m_side;
    int m_sortOrder = kSortPriceSizeUp;
    std::set<std::string, std::less<>> m_highlighted;
    sTierWalk m_walk; // its row pointers are cleared once copied
    std::vector<CDepthRecord> m_rows;
    std::string m_shownSymbol;
    QWidget* m_priceStrip;
    QWidget* m_sizeStrip;
    // What each strip (price, size) showed when it was last painted: a
    // refresh repaints a strip only where it would look otherwise.
    mutable std::array<std::optional<sStripLook>, 2> m_stripsPainted;
    // Each strip's (price, size) bar segments as last worked out, with the
    // values, total and width they came from: they are worked out again only
    // when one of those changed (each segment is a 128-bit division).
    struct sSegments {
        std::array<long long, kTierLevels> values{};
        long long total = 0;
        int width = 0;
        std::array<int, kTierLevels> widths{};
    };
    mutable std::array<std::optional<sSegments>, 2> m_segments;
};

// Both sides in one list, row i pairing the i-th bid and ask rows.
class CMMIDPane final : public CPane {
public:
    CMMIDPane(CMainFrame& frame, QWidget* parent);
    void OnUpdate(int hint) override;

private:
    void Refresh();
    void CellValues(int row, std::vector<sCellValue>& values) const override;
    std::string CellText(int row, int column) const;
    std::vector<int> m_codes;
};

// The orders resting at one price level (or every stale order).
class COrdersAtLevelPane final : public CPane {
public:
    COrdersAtLevelPane(CMainFrame& frame, QWidget* parent);
    void SetLevel(const std::string& symbol, char side, double price, int precision);
    void OnUpdate(int hint) override;
    void LookupByPrice(char side);
    void FindStaleOrders();
    QLineEdit* PriceEdit() const { return m_edit; }
    // Rows as shown: one text per column.
    const std::vector<std::vector<std::string>>& Shown() const { return m_shown; }
    void Refresh();

private:
    void LoadLevel();
    bool LevelIsStale() const;
    std::string NoOrdersText() const;

    std::string m_symbol;
    char m_levelSide = 0;
    double m_price = 0.0;
    int m_precision = 4;
    bool m_staleList = false;
    std::vector<std::vector<std::string>> m_shown;
    QLineEdit* m_edit;
};

// The symbol's level 1 values in one row.
class CLevel1Pane final : public CPane {
public:
    CLevel1Pane(CMainFrame& frame, QWidget* parent);
    void OnUpdate(int hint) override;
    const std::vector<sLevel1Cell>& Cells() const { return m_cells; }

private:
    void Refresh();
    // A cell stands for the text it was made with until it is made again.
    void CellValues(int row, std::vector<sCellValue>& values) const override;
    std::vector<sLevel1Cell> m_cells;
    std::vector<sLevel1Source> m_sources; // what m_cells were made from
    std::vector<sLevel1Source> m_nextSources; // room for the next refresh's sources
    std::vector<std::int64_t> m_made;     // per cell, when it was made (a count of cells made)
    std::int64_t m_makes = 0;
};

// The symbol's trades, newest first (the newest 1,000 kept).
class CTimeAndSalesPane final : public CPane {
public:
    static constexpr size_t kMaxRows = 1000;
    CTimeAndSalesPane(CMainFrame& frame, QWidget* parent);
    void OnUpdate(int hint) override;
    const std::deque<sTradeRow>& Trades() const { return m_rows; }

private:
    void Refresh();
    // A trade row's texts are fixed once made: its sequence stands for them.
    void CellValues(int row, std::vector<sCellValue>& values) const override;
    std::string m_symbol;
    std::deque<sTradeRow> m_rows; // newest first: new trades come in at the front
};

} // namespace tw::market_depth
