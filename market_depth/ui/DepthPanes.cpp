/*
 * Fills the depth window's tables and repaints as little of them as it can. A pane gathers its
 * rows from the book or the quote store and passes their count to CPane::ShowRows, which asks back
 * for values, codes and texts and compares them with those last shown, so that just the changed
 * cells are updated. Updates come in through OnUpdate, which leaves a refresh pending until the
 * window's tick runs it, once for however many updates came. A pane's row data must be in place
 * before it calls ShowRows, and a change of looks that no value or code shows has to drop the kept
 * rows first.
 */
#include "market_depth/ui/DepthPanes.h"
#include "market_depth/engine/NumberTexts.h"
#include "common/TextUtil.h"

#include "client_framework/SettingsStore.h"
#include "platform/Registry.h"
#include "platform/ui/FrameWnd.h"
#include "platform/ui/UiColor.h"
#include "platform/ui/UiFont.h"

#include <QFontMetrics>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPainter>
#include <QPushButton>
#include <QRegion>
#include <QVBoxLayout>

#include <fmt/format.h>

#include <algorithm>
#include <bit>
#include <cstring>
#include <limits>
#include <optional>

namespace tw::market_depth {

namespace {

constexpr const char* kSettingsKey = "Software\\Korvex\\Tidewell\\DisplayApps\\MarketDepth\\ApplicationSettings";

// FixedText takes 0 to 15 digits, so a record's precision is brought into that range first: -1
// prints as 0 digits, 20 as 15.
std::string Fixed(double value, int precision)
{
    return FixedText(value, std::clamp(precision, 0, 15));
}

// The other documents' panes follow a sort change through this hint.
void Follow(CMainFrame& frame, int hint)
{
    frame.UpdateLevel2(hint);
}

// A zero time leaves the cell of an order empty, where the book rows hand a zero on to
// FormatDepthTime.
std::string FormatOrderTime(std::int64_t time)
{
    return time == 0 ? std::string() : FormatDepthTime(time);
}

// Columns 1 to 7 of a book row: price, size, order count, change, age,
// time and date.
std::string DepthCellText(const CDepthRecord& e, int column, std::int64_t lastTime)
{
    // These numbers serve two kinds of pane: the bid and ask panes pass their columns as they are,
    // the MMID pane takes 8 off its ask columns first, so 10 there is the size here. Moving a
    // column means changing BookColumns, MMIDColumns and DepthCellValue along with this.
    switch (column) {
    case 1: return Fixed(e.Price, e.Precision);
    case 2: return std::to_string(e.Size);
    case 3: return std::to_string(e.OrderCount);
    case 4: return Fixed(e.PriceChange, e.Precision);
    case 5: return FormatElapsed(lastTime, e.Time);
    case 6: return FormatDepthTime(e.Time);
    case 7: return FormatDepthDate(e.Date);
    default: return {};
    }
}

// What DepthCellText formats for columns 1 to 7 (the age: the whole
// seconds of both times, all that FormatElapsed reads); unknown for others.
CPane::sCellValue DepthCellValue(const CDepthRecord& e, int column, std::int64_t lastTime)
{
    // Equal values must mean equal texts, because ShowRows then keeps the old text without asking
    // for a new one. That is why the precision goes in beside a price: 10.5 at 2 digits and 10.5
    // at 4 print differently. A price is held by its bits, so even a NaN equals itself and is not
    // made anew at each refresh.
    switch (column) {
    case 1: return {std::bit_cast<std::int64_t>(e.Price), e.Precision, true};
    case 2: return {e.Size, 0, true};
    case 3: return {e.OrderCount, 0, true};
    case 4: return {std::bit_cast<std::int64_t>(e.PriceChange), e.Precision, true};
    // Last times of 61,200,000 and 61,900,000 both give 61, so an age is not made again between
    // them.
    case 5: return {lastTime / 1000000, e.Time / 1000000, true};
    case 6: return {e.Time, 0, true};
    case 7: return {e.Date, 0, true};
    default: return {};
    }
}

// A row's market maker id as one number (its five characters).
std::int64_t PackedMarketMaker(const CDepthRecord& e)
{
    // The zero start matters: the copy fills just the bytes of the id, and the rest must be the
    // same for equal ids. The id has to fit the eight bytes of the number. Bytes after a
    // terminator count too, so two records of one id may differ here, which costs no more than a
    // text made again.
    std::int64_t packed = 0;
    std::memcpy(&packed, e.MarketMaker, sizeof e.MarketMaker);
    return packed;
}

std::string FormatOrderId(const sDepthOrder& order)
{
    // A number wins over a market maker id, and N/A stands for an order with neither. The id may
    // fill its five characters without a terminator, hence strnlen.
    if (order.OrderId != 0) {
        return std::to_string(order.OrderId);
    }
    return order.MarketMaker[0] != '\0' ? std::string(order.MarketMaker, strnlen(order.MarketMaker, 5)) : "N/A";
}

std::vector<std::string> OrderTexts(const sDepthOrder& order, char side)
{
    // The cells stand in the order of OrderColumns. The side is passed in, since a search through
    // one side of the book labels its orders by the side searched.
    return {FormatOrderId(order),
            std::string(1, side),
            Fixed(order.Price, order.Precision),
            std::to_string(order.Size),
            std::to_string(order.Priority),
            FormatOrderTime(order.Time),
            FormatOrderDate(order.Date)};
}

} // namespace

// ---- CPane ----

CPane::CPane(CMainFrame& frame, const char* viewName, std::vector<CPaneModel::sColumn> columns, QWidget* parent)
    : QWidget(parent), m_frame(frame), m_viewName(viewName)
{
    setObjectName(viewName);
    // The model and the list have this pane as Qt parent, so they are deleted with it and need no
    // delete of their own.
    m_model = new CPaneModel(std::move(columns), frame.Settings(), this);
    m_list = new CPaneList(this);
    m_list->setObjectName(QString(viewName) + "List");
    m_list->setModel(m_model);
    m_list->setSelectionMode(QAbstractItemView::NoSelection);
    m_list->setEditTriggers(QAbstractItemView::NoEditTriggers);
    m_list->verticalHeader()->hide();
    m_list->horizontalHeader()->setSectionsMovable(true);
    m_list->horizontalHeader()->setHighlightSections(false);
    m_list->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(m_list, &QWidget::customContextMenuRequested,
            [this](const QPoint& at) { ShowMenu(m_list->viewport()->mapToGlobal(at)); });
    ApplyFontAndColors();
    // Gives the text kept by the last ShowRows, or null for a cell outside those rows: with
    // m_shownFirst at 10, row 12 is entry 2. While ShowRows compares, texts are being moved out of
    // the kept rows, so none is given then. The pointer holds until the next ShowRows or
    // ShowAllChanged.
    m_model->ShownText = [this](int row, int column) -> const std::string* {
        const int at = row - m_shownFirst;
        if (m_comparing || at < 0 || static_cast<size_t>(at) >= m_shownRows.size() ||
            static_cast<size_t>(column) >= m_shownRows[static_cast<size_t>(at)].size()) {
            return nullptr;
        }
        return &m_shownRows[static_cast<size_t>(at)][static_cast<size_t>(column)].text;
    };
    // Made after the model and the font are set on the list, which it works on. The window is
    // passed as null when the frame's window is not a QWidget.
    m_columns = std::make_unique<CPaneColumns>(viewName, *m_list, *m_model, dynamic_cast<QWidget*>(frame.Window()));
    m_columns->RestoreLayout();
}

CPane::~CPane()
{
    // Done in the destructor's body because the list and the model still exist here; QWidget's own
    // destructor, which deletes them as children, runs afterwards.
    m_columns->SaveLayout();
}

// The height is in tenths of a point, so 105 gives 10.5; zero or less gives 10 points. An empty
// face name falls back to Courier New, and a weight outside 100 to 900 to the normal one.
QFont ListFont(const sListFont& logFont)
{
    QFont font(logFont.faceName[0] != '\0' ? QString(logFont.faceName) : QString("Courier New"));
    font.setPointSizeF(logFont.height > 0 ? logFont.height / 10.0 : 10.0);
    font.setWeight(logFont.weight >= 100 && logFont.weight <= 900 ? static_cast<QFont::Weight>(logFont.weight)
                                                                    : QFont::Normal);
    font.setItalic(logFont.italic != 0);
    font.setUnderline(logFont.underline != 0);
    font.setStrikeOut(logFont.strikeOut != 0);
    return font;
}

void CPane::ApplyFontAndColors()
{
    const QFont font = ListFont(Settings().Font);
    m_list->setFont(font);
    // Font height plus 4 pixels, so a font 16 pixels high gives rows of 20. One default for the
    // whole list also keeps the rows equal in height, which ShowRows needs in order to scroll
    // pixels instead of painting them.
    m_list->verticalHeader()->setDefaultSectionSize(QFontMetrics(font).height() + 4);
    // Grid lines as the settings sheet chose them for this kind of list.
    const std::string view = m_viewName;
    const char* gridKey = view == "Level1View"                            ? "ShowLevel1Grid"
                          : view == "TimeAndSalesView" || view == "OrdersAtLevelView" ? "ShowTimeAndSalesGrid"
                                                                                 : "ShowLevel2Grid";
    m_list->setShowGrid(SettingsStore::Instance().GetBool(gridKey));
    QPalette palette = m_list->palette();
    palette.setColor(QPalette::Base, ToQColor(Settings().Background(kTierDefault)));
    palette.setColor(QPalette::Text, ToQColor(Settings().Foreground(kTierDefault)));
    m_list->setPalette(palette);
}

// Leaves one refresh pending, however many updates come before the tick runs it. Nothing happens
// while the pane has no refresh callback.
void CPane::RefreshSoon()
{
    // A pane with a refresh pending is on the tick's list until the tick
    // runs it, and updates come line by line: it is not looked for there
    // again, unless that tick is gone (its window closed after the pane
    // moved out of it), which never runs it.
    if (!m_refresh || (m_pending && m_tick != nullptr)) {
        return;
    }
    m_pending = true;
    // The tick is looked for among the window's children only when the pane
    // has none yet, or stands in another window than the one found.
    if (m_tick == nullptr || m_tick->parent() != window()) {
        m_tick = &CRefreshTick::Of(*this);
    }
    m_tick->Request(this, [this] { return RunPendingRefresh(); });
}

bool CPane::RunPendingRefresh()
{
    if (!m_pending) {
        return false;
    }
    // Cleared before the refresh runs, so that an update arriving during it can ask for another
    // one; cleared afterwards, that request would be lost.
    m_pending = false;
    m_refresh();
    return true;
}

// The base leaves the values unknown, and ShowRows then makes the text of each cell in view and
// compares the texts. A pane that does not override this is still right, just slower.
void CPane::CellValues(int, std::vector<sCellValue>&) const
{
}

// Brings the list to the given number of rows and repaints what differs from the last call.
// movedDown tells how many rows came in at the top, pushing the others down. The rows in view are
// found, matched with what was kept for them, and compared cell by cell on value, text and code;
// DirtyRects then turns the changed cells into rectangles to update. Rows out of view are neither
// made nor kept.
void CPane::ShowRows(int rows, int movedDown)
{
    // The new count goes in first, since rowAt and the row heights below are answered by the list
    // as it stands now.
    m_model->SetRows(rows);
    QWidget* viewport = m_list->viewport();
    const int first = rows == 0 ? 0 : std::max(0, m_list->rowAt(0));
    // rowAt gives -1 below the last row: five rows in a viewport with room for twenty give -1, so
    // last becomes 4. With no rows at all first is 0 and last is -1, and the loop over the rows
    // does not run.
    int last = m_list->rowAt(viewport->height() - 1);
    last = std::min(last < 0 ? rows - 1 : last, rows - 1);
    if (!m_list->isVisible() || viewport->height() <= 0) {
        last = first - 1; // nothing in view: everything counts as changed when it shows
    }
    if (movedDown > 0 && !m_shownRows.empty() && last >= first) {
        // The rows shown moved down: their pixels are moved as far (all rows
        // are of one height), and each row shown now stands for the row it
        // moved to. Only the rows that came in (or whose cells changed all
        // the same) are painted below. The children of the viewport stay
        // where they are.
        const int height = m_list->verticalHeader()->defaultSectionSize();
        const bool even = m_list->rowHeight(first) == height && m_list->rowHeight(last) == height;
        // Moving by the viewport's height or more would leave no old pixel to use. With rows of 20
        // pixels in a viewport of 400, 19 new rows are scrolled (380), while 20 drop the kept rows
        // and everything in view is painted.
        if (even && static_cast<long long>(movedDown) * height < viewport->height()) {
            viewport->scroll(0, movedDown * height, viewport->rect());
            // The kept row that stood at 0 now answers for row movedDown: after 3 new rows
            // m_shownFirst goes from 0 to 3, so row 3 is compared with entry 0, and rows 0 to 2
            // find no entry and count as new.
            m_shownFirst += movedDown;
        } else {
            m_shownRows.clear();
        }
    }
    const int columns = m_model->columnCount();
    // From here until the new rows are in place ShownText answers null, because the kept texts are
    // moved out one by one.
    m_comparing = true;
    // The rows shown before the last call are the room for the rows shown now.
    std::vector<ShownRow> shown = std::move(m_spareRows);
    shown.resize(static_cast<size_t>(std::max(0, last - first + 1)));
    // The rows with changed cells are the first changedRows of m_changedRows,
    // whose room (and their spans') is kept from call to call.
    size_t changedRows = 0;
    // Where each column stands in the viewport (none: hidden, of no width
    // or out of view, where nothing is painted), found when a cell of it
    // first changed; found again after a width set on the way (a column
    // widened for its text moves those after it).
    std::vector<sColumnSpan>& spans = m_columnSpans;
    spans.assign(static_cast<size_t>(columns), sColumnSpan{});
    const int viewportWidth = viewport->width();
    const auto spanOf = [&](int c) -> const std::optional<sSpan>& {
        sColumnSpan& column = spans[static_cast<size_t>(c)];
        if (!column.known) {
            column.known = true;
            const int width = m_list->isColumnHidden(c) ? 0 : m_list->columnWidth(c);
            const int left = width > 0 ? m_list->columnViewportPosition(c) : 0;
            if (width > 0 && left < viewportWidth && left + width > 0) {
                column.span = sSpan{left, width};
            }
        }
        return column.span;
    };
    for (int r = first; r <= last; ++r) {
        const int before = r - m_shownFirst;
        ShownRow* was = before >= 0 && static_cast<size_t>(before) < m_shownRows.size()
                            ? &m_shownRows[static_cast<size_t>(before)]
                            : nullptr;
        // Kept cells are matched by column number, so a row kept with another number of columns is
        // treated as new.
        if (was != nullptr && was->size() != static_cast<size_t>(columns)) {
            was = nullptr;
        }
        // Reset for each row, so that a column which CellValues skips is unknown rather than left
        // with the value of the row before.
        m_values.assign(static_cast<size_t>(columns), sCellValue{});
        CellValues(r, m_values);
        ShownRow& now = shown[static_cast<size_t>(r - first)];
        now.resize(static_cast<size_t>(columns));
        // The entry is claimed by ++changedRows only when the row turns out to have changed.
        // Otherwise the next row takes the same entry again, and the list grows no further than
        // the most changed rows seen in one call.
        if (m_changedRows.size() == changedRows) {
            m_changedRows.emplace_back();
        }
        sChangedRow& row = m_changedRows[changedRows];
        row.spans.clear();
        // A row with nothing kept for it is painted over its full width, so no spans are added for
        // its single cells below.
        if (was == nullptr) {
            row.spans.push_back({0, viewport->width()});
        }
        for (int c = 0; c < columns; ++c) {
            sShownCell& cell = now[static_cast<size_t>(c)];
            cell.value = m_values[static_cast<size_t>(c)];
            cell.code = m_model->Code ? m_model->Code(r, c) : kTierDefault;
            sShownCell* old = was != nullptr ? &(*was)[static_cast<size_t>(c)] : nullptr;
            bool same = false;
            if (old != nullptr && cell.value.known && old->value == cell.value) {
                // The same values: the same text, neither made nor measured again.
                cell.text = std::move(old->text);
                // The code is compared apart from the value: a row may take another colour while
                // its numbers stay, as when its market maker is highlighted.
                same = old->code == cell.code;
            } else {
                cell.text = m_model->Text ? m_model->Text(r, c) : std::string();
                if (m_columns->Shown(r, c, cell.text)) {
                    spans.assign(spans.size(), sColumnSpan{});
                }
                // A new value need not be a new text: a price going from 10.001 to 10.002 at two
                // digits still reads 10.00, and the cell is left alone.
                same = old != nullptr && old->text == cell.text && old->code == cell.code;
            }
            if (was != nullptr && !same) {
                if (const std::optional<sSpan>& span = spanOf(c)) {
                    row.spans.push_back(*span);
                }
            }
        }
        // The row's place is looked up only for a row that changed: most
        // rows of a refresh show what they showed.
        if (!row.spans.empty()) {
            row.top = m_list->rowViewportPosition(r);
            row.height = m_list->rowHeight(r);
            ++changedRows;
        }
    }
    for (const QRect& rect : DirtyRects(std::span<const sChangedRow>(m_changedRows.data(), changedRows), m_dirtyRects)) {
        viewport->update(rect);
    }
    // The first row and the kept rows belong together, as ShownText subtracts one to index the
    // other. Both are replaced before m_comparing is lowered, and the old rows go to m_spareRows
    // so the next call can use their memory.
    m_shownFirst = first;
    m_spareRows = std::move(m_shownRows);
    m_shownRows = std::move(shown);
    m_comparing = false;
}

// Copies the rectangles out, because the span returned points into a room that ends with this
// function.
std::vector<QRect> DirtyRects(std::span<const sChangedRow> changed)
{
    sDirtyRectsRoom room;
    const std::span<const QRect> rects = DirtyRects(changed, room);
    return {rects.begin(), rects.end()};
}

// Finds three covers of the changed cells and returns the cheapest: one rectangle per run of
// adjacent rows, one per column of changed cells, or the single bounding rectangle. The rows must
// come from top to bottom, since a run goes on only while the next row starts where the last one
// ended. The span returned points into room and holds until room is used again.
std::span<const QRect> DirtyRects(std::span<const sChangedRow> changed, sDirtyRectsRoom& room)
{
    if (changed.empty()) {
        return {};
    }
    // One per run of adjacent changed rows, and the bounding rectangle. The
    // runs lie one below the other with rows between them, so they are a
    // region of those rectangles as they stand.
    std::vector<QRect>& runs = room.runs;
    runs.clear();
    QRect bounds;
    // Rows 20 high at tops 0, 20 and 60 make two runs, 0 to 40 and 60 to 80. A run is as wide as
    // from its leftmost changed cell to its rightmost, so unchanged cells between them are covered
    // too.
    for (size_t i = 0; i < changed.size();) {
        int left = std::numeric_limits<int>::max();
        int right = std::numeric_limits<int>::min();
        int bottom = changed[i].top;
        size_t j = i;
        for (; j < changed.size() && changed[j].top == bottom; ++j) {
            for (const sSpan& span : changed[j].spans) {
                left = std::min(left, span.left);
                right = std::max(right, span.left + span.width);
            }
            bottom = changed[j].top + changed[j].height;
        }
        // The two edges start crossed, so a run whose rows have no spans leaves left above right
        // and adds no rectangle.
        if (left < right) {
            const QRect run(left, changed[i].top, right - left, bottom - changed[i].top);
            runs.push_back(run);
            // Uniting with a null QRect gives the other rectangle, so bounds needs no special case
            // for the first run.
            bounds |= run;
        }
        i = j;
    }
    // Changed cells that fill their bounding rectangle (a column of ages,
    // rows new to their places) are that rectangle.
    long long changedPixels = 0;
    // Two rows of 20 pixels with the same cell 50 wide changed give 2,000 pixels, which is their
    // bounding 50 by 40. Nothing smaller can cover them, and the other covers are not worked out.
    for (const sChangedRow& row : changed) {
        for (const sSpan& span : row.spans) {
            changedPixels += static_cast<long long>(span.width) * row.height;
        }
    }
    room.bounds.assign(1, bounds);
    if (changedPixels == static_cast<long long>(bounds.width()) * bounds.height()) {
        return room.bounds;
    }
    // One per column of changed cells, from its first changed row to its last.
    std::vector<std::pair<sSpan, QRect>>& byColumn = room.byColumn;
    byColumn.clear();
    for (const sChangedRow& row : changed) {
        for (const sSpan& span : row.spans) {
            // Spans are the same column when both left edge and width agree. The rectangle grows
            // over each row the span appears in, so unchanged rows between two changed ones are
            // covered as well.
            auto found = std::find_if(byColumn.begin(), byColumn.end(),
                                      [&](const auto& column) { return column.first == span; });
            if (found == byColumn.end()) {
                found = byColumn.insert(byColumn.end(), {span, QRect()});
            }
            found->second |= QRect(span.left, row.top, span.width, row.height);
        }
    }
    // What painting a region costs, in pixels: a cell painted under a
    // region of several rectangles costs about a quarter more (its copy is
    // clipped to it first; the rest of its painting is the same).
    auto cost = [](const auto& rects, size_t count) {
        long long pixels = 0;
        for (const QRect& rect : rects) {
            pixels += static_cast<long long>(rect.width()) * rect.height();
        }
        // Two rectangles of 400 pixels together cost 500, the 400 of one alone stay 400. Several
        // rectangles must therefore save more than a fifth of the pixels to beat one.
        return count > 1 ? pixels * 5 / 4 : pixels;
    };
    const long long boundsCost = static_cast<long long>(bounds.width()) * bounds.height();
    const long long runsCost = cost(runs, runs.size());
    // Columns side by side (no row new to its place spans them) cover the
    // sum of their pixels, and are one rectangle only where that fills
    // their bounds: their region is those rectangles as they stand, and
    // repainting them is repainting it. Else the region is made.
    std::sort(byColumn.begin(), byColumn.end(),
              [](const auto& a, const auto& b) { return a.first.left < b.first.left; });
    bool sideBySide = true;
    // The spans are sorted by left edge, so looking at neighbours is enough to find an overlap.
    // After a span at 0 of width 50 the next may start at 50; one at 40 overlaps, and so does the
    // full width of a new row.
    for (size_t i = 1; i < byColumn.size() && sideBySide; ++i) {
        sideBySide = byColumn[i].first.left >= byColumn[i - 1].first.left + byColumn[i - 1].first.width;
    }
    std::vector<QRect>& columns = room.columns;
    columns.clear();
    long long columnsCost = 0;
    if (sideBySide) {
        QRect covered;
        long long pixels = 0;
        for (const auto& [span, rect] : byColumn) {
            // Neighbours over the same rows are one rectangle, as in the region.
            if (!columns.empty() && columns.back().top() == rect.top() && columns.back().bottom() == rect.bottom() &&
                columns.back().right() + 1 == rect.left()) {
                columns.back().setRight(rect.right());
            } else {
                columns.push_back(rect);
            }
            covered |= rect;
            pixels += static_cast<long long>(rect.width()) * rect.height();
        }
        // The rectangles do not overlap, so a sum equal to the area around them means there is no
        // gap, and one rectangle can stand for them all.
        const bool one = pixels == static_cast<long long>(covered.width()) * covered.height();
        if (one) {
            columns.assign(1, covered);
        }
        columnsCost = one ? pixels : pixels * 5 / 4;
    } else {
        // Overlapping columns go through a QRegion, which splits them into rectangles that do not
        // overlap, so that no pixel is counted or painted twice.
        QRegion region;
        for (const auto& [span, rect] : byColumn) {
            region += rect;
        }
        columns.assign(region.begin(), region.end());
        columnsCost = cost(columns, columns.size());
    }
    // On equal cost runs win over columns, and the bounding rectangle wins over both. One cell of
    // 50 by 20 changed at tops 0 and 200 gives runs of 2,000 pixels, costing 2,500, against 11,000
    // for its column and for the bounds, so the runs are returned.
    if (runsCost < boundsCost && runsCost <= columnsCost) {
        return runs;
    }
    if (columnsCost < boundsCost) {
        return columns;
    }
    return room.bounds;
}

// Forgets what was shown, so the next ShowRows finds each row in view new and paints it whole.
// Needed where looks change without a value changing, such as a colour setting; a comparison alone
// would find nothing to do.
void CPane::ShowAllChanged()
{
    m_shownRows.clear();
    m_model->Changed();
}

void CPane::OnUpdate(int hint)
{
    if (hint == kHintAutosize) {
        m_columns->AutoSize();
    }
    // A data update keeps the shown rows, as comparing with them is what makes it cheap. Other
    // hints may have changed colours or settings, which the comparison cannot see.
    if (hint != kHintData) {
        ShowAllChanged();
    }
    RefreshSoon();
}

void CPane::ShowMenu(const QPoint& global)
{
    auto* window = dynamic_cast<CFrameWndEx*>(m_frame.Window());
    QMenu menu(this);
    // An entry without text is a separator. The doubled ampersand shows as one in a Qt menu, where
    // a single one would mark the next letter as a shortcut.
    const std::pair<uint32_t, const char*> items[] = {
        {cmd::kSettingsPopup, "Settings"},         {cmd::kAutosizePopup, "Auto size columns"},
        {0, nullptr},                              {cmd::kPrintPopup, "Print"},
        {cmd::kSavePopup, "Save"},                 {0, nullptr},
        {cmd::kLevel1Popup, "Level 1 View"},       {cmd::kLevel2Popup, "Level 2 View"},
        {cmd::kTimeAndSalesPopup, "Time && Sales"}, {cmd::kOrdersPopup, "Orders at Level"},
        {cmd::kTrackMMIDPopup, "Market Maker Highlight"}, {cmd::kPriceBarsPopup, "Price Bars"},
        {cmd::kSizeBarsPopup, "Size Bars"},
    };
    for (const auto& [id, text] : items) {
        if (text == nullptr) {
            menu.addSeparator();
            continue;
        }
        QAction* action = menu.addAction(text);
        if (window != nullptr) {
            const CCmdUI state = window->QueryCommandUI(id);
            // An action is made checkable only when it is checked, so the commands that are off,
            // or that have no such state, show no empty check box.
            action->setCheckable(state.m_checked);
            action->setChecked(state.m_checked);
        }
        connect(action, &QAction::triggered, [window, id = id] {
            if (window != nullptr) {
                window->OnCommand(id);
            }
        });
    }
    // exec returns only when the menu has closed, which is why the menu and its actions can live
    // on the stack.
    menu.exec(global);
}

// ---- CBookPane ----

namespace {

// Other code counts on these positions: columns 2 and 6 carry the sort marks and take the header
// clicks, 1 to 7 go to DepthCellText, and 0 and 8 are made by the pane itself.
std::vector<CPaneModel::sColumn> BookColumns(char side)
{
    const bool bid = side == 'B';
    return {{"MMID", false}, {bid ? "Bid" : "Ask", true}, {"Size", true}, {"Order Count", true},
            {"Change", true}, {"Age", true}, {bid ? "Bid Time" : "Ask Time", true}, {"Date", true},
            {"Description", false}};
}

// A strip that its pane paints. Its painting fills all of it with opaque
// colours, so what lies below (the pane, the splitter and its frame) is not
// painted first when it changes.
class CStrip final : public QWidget {
public:
    CStrip(std::function<void(QPainter&, const QRect&)> paint, QWidget* parent)
        : QWidget(parent), m_paint(std::move(paint))
    {
        setAttribute(Qt::WA_OpaquePaintEvent);
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        m_paint(painter, rect());
    }

private:
    std::function<void(QPainter&, const QRect&)> m_paint;
};

} // namespace

CBookPane::CBookPane(CMainFrame& frame, char side, QWidget* parent)
    : CPane(frame, side == 'B' ? "BidView" : "AskView", BookColumns(side), parent), m_side(side)
{
    // The flag tells PaintStrip what to add up: the price strip shows how many entries each level
    // has, the size strip how much size.
    m_priceStrip = new CStrip([this](QPainter& p, const QRect& r) { PaintStrip(p, r, false); }, this);
    m_sizeStrip = new CStrip([this](QPainter& p, const QRect& r) { PaintStrip(p, r, true); }, this);
    m_priceStrip->setObjectName("priceBars");
    m_sizeStrip->setObjectName("sizeBars");
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(m_priceStrip);
    layout->addWidget(m_list, 1);
    layout->addWidget(m_sizeStrip);
    Layout();
    m_model->Text = [this](int row, int column) { return CellText(row, column); };
    m_model->Code = [this](int row, int) {
        return row < static_cast<int>(m_walk.codes.size()) ? m_walk.codes[static_cast<size_t>(row)] : kTierDefault;
    };
    connect(m_list, &QTableView::clicked, [this](const QModelIndex& index) { OnRowClicked(index.row(), index.column()); });
    connect(m_list->horizontalHeader(), &QHeaderView::sectionClicked, [this](int column) { OnHeaderClicked(column); });
    SetRefresh([this] { Refresh(); });
    // The followed market makers: every piece between commas.
    CRegKey key;
    const RegRead<std::string> followed =
        key.Open(HKEY_CURRENT_USER, kSettingsKey, KEY_READ) ? key.ReadString(RegistryName()) : RegFault::NotFound;
    // A stored list of 1,024 characters or more is left out altogether, not cut.
    if (followed && followed->size() < 1024) {
        const std::string& value = *followed;
        size_t start = 0;
        // "ABCD,,EF" gives ABCD and EF, the empty piece between them being skipped. After a comma
        // at the very end start equals the size, which is still a valid place for substr; the
        // piece is empty and the loop ends.
        while (start <= value.size()) {
            const size_t comma = value.find(',', start);
            const std::string piece = value.substr(start, comma == std::string::npos ? std::string::npos : comma - start);
            if (!piece.empty()) {
                m_highlighted.insert(piece);
            }
            if (comma == std::string::npos) {
                break;
            }
            start = comma + 1;
        }
    }
    // The sort header comes first, since it also sets the sort order that Refresh walks the book
    // with.
    RefreshSortHeader();
    Refresh();
}

CBookPane::~CBookPane()
{
    // Writes the highlighted ids in the form the constructor reads, such as "ABCD,EF". Ids of
    // nothing but blanks are left out. An empty list is written too, so that clearing the last
    // highlight is remembered.
    std::string joined;
    for (const std::string& id : m_highlighted) {
        const std::string_view trimmed = TrimBlanks(id);
        if (trimmed.empty()) {
            continue;
        }
        joined += std::string(trimmed) + ",";
    }
    while (!joined.empty() && joined.back() == ',') {
        joined.pop_back();
    }
    CRegKey key;
    if (key.Create(HKEY_CURRENT_USER, kSettingsKey).Ok()) {
        key.SetStringValue(RegistryName(), joined);
    }
}

void CBookPane::Layout()
{
    // A strip that is switched off keeps a height of one pixel, which PaintStrip fills with the
    // background.
    m_priceStrip->setFixedHeight(SettingsStore::Instance().GetBool("ShowPriceBars") ? 10 : 1);
    m_sizeStrip->setFixedHeight(SettingsStore::Instance().GetBool("ShowSizeBars") ? 10 : 1);
}

void CBookPane::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
}

void CBookPane::RefreshSortHeader()
{
    const bool byTime = SettingsStore::Instance().GetBool("SortBidAskByTime");
    const bool ascending = SettingsStore::Instance().GetBool("SortBidAskAscending");
    const char* arrow = ascending ? " \u25B2" : " \u25BC";
    // The sorted column gets the arrow and the other one a diamond: sorted by time and ascending,
    // column 6 shows the up arrow and column 2 the diamond.
    m_model->SetCaptionSuffix(2, byTime ? " \u25C6" : arrow);
    m_model->SetCaptionSuffix(6, byTime ? arrow : " \u25C6");
    m_sortOrder = BidAskSortOrder(SettingsStore::Instance());
}

// The pane's own layout and sort order are brought up to date before the base asks for a refresh,
// which will read them.
void CBookPane::OnUpdate(int hint)
{
    if (hint == kHintPriceBars || hint == kHintSizeBars) {
        Layout();
    }
    if (hint == kHintSort) {
        RefreshSortHeader();
    }
    CPane::OnUpdate(hint);
}

void CBookPane::Refresh()
{
    const CDepthBook* book = m_frame.CurrentBook();
    if (book == nullptr) {
        m_walk = {};
    } else {
        sTierOptions options;
        options.side = m_side;
        options.sortOrder = m_sortOrder;
        options.showStale = SettingsStore::Instance().GetBool("ShowStaleOrders");
        options.showHighlight = SettingsStore::Instance().GetBool("ShowMMIDHighlight");
        options.showBanding = SettingsStore::Instance().GetBool("ShowBandingLevel2");
        options.highlighted = &m_highlighted;
        marketdata::sQuoteData quote;
        // Without a quote level1Price stays 0, and IsStale then calls no entry stale.
        if (m_frame.Level1Store().GetQuoteData(m_frame.L2Document().Symbol, quote)) {
            options.level1Price = m_side == 'B' ? quote.Bid.value : quote.Ask.value;
        }
        m_walk = ComputeTiers(*book, options);
    }
    m_rows.clear();
    m_shownSymbol = book == nullptr ? std::string() : m_frame.L2Document().Symbol;
    // The records are copied because the texts are asked for later, when the book may have
    // changed; the walk's pointers are dropped right after, so none outlives this refresh. The
    // walk's codes and sums stay, for the colours and the strips.
    for (const CDepthRecord* row : m_walk.rows) {
        m_rows.push_back(*row);
    }
    m_walk.rows.clear();
    ShowRows(static_cast<int>(m_rows.size()));
    // The strips follow the first levels' sizes and counts, repainted where
    // their segments would look otherwise than as last painted.
    for (const bool sizes : {false, true}) {
        QWidget* strip = sizes ? m_sizeStrip : m_priceStrip;
        const std::optional<sStripLook>& painted = m_stripsPainted[sizes ? 1 : 0];
        // A strip not painted so far has no look to compare with, so it is always asked to paint.
        if (!painted || !(*painted == StripLook(sizes, strip->width()))) {
            strip->update();
        }
    }
}

std::string CBookPane::CellText(int row, int column) const
{
    if (row < 0 || static_cast<size_t>(row) >= m_rows.size()) {
        return {};
    }
    const CDepthRecord& e = m_rows[static_cast<size_t>(row)];
    // The row's number is part of the text for an entry without an id: row 4 reads MD05 and Market
    // Depth Level 5. CellValues has to carry that number for such entries.
    switch (column) {
    case 0: return MarketMakerText(e, row + 1);
    case 8: return e.MarketMaker[0] != '\0' ? std::string(e.Description) : fmt::format("Market Depth Level {}", row + 1);
    default: return DepthCellText(e, column, m_frame.Level2Store().GetLastTimeOfDay());
    }
}

void CBookPane::CellValues(int row, std::vector<sCellValue>& values) const
{
    if (row < 0 || static_cast<size_t>(row) >= m_rows.size()) {
        return;
    }
    const CDepthRecord& e = m_rows[static_cast<size_t>(row)];
    const std::int64_t lastTime = m_frame.Level2Store().GetLastTimeOfDay();
    for (size_t c = 0; c < values.size(); ++c) {
        switch (c) {
        case 0: // the id, or the row's number without one
            // With an id the second number is 0, so an entry that moves to another row keeps its
            // text. Without one the row is in the text and so in the value: row 2 gives 3, for
            // MD03.
            values[c] = {PackedMarketMaker(e), e.MarketMaker[0] != '\0' ? 0 : row + 1, true};
            break;
        case 8: // the description (left to its text), or the row's number
            if (e.MarketMaker[0] == '\0') {
                values[c] = {0, row + 1, true};
            }
            break;
        default:
            values[c] = DepthCellValue(e, static_cast<int>(c), lastTime);
            break;
        }
    }
}

// Describes how a strip would look now, so Refresh can compare it with the look last painted. A
// strip that is off leaves widths and colours at their defaults, and changing sizes then ask for
// no painting.
CBookPane::sStripLook CBookPane::StripLook(bool sizes, int width) const
{
    sStripLook look;
    look.shown = SettingsStore::Instance().GetBool(sizes ? "ShowSizeBars" : "ShowPriceBars");
    look.background = Settings().Background(kTierDefault);
    if (look.shown) {
        const std::array<long long, kTierLevels>& values = sizes ? m_walk.sizes : m_walk.counts;
        const long long total = sizes ? m_walk.totalSize : m_walk.totalCount;
        // The segments are kept for each strip until the values, the total or the width change,
        // because Refresh and the painting that follows it ask for the same ones. Entry 0 holds
        // the counts, entry 1 the sizes.
        std::optional<sSegments>& kept = m_segments[sizes ? 1 : 0];
        if (!kept || kept->width != width || kept->total != total || kept->values != values) {
            kept = sSegments{values, total, width, BarSegments(values, total, width)};
        }
        look.widths = kept->widths;
        for (int level = 0; level < kTierLevels; ++level) {
            look.colours[static_cast<size_t>(level)] = Settings().Background(level);
        }
    }
    return look;
}

void CBookPane::PaintStrip(QPainter& painter, const QRect& rect, bool sizes) const
{
    const sStripLook look = StripLook(sizes, rect.width());
    // Noted for Refresh, which asks for a new painting only when the look differs from this one.
    m_stripsPainted[sizes ? 1 : 0] = look;
    // The whole strip is filled first: the widget is declared opaque, so Qt clears nothing beneath
    // it, and truncated segments may not reach the end.
    painter.fillRect(rect, ToQColor(look.background));
    if (!look.shown) {
        return;
    }
    // Asks grow from the left edge, bids from the right: the best levels
    // of both meet in the middle.
    int x = m_side == 'B' ? rect.right() + 1 : rect.left();
    for (int level = 0; level < kTierLevels; ++level) {
        const int w = look.widths[static_cast<size_t>(level)];
        if (w == 0) {
            continue; // a level with no share fills nothing (most, in a thin book)
        }
        if (m_side == 'B') {
            x -= w;
        }
        painter.fillRect(QRect(x, rect.top(), w, rect.height()), ToQColor(look.colours[static_cast<size_t>(level)]));
        if (m_side != 'B') {
            x += w;
        }
    }
}

void CBookPane::OnRowClicked(int row, int column)
{
    if (row < 0 || static_cast<size_t>(row) >= m_rows.size()) {
        return;
    }
    const CDepthRecord& entry = m_rows[static_cast<size_t>(row)];
    // While orders at level are shown a click picks the price level, in whatever column it falls,
    // and does not touch the highlight.
    if (SettingsStore::Instance().GetBool("ShowOrdersAtLevel")) {
        if (entry.Price > 0) {
            m_frame.ShowOrdersAtLevel(m_frame.L2Document().Symbol, m_side, entry.Price, entry.Precision);
        }
    } else if (column == 0 && SettingsStore::Instance().GetBool("ShowMMIDHighlight")) {
        const std::string id = MarketMakerText(entry, row + 1);
        // erase returns 0 for an id that was not in the set, so a click adds the id and the next
        // one takes it out.
        if (!m_highlighted.erase(id)) {
            m_highlighted.insert(id);
        }
    }
    OnUpdate(kHintData);
}

void CBookPane::OnHeaderClicked(int column)
{
    WriteSettingsToldByStore([&] {
        if (!SettingsStore::Instance().GetBool("ShowBidAsk")) {
            return true;
        }
        if (column == 2) {
            SettingsStore::Instance().SetBool("SortBidAskByTime", false);
        } else if (column == 6) {
            SettingsStore::Instance().SetBool("SortBidAskByTime", true);
        } else {
            return true;
        }
        // The direction turns with each accepted click, also when the click changes the column:
        // sorted by size ascending, a click on the time column gives time descending.
        SettingsStore::Instance().SetBool("SortBidAskAscending", !SettingsStore::Instance().GetBool("SortBidAskAscending"));
        // This pane takes up the new order itself before the hint goes out to the other panes.
        RefreshSortHeader();
        Follow(m_frame, kHintSort);
        return true;
    });
}

// ---- CMMIDPane ----

namespace {

std::vector<CPaneModel::sColumn> MMIDColumns()
{
    // Columns 9 to 15 repeat 1 to 7 for the ask side, exactly 8 further on; CellValues and
    // CellText both rely on that distance.
    return {{"MMID", false},        {"Bid", true},         {"B Size", true}, {"B Order Count", true},
            {"B Change", true},     {"B Age", true},       {"B Time", true}, {"B Date", true},
            {"Description", false}, {"Ask", true},         {"A Size", true}, {"A Order Count", true},
            {"A Change", true},     {"A Age", true},       {"A Time", true}, {"A Date", true}};
}

} // namespace

CMMIDPane::CMMIDPane(CMainFrame& frame, QWidget* parent) : CPane(frame, "MMIDView", MMIDColumns(), parent)
{
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 1, 0, 1);
    layout->addWidget(m_list);
    m_model->Text = [this](int row, int column) { return CellText(row, column); };
    m_model->Code = [this](int row, int) {
        return row < static_cast<int>(m_codes.size()) ? m_codes[static_cast<size_t>(row)] : kTierDefault;
    };
    m_model->SetCaptionSuffix(0, SettingsStore::Instance().GetBool("ShowMMIDHighlight") ? " \u25B2" : " \u25BC");
    SetRefresh([this] { Refresh(); });
    Refresh();
}

void CMMIDPane::OnUpdate(int hint)
{
    m_model->SetCaptionSuffix(0, SettingsStore::Instance().GetBool("ShowMMIDHighlight") ? " \u25B2" : " \u25BC");
    CPane::OnUpdate(hint);
}

void CMMIDPane::Refresh()
{
    const CDepthBook* book = m_frame.CurrentBook();
    // The longer side sets the number of rows; on rows past the end of the shorter one its cells
    // come from an empty record.
    const std::int64_t rows =
        book == nullptr ? 0 : std::max(book->GetRowCount('B', kSortMarketMaker), book->GetRowCount('A', kSortMarketMaker));
    const bool banding = SettingsStore::Instance().GetBool("ShowBandingLevel2");
    // Codes are kept for at most kMaxRowCodes rows, and the Code callback gives later rows the
    // default colour. With banding on, rows 0 and 10 get the major band, 5 and 15 the minor one.
    m_codes.assign(static_cast<size_t>(std::min<std::int64_t>(rows, kMaxRowCodes)), kTierDefault);
    for (size_t i = 0; i < m_codes.size(); ++i) {
        m_codes[i] = !banding ? kTierDefault : i % 10 == 0 ? kTierMajorBand : i % 5 == 0 ? kTierMinorBand : kTierDefault;
    }
    ShowRows(static_cast<int>(rows));
}

void CMMIDPane::CellValues(int row, std::vector<sCellValue>& values) const
{
    const CDepthBook* book = m_frame.CurrentBook();
    if (book == nullptr) {
        return;
    }
    // CellText has to choose the order in the same way. Otherwise the value would describe another
    // record than the text, and a changed cell could pass for unchanged.
    const int order = book->IsMarketMakerBook() ? kSortMarketMaker : kSortPriceSizeUp;
    const CDepthRecord* bid = book->GetRow('B', order, row);
    const CDepthRecord* ask = book->GetRow('A', order, row);
    static const CDepthRecord empty;
    const std::int64_t lastTime = m_frame.Level2Store().GetLastTimeOfDay();
    // Columns 0 and 8 (the id and the description) are left to their texts.
    for (size_t c = 1; c < values.size(); ++c) {
        if (c != 8) {
            // Columns 1 to 7 read the bid and 9 to 15 the ask: 10 becomes column 2, the size. A
            // side with no record in this row uses the empty one, so its cells still have known
            // values.
            const CDepthRecord& e = c < 8 ? (bid != nullptr ? *bid : empty) : (ask != nullptr ? *ask : empty);
            values[c] = DepthCellValue(e, static_cast<int>(c < 8 ? c : c - 8), lastTime);
        }
    }
}

std::string CMMIDPane::CellText(int row, int column) const
{
    const CDepthBook* book = m_frame.CurrentBook();
    if (book == nullptr) {
        return {};
    }
    const int order = book->IsMarketMakerBook() ? kSortMarketMaker : kSortPriceSizeUp;
    const CDepthRecord* bid = book->GetRow('B', order, row);
    const CDepthRecord* ask = book->GetRow('A', order, row);
    static const CDepthRecord empty;
    if (column == 0) {
        // The bid's record names the row if there is one, else the ask's; the description in
        // column 8 follows the same rule, so both speak of one record.
        return bid != nullptr ? MarketMakerText(*bid, row + 1) : ask != nullptr ? MarketMakerText(*ask, row + 1) : "";
    }
    if (column == 8) {
        const CDepthRecord* named = bid != nullptr ? bid : ask;
        if (named == nullptr) {
            return {};
        }
        return named->MarketMaker[0] != '\0' ? std::string(named->Description)
                                             : fmt::format("Market Depth Level {}", row + 1);
    }
    const CDepthRecord& e = column < 8 ? (bid != nullptr ? *bid : empty) : (ask != nullptr ? *ask : empty);
    return DepthCellText(e, column < 8 ? column : column - 8, m_frame.Level2Store().GetLastTimeOfDay());
}

// ---- COrdersAtLevelPane ----

namespace {

std::vector<CPaneModel::sColumn> OrderColumns()
{
    return {{"Order ID", false}, {"Side", false}, {"Price", true}, {"Size", true},
            {"Priority", true},  {"Time", true},  {"Date", true}};
}

} // namespace

COrdersAtLevelPane::COrdersAtLevelPane(CMainFrame& frame, QWidget* parent)
    : CPane(frame, "OrdersAtLevelView", OrderColumns(), parent)
{
    auto* bar = new QWidget(this);
    bar->setFixedHeight(32);
    auto* row = new QHBoxLayout(bar);
    row->setContentsMargins(4, 4, 4, 4);
    row->addWidget(new QLabel("Lookup by price:", bar));
    m_edit = new QLineEdit(bar);
    m_edit->setObjectName("lookupPrice");
    m_edit->setAlignment(Qt::AlignRight);
    m_edit->setFixedWidth(70);
    row->addWidget(m_edit);
    // connect copies each function, so the buttons go on working after this array is gone.
    const std::pair<const char*, std::function<void()>> buttons[] = {
        {"Bid", [this] { LookupByPrice('B'); }},
        {"Ask", [this] { LookupByPrice('A'); }},
        {"Find Stale Orders", [this] { FindStaleOrders(); }},
    };
    for (const auto& [text, action] : buttons) {
        auto* button = new QPushButton(text, bar);
        button->setObjectName(text);
        connect(button, &QPushButton::clicked, action);
        row->addWidget(button);
    }
    row->addStretch(1);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(bar);
    layout->addWidget(m_list, 1);
    // A message such as the one for no orders is a row of a single cell, and its other columns
    // read as empty.
    m_model->Text = [this](int r, int c) {
        const auto& cells = m_shown[static_cast<size_t>(r)];
        return static_cast<size_t>(c) < cells.size() ? cells[static_cast<size_t>(c)] : std::string();
    };
    m_model->Code = [this](int r, int) {
        // The list of stale orders is not painted in the stale colour, which marks a looked-up
        // level that is itself better than the quote.
        if (!m_staleList && LevelIsStale()) {
            return static_cast<int>(kTierStale);
        }
        if (!SettingsStore::Instance().GetBool("ShowBandingOrdersAtLevel")) {
            return static_cast<int>(kTierDefault);
        }
        return r % 10 == 0 ? static_cast<int>(kTierMajorBand) : r % 5 == 0 ? static_cast<int>(kTierMinorBand)
                                                                           : static_cast<int>(kTierDefault);
    };
    // Nothing is loaded here as in the other panes: there is no level to show until SetLevel gives
    // one or a button is pressed.
    SetRefresh([this] { Refresh(); });
}

std::string COrdersAtLevelPane::NoOrdersText() const
{
    return fmt::format("No orders at {} {}", m_levelSide == 'B' ? "Bid" : "Ask", Fixed(m_price, m_precision));
}

// A bid level above the bid quote is stale, an ask level below the ask quote is: 10.05 against a
// bid of 10.02, or 10.01 against an ask of 10.03. Without a level, or a quote above 0 on that
// side, nothing is.
bool COrdersAtLevelPane::LevelIsStale() const
{
    if (m_levelSide == 0 || m_price <= 0) {
        return false;
    }
    marketdata::sQuoteData quote;
    if (!m_frame.Level1Store().GetQuoteData(m_symbol, quote)) {
        return false;
    }
    return m_levelSide == 'B' ? quote.Bid.value > 0 && m_price > quote.Bid.value
                              : quote.Ask.value > 0 && quote.Ask.value > m_price;
}

void COrdersAtLevelPane::SetLevel(const std::string& symbol, char side, double price, int precision)
{
    // Compared before the fields are overwritten. Asking again for the same level does not load it
    // again.
    const bool changed = symbol != m_symbol || side != m_levelSide || price != m_price;
    m_symbol = symbol;
    m_levelSide = side;
    m_price = price;
    m_precision = precision;
    m_staleList = false;
    if (changed) {
        LoadLevel();
    }
}

void COrdersAtLevelPane::LoadLevel()
{
    m_shown.clear();
    Refresh();
    m_list->resizeColumnsToContents();
}

void COrdersAtLevelPane::Refresh()
{
    if (m_staleList) {
        return; // the stale list stays as found
    }
    std::vector<std::vector<std::string>> rows;
    const CDepthBook* book = m_symbol.empty() ? nullptr : m_frame.Intake().FindSymbol(m_symbol);
    if (book != nullptr && m_levelSide != 0) {
        const CDepthRecord* level = book->FindLevel(m_levelSide, m_price);
        // A level marked as removed counts as absent, and the message for no orders takes its
        // place.
        if (level != nullptr && level->Removed == 0) {
            for (const auto& [key, order] : level->Orders) {
                rows.push_back(OrderTexts(*order, order->Side));
            }
        }
        if (rows.empty()) {
            rows.push_back({NoOrdersText()});
        }
    }
    // The Text callback indexes m_shown by row, so the new rows must be in place before ShowRows
    // asks for them, and the count passed on has to be theirs.
    m_shown = std::move(rows);
    ShowRows(static_cast<int>(m_shown.size()));
}

void COrdersAtLevelPane::LookupByPrice(char side)
{
    const std::string symbol = m_frame.L2Document().Symbol;
    const QString text = m_edit->text().trimmed();
    if (symbol.empty() || text.isEmpty()) {
        return;
    }
    bool ok = false;
    const double price = text.toDouble(&ok);
    if (!ok || !(price > 0)) {
        return;
    }
    int precision = 4;
    if (const CDepthBook* book = m_frame.Intake().FindSymbol(symbol)) {
        // The precision comes from the level itself, else from the best row of that side, else
        // stays at 4. It affects just how the price is printed, not which level is found.
        if (const CDepthRecord* level = book->FindLevel(side, price)) {
            precision = level->Precision;
        } else if (const CDepthRecord* best = book->GetRow(side, kSortPriceSizeUp, 0)) {
            precision = best->Precision;
        }
    }
    SetLevel(symbol, side, price, precision);
}

void COrdersAtLevelPane::FindStaleOrders()
{
    const std::string symbol = m_frame.L2Document().Symbol;
    const CDepthBook* book = m_frame.Intake().FindSymbol(symbol);
    if (book == nullptr) {
        return;
    }
    marketdata::sQuoteData quote;
    m_shown.clear();
    // Both quotes must be above 0, as the search goes through both sides and needs a price to
    // compare with on each.
    if (!m_frame.Level1Store().GetQuoteData(symbol, quote) || !(quote.Bid.value > 0) || !(quote.Ask.value > 0)) {
        m_shown.push_back({"No L1 data available for stale detection"});
    } else {
        // The symbol is kept and the side set to 0. So OnUpdate still empties the list when the
        // document turns to another symbol, but asks for no refresh, and LevelIsStale answers no.
        m_symbol = symbol;
        m_levelSide = 0;
        m_price = 0;
        m_precision = 4;
        for (const char side : {'B', 'A'}) {
            const double l1 = side == 'B' ? quote.Bid.value : quote.Ask.value;
            for (std::int64_t i = 0; i < book->GetRowCount(side, kSortPrice); ++i) {
                const CDepthRecord* row = book->GetRow(side, kSortPriceSizeUp, i);
                if (row != nullptr && (side == 'B' ? row->Price > l1 : row->Price < l1)) {
                    // A stale row brings in all of its orders. With a bid quote of 10.02 the
                    // orders of a bid row at 10.05 are listed, those at 10.02 are not.
                    for (const auto& [key, order] : row->Orders) {
                        m_shown.push_back(OrderTexts(*order, side));
                    }
                }
            }
        }
        if (m_shown.empty()) {
            m_shown.push_back({"No stale orders found"});
        }
    }
    // Makes Refresh return at once, so that a pending refresh does not replace the list; SetLevel
    // lowers it again.
    m_staleList = true;
    ShowAllChanged();
    ShowRows(static_cast<int>(m_shown.size()));
    m_list->resizeColumnsToContents();
}

void COrdersAtLevelPane::OnUpdate(int hint)
{
    (void)hint;
    if (!m_symbol.empty() && m_symbol != m_frame.L2Document().Symbol) {
        // The level belongs to the symbol the document has left. A refresh still waiting on the
        // tick is cancelled, and the pane is emptied at once instead.
        CancelRefresh();
        m_symbol.clear();
        m_levelSide = 0;
        m_price = 0;
        m_staleList = false;
        m_shown.clear();
        m_model->SetRows(0);
        return;
    }
    if (!m_symbol.empty() && m_levelSide != 0) {
        RefreshSoon();
    }
}

// ---- CLevel1Pane ----

namespace {

std::vector<CPaneModel::sColumn> Level1PaneColumns()
{
    std::vector<CPaneModel::sColumn> columns;
    for (const sLevel1Column& column : Level1Columns()) {
        columns.push_back({column.caption, column.kind != 0 && column.kind != 3});
    }
    return columns;
}

} // namespace

CLevel1Pane::CLevel1Pane(CMainFrame& frame, QWidget* parent) : CPane(frame, "Level1View", Level1PaneColumns(), parent)
{
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(m_list);
    m_model->ArrowColumns = {14};
    // The list has a single row, so the row number is ignored and the column alone picks the cell.
    m_model->Text = [this](int, int c) {
        return static_cast<size_t>(c) < m_cells.size() ? m_cells[static_cast<size_t>(c)].text : std::string();
    };
    m_model->Code = [this](int, int c) {
        return static_cast<size_t>(c) < m_cells.size() ? m_cells[static_cast<size_t>(c)].code
                                                       : static_cast<int>(kTierDefault);
    };
    SetRefresh([this] { Refresh(); });
    Refresh();
}

void CLevel1Pane::OnUpdate(int hint)
{
    CPane::OnUpdate(hint);
}

void CLevel1Pane::CellValues(int, std::vector<sCellValue>& values) const
{
    for (size_t c = 0; c < values.size() && c < m_made.size(); ++c) {
        // The number a cell got when it was last made stands for its content. It changes only when
        // Refresh makes the cell again, so an equal number means an equal text.
        values[c] = {m_made[c], 0, true};
    }
}

void CLevel1Pane::Refresh()
{
    const std::string& symbol = m_frame.L1Document().Symbol;
    const marketdata::CL1SymbolRec* record = symbol.empty() ? nullptr : m_frame.Level1Store().FindSymbol(symbol);
    // A record may exist before anything came in for it; until a quote or fundamentals arrive the
    // list stays without a row.
    if (record == nullptr || (!record->QuoteReceived() && !record->FundamentalsReceived())) {
        m_cells.clear();
        m_sources.clear();
        m_made.clear();
        ShowRows(0);
    } else {
        // Only the cells whose sources changed are made again. The sources
        // are read into the room of those of the refresh before last.
        std::vector<sLevel1Source>& sources = m_nextSources;
        Level1Sources(*record, symbol, sources);
        // The sizes differ on the first refresh and after the lists were cleared; there is then
        // nothing to compare with, and each cell is made.
        const bool all = m_cells.size() != sources.size() || m_sources.size() != sources.size();
        m_cells.resize(sources.size());
        m_made.resize(sources.size());
        bool made = all;
        for (size_t c = 0; c < sources.size(); ++c) {
            if (all || !(sources[c] == m_sources[c])) {
                m_cells[c] = Level1CellOf(static_cast<int>(c), sources[c]);
                // The counter goes on over clears and symbol changes, so a cell made again cannot
                // by chance match the number of one still kept. If one cell changes after 40 makes
                // it gets 41, and the others keep theirs.
                m_made[c] = ++m_makes;
                made = true;
            }
        }
        // sources refers to m_nextSources, so the swap makes the new ones current and leaves the
        // old ones as memory for the next refresh. It has to follow the loop, which compares the
        // two.
        m_sources.swap(sources);
        // A row of the cells it showed shows nothing new.
        if (made || !KnowsWhatItShows()) {
            ShowRows(1);
        }
    }
}

// ---- CTimeAndSalesPane ----

namespace {

std::vector<CPaneModel::sColumn> TradeColumns()
{
    return {{"Time", false}, {"Price", true}, {"Size", true}, {"Bid", true}, {"Ask", true}, {"Change", true}};
}

} // namespace

CTimeAndSalesPane::CTimeAndSalesPane(CMainFrame& frame, QWidget* parent)
    : CPane(frame, "TimeAndSalesView", TradeColumns(), parent)
{
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(m_list);
    m_model->Text = [this](int r, int c) { return m_rows[static_cast<size_t>(r)].texts[static_cast<size_t>(c)]; };
    m_model->Code = [this](int r, int) { return m_rows[static_cast<size_t>(r)].code; };
    SetRefresh([this] { Refresh(); });
    Refresh();
}

void CTimeAndSalesPane::OnUpdate(int hint)
{
    CPane::OnUpdate(hint);
}

void CTimeAndSalesPane::CellValues(int row, std::vector<sCellValue>& values) const
{
    if (row >= 0 && static_cast<size_t>(row) < m_rows.size()) {
        for (sCellValue& value : values) {
            // A trade's texts do not change once made, so its sequence stands for each cell of the
            // row, wherever the row moves.
            value = {m_rows[static_cast<size_t>(row)].sequence, 0, true};
        }
    }
}

void CTimeAndSalesPane::Refresh()
{
    const std::string& symbol = m_frame.L1Document().Symbol;
    const marketdata::CL1SymbolRec* record = symbol.empty() ? nullptr : m_frame.Level1Store().FindSymbol(symbol);
    if (record != nullptr) {
        const auto& trades = record->GetTimeAndSales();
        // An empty trade list or another symbol starts the rows over. Otherwise the rows stay, and
        // only newer trades are added to them.
        if (trades.empty() || symbol != m_symbol) {
            m_symbol = symbol;
            if (!m_rows.empty()) {
                ForgetShown(); // another symbol's trades may come with the same sequences
            }
            m_rows.clear();
        }
        const bool wasEmpty = m_rows.empty();
        // The newest row is in front, so its sequence is the highest held. With no rows -1 lets
        // trades through from sequence 0 on.
        const std::int32_t top = wasEmpty ? -1 : m_rows.front().sequence;
        std::vector<sTradeRow> fresh;
        // Runs from the newest trade back to the first one already held: with top at 40, trades
        // 43, 42, 41, 40 give three new rows. TradeRow also gets the next older trade, or null for
        // the last in the list.
        for (auto it = trades.begin(); it != trades.end() && it->sequence > top; ++it) {
            const auto next = std::next(it);
            fresh.push_back(TradeRow(*it, next == trades.end() ? nullptr : &*next));
        }
        // Rows whose texts are fixed once made, none new: nothing to show anew.
        if (!wasEmpty && fresh.empty() && KnowsWhatItShows()) {
            return;
        }
        m_rows.insert(m_rows.begin(), std::make_move_iterator(fresh.begin()), std::make_move_iterator(fresh.end()));
        // The rows cut off are at the end and so the oldest; the new ones in front stay.
        if (m_rows.size() > kMaxRows) {
            m_rows.resize(kMaxRows);
        }
        // Rows come in at the top: every row in view moves down by as many
        // rows; the count grows at the end until the list is full.
        ShowRows(static_cast<int>(m_rows.size()), wasEmpty ? 0 : static_cast<int>(fresh.size()));
    }
}

} // namespace tw::market_depth
