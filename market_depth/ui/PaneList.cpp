#include "market_depth/ui/PaneList.h"

#include "platform/ui/BandedScrollBars.h"
#include "platform/ui/UiColor.h"
#include "platform/ui/UiFont.h"
#include "platform/ui/grid/CellPictures.h"
#include "platform/ui/grid/GridScrollBar.h"

#include <QApplication>
#include <QHeaderView>
#include <QPaintEvent>
#include <QPaintEngine>
#include <QPainter>
#include <QRect>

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
    // The text's place as Qt's item views give it: the cell less a margin
    // each side, the layout's size aligned in there.
    const QWidget* widget = option.widget;
    const QStyle* style = widget != nullptr ? widget->style() : QApplication::style();
    const int margin = style->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, widget) + 1;
    const QRect room = option.rect.adjusted(margin, 0, -margin, 0);
    auto kept = m_texts.find(text);
    if (kept == m_texts.end()) {
        if (m_texts.size() >= kKeptTexts) {
            m_texts.clear();
        }
        QStaticText laidOut(text);
        laidOut.setTextFormat(Qt::PlainText);
        laidOut.prepare(QTransform(), option.font);
        kept = m_texts.insert(text, laidOut);
    }
    const QSize size = kept->size().toSize();
    if (size.width() > room.width()) {
        QStyledItemDelegate::paint(painter, option, index); // elided
        return;
    }
    // The cell's colours and alignment: straight from a pane's model (what
    // its data gives, without the variants), else through the variants.
    const CPaneModel* pane = textModel;
    const bool direct = pane != nullptr && index.row() < pane->Rows() && index.column() < pane->columnCount();
    std::optional<QColor> solid; // a plain background
    QBrush fill;                 // any other background
    if (direct) {
        solid = pane->BackgroundOf(index.row(), index.column());
    } else if (const QVariant background = index.data(Qt::BackgroundRole); background.isValid()) {
        fill = qvariant_cast<QBrush>(background);
        if (fill.style() == Qt::SolidPattern) {
            solid = fill.color();
        }
    }
    auto fillBackground = [&] {
        if (solid) {
            painter->fillRect(option.rect, *solid);
        } else if (fill.style() != Qt::NoBrush) {
            painter->fillRect(option.rect, fill);
        }
    };
    if (text.isEmpty()) {
        fillBackground();
        return;
    }
    Qt::Alignment align = option.displayAlignment;
    QColor pen = option.palette.color(QPalette::Text);
    if (direct) {
        align = pane->AlignmentOf(index.column());
        pen = pane->ForegroundOf(index.row(), index.column());
    } else {
        if (const QVariant alignment = index.data(Qt::TextAlignmentRole); alignment.isValid()) {
            align = Qt::Alignment(alignment.toInt());
        }
        if (const QVariant foreground = index.data(Qt::ForegroundRole); foreground.isValid()) {
            pen = qvariant_cast<QBrush>(foreground).color();
        }
    }
    const QRect place = QStyle::alignedRect(option.direction, align, size, room);
    // A cell of a plain background is copied from its picture (the text is
    // clipped to the cell, so the picture holds every pixel it draws).
    if (solid) {
        if (std::optional<CCellPictures::sKey> key = KeyFor(*painter, *solid)) {
            CCellPictures& pictures = CCellPictures::Instance();
            key->text = text;
            key->size = option.rect.size();
            key->place = place.translated(-option.rect.topLeft());
            key->pen = pen.rgba();
            key->font = pictures.FontIndex(option.font);
            const QPoint at = key->place.topLeft();
            const QStaticText& laidOut = *kept;
            // Where the list paints a region of several rectangles, the copy
            // is clipped to the cell: a cell inside one of them is copied on
            // the fast path, as under a single rectangle (the same pixels).
            const bool clip = SeveralRects(*painter);
            if (clip) {
                painter->save();
                painter->setClipRect(option.rect, Qt::IntersectClip);
            }
            pictures.Draw(*painter, option.rect.topLeft(), std::move(*key), [&](QPainter& on) {
                on.setFont(option.font);
                on.setPen(pen);
                on.drawStaticText(at, laidOut);
            });
            if (clip) {
                painter->restore();
            }
            return;
        }
    }
    fillBackground();
    painter->save();
    painter->setFont(option.font);
    painter->setPen(pen);
    painter->setClipRect(option.rect, Qt::IntersectClip);
    painter->drawStaticText(place.topLeft(), *kept);
    painter->restore();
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
    updateGeometries();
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

void CPaneList::paintEvent(QPaintEvent* event)
{
    // Bands below the 96 rows at which the raster engine splits its work.
    constexpr int kBand = 88;
    const QRegion region = event->region();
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
            auto* delegate = dynamic_cast<CPaneItemDelegate*>(itemDelegate());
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
