// A depth pane's list and its model: the model hands the list the texts
// and tier colour codes the pane supplies for each cell; the list paints
// them in bands of whole rows (see CPaneList). UI thread only.
#pragma once

#include "market_depth/engine/L2Settings.h"
#include "platform/ui/grid/CellPictures.h"

#include <QAbstractTableModel>
#include <QFont>
#include <QHash>
#include <QPointer>
#include <QStaticText>
#include <QStyledItemDelegate>
#include <QTableView>
#include <QTimer>

#include <functional>
#include <optional>
#include <set>
#include <string>
#include <vector>

namespace tw::market_depth {

// A table model whose rows and texts the pane supplies.
class CPaneModel final : public QAbstractTableModel {
public:
    struct sColumn {
        std::string caption;
        bool right = false;
    };
    using TextFn = std::function<std::string(int row, int column)>;
    using CodeFn = std::function<int(int row, int column)>;

    CPaneModel(std::vector<sColumn> columns, CL2Settings& settings, QObject* parent);

    void SetRows(int rows);
    int Rows() const { return m_rows; }
    // Everything shown changed: the view repaints every visible cell.
    void Changed();
    void SetCaptionSuffix(int column, const std::string& suffix);
    const std::vector<sColumn>& Columns() const { return m_columns; }

    TextFn Text;
    CodeFn Code;
    // The text a cell in view showed when its pane last compared it, or
    // null (then Text makes it): painting takes it instead of making the
    // text again.
    std::function<const std::string*(int row, int column)> ShownText;
    // Columns drawn in the arrow face (0xAD, 0xAF, 0xB7 as arrows and bullet).
    std::set<int> ArrowColumns;

    // What data gives for a cell in rows (its text, colours, alignment),
    // without the variants: the list's delegate asks for each cell it paints.
    QString DisplayText(int row, int column) const;
    QColor ForegroundOf(int row, int column) const;
    QColor BackgroundOf(int row, int column) const;
    Qt::Alignment AlignmentOf(int column) const;

    int rowCount(const QModelIndex& parent = QModelIndex()) const override;
    int columnCount(const QModelIndex& parent = QModelIndex()) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override;

private:
    std::vector<sColumn> m_columns;
    std::vector<std::string> m_suffixes;
    CL2Settings& m_settings;
    int m_rows = 0;
};

// How a pane's list draws its cells: the background and text colours and
// the alignment the model gives, the text as Qt's item delegate places it.
// A text's layout is made once and kept, since the same prices, sizes and
// times come back row after row and tick after tick: a text the grid kit's
// kept glyphs build (digits, letters, points: most of them) is laid out
// from those (CLaidOutTexts), any other as a QStaticText kept by text for
// the list's font; both put the glyphs in the same places. A cell whose
// text does not fit, or that shows the focus, is left to Qt's delegate
// (which elides and draws the frame).
//
// Within one pass of the list's painting (between BeginPass and EndPass)
// the painter stays the same, and so do what it allows for copying a
// cell's picture (asked once per background colour), the style's margin
// and the font's place among the pictures' fonts.
class CPaneItemDelegate final : public QStyledItemDelegate {
public:
    using QStyledItemDelegate::QStyledItemDelegate;
    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override;
    // Draws the cell (row, column) of pane, neither selected nor the
    // current cell with the focus, as paint draws it, every pixel of
    // option.rect opaque (a picture's copy is not clipped to it). Returns
    // false, having drawn nothing, where paint would leave the cell to Qt's
    // delegate or draw it over what lies below (a text that does not fit or
    // has several lines, a font new to the delegate, a background one can
    // see through): the caller draws it through paint then.
    bool PaintPlain(QPainter& painter, const QStyleOptionViewItem& option, const CPaneModel& pane, int row,
                    int column) const;
    void BeginPass() { m_inPass = true; ForgetPass(); }
    void EndPass() { m_inPass = false; ForgetPass(); }

private:
    void ForgetPass() const
    {
        m_severalKnown = false;
        m_keys.clear();
        m_marginKnown = false;
        m_fontIndex = -1;
        m_resolutionKnown = false;
    }
    std::optional<CCellPictures::sKey> KeyFor(QPainter& painter, const QColor& back) const;
    // Draws the cell (row, column), in pane's rows and columns, with text as
    // paint draws it: its place, colours and alignment straight from the
    // pane. Returns false, having drawn nothing, for a text that does not
    // fit (Qt's delegate elides it) and, unless translucent, for a
    // background one can see through. clip as for DrawText.
    bool PaintOfPane(QPainter& painter, const QStyleOptionViewItem& option, const CPaneModel& pane, int row, int column,
                     const QString& text, bool translucent, std::optional<bool> clip) const;
    // Whether the painter paints a region of more than one rectangle (and
    // no clip of its own).
    bool SeveralRects(QPainter& painter) const;
    // The room Qt's item views leave each side of a cell's text.
    int Margin(const QStyleOptionViewItem& option) const;
    // A text laid out for m_font (kept): its size, as QStaticText measures
    // it, and its static text, or none where the kept glyphs build it.
    struct sLayout {
        QSize size;
        const QStaticText* laidOut = nullptr;
    };
    sLayout LaidOut(QPainter& painter, const QString& text) const;
    // Whether texts laid out for painter's device are laid out as a
    // QStaticText lays them out (for the screens' resolution).
    bool DefaultResolution(QPainter& painter) const;
    // Draws text, laid out in place, on the cell option.rect: copied from the
    // cell's picture where the background is solid and the painter allows
    // it, else filled and drawn straight. A text built from kept glyphs that
    // stays inside its cell is drawn straight the first time it is seen
    // there (most such are a changing value's, never shown again in that
    // cell) and from a picture after. clip: whether a picture's copy is
    // clipped to the cell (none: where the painter paints several
    // rectangles).
    void DrawText(QPainter& painter, const QStyleOptionViewItem& option, const QString& text, const sLayout& layout,
                  const QRect& place, const std::optional<QColor>& solid, const QBrush& fill, const QColor& pen,
                  std::optional<bool> clip) const;

    bool m_inPass = false;
    mutable bool m_severalKnown = false;
    mutable bool m_several = false;
    mutable bool m_marginKnown = false;
    mutable int m_margin = 0;
    mutable int m_fontIndex = -1;
    mutable bool m_resolutionKnown = false;
    mutable bool m_defaultResolution = false;
    // The pass's keys by background colour.
    mutable std::vector<std::pair<QRgb, std::optional<CCellPictures::sKey>>> m_keys;
    // A text laid out for m_font: its size, found from the kept glyphs
    // (for the screens' resolution) or from its static text, prepared when
    // first needed. A text the kept glyphs build is of one size either way.
    struct sKeptText {
        QSize size;
        bool fromGlyphs = false;
        bool prepared = false;
        QStaticText laidOut;
    };
    // Laid out texts for m_font; emptied when it grows past a bound or the
    // font changes.
    mutable QHash<QString, sKeptText> m_texts;
    mutable QFont m_font;
};

// A pane's list. Qt's raster engine hands a fill or a line of more than
// some 96 pixel rows to its thread pool and waits for it, so a tall
// repaint (the rows moving down under a new trade) would wake threads for
// every such fill: the list fills in bands of fewer rows, and its scroll
// bars are drawn in bands too.
//
// The list of a pane's model paints the cells of the region to repaint
// itself, with one painter, as the table view lays them out (grid lines,
// the current cell's focus frame, selected cells and the background
// beside and below the cells as the view draws them): a cell neither
// selected nor current is drawn by its delegate's PaintPlain, without the
// item view's work per cell (a style option made for it, the row's panel
// drawn through the style, the delegate's lookups), and only where the
// cells do not cover the region is the background filled. Any other cell
// goes the view's way. The view keeps selection, scrolling, headers, keys
// and accessibility. A list of another model or delegate, or one the view
// draws differently (alternate rows, right to left, hover looks, a drag
// under way), is painted by the view, in bands of whole rows over its
// background.
// Pane lists have no spans.
class CPaneList final : public QTableView {
public:
    explicit CPaneList(QWidget* parent);

protected:
    void paintEvent(QPaintEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    struct sColumnPlace {
        int logical = 0;
        int x = 0;
        int width = 0;
        bool hidden = false;
        bool ownDelegate = false; // a delegate for this column alone
    };

    void RowCountChanged(int before, int now);
    // Sets the vertical bar's range and page for the rows there are now, as
    // updateGeometries would, without laying the bars out again, where that
    // layout would change nothing; returns false, having set nothing, where
    // it would.
    bool SetRowRangeInPlace();
    // Whether the list paints its cells itself (see above).
    bool PaintsItsOwnCells(const CPaneModel* pane, const CPaneItemDelegate* delegate, const QStyleOptionViewItem& option);
    void PaintCells(QPainter& painter, const CPaneModel& pane, const CPaneItemDelegate& delegate,
                    QStyleOptionViewItem& option, const QRegion& region);
    // A cell as the table view draws it: its state, the row's panel, its
    // delegate.
    void PaintCellAsView(QPainter& painter, const QStyleOptionViewItem& option, const QModelIndex& index);
    // Fills rect with the background, a band of pixel rows at a time.
    void FillInBands(QPainter& painter, const QRect& rect, const QColor& background) const;

    std::vector<sColumnPlace> m_columnPlaces;
    // Whether the style draws nothing for the panel of a row neither
    // selected nor alternate (known for m_probedStyle and a list in
    // m_probedState).
    const QStyle* m_probedStyle = nullptr;
    int m_probedState = 0;
    bool m_plainRowPanelEmpty = false;
};

// The window's one refresh tick: what was requested runs on the next tick
// (once per owner, however often it asked); a tick that ran nothing stops
// the timer. One timer for all panes of a window, so that they wake the
// program once per tick together.
class CRefreshTick final : public QTimer {
public:
    // The tick of the widget's window (made with the first request).
    static CRefreshTick& Of(QWidget& widget);
    // run returns whether it did anything; an owner that is gone is skipped.
    void Request(QObject* owner, std::function<bool()> run);

private:
    explicit CRefreshTick(QObject* parent);
    void Tick();

    std::vector<std::pair<QPointer<QObject>, std::function<bool()>>> m_waiting;
};

} // namespace tw::market_depth
