// CChartWidget: a window showing one CChartControl, painted with QPainter.
// The widget owns its control, keeps the control's window size in step with
// its own, and repaints when the control asks. While the control is batched
// a paint shows the last picture again instead of drawing a new one, so a
// batch of changes costs one drawing at its end (RenderCount counts them;
// a paint while batched that draws the last picture again is not counted).
//
// A change repaints only the part of the window where its pixels may
// differ from those the window shows (the plot, and the axes and labels
// that changed, compared by their plans with those of the drawing shown):
// the window keeps its pixels elsewhere, and a paint draws inside its
// region only. A change with no drawing shown to compare with, or one of
// the backgrounds and grids, repaints the whole window.
//
// A drawing goes straight into the window's backing store where that holds
// RGB32 pixels at the resolution a picture of its own is drawn at (it then
// gives the pixels a picture gives), else into a picture that is copied to
// the window. A drawing made straight keeps a copy of the control as drawn,
// from which a paint while batched draws the last picture again.
//
// Mouse presses, moves and releases reach the handlers as the control's
// events: button 1 left, 2 right, 4 middle; shift bits 1 Shift, 2 Ctrl,
// 4 Alt; x and y in the widget's pixels.
//
// PaintChart draws a control on any QPainter at the control's window size;
// DrawToDC draws it scaled to fit a rectangle (printing).
#pragma once

#include "platform/ui/chart/ChartControl.h"
#include "platform/ui/chart/ChartPaint.h"

#include <QImage>
#include <QWidget>

#include <functional>
#include <memory>
#include <optional>

class QPainter;

namespace tw {

void PaintChart(const CChartControl& control, QPainter& painter);

class CChartWidget : public QWidget {
public:
    using MouseHandler = std::function<void(int button, int shift, int x, int y)>;

    explicit CChartWidget(QWidget* parent = nullptr);

    CChartControl& Control() { return m_control; }
    const CChartControl& Control() const { return m_control; }

    void SetMouseDownHandler(MouseHandler handler) { m_mouseDown = std::move(handler); }
    void SetMouseMoveHandler(MouseHandler handler) { m_mouseMove = std::move(handler); }
    void SetMouseUpHandler(MouseHandler handler) { m_mouseUp = std::move(handler); }

    // The whole chart, scaled to fit the rectangle of the painter's device.
    void DrawToDC(QPainter& painter, const QRect& target) const;
    // The chart as it would be painted now, at the window's size.
    QImage Render() const;
    bool SaveImage(const std::string& path) const;
    int RenderCount() const { return m_renders; }

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    // What a drawing draws: the plans of its two steps.
    struct sPlans {
        chartpaint::sUnderPlan under;
        chartpaint::sOverPlan over;
        bool operator==(const sPlans&) const = default;
    };
    void Forward(const MouseHandler& handler, QMouseEvent* event);
    // The control asks for a repaint: the region where it may now differ
    // from what the window shows.
    void AskRepaint();
    sPlans PlansOf(const CChartControl& control) const;
    // Whether painter paints into this window's backing store.
    bool PaintsIntoWindow(const QPainter& painter) const;
    // A paint of region into the backing store showed drawing number
    // render, of plans, which the control did not change from since the
    // drawing shown when unchanged; changed, where known, is where it may
    // differ from the drawing shown.
    void Showed(const QRegion& region, const sPlans& plans, int render, bool unchanged, const QRegion* changed);
    // The backgrounds and grids of the control's drawing into m_under,
    // unless it holds them already.
    void KeepUnder();
    // m_under's pixels into the paint's region of painter, which draws
    // straight (the same pixels as drawing m_under there).
    void CopyUnder(QPainter& painter);
    // Render's pixels of control (m_control, or the copy of it as last
    // drawn) into m_picture, over m_under.
    void RenderOverKept(const CChartControl& control);
    // Whether a drawing on painter, the window's, gives the pixels one on
    // m_picture gives.
    bool DrawsStraight(const QPainter& painter) const;
    void ShowPicture(QPainter& painter);

    CChartControl m_control;
    QImage m_picture;           // the last drawing when m_pictureIsLast
    bool m_pictureIsLast = false;
    std::unique_ptr<CChartControl> m_drawn; // the control as last drawn straight
    int m_renders = 0;
    QImage m_under; // the backgrounds and grids m_underPlan draws
    chartpaint::sUnderPlan m_underPlan;
    std::optional<sPlans> m_last;  // of the last drawing
    std::optional<sPlans> m_shown; // of what the window's backing store shows; none: not known
    int m_shownRender = 0;         // the number of the drawing it shows
    // The plans of the control when it last asked for a repaint, the region
    // asked for, and the drawing shown it was compared with.
    struct sAsked {
        sPlans plans;
        QRegion region;
        int against = 0;
    };
    std::optional<sAsked> m_asked;
    bool m_changed = false;        // a repaint was asked for since
    MouseHandler m_mouseDown;
    MouseHandler m_mouseMove;
    MouseHandler m_mouseUp;
};

} // namespace tw
