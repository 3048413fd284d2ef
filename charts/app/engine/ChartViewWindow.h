// IChartViewWindow: what the chart view's logic needs of the window that
// shows it - the client size, the eleven pane windows' places, the
// horizontal scroll bar, timers, text measuring and repaint. The Qt window
// implements it; CHeadlessChartWindow (below) gives tests and benchmarks a
// window of a fixed size with eleven chart controls and no display.
//
// The scroll bar's state (CChartScrollBar) is the viewport's (ChartViewport.h).
#pragma once

#include "charts/app/engine/ChartMenus.h"
#include "charts/base/ChartViewport.h"
#include "platform/ui/chart/ChartControl.h"

#include <array>
#include <deque>
#include <memory>
#include <string>
#include <vector>

namespace tw::charts {

struct sPaneRect {
    int x = 0;
    int y = 0;
    int width = 0;
    int height = 0;
};

class IChartViewWindow {
public:
    virtual ~IChartViewWindow() = default;
    // Chart control of pane k (0 .. 10); never null.
    virtual CChartControl& Pane(int k) = 0;
    virtual int ClientWidth() const = 0;
    virtual int ClientHeight() const = 0;
    // Places pane k's window (and so its control's window size).
    virtual void MovePane(int k, const sPaneRect& rect) = 0;
    virtual sPaneRect PaneRect(int k) const = 0;
    virtual int ScrollBarHeight() const { return 16; }
    virtual void PlaceScrollBar(const sPaneRect& rect) { (void)rect; }
    // The view changed its scroll bar's state.
    virtual void ScrollBarChanged(const CChartScrollBar& bar) { (void)bar; }
    virtual void SetTimer(int id, int milliseconds) { (void)id; (void)milliseconds; }
    virtual void KillTimer(int id) { (void)id; }
    // Width in pixels of text in the font; the default guesses from the size.
    virtual int MeasureText(const CChartFont& font, const std::string& text) const;
    // Height in pixels of one line of text in the font (line spacing); the
    // default guesses from the size.
    virtual int TextLineHeight(const CChartFont& font) const;
    // Repaints the whole view.
    virtual void Invalidate() {}
    // Shows a context menu at the mouse: the chosen command, 0 for none.
    virtual uint32_t TrackPopupMenu(const ChartMenu& menu)
    {
        (void)menu;
        return 0;
    }
    // Draws the border drag line at view y, or erases it when it is there.
    virtual void DrawTrackingLine(int y) { (void)y; }
    // The splitter cursor over a pane border, else the arrow.
    virtual void SetSplitterCursor(bool splitter) { (void)splitter; }
};

// Eleven chart controls in a window of a fixed size, no display.
class CHeadlessChartWindow : public IChartViewWindow {
public:
    CHeadlessChartWindow(int width, int height);
    CChartControl& Pane(int k) override;
    int ClientWidth() const override { return m_width; }
    int ClientHeight() const override { return m_height; }
    void MovePane(int k, const sPaneRect& rect) override;
    sPaneRect PaneRect(int k) const override;
    void PlaceScrollBar(const sPaneRect& rect) override { m_scrollBar = rect; }
    void SetTimer(int id, int milliseconds) override;
    void KillTimer(int id) override;
    void Resize(int width, int height);
    bool HasTimer(int id) const;
    const sPaneRect& ScrollBarRect() const { return m_scrollBar; }
    // Menus shown, answered from menuAnswers (0 once it runs out).
    uint32_t TrackPopupMenu(const ChartMenu& menu) override;
    void DrawTrackingLine(int y) override { trackingLines.push_back(y); }
    void SetSplitterCursor(bool splitter) override { splitterCursor = splitter; }

    std::vector<ChartMenu> menus;
    std::deque<uint32_t> menuAnswers;
    std::vector<int> trackingLines;
    bool splitterCursor = false;

private:
    int m_width;
    int m_height;
    std::array<std::unique_ptr<CChartControl>, 11> m_panes;
    std::array<sPaneRect, 11> m_rects{};
    sPaneRect m_scrollBar;
    std::array<bool, 2> m_timers{}; // request timer, blink timer
};

} // namespace tw::charts
