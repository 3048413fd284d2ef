#include "market_depth/ui/PaneList.h"

#include "platform/ui/BandedScrollBars.h"
#include "platform/ui/UiColor.h"
#include "platform/ui/UiFont.h"
#include "platform/ui/grid/CellPictures.h"
#include "platform/ui/grid/GridScrollBar.h"
#include "platform/ui/grid/LaidOutTexts.h"

#include <QApplication>
#include <QHeaderView>
#include <QImage>
#include <QItemSelectionModel>
#include <QPaintEvent>
#include <QPaintEngine>
#include <QPainter>
#include <QRect>
#include <QScrollBar>
#include <QSignalBlocker>

#include <algorithm>
#include <optional>

namespace tw::market_depth {

// ---- CPaneModel ----

CPaneModel::CPaneModel(std::vector<sColumn> columns, CL2Settings& settings, QObject* parent)
    : QAbstractTableModel(parent), m_columns(std::move(columns)), m_suffixes(m_columns.size()), m_settings(settings)
{
}

void CPaneModel::SetRows(int rows)
{
    if (rows == m_rows) {
        return;
    }
    if (rows > m_rows) {
        beginInsertRows(QModelIndex(), m_rows, rows - 1);
        m_rows = rows;
        endInsertRows();
    } else {
        beginRemoveRows(QModelIndex(), rows, m_rows - 1);
        m_rows = rows;
        endRemoveRows();
    }
}

void CPaneModel::Changed()
{
    if (m_rows > 0) {
        emit dataChanged(index(0, 0), index(m_rows - 1, static_cast<int>(m_columns.size()) - 1));
    }
}

void CPaneModel::SetCaptionSuffix(int column, const std::string& suffix)
{
    if (column >= 0 && static_cast<size_t>(column) < m_suffixes.size() && m_suffixes[static_cast<size_t>(column)] != suffix) {
        m_suffixes[static_cast<size_t>(column)] = suffix;
        emit headerDataChanged(Qt::Horizontal, column, column);
    }
}

int CPaneModel::rowCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : m_rows;
}

int CPaneModel::columnCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : static_cast<int>(m_columns.size());
}

QVariant CPaneModel::data(const QModelIndex& index, int role) const
{
    if (!index.isValid() || index.row() >= m_rows) {
        return {};
    }
    switch (role) {
    case Qt::DisplayRole:
        return DisplayText(index.row(), index.column());
    case Qt::ForegroundRole:
        return ForegroundOf(index.row(), index.column());
    case Qt::BackgroundRole:
        return BackgroundOf(index.row(), index.column());
    case Qt::TextAlignmentRole:
        return static_cast<int>(AlignmentOf(index.column()));
    default:
        return {};
    }
}

QString CPaneModel::DisplayText(int row, int column) const
{
    const std::string* shown = ShownText ? ShownText(row, column) : nullptr;
    if (shown != nullptr) {
        return ArrowColumns.count(column) != 0 ? SymbolFaceText(*shown) : QString::fromStdString(*shown);
    }
    const std::string text = Text ? Text(row, column) : std::string();
    return ArrowColumns.count(column) != 0 ? SymbolFaceText(text) : QString::fromStdString(text);
}

QColor CPaneModel::ForegroundOf(int row, int column) const
{
    return ToQColor(m_settings.Foreground(Code ? Code(row, column) : kTierDefault));
}

QColor CPaneModel::BackgroundOf(int row, int column) const
{
    return ToQColor(m_settings.Background(Code ? Code(row, column) : kTierDefault));
}

Qt::Alignment CPaneModel::AlignmentOf(int column) const
{
    return (m_columns[static_cast<size_t>(column)].right ? Qt::AlignRight : Qt::AlignLeft) | Qt::AlignVCenter;
}

QVariant CPaneModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (orientation != Qt::Horizontal || section < 0 || static_cast<size_t>(section) >= m_columns.size()) {
        return {};
    }
    if (role == Qt::DisplayRole) {
        return QString::fromStdString(m_columns[static_cast<size_t>(section)].caption +
                                      m_suffixes[static_cast<size_t>(section)]);
    }
    return {};
}

// ---- CPaneItemDelegate ----

namespace {

// Texts kept by one list: far more than the distinct texts of a screen.
constexpr int kKeptTexts = 4096;

} // namespace

void CPaneItemDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const
{
    const auto* textModel = dynamic_cast<const CPaneModel*>(index.model());
    const QString text = textModel != nullptr && index.row() < textModel->Rows()
                             ? textModel->DisplayText(index.row(), index.column())
                             : index.data(Qt::DisplayRole).toString();
    if ((option.state & (QStyle::State_HasFocus | QStyle::State_Selected)) != 0 || option.font != m_font ||
        text.contains(QLatin1Char('\n'))) {
        if (option.font != m_font) {
            m_texts.clear();
            m_font = option.font;
        }
        QStyledItemDelegate::paint(painter, option, index);
        return;
    }
    // A pane's model gives the cell's colours and alignment straight (what
    // its data gives, without the variants).
    if (textModel != nullptr && index.row() < textModel->Rows() && index.column() < textModel->columnCount()) {
        if (!PaintOfPane(*painter, option, *textModel, index.row(), index.column(), text, true, std::nullopt)) {
            QStyledItemDelegate::paint(painter, option, index); // elided
        }
        return;
    }
    // The text's place as Qt's item views give it: the cell less a margin
    // each side, the layout's size aligned in there.
    const int margin = Margin(option);
    const QRect room = option.rect.adjusted(margin, 0, -margin, 0);
    const sLayout layout = LaidOut(*painter, text);
    const QSize size = layout.size;
    if (size.width() > room.width()) {
        QStyledItemDelegate::paint(painter, option, index); // elided
        return;
    }
    std::optional<QColor> solid; // a plain background
    QBrush fill;                 // any other background
    if (const QVariant background = index.data(Qt::BackgroundRole); background.isValid()) {
        fill = qvariant_cast<QBrush>(background);
        if (fill.style() == Qt::SolidPattern) {
            solid = fill.color();
        }
    }
    if (text.isEmpty()) {
        if (solid) {
            painter->fillRect(option.rect, *solid);
        } else if (fill.style() != Qt::NoBrush) {
            painter->fillRect(option.rect, fill);
        }
        return;
    }
    Qt::Alignment align = option.displayAlignment;
    QColor pen = option.palette.color(QPalette::Text);
    if (const QVariant alignment = index.data(Qt::TextAlignmentRole); alignment.isValid()) {
        align = Qt::Alignment(alignment.toInt());
    }
    if (const QVariant foreground = index.data(Qt::ForegroundRole); foreground.isValid()) {
        pen = qvariant_cast<QBrush>(foreground).color();
    }
    const QRect place = QStyle::alignedRect(option.direction, align, size, room);
    DrawText(*painter, option, text, layout, place, solid, fill, pen, std::nullopt);
}

bool CPaneItemDelegate::PaintPlain(QPainter& painter, const QStyleOptionViewItem& option, const CPaneModel& pane,
                                   int row, int column) const
{
    // The checks paint makes, in its order, for a cell of a pane's model
    // in its rows; where paint would hand the cell on, so does this.
    if (option.font != m_font || row >= pane.Rows() || column >= pane.columnCount()) {
        return false;
    }
    const QString text = pane.DisplayText(row, column);
    if (text.contains(QLatin1Char('\n'))) {
        return false;
    }
    return PaintOfPane(painter, option, pane, row, column, text, false, false);
}

bool CPaneItemDelegate::PaintOfPane(QPainter& painter, const QStyleOptionViewItem& option, const CPaneModel& pane,
                                    int row, int column, const QString& text, bool translucent,
                                    std::optional<bool> clip) const
{
    // The text's place as Qt's item views give it: the cell less a margin
    // each side, the layout's size aligned in there.
    const int margin = Margin(option);
    const QRect room = option.rect.adjusted(margin, 0, -margin, 0);
    const sLayout layout = LaidOut(painter, text);
    const QSize size = layout.size;
    if (size.width() > room.width()) {
        return false;
    }
    const QColor back = pane.BackgroundOf(row, column);
    if (!translucent && back.alpha() != 255) {
        return false;
    }
    if (text.isEmpty()) {
        painter.fillRect(option.rect, back);
        return true;
    }
    const QRect place = QStyle::alignedRect(option.direction, pane.AlignmentOf(column), size, room);
    DrawText(painter, option, text, layout, place, back, QBrush(), pane.ForegroundOf(row, column), clip);
    return true;
}

namespace {

// How a text built from kept glyphs is drawn at its place: from the top
// left of a rect a pixel wider than its rounded size, so that its line
// (whose width the size rounds) lies inside and is never clipped.
constexpr int kKeptFlags = Qt::AlignLeft | Qt::AlignTop | Qt::TextSingleLine;

QRect KeptTextRect(const QRect& place)
{
    return place.adjusted(0, 0, 1, 0);
}

} // namespace

void CPaneItemDelegate::DrawText(QPainter& painter, const QStyleOptionViewItem& option, const QString& text,
                                 const sLayout& layout, const QRect& place, const std::optional<QColor>& solid,
                                 const QBrush& fill, const QColor& pen, std::optional<bool> clip) const
{
    CLaidOutTexts& texts = CLaidOutTexts::Instance();
    // A cell of a plain background is copied from its picture (the text is
    // clipped to the cell, so the picture holds every pixel it draws).
    if (solid) {
        if (std::optional<CCellPictures::sKey> key = KeyFor(painter, *solid)) {
            CCellPictures& pictures = CCellPictures::Instance();
            if (!m_inPass || m_fontIndex < 0) {
                m_fontIndex = pictures.FontIndex(option.font);
            }
            key->text = text;
            key->size = option.rect.size();
            key->place = place.translated(-option.rect.topLeft());
            key->pen = pen.rgba();
            key->font = m_fontIndex;
            const QPoint at = key->place.topLeft();
            // What key says of the painter (its format and resolution) is
            // not asked of it again for the text.
            const CCellPictures::sKey device = *key;
            // Where the list paints a region of several rectangles, the copy
            // is clipped to the cell: a cell inside one of them is copied on
            // the fast path, as under a single rectangle (the same pixels).
            const bool clipped = clip ? *clip : SeveralRects(painter);
            if (clipped) {
                painter.save();
                painter.setClipRect(option.rect, Qt::IntersectClip);
            }
            if (layout.laidOut == nullptr) {
                const QRect inPicture = KeptTextRect(key->place);
                const auto drawPicture = [&](QPainter& on) {
                    on.setFont(option.font);
                    on.setPen(pen);
                    texts.DrawOnFill(on, inPicture, kKeptFlags, text, option.font, *solid, device);
                };
                const QRect onCell = KeptTextRect(place);
                // Handed on by one reference, which the function holds
                // without a copy of its own on the heap.
                const auto drawByReference = [&drawPicture](QPainter& on) { drawPicture(on); };
                if (!pictures.DrawSeen(painter, option.rect.topLeft(), std::move(*key), drawByReference)) {
                    // Drawn straight only where the cell holds every pixel
                    // the text touches, as its picture would; else its
                    // picture is made now.
                    if (texts.StaysInside(painter, onCell, kKeptFlags, text, option.font, option.rect, device)) {
                        // In the cell's pen, as a picture is drawn.
                        const QPen before = painter.pen();
                        painter.setPen(pen);
                        texts.FillAndDraw(painter, option.rect, onCell, kKeptFlags, text, option.font, *solid, device);
                        painter.setPen(before);
                    } else {
                        // device is the key as it was before DrawSeen took it.
                        pictures.Draw(painter, option.rect.topLeft(), CCellPictures::sKey(device), drawByReference);
                    }
                }
            } else {
                pictures.Draw(painter, option.rect.topLeft(), std::move(*key), [&](QPainter& on) {
                    on.setFont(option.font);
                    on.setPen(pen);
                    on.drawStaticText(at, *layout.laidOut);
                });
            }
            if (clipped) {
                painter.restore();
            }
            return;
        }
    }
    if (solid) {
        painter.fillRect(option.rect, *solid);
    } else if (fill.style() != Qt::NoBrush) {
        painter.fillRect(option.rect, fill);
    }
    painter.save();
    painter.setFont(option.font);
    painter.setPen(pen);
    painter.setClipRect(option.rect, Qt::IntersectClip);
    if (layout.laidOut == nullptr) {
        texts.Draw(painter, KeptTextRect(place), kKeptFlags, text, option.font);
    } else {
        painter.drawStaticText(place.topLeft(), *layout.laidOut);
    }
    painter.restore();
}

int CPaneItemDelegate::Margin(const QStyleOptionViewItem& option) const
{
    if (m_inPass && m_marginKnown) {
        return m_margin;
    }
    const QWidget* widget = option.widget;
    const QStyle* style = widget != nullptr ? widget->style() : QApplication::style();
    const int margin = style->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, widget) + 1;
    if (m_inPass) {
        m_marginKnown = true;
        m_margin = margin;
    }
    return margin;
}

CPaneItemDelegate::sLayout CPaneItemDelegate::LaidOut(QPainter& painter, const QString& text) const
{
    auto kept = m_texts.find(text);
    if (kept == m_texts.end()) {
        if (m_texts.size() >= kKeptTexts) {
            m_texts.clear();
        }
        sKeptText laid;
        if (DefaultResolution(painter)) {
            if (const std::optional<QSizeF> size = CLaidOutTexts::Instance().LineSize(text, m_font, painter.device())) {
                laid.size = size->toSize();
                laid.fromGlyphs = true;
            }
        }
        kept = m_texts.insert(text, laid);
    }
    if (kept->fromGlyphs && DefaultResolution(painter)) {
        return {kept->size, nullptr};
    }
    if (!kept->prepared) {
        kept->laidOut = QStaticText(text);
        kept->laidOut.setTextFormat(Qt::PlainText);
        kept->laidOut.prepare(QTransform(), m_font);
        kept->size = kept->laidOut.size().toSize();
        kept->prepared = true;
    }
    return {kept->size, &kept->laidOut};
}

bool CPaneItemDelegate::DefaultResolution(QPainter& painter) const
{
    if (m_inPass && m_resolutionKnown) {
        return m_defaultResolution;
    }
    // A static text is laid out for the resolution an image is made with
    // (the screens'), whatever the device it is drawn on.
    static const int kImageResolution = QImage(1, 1, QImage::Format_ARGB32_Premultiplied).logicalDpiY();
    const QPaintDevice* device = painter.device();
    const bool same = device != nullptr && device->logicalDpiY() == kImageResolution;
    if (m_inPass) {
        m_resolutionKnown = true;
        m_defaultResolution = same;
    }
    return same;
}

bool CPaneItemDelegate::SeveralRects(QPainter& painter) const
{
    if (m_inPass && m_severalKnown) {
        return m_several;
    }
    const QPaintEngine* engine = painter.paintEngine();
    const bool several = engine != nullptr && !painter.hasClipping() && engine->systemClip().rectCount() > 1;
    if (m_inPass) {
        m_severalKnown = true;
        m_several = several;
    }
    return several;
}

std::optional<CCellPictures::sKey> CPaneItemDelegate::KeyFor(QPainter& painter, const QColor& back) const
{
    if (!m_inPass) {
        return CCellPictures::KeyFor(painter, back);
    }
    const QRgb rgba = back.rgba();
    for (const auto& [colour, key] : m_keys) {
        if (colour == rgba) {
            return key;
        }
    }
    return m_keys.emplace_back(rgba, CCellPictures::KeyFor(painter, back)).second;
}

// ---- CPaneList ----

CPaneList::CPaneList(QWidget* parent) : QTableView(parent)
{
    setItemDelegate(new CPaneItemDelegate(this));
    setVerticalScrollBar(new CGridScrollBar(Qt::Vertical, this));
    setHorizontalScrollBar(new CGridScrollBar(Qt::Horizontal, this));
    viewport()->setAutoFillBackground(false);
    viewport()->setAttribute(Qt::WA_OpaquePaintEvent);
    DrawScrollBarsInBands(*this);
    verticalScrollBar()->setAttribute(Qt::WA_OpaquePaintEvent);
    horizontalScrollBar()->setAttribute(Qt::WA_OpaquePaintEvent);
    // A change of the row count lays the view out again and with it repaints
    // every row in view, while the pane repaints the rows that changed
    // itself: the count only sets the scroll bars here, and rows that went
    // leave their place to the background.
    if (disconnect(verticalHeader(), SIGNAL(sectionCountChanged(int,int)), this, SLOT(rowCountChanged(int,int)))) {
        connect(verticalHeader(), &QHeaderView::sectionCountChanged, this, &CPaneList::RowCountChanged);
    }
}

void CPaneList::RowCountChanged(int before, int now)
{
    if (!SetRowRangeInPlace()) {
        updateGeometries();
    }
    if (now < before) {
        const int top = now == 0 ? 0 : rowViewportPosition(now - 1);
        if (top < 0) {
            viewport()->update();
        } else {
            const int bottom = now == 0 ? 0 : top + rowHeight(now - 1);
            viewport()->update(QRect(0, bottom, viewport()->width(), std::max(0, viewport()->height() - bottom)));
        }
    }
}

namespace {

// How many of header's shown sections, counted back from the last, fit in
// length pixels (at least one): a page of rows or columns as the table view
// counts it.
int SectionsInView(const QHeaderView& header, int length)
{
    int fit = 0;
    for (int size = 0, visual = header.count() - 1; visual >= 0; --visual) {
        const int logical = header.logicalIndex(visual);
        if (!header.isSectionHidden(logical)) {
            size += header.sectionSize(logical);
            if (size > length) {
                break;
            }
            ++fit;
        }
    }
    return std::max(fit, 1);
}

} // namespace

bool CPaneList::SetRowRangeInPlace()
{
    // The view's layout at a new row count sets the viewport's margins,
    // which lays both bars out and raises each above the other, so both bars
    // and the frame under them are painted whole at every row a list takes
    // in. With no vertical header, rows neither hidden nor moved and pages
    // counted in whole rows and columns, the margins, the headers' places
    // and the horizontal bar stay as they are; where the vertical bar also
    // stays shown or hidden and keeps its value, only its range and page
    // change, and those are set without telling the area. The bar repaints
    // itself when it looks different.
    QHeaderView& rows = *verticalHeader();
    QHeaderView& columns = *horizontalHeader();
    if (!rows.isHidden() || rows.hiddenSectionCount() != 0 || rows.sectionsMoved() ||
        verticalScrollMode() != ScrollPerItem || horizontalScrollMode() != ScrollPerItem ||
        sizeAdjustPolicy() != QAbstractScrollArea::AdjustIgnored) {
        return false;
    }
    const int headerHeight =
        columns.isHidden() ? 0 : std::min(std::max(columns.minimumHeight(), columns.sizeHint().height()), columns.maximumHeight());
    if (viewportMargins() != QMargins(0, headerHeight, 0, 0)) {
        return false;
    }
    // The page as the view reckons it: the viewport, or the largest it can
    // be where all rows and columns fit in that.
    QSize page = viewport()->size();
    const QSize largest = maximumViewportSize();
    if (largest.width() >= columns.length() && largest.height() >= rows.length()) {
        page = largest;
    }
    const int visibleColumns = columns.count() - columns.hiddenSectionCount();
    const int columnsInView = SectionsInView(columns, page.width());
    QScrollBar& across = *horizontalScrollBar();
    if (across.minimum() != 0 || across.maximum() != std::max(0, visibleColumns - columnsInView) ||
        across.pageStep() != columnsInView) {
        return false;
    }
    const int rowsInView = SectionsInView(rows, page.height());
    const int maximum = std::max(0, rows.count() - rowsInView);
    QScrollBar& bar = *verticalScrollBar();
    const bool shownAsBefore =
        verticalScrollBarPolicy() != Qt::ScrollBarAsNeeded || (bar.maximum() > bar.minimum()) == (maximum > 0);
    const bool keepsValue = bar.value() <= maximum && bar.sliderPosition() == bar.value();
    // At its end the view puts the last row at the bottom, which moves the
    // rows where the last one is cut; elsewhere the bar's value's row is at
    // the top, where the rows must already be.
    const bool atEnd = maximum > 0 && bar.value() == maximum;
    if (bar.minimum() != 0 || !shownAsBefore || !keepsValue || atEnd ||
        rows.offset() != (bar.value() < rows.count() ? rows.sectionPosition(bar.value()) : 0)) {
        return false;
    }
    const QSignalBlocker quiet(&bar);
    bar.setRange(0, maximum);
    bar.setPageStep(rowsInView);
    bar.setSingleStep(1);
    return true;
}

namespace {

// Bands below the 96 rows at which the raster engine splits its work.
constexpr int kBand = 88;

} // namespace

void CPaneList::changeEvent(QEvent* event)
{
    if (event->type() == QEvent::StyleChange || event->type() == QEvent::PaletteChange) {
        m_probedStyle = nullptr;
    }
    QTableView::changeEvent(event);
}

void CPaneList::paintEvent(QPaintEvent* event)
{
    const QRegion region = event->region();
    auto* delegate = dynamic_cast<CPaneItemDelegate*>(itemDelegate());
    if (const auto* pane = dynamic_cast<const CPaneModel*>(model()); pane != nullptr && delegate != nullptr) {
        QStyleOptionViewItem option;
        initViewItemOption(&option);
        if (PaintsItsOwnCells(pane, delegate, option)) {
            QPainter painter(viewport());
            delegate->BeginPass();
            PaintCells(painter, *pane, *delegate, option, region);
            delegate->EndPass();
            return;
        }
    }
    const QRect area = region.boundingRect();
    const QColor background = viewport()->palette().color(viewport()->backgroundRole());
    for (int top = area.top(); top <= area.bottom();) {
        int bottom = top + kBand;
        // Ends at the top of the row the band would cut, where that is below top.
        if (const int row = rowAt(bottom - 1); row >= 0 && rowViewportPosition(row) > top) {
            bottom = rowViewportPosition(row);
        }
        bottom = std::min(bottom, area.bottom() + 1);
        const QRegion band = region & QRect(area.left(), top, area.width(), bottom - top);
        if (!band.isEmpty()) {
            {
                QPainter painter(viewport());
                for (const QRect& part : band) {
                    painter.fillRect(part, background);
                }
            }
            QPaintEvent part(band);
            if (delegate != nullptr) {
                delegate->BeginPass();
            }
            QTableView::paintEvent(&part);
            if (delegate != nullptr) {
                delegate->EndPass();
            }
        }
        top = bottom;
    }
}

bool CPaneList::PaintsItsOwnCells(const CPaneModel* pane, const CPaneItemDelegate* delegate,
                                  const QStyleOptionViewItem& option)
{
    if (pane == nullptr || delegate == nullptr || alternatingRowColors() || !isLeftToRight() ||
        viewport()->testAttribute(Qt::WA_Hover) || state() == DraggingState) {
        return false;
    }
    // The view draws each cell's row panel through the style; for a row
    // neither selected nor alternate the styles draw nothing there (this
    // suite's own over Fusion), which is looked at once per style and
    // state of the list: one that draws something has its cells drawn the
    // view's way.
    if (m_probedStyle != style() || m_probedState != static_cast<int>(option.state)) {
        QImage probe(16, 16, QImage::Format_ARGB32_Premultiplied);
        probe.fill(Qt::transparent);
        {
            QPainter on(&probe);
            QStyleOptionViewItem plain = option;
            plain.rect = probe.rect();
            plain.palette.setCurrentColorGroup(QPalette::Normal);
            style()->drawPrimitive(QStyle::PE_PanelItemViewRow, &plain, &on, this);
        }
        bool empty = true;
        for (int y = 0; y < probe.height() && empty; ++y) {
            const auto* line = reinterpret_cast<const QRgb*>(probe.constScanLine(y));
            empty = std::all_of(line, line + probe.width(), [](QRgb pixel) { return pixel == 0; });
        }
        m_probedStyle = style();
        m_probedState = static_cast<int>(option.state);
        m_plainRowPanelEmpty = empty;
    }
    return m_plainRowPanelEmpty;
}

void CPaneList::FillInBands(QPainter& painter, const QRect& rect, const QColor& background) const
{
    for (int top = rect.top(); top <= rect.bottom(); top += kBand) {
        painter.fillRect(QRect(rect.left(), top, rect.width(), std::min(kBand, rect.bottom() + 1 - top)), background);
    }
}

void CPaneList::PaintCells(QPainter& painter, const CPaneModel& pane, const CPaneItemDelegate& delegate,
                           QStyleOptionViewItem& option, const QRegion& region)
{
    const QColor background = viewport()->palette().color(viewport()->backgroundRole());
    const QHeaderView& across = *horizontalHeader();
    const QHeaderView& down = *verticalHeader();
    if (across.count() == 0 || down.count() == 0) {
        for (const QRect& part : region) {
            FillInBands(painter, part, background);
        }
        return;
    }
    const bool grid = showGrid();
    const int gridSize = grid ? 1 : 0;
    const QColor gridColor =
        QColor::fromRgba(static_cast<QRgb>(style()->styleHint(QStyle::SH_Table_GridLineColor, &option, this)));
    const QPen gridPen(gridColor, 1, gridStyle());
    // The last pixel column and row the cells reach.
    const int lastX = across.length() - across.offset() - 1;
    const int lastY = down.length() - down.offset() - 1;
    const QModelIndex current = currentIndex();
    const bool focus = (hasFocus() || viewport()->hasFocus()) && current.isValid() && current.model() == &pane;
    const QItemSelectionModel* selection = selectionModel();
    const bool anySelected = selection != nullptr && selection->hasSelection();
    // Where each column in visual order stands, for the columns the region reaches.
    const QRect bounds = region.boundingRect();
    int firstColumn = across.visualIndexAt(bounds.left());
    int lastColumn = across.visualIndexAt(std::min(bounds.right(), lastX));
    firstColumn = firstColumn < 0 ? 0 : firstColumn;
    lastColumn = lastColumn < 0 ? across.count() - 1 : lastColumn;
    m_columnPlaces.clear();
    for (int visual = firstColumn; visual <= lastColumn; ++visual) {
        sColumnPlace place;
        place.logical = across.logicalIndex(visual);
        place.hidden = across.isSectionHidden(place.logical);
        place.x = columnViewportPosition(place.logical);
        place.width = columnWidth(place.logical);
        place.ownDelegate = itemDelegateForColumn(place.logical) != nullptr;
        m_columnPlaces.push_back(place);
    }
    // Under a region of several rectangles each is painted under a clip of
    // its own, so that a cell's picture is copied on the fast path; a cell
    // reaching into two of them is painted in each, clipped (the same pixels).
    const bool several = region.rectCount() > 1;
    for (const QRect& part : region) {
        if (several) {
            painter.setClipRect(part);
        }
        // Beside and below the cells, the background.
        if (part.right() > lastX) {
            FillInBands(painter, QRect(QPoint(std::max(part.left(), lastX + 1), part.top()), part.bottomRight()),
                        background);
        }
        if (part.bottom() > lastY && part.left() <= lastX) {
            FillInBands(painter,
                        QRect(QPoint(part.left(), std::max(part.top(), lastY + 1)),
                              QPoint(std::min(part.right(), lastX), part.bottom())),
                        background);
        }
        QRect dirty = part;
        dirty.setBottom(std::min(dirty.bottom(), lastY));
        dirty.setRight(std::min(dirty.right(), lastX));
        if (!dirty.isValid()) {
            continue;
        }
        // Grid lines one can see through show the background below them.
        if (grid && gridColor.alpha() != 255) {
            FillInBands(painter, dirty, background);
        }
        int left = across.visualIndexAt(dirty.left());
        int right = across.visualIndexAt(dirty.right());
        left = left < 0 ? 0 : left;
        right = right < 0 ? across.count() - 1 : right;
        int bottom = down.visualIndexAt(dirty.bottom());
        bottom = bottom < 0 ? down.count() - 1 : bottom;
        const int top = down.visualIndexAt(dirty.top());
        if (top < 0 || top > bottom) {
            continue;
        }
        for (int visualRow = top; visualRow <= bottom; ++visualRow) {
            const int row = down.logicalIndex(visualRow);
            if (down.isSectionHidden(row)) {
                continue;
            }
            const int rowY = rowViewportPosition(row);
            const int rowHigh = rowHeight(row) - gridSize;
            const bool rowDelegate = itemDelegateForRow(row) != nullptr;
            for (int visual = std::max(left, firstColumn); visual <= std::min(right, lastColumn); ++visual) {
                const sColumnPlace& place = m_columnPlaces[static_cast<size_t>(visual - firstColumn)];
                if (place.hidden) {
                    continue;
                }
                option.rect = QRect(place.x, rowY, place.width - gridSize, rowHigh);
                const bool isCurrent = focus && current.row() == row && current.column() == place.logical;
                const bool selected = anySelected && selection->isSelected(pane.index(row, place.logical));
                if (rowDelegate || place.ownDelegate || isCurrent || selected ||
                    !delegate.PaintPlain(painter, option, pane, row, place.logical)) {
                    painter.fillRect(option.rect, background);
                    PaintCellAsView(painter, option, pane.index(row, place.logical));
                }
            }
        }
        if (grid) {
            while (down.isSectionHidden(down.logicalIndex(bottom))) {
                --bottom;
            }
            const QPen before = painter.pen();
            painter.setPen(gridPen);
            for (int visualRow = top; visualRow <= bottom; ++visualRow) {
                const int row = down.logicalIndex(visualRow);
                if (down.isSectionHidden(row)) {
                    continue;
                }
                const int lineY = rowViewportPosition(row) + rowHeight(row) - gridSize;
                painter.drawLine(dirty.left(), lineY, dirty.right(), lineY);
            }
            for (int visual = left; visual <= right; ++visual) {
                const int column = across.logicalIndex(visual);
                if (across.isSectionHidden(column)) {
                    continue;
                }
                const int lineX = columnViewportPosition(column) + columnWidth(column) - gridSize;
                painter.drawLine(lineX, dirty.top(), lineX, dirty.bottom());
            }
            const bool leftAndTop = style()->styleHint(QStyle::SH_Table_AlwaysDrawLeftTopGridLines, &option, this) != 0;
            if (leftAndTop && across.isHidden()) {
                const int row = down.logicalIndex(top);
                if (!down.isSectionHidden(row) && rowViewportPosition(row) == dirty.top()) {
                    painter.drawLine(dirty.left(), dirty.top(), dirty.right(), dirty.top());
                }
            }
            if (leftAndTop && down.isHidden()) {
                const int column = across.logicalIndex(left);
                if (!across.isSectionHidden(column) && columnViewportPosition(column) == dirty.left()) {
                    painter.drawLine(dirty.left(), dirty.top(), dirty.left(), dirty.bottom());
                }
            }
            painter.setPen(before);
        }
    }
    if (several) {
        painter.setClipping(false);
    }
}

void CPaneList::PaintCellAsView(QPainter& painter, const QStyleOptionViewItem& option, const QModelIndex& index)
{
    QStyleOptionViewItem cell = option;
    if (selectionModel() != nullptr && selectionModel()->isSelected(index)) {
        cell.state |= QStyle::State_Selected;
    }
    if ((option.state & QStyle::State_Enabled) != 0) {
        QPalette::ColorGroup group = QPalette::Normal;
        if ((model()->flags(index) & Qt::ItemIsEnabled) == 0) {
            cell.state &= ~QStyle::State_Enabled;
            group = QPalette::Disabled;
        }
        cell.palette.setCurrentColorGroup(group);
    }
    if (index == currentIndex() && (hasFocus() || viewport()->hasFocus())) {
        cell.state |= QStyle::State_HasFocus;
    }
    style()->drawPrimitive(QStyle::PE_PanelItemViewRow, &cell, &painter, this);
    itemDelegateForIndex(index)->paint(&painter, cell, index);
}

// ---- CRefreshTick ----

namespace {

constexpr int kRefreshMs = 100;

} // namespace

CRefreshTick::CRefreshTick(QObject* parent) : QTimer(parent)
{
    setObjectName("depthRefreshTick");
    setInterval(kRefreshMs);
    connect(this, &QTimer::timeout, [this] { Tick(); });
}

CRefreshTick& CRefreshTick::Of(QWidget& widget)
{
    QWidget* window = widget.window();
    auto* tick = window->findChild<CRefreshTick*>("depthRefreshTick", Qt::FindDirectChildrenOnly);
    return tick != nullptr ? *tick : *new CRefreshTick(window);
}

void CRefreshTick::Request(QObject* owner, std::function<bool()> run)
{
    const bool waiting = std::any_of(m_waiting.begin(), m_waiting.end(),
                                     [owner](const auto& entry) { return entry.first == owner; });
    if (!waiting) {
        m_waiting.emplace_back(owner, std::move(run));
    }
    if (!isActive()) {
        start();
    }
}

void CRefreshTick::Tick()
{
    std::vector<std::pair<QPointer<QObject>, std::function<bool()>>> due;
    due.swap(m_waiting);
    bool ran = false;
    for (const auto& [owner, run] : due) {
        if (owner) {
            ran = run() || ran;
        }
    }
    if (!ran && m_waiting.empty()) {
        stop();
    }
}

} // namespace tw::market_depth
