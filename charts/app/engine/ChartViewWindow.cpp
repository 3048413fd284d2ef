/*
 * Supplies default text measuring that estimates from the font size alone, and a window without a
 * display that records what the view asks of it. Pane sizes pass from MovePane into the chart
 * controls, while timers and menus are kept as plain state for the caller to set up and read back.
 */
#include "charts/app/engine/ChartViewWindow.h"

#include "charts/base/ChartConstants.h"

#include <algorithm>
#include <cmath>

namespace tw::charts {

int IChartViewWindow::MeasureText(const CChartFont& font, const std::string& text) const
{
    // About six tenths of the em per character for the fonts labels use.
    const double pixels = font.Size() * 96.0 / 72.0;
    // Ten characters at size 9 give 12 pixels per em, so 10 * 12 * 0.6 = 72.
    return static_cast<int>(std::lround(static_cast<double>(text.size()) * pixels * 0.6));
}

int IChartViewWindow::TextLineHeight(const CChartFont& font) const
{
    // About six fifths of the em, as the usual fonts space their lines.
    const double pixels = (font.Size() > 0 ? font.Size() : 8) * 96.0 / 72.0;
    // Rounded up so a line is never cut: size 9 gives 14.4, so 15. A size of 0 or less counts as
    // 8.
    return static_cast<int>(std::ceil(pixels * 1.2));
}

CHeadlessChartWindow::CHeadlessChartWindow(int width, int height) : m_width(width), m_height(height)
{
    for (auto& pane : m_panes) {
        pane = std::make_unique<CChartControl>();
    }
}

CChartControl& CHeadlessChartWindow::Pane(int k)
{
    // An index out of range gives the nearest pane, since a reference has to be returned.
    return *m_panes[static_cast<size_t>(std::clamp(k, 0, kPaneCount - 1))];
}

void CHeadlessChartWindow::MovePane(int k, const sPaneRect& rect)
{
    if (k < 0 || k >= kPaneCount) {
        return;
    }
    m_rects[static_cast<size_t>(k)] = rect;
    m_panes[static_cast<size_t>(k)]->SetWindowSize(rect.width, rect.height);
}

sPaneRect CHeadlessChartWindow::PaneRect(int k) const
{
    return k >= 0 && k < kPaneCount ? m_rects[static_cast<size_t>(k)] : sPaneRect{};
}

// Only notes that the timer is set; nothing fires, and other ids are ignored.
void CHeadlessChartWindow::SetTimer(int id, int milliseconds)
{
    (void)milliseconds;
    if (id == kRequestTimer) {
        m_timers[0] = true;
    } else if (id == kBlinkTimer) {
        m_timers[1] = true;
    }
}

void CHeadlessChartWindow::KillTimer(int id)
{
    if (id == kRequestTimer) {
        m_timers[0] = false;
    } else if (id == kBlinkTimer) {
        m_timers[1] = false;
    }
}

bool CHeadlessChartWindow::HasTimer(int id) const
{
    return id == kRequestTimer ? m_timers[0] : id == kBlinkTimer ? m_timers[1] : false;
}

uint32_t CHeadlessChartWindow::TrackPopupMenu(const ChartMenu& menu)
{
    menus.push_back(menu);
    if (menuAnswers.empty()) {
        return 0;
    }
    const uint32_t id = menuAnswers.front();
    menuAnswers.pop_front();
    return id;
}

// The panes keep their places until the view lays them out again.
void CHeadlessChartWindow::Resize(int width, int height)
{
    m_width = width;
    m_height = height;
}

} // namespace tw::charts
