#include "platform/ui/chart/ChartWidget.h"

#include <QGuiApplication>
#include <QMouseEvent>
#include <QPainter>
#include <QResizeEvent>

namespace tw {

CChartWidget::CChartWidget(QWidget* parent) : QWidget(parent)
{
    setAttribute(Qt::WA_OpaquePaintEvent);
    setMouseTracking(true);
    m_control.SetWindowSize(width(), height());
    m_control.SetRepaintHandler([this] { update(); });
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

void CChartWidget::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    if (m_control.IsPaintHeldBack() && (m_pictureIsLast || m_drawn)) {
        if (!m_pictureIsLast) {
            // The last drawing went straight to the window: drawn again from
            // the control as it was then, over the backgrounds kept since.
            RenderOverKept(*m_drawn);
            m_pictureIsLast = true;
        }
        ShowPicture(painter);
        return;
    }
    KeepUnder();
    ++m_renders;
    if (DrawsStraight(painter)) {
        painter.drawImage(0, 0, m_under);
        chartpaint::PaintOver(m_control, painter);
        m_drawn = m_control.Clone();
        m_drawn->SetWindowSize(m_control.WindowWidth(), m_control.WindowHeight());
        m_pictureIsLast = false;
        return;
    }
    RenderOverKept(m_control);
    m_pictureIsLast = true;
    m_drawn.reset();
    ShowPicture(painter);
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
