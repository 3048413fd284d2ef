// CChartViewport: which records a chart shows and how the user moves over
// them, without any window. It holds the horizontal scroll bar's state (a
// position that never passes the scroll limit, so "the right end" is where
// the newest records show), the points per screen (an index into
// VisiblePointsTable), the scroll step of the settings and the window of
// records the panes last drew: its first and last record and their number.
//
// The window follows the position and the records: a history shorter than
// the points per screen shows whole; a longer one shows the points per
// screen from the position on, the last window ending at the newest record.
// Zooming keeps the right edge of the shown window where it was. The record
// under a pixel follows from the x value the price pane's axis gives there.
//
// Owned by the chart view, which alone changes it; the panes read it
// through IChartPaneView. UI thread only.
#pragma once

namespace tw::charts {

// The scroll bar's state as the view reads and writes it: a range, a page
// and a position kept inside min .. limit.
class CChartScrollBar {
public:
    int Min() const { return m_min; }
    int Max() const { return m_max; }
    int Page() const { return m_page; }
    int Pos() const { return m_pos; }
    int TrackPos() const { return m_trackPos; }
    // The largest position: max - page + 1, never below min.
    int Limit() const;
    // Each setter keeps the position inside min .. limit.
    void SetRange(int min, int max);
    void SetPage(int page);
    void SetPos(int pos);
    void SetTrackPos(int pos) { m_trackPos = pos; }
    bool IsVisible() const { return m_visible; }
    void SetVisible(bool visible) { m_visible = visible; }

private:
    void Clamp();
    int m_min = 0;
    int m_max = 0;
    int m_page = 0;
    int m_pos = 0;
    int m_trackPos = 0;
    bool m_visible = false;
};

// Scroll codes of OnHScroll.
enum ScrollCode : int {
    kScrollLineLeft = 0,
    kScrollLineRight = 1,
    kScrollPageLeft = 2,
    kScrollPageRight = 3,
    kScrollThumbPosition = 4, // the thumb released at a position
    kScrollThumbTrack = 5,    // the thumb dragged to a position
    kScrollLeftEnd = 6,
    kScrollRightEnd = 7,
    kScrollEnd = 8,
};

class CChartViewport {
public:
    CChartViewport();

    const CChartScrollBar& ScrollBar() const { return m_bar; }
    CChartScrollBar& ScrollBar() { return m_bar; }

    // Points per screen: the table index (clamped into the table) and its entry.
    int PointsIndex() const { return m_pointsIndex; }
    int PointsPerScreen() const;
    void SetPointsIndex(int index);

    // The window the panes last drew.
    int FirstShownRecord() const { return m_first; }
    int LastShownRecord() const { return m_last; }
    int ShownCount() const { return m_shown; }
    // The window for the scroll position pos over count records.
    void ShowAt(int pos, int count);
    // The window first .. first + count - 1, as given.
    void ShowWindow(int first, int count);
    // A window of the points per screen, before any record is drawn.
    void ResetShownCount() { m_shown = PointsPerScreen(); }

    // Scrolling: by items (a fixed number of records) or by a percentage
    // of the points per screen, at least one record.
    bool ScrollByItems() const { return m_byItems; }
    int ScrollItems() const { return m_items; }
    int ScrollPercent() const { return m_percent; }
    int ScrollStep() const { return m_step; }
    // The settings take effect at the next UpdateScrollStep (or zoom).
    void SetScrollMode(bool byItems, int items, int percent);
    void UpdateScrollStep();
    // The thumb is being dragged.
    bool IsTracking() const { return m_tracking; }

    // One scroll bar message; false when it moves nothing (the thumb's
    // message at the position it already has, or kScrollEnd).
    bool Scroll(int code, int thumbPos);
    // One step fewer points per screen (the largest entry not above count
    // records, else the smallest); false at the smallest entry.
    bool ZoomIn(int count);
    // One step more points per screen; false at the largest entry.
    bool ZoomOut();

    // The record (from 0) shown at x value dataX of the price pane's axis
    // whose minimum is xmin: dataX rounded to the nearest point.
    int RecordAt(double dataX, double xmin) const;
    // The record of shown point x (1 .. shown count).
    int RecordOfPoint(double x) const;

private:
    // Shows points table entry index with the scroll bar at pos.
    void ZoomTo(int index, int pos);

    CChartScrollBar m_bar;
    int m_pointsIndex = 3;
    int m_first = 0;
    int m_last = 0;
    int m_shown = 0;
    bool m_byItems = true;
    int m_items = 1;
    int m_percent = 20;
    int m_step = 1;
    bool m_tracking = false;
};

} // namespace tw::charts
