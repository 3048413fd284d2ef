#include "platform/ui/chart/ChartWidget.h"

#include <QBackingStore>
#include <QGuiApplication>
#include <QMouseEvent>
#include <QPaintEngine>
#include <QPainter>
#include <QResizeEvent>

#include <cmath>
#include <cstring>
#include <utility>

namespace tw {

CChartWidget::CChartWidget(QWidget* parent) : QWidget(parent)
{
    setAttribute(Qt::WA_OpaquePaintEvent);
    setMouseTracking(true);
    m_control.SetWindowSize(width(), height());
    m_control.SetRepaintHandler([this] { AskRepaint(); });
}

CChartWidget::sPlans CChartWidget::PlansOf(const CChartControl& control) const
{
    // Every drawing of the window is made at the resolution of the kept
    // backgrounds (straight into the window only where its is the same).
    return {chartpaint::UnderPlan(control), chartpaint::OverPlan(control, m_under)};
}

void CChartWidget::AskRepaint()
{
    m_changed = true;
    m_asked.reset();
    if (!m_shown || !isVisible()) {
        update();
        return;
    }
    sPlans plans = PlansOf(m_control);
    QRegion region = plans.under == m_shown->under ? chartpaint::ChangedRegion(m_shown->over, plans.over, rect())
                                                   : QRegion(rect());
    update(region);
    // The control changes only through asking again: the paint that
    // follows draws these plans.
    m_asked = sAsked{std::move(plans), std::move(region), m_shownRender};
}

bool CChartWidget::PaintsIntoWindow(const QPainter& painter) const
{
    QBackingStore* store = backingStore();
    const QPaintEngine* engine = painter.paintEngine();
    return store != nullptr && engine != nullptr && engine->paintDevice() == store->paintDevice();
}

void CChartWidget::Showed(const QRegion& region, const sPlans& plans, int render, bool unchanged,
                          const QRegion* changed)
{
    if (m_shown && render == m_shownRender) {
        return;
    }
    if (m_shown && unchanged && !m_changed && plans == *m_shown) {
        m_shownRender = render; // the same pixels as the one shown, outside the region too
        return;
    }
    // Outside the region the window keeps the drawing it showed: it shows
    // this one there too where the two differ only inside the region.
    const bool whole = QRegion(rect()).subtracted(region).isEmpty();
    if (whole || (m_shown && plans.under == m_shown->under &&
                  (changed != nullptr ? *changed : chartpaint::ChangedRegion(m_shown->over, plans.over, rect()))
                      .subtracted(region)
                      .isEmpty())) {
        m_shown = plans;
        m_shownRender = render;
        m_changed = false;
        return;
    }
    // Two drawings show in parts: the whole window is painted again.
    m_shown.reset();
    update();
}

void CChartWidget::DrawToDC(QPainter& painter, const QRect& target) const
{
    const int w = m_control.WindowWidth();
    const int h = m_control.WindowHeight();
    if (w <= 0 || h <= 0 || target.isEmpty()) {
        return;
    }
    painter.save();
    painter.translate(target.topLeft());
    painter.scale(static_cast<double>(target.width()) / w, static_cast<double>(target.height()) / h);
    painter.setClipRect(QRect(0, 0, w, h));
    PaintChart(m_control, painter);
    painter.restore();
}

QImage CChartWidget::Render() const
{
    QImage image(std::max(m_control.WindowWidth(), 1), std::max(m_control.WindowHeight(), 1),
                 QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::white);
    QPainter painter(&image);
    PaintChart(m_control, painter);
    return image;
}

bool CChartWidget::SaveImage(const std::string& path) const { return Render().save(QString::fromStdString(path)); }

void CChartWidget::KeepUnder()
{
    const QSize size(std::max(m_control.WindowWidth(), 1), std::max(m_control.WindowHeight(), 1));
    chartpaint::sUnderPlan plan = chartpaint::UnderPlan(m_control);
    // The kept pictures are opaque (the backgrounds cover every pixel) and
    // say so by their format: a picture without alpha is copied line by
    // line (the backgrounds onto the picture or the window), where one
    // with alpha is blended pixel by pixel. Drawing on it gives the pixels
    // drawing on a premultiplied picture gives, every pixel being opaque.
    if (m_under.size() != size || !(plan == m_underPlan)) {
        m_under = QImage(size, QImage::Format_RGB32);
        m_under.fill(Qt::white);
        QPainter painter(&m_under);
        chartpaint::PaintUnder(plan, painter);
        m_underPlan = std::move(plan);
    }
}

void CChartWidget::CopyUnder(QPainter& painter)
{
    const QImage& target = *chartpaint::PaintedImage(painter);
    const QTransform transform = painter.deviceTransform();
    if (transform.dx() != std::floor(transform.dx()) || transform.dy() != std::floor(transform.dy())) {
        painter.drawImage(0, 0, m_under);
        return;
    }
    const QPoint shift(static_cast<int>(transform.dx()), static_cast<int>(transform.dy()));
    // Both hold RGB32 pixels (DrawsStraight): drawing m_under copies them
    // as they are, row by row.
    chartpaint::ForEachInRegion(painter, target, m_under.rect().translated(shift), [&](QRgb* row, int width, QPoint at) {
        std::memcpy(row, reinterpret_cast<const QRgb*>(m_under.constScanLine(at.y() - shift.y())) + (at.x() - shift.x()),
                    static_cast<size_t>(width) * sizeof(QRgb));
    });
}

void CChartWidget::RenderOverKept(const CChartControl& control)
{
    // The last picture's buffer is drawn over again: the kept backgrounds
    // and grids (copied as they are, being opaque) cover it whole.
    if (m_picture.size() != m_under.size() || m_picture.format() != m_under.format()) {
        m_picture = QImage(m_under.size(), m_under.format());
    }
    QPainter painter(&m_picture);
    painter.drawImage(0, 0, m_under);
    chartpaint::PaintOver(control, painter);
}

bool CChartWidget::DrawsStraight(const QPainter& painter) const
{
    // The same pixels as on m_picture: RGB32 pixels, and texts laid out at
    // the picture's resolution. The window at the control's size, so that
    // the drawing covers it as the picture does. A window's painter starts
    // from the widget's font, palette and direction where a picture's starts
    // from the application's (a font set on it is completed from the
    // widget's): a widget with its own draws into the picture.
    const QImage* target = chartpaint::PaintedImage(painter);
    return target != nullptr && font() == QFont() && palette() == QPalette() &&
           layoutDirection() == QGuiApplication::layoutDirection() && target->format() == m_under.format() &&
           size() == m_under.size() &&
           logicalDpiX() == m_under.logicalDpiX() && logicalDpiY() == m_under.logicalDpiY() &&
           target->logicalDpiX() == m_under.logicalDpiX() && target->logicalDpiY() == m_under.logicalDpiY() &&
           painter.deviceTransform().type() <= QTransform::TxTranslate;
}

void CChartWidget::ShowPicture(QPainter& painter)
{
    if (m_picture.size() != size()) {
        // Resized during a batch: the old picture until the batch ends.
        painter.fillRect(rect(), QColor(m_picture.pixel(0, 0)));
    }
    painter.drawImage(0, 0, m_picture);
}

void CChartWidget::paintEvent(QPaintEvent* event)
{
    QPainter painter(this);
    const bool intoWindow = PaintsIntoWindow(painter);
    if (m_control.IsPaintHeldBack() && (m_pictureIsLast || m_drawn)) {
        if (!m_pictureIsLast) {
            // The last drawing went straight to the window: drawn again from
            // the control as it was then, over the backgrounds kept since.
            RenderOverKept(*m_drawn);
            m_pictureIsLast = true;
        }
        ShowPicture(painter);
        if (intoWindow && m_last) {
            Showed(event->region(), *m_last, m_renders, false, nullptr);
        }
        return;
    }
    KeepUnder();
    ++m_renders;
    // The plans asked for when the control last changed, unless a paint
    // drew them already.
    std::optional<sAsked> asked = std::exchange(m_asked, std::nullopt);
    if (asked && !(asked->plans.under == m_underPlan)) {
        asked.reset();
    }
    sPlans plans = asked ? std::move(asked->plans) : sPlans{m_underPlan, chartpaint::OverPlan(m_control, m_under)};
    if (DrawsStraight(painter)) {
        // Inside the paint's region only: elsewhere the window keeps its
        // pixels.
        CopyUnder(painter);
        chartpaint::PaintOver(m_control, painter, &event->region());
        m_drawn = m_control.Clone();
        m_drawn->SetWindowSize(m_control.WindowWidth(), m_control.WindowHeight());
        m_pictureIsLast = false;
    } else {
        RenderOverKept(m_control);
        m_pictureIsLast = true;
        m_drawn.reset();
        ShowPicture(painter);
    }
    if (intoWindow) {
        Showed(event->region(), plans, m_renders, true,
               asked && asked->against == m_shownRender && m_shown ? &asked->region : nullptr);
    }
    m_last = std::move(plans);
}

void CChartWidget::resizeEvent(QResizeEvent* event)
{
    m_control.SetWindowSize(event->size().width(), event->size().height());
    QWidget::resizeEvent(event);
}

void CChartWidget::Forward(const MouseHandler& handler, QMouseEvent* event)
{
    if (!handler) {
        return;
    }
    const Qt::MouseButtons buttons = event->type() == QEvent::MouseMove ? event->buttons() : event->button();
    const int button = (buttons & Qt::LeftButton ? 1 : 0) | (buttons & Qt::RightButton ? 2 : 0) |
                       (buttons & Qt::MiddleButton ? 4 : 0);
    const Qt::KeyboardModifiers modifiers = event->modifiers();
    const int shift = (modifiers & Qt::ShiftModifier ? 1 : 0) | (modifiers & Qt::ControlModifier ? 2 : 0) |
                      (modifiers & Qt::AltModifier ? 4 : 0);
    const QPoint at = event->position().toPoint();
    handler(button, shift, at.x(), at.y());
}

void CChartWidget::mousePressEvent(QMouseEvent* event) { Forward(m_mouseDown, event); }

void CChartWidget::mouseMoveEvent(QMouseEvent* event) { Forward(m_mouseMove, event); }

void CChartWidget::mouseReleaseEvent(QMouseEvent* event) { Forward(m_mouseUp, event); }

} // namespace tw
