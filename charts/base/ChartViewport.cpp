/*
 * Works out which records fill the screen as the user scrolls and zooms. Scroll messages and zoom
 * steps move the bar but not the first and last shown record; those follow once ShowAt is called
 * with a position and the record count. Changes of the bar's range, page or position end in the
 * same clamp, whose upper limit depends on range and page together. A new page therefore has to be
 * set before the position meant for it.
 */
#include "charts/base/ChartViewport.h"

#include "charts/base/ChartConstants.h"

#include <algorithm>
#include <cmath>

namespace tw::charts {

// Max 999 with page 120 gives 880, the position whose window 880 .. 999 ends at the maximum. Page
// 0 counts like page 1, and a page larger than the range gives the minimum.
int CChartScrollBar::Limit() const { return std::max(m_min, m_max - std::max(m_page - 1, 0)); }

void CChartScrollBar::Clamp() { m_pos = std::clamp(m_pos, m_min, Limit()); }

void CChartScrollBar::SetRange(int min, int max)
{
    m_min = min;
    m_max = std::max(min, max);
    Clamp();
}

void CChartScrollBar::SetPage(int page)
{
    m_page = std::max(page, 0);
    Clamp();
}

void CChartScrollBar::SetPos(int pos)
{
    m_pos = pos;
    Clamp();
}

// The default index 3 gives a window of 120 points before any record is there.
CChartViewport::CChartViewport() { m_shown = PointsPerScreen(); }

int CChartViewport::PointsPerScreen() const { return VisiblePoints(m_pointsIndex); }

void CChartViewport::SetPointsIndex(int index)
{
    m_pointsIndex = std::clamp(index, 0, static_cast<int>(VisiblePointsTable.size()) - 1);
}

void CChartViewport::ShowAt(int pos, int count)
{
    // The window is the chosen points per screen, so a short history's
    // window grows again as live records come.
    const int wanted = PointsPerScreen();
    m_first = 0;
    m_last = count - 1;
    m_shown = count;
    if (count >= wanted) {
        // The last record is clamped first and the first one derived from it, which keeps the
        // window full. With 1000 records, 120 wanted and pos 950, the last is 999 instead of 1069
        // and the first 880.
        m_last = std::clamp(pos + wanted - 1, wanted - 1, count - 1);
        m_first = m_last - wanted + 1;
        m_shown = wanted;
    }
}

void CChartViewport::ShowWindow(int first, int count)
{
    m_first = first;
    m_shown = count;
    m_last = first + count - 1;
}

void CChartViewport::SetScrollMode(bool byItems, int items, int percent)
{
    m_byItems = byItems;
    m_items = items;
    m_percent = percent;
}

void CChartViewport::UpdateScrollStep()
{
    if (m_byItems) {
        m_step = m_items;
        return;
    }
    // 20 percent of 120 points gives 24.5, cut to 24. The lower bound of 1 keeps a small
    // percentage from stopping the scrolling.
    const double step = PointsPerScreen() * static_cast<double>(m_percent) / 100 + 0.5;
    m_step = std::max(static_cast<int>(step), 1);
}

bool CChartViewport::Scroll(int code, int thumbPos)
{
    const int min = m_bar.Min();
    const int max = m_bar.Limit();
    int pos = m_bar.Pos();
    // Cleared before the early return below, so releasing the thumb where it already stands still
    // ends the drag.
    if (code == kScrollThumbPosition) {
        m_tracking = false;
    }
    // Only the thumb's messages carry a position; arrows and pages send 0.
    if ((code == kScrollThumbPosition || code == kScrollThumbTrack) && pos == thumbPos) {
        return false;
    }
    switch (code) {
    case kScrollLineLeft:
        if (pos > min) {
            --pos;
        }
        break;
    case kScrollLineRight:
        if (pos < max) {
            ++pos;
        }
        break;
    case kScrollPageLeft:
        if (pos > min) {
            pos = std::max(pos - m_bar.Page(), min);
        }
        break;
    case kScrollPageRight:
        if (pos < max) {
            pos = std::min(pos + m_bar.Page(), max);
        }
        break;
    case kScrollThumbTrack:
        m_tracking = true;
        m_bar.SetTrackPos(thumbPos);
        pos = thumbPos;
        break;
    case kScrollLeftEnd:
        pos = min;
        break;
    case kScrollRightEnd:
        pos = max;
        break;
    case kScrollEnd:
        return false;
    case kScrollThumbPosition:
        pos = thumbPos;
        break;
    default:
        break;
    }
    m_bar.SetPos(pos);
    return true;
}

void CChartViewport::ZoomTo(int index, int pos)
{
    const int points = VisiblePointsTable[static_cast<size_t>(index)];
    // The page goes first because it sets the limit. At the right end, a smaller page raises the
    // limit, and the new position would otherwise be clamped to the old one.
    m_bar.SetPage(points);
    m_bar.SetPos(pos);
    m_pointsIndex = index;
    m_shown = points;
    // Only a percentage step depends on the points per screen; a step in items stays as it is.
    if (!m_byItems) {
        UpdateScrollStep();
    }
}

bool CChartViewport::ZoomIn(int count)
{
    const int i = m_pointsIndex;
    if (i <= 0) {
        return false;
    }
    int j = 0;
    for (int k = i - 1; k >= 0; --k) {
        if (VisiblePointsTable[static_cast<size_t>(k)] <= count) {
            j = k;
            break;
        }
    }
    const int points = VisiblePointsTable[static_cast<size_t>(j)];
    // From 120 to 90 points, position 880 becomes 910, and the right edge stays at record 999.
    ZoomTo(j, m_bar.Pos() + VisiblePointsTable[static_cast<size_t>(j) + 1] - points);
    return true;
}

bool CChartViewport::ZoomOut()
{
    const int i = m_pointsIndex;
    if (i >= static_cast<int>(VisiblePointsTable.size()) - 1) {
        return false;
    }
    const int before = VisiblePointsTable[static_cast<size_t>(i)];
    const int points = VisiblePointsTable[static_cast<size_t>(i) + 1];
    // The reverse shift: 910 + 90 - 120 is 880. Near the left end, position 10 would give -20 and
    // becomes 0, so there the right edge moves.
    ZoomTo(i + 1, std::max(0, m_bar.Pos() + before - points));
    return true;
}

int CChartViewport::RecordAt(double dataX, double xmin) const
{
    // With first record 880 and xmin 1, dataX 3.6 rounds to point 4 and gives record 883.
    return m_first + static_cast<int>(std::trunc(dataX + 0.5)) - static_cast<int>(std::trunc(xmin));
}

// Points count from 1 and records from 0, so point 1 is the first shown record.
int CChartViewport::RecordOfPoint(double x) const { return m_first + static_cast<int>(x) - 1; }

} // namespace tw::charts
