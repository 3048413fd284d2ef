// CChartFormWnd: the chart view's window. It holds the eleven pane windows
// and the horizontal scroll bar, owns the view's logic (CChartFormView) and
// gives it what it needs of a window: pane places, the scroll bar, timers,
// text measuring. Size changes, scroll bar actions and timers reach the
// view; printing draws hidden copies of the shown panes on one page under
// a header line.
//
// Made by the chart frame as the central widget of its window; the frame
// and its store must outlive it. UI thread only.
#pragma once

#include "charts/app/ui/Chart2D.h"
#include "charts/app/engine/ChartFormView.h"
#include "charts/app/engine/ChartViewWindow.h"
#include "platform/ui/CommonDialogs.h"

#include <QPoint>
#include <QWidget>

#include <array>
#include <map>
#include <memory>
#include <string>
#include <unordered_map>

class QScrollBar;
class QTimer;
class QPainter;

namespace tw::charts {

class CMainFrame;

class CChartFormWnd : public QWidget, public IChartViewWindow {
public:
    CChartFormWnd(CMainFrame& frame, QWidget* parent = nullptr);
    ~CChartFormWnd() override;

    CChartFormView& View() { return *m_view; }
    CChart2D* PaneWindow(int k) const { return m_charts[static_cast<size_t>(k)]; }
    QScrollBar* ScrollBar() const { return m_scrollBar; }

    // IChartViewWindow
    CChartControl& Pane(int k) override;
    int ClientWidth() const override { return width(); }
    int ClientHeight() const override { return height(); }
    void MovePane(int k, const sPaneRect& rect) override;
    sPaneRect PaneRect(int k) const override;
    int ScrollBarHeight() const override;
    void PlaceScrollBar(const sPaneRect& rect) override;
    void ScrollBarChanged(const CChartScrollBar& bar) override;
    void SetTimer(int id, int milliseconds) override;
    void KillTimer(int id) override;
    int MeasureText(const CChartFont& font, const std::string& text) const override;
    int TextLineHeight(const CChartFont& font) const override;
    void Invalidate() override;
    uint32_t TrackPopupMenu(const ChartMenu& menu) override;
    void DrawTrackingLine(int y) override;
    void SetSplitterCursor(bool splitter) override;
    // The border drag line while it is drawn (tests look at it).
    QWidget* TrackingLine() const { return m_trackingLine; }

    // The print command: the printer dialog (or its queued answer), then
    // the shown panes on one page per copy. False when cancelled or failed.
    bool OnPrint();
    // The settings command: the settings sheet filled from the view, run
    // modally (the view's timers wait meanwhile) and applied after OK.
    // True when OK ended it and its values were saved.
    bool OnSettings();
    // Draws the copies stacked and scaled to the page, and the header.
    void PrintPage(QPainter& painter, const QRect& page, int dpi,
                   const std::vector<std::unique_ptr<CChartControl>>& copies);

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    void OnScrollAction(int action);

    CMainFrame& m_frame;
    std::array<CChart2D*, kPaneCount> m_charts{};
    QScrollBar* m_scrollBar = nullptr;
    QWidget* m_trackingLine = nullptr;
    QPoint m_lastClick;
    std::map<int, QTimer*> m_timers;
    // Widths MeasureText gave, by font and text: the price pane measures its
    // value axis's ends at every drawing, mostly the same texts again, and
    // shaping a text is most of what measuring it costs.
    static constexpr size_t kMostWidths = 256;
    mutable std::unordered_map<std::string, int> m_widths;
    std::unique_ptr<CChartFormView> m_view;
};

} // namespace tw::charts
