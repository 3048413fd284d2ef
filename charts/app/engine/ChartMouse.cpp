// The chart view's mouse and trend-drawing controller: which trend-drawing
// state (TrendMode) a click finds decides what it means.
//
//   0        no drawing: info label, crosshair, border drags, record
//            deletion and the context menus
//   1, 2     horizontal line: first point, end point
//   3, 4     sloping line: first point, end point
//   5, 6, 7  parallel lines: first point, end point, second line
//   8, 9, 10 pitchfork: first, second and third point
//   11, 12   Fibonacci fan: first point, end point
//   13, 14   Fibonacci retracements: first point, end point
//   15, 16   speed resistance lines: first point, end point
//   17       delete one trend line
//
// A completed line returns to its kind's first state, so the user draws
// line after line; a right click leaves drawing, deleting a half-drawn line.
#include "charts/app/engine/ChartMouse.h"

#include "charts/app/engine/ChartFormView.h"

#include "charts/base/ChartFormatters.h"
#include "charts/app/engine/MainFrame.h"
#include "charts/studies/FibonacciTrends.h"
#include "charts/studies/ChartSettings.h"

#include <fmt/printf.h>

#include <algorithm>
#include <array>
#include <cmath>

namespace tw::charts {

namespace {

// The trend lines, the info label and record deletion work on this pane only.
constexpr int kPricePane = 0;
// A click or pointer this near a point or line counts as on it.
constexpr int kInfoDistance = 9;
// This limit and the info distance are inclusive, so exactly 10 pixels still hits a line. The
// crosshair snap is compared with "less than", so there 4 pixels is the furthest.
constexpr int kDeleteDistance = 10;
constexpr int kCrosshairSnap = 5;
// Start value of a nearest-point search. It lies above every limit here, so a search that finds
// nothing also fails the distance test.
constexpr int kNoDistance = 1000;

// One kind of trend line: the menu command that starts it, its first state and its prompts. The
// kind's later states follow firstState without a gap, because TrendLeftClick moves on by adding
// 1.
struct sDrawMode {
    uint32_t command;
    int kind;
    int firstState;
    const char* startPrompt;  // from the menu
    const char* againPrompt;  // after a completed line
    const char* endPrompt;    // waiting for the end point
};

// The rows must stay sorted by rising firstState, since ModeOf takes the last row that a state
// reaches. The step to the next row's firstState is the number of states the kind has.
constexpr std::array<sDrawMode, kTrendKindCount> kDrawModes = {{
    {ID_DRAW_HORIZONTAL, kTrendHorizontal, 1,
     "Click on the beginning point of the new horizontal trendline (Right click to cancel)",
     "Click on the beginning point of the new horizontal trendline (Right click to cancel)",
     "Click on the end point of the new horizontal trendline (Right click to cancel)"},
    {ID_DRAW_SLOPING, kTrendSloping, 3,
     "Click on the beginning point of the new sloping trendline (Right click to cancel)",
     "Click on the beginning point of the new sloping trendline (Right click to cancel)",
     "Click on the end point of the new sloping trendline (Right click to cancel)"},
    {ID_DRAW_PARALLEL, kTrendParallel, 5,
     "Click on the beginning point of the new parallel trendline (Right click to cancel)",
     "Click on the beginning point of the new parallel trendline (Right click to cancel)",
     "Click on the end point of the new parallel trendline (Right click to cancel)"},
    {ID_DRAW_PITCHFORK, kTrendPitchfork, 8,
     "Click on the 1st point of the new Andrew's pitchfork trendline (Right click to cancel)",
     "Click on the beginning point of the new Andrew's pitchfork trendline (Right click to cancel)",
     "Click on the 2nd point of the new pitchfork trendline (Right click to cancel)"},
    {ID_DRAW_FIBONACCI_FAN, kTrendFibonacciFan, 11,
     "Click on the 1st point of the new Fibonacci Fan trendline (Right click to cancel)",
     "Click on the beginning point of the new Fibonacci Fan trendline (Right click to cancel)",
     "Click on the end point of the new Fibonacci Fan trendline (Right click to cancel)"},
    {ID_DRAW_FIBONACCI_RETRACEMENTS, kTrendFibonacciRetracements, 13,
     "Click on the beginning point of the new Fibonacci Retracements trendline (Right click to cancel)",
     "Click on the beginning point of the new Fibonacci Retracements trendline (Right click to cancel)",
     "Click on the end point of the new Fibonacci Retracements trendline (Right click to cancel)"},
    {ID_DRAW_SPEED_RESISTANCE, kTrendSpeedResistance, 15,
     "Click on the 1st point of the new speed resistance trendline (Right click to cancel)",
     "Click on the beginning point of the new speed resistance trendline (Right click to cancel)",
     "Click on the end point of the new trendline (Right click to cancel)"},
}};

constexpr const char* kDeletePrompt = "Click on a trendline to delete (Right click to cancel)";
constexpr const char* kParallelSecondPrompt =
    "Click to set a second line of the new parallel trendline (Right click to cancel)";
constexpr const char* kPitchforkThirdPrompt =
    "Move the mouse to the left and click on the 3rd point of the new pitchfork trendline (Right click to cancel)";
// Comes directly after the last drawing state, 16. ModeOf treats everything below it as drawing,
// so a new kind of line has to move it up.
constexpr int kDeleteState = 17;

// The drawing mode a state belongs to; null for 0 and the delete state.
const sDrawMode* ModeOf(int state)
{
    // State 9 reaches the rows starting at 1, 3, 5 and 8 but not the one at 11, so the last match
    // is the pitchfork.
    const sDrawMode* found = nullptr;
    for (const sDrawMode& mode : kDrawModes) {
        if (state >= mode.firstState) {
            found = &mode;
        }
    }
    return state >= 1 && state < kDeleteState ? found : nullptr;
}

// True while a kind waits for its first click, when no half-drawn line exists. State 0 and the
// delete state belong to no mode and give false.
bool IsFirstState(int state)
{
    const sDrawMode* mode = ModeOf(state);
    return mode != nullptr && state == mode->firstState;
}

// The state that completes a line of the mode.
int LastState(const sDrawMode& mode)
{
    // Three-click kinds end two states after their first, the pitchfork at 10 after 8; the others
    // end one after, the sloping line at 4 after 3.
    switch (mode.kind) {
    case kTrendParallel:
    case kTrendPitchfork:
        return mode.firstState + 2;
    default:
        return mode.firstState + 1;
    }
}

// A price batch closed on every path.
class CPriceBatch {
public:
    // The destructor ends the batch, so an early return, such as the one after a failed Create,
    // cannot leave the price pane batched. Keep the scope short: a question to the user must not
    // run inside it, or the flashing line would be held back too.
    explicit CPriceBatch(CChartFormView& view) : m_view(view) { m_view.DrawManager().SetPriceBatched(true); }
    ~CPriceBatch() { m_view.DrawManager().SetPriceBatched(false); }
    CPriceBatch(const CPriceBatch&) = delete;
    CPriceBatch& operator=(const CPriceBatch&) = delete;

private:
    CChartFormView& m_view;
};

std::string TwoDecimals(double value) { return fmt::sprintf("%.2f", value); }

} // namespace

CChartControl& CChartTrendView::TrendChart() { return m_view.Chart(kPricePane); }
int CChartTrendView::TrendFirstShownRecord() const { return m_view.Viewport().FirstShownRecord(); }
int CChartTrendView::TrendShownCount() const { return m_view.Viewport().ShownCount(); }
void CChartTrendView::SetTrendBatched(bool begin) { m_view.DrawManager().SetPriceBatched(begin); }
COLORREF CChartTrendView::TrendLabelBackground() const { return ChartSettings().backgroundColor.Get(); }
// Goes back through the view to its controller, so it must not be called before the view owns its
// CChartMouse.
COLORREF CChartTrendView::TrendLabelColor() const { return static_cast<COLORREF>(m_view.Mouse().RetracementsColor()); }

CChartMouse::CChartMouse(CChartFormView& view)
    : m_view(view), m_trendView(view), m_pTrendLists(std::make_unique<CTrendLists>(&m_trendView))
{
}

CChartControl& CChartMouse::Price() { return m_view.Chart(kPricePane); }

// Reads the stored looks for lines drawn from now on. Lines already on the chart keep theirs until
// ApplyTrendLooks hands the new looks to the lists.
void CChartMouse::LoadTrendLooks()
{
    m_trendLooks.Load();
    TrendLooksChanged();
}

void CChartMouse::ApplyTrendLooks()
{
    LoadTrendLooks();
    m_pTrendLists->ApplyLooks(m_trendLooks);
}

void CChartMouse::TrendLooksChanged()
{
    // A copy of the retracements' colour, not a link to it: this has to run again after every
    // change to m_trendLooks, or the copy goes stale.
    m_retracementsColor = static_cast<int>(m_trendLooks[kTrendFibonacciRetracements].color);
}

bool CChartMouse::PricePaneShown() const { return !m_view.Resizer().IsTitleMinimized(kPricePane); }

void CChartMouse::RecreateTrendLabels()
{
    CChartLabelCollection& labels = m_view.Chart(kPricePane).ChartLabels();
    // The lists' label count includes the pane's own kOwnLabels, which are already in the
    // collection, so they are taken off once. The target is fixed before the loop because Count()
    // grows with each label added. The pane's labels must have been rebuilt first; a second call
    // without that would add the set again.
    const int wanted = labels.Count() + m_pTrendLists->LabelCount() - CTrendLists::kOwnLabels;
    while (labels.Count() < wanted) {
        CFibonacciRetracementsTrend::PrepareLabel(labels.Add(), m_trendView.TrendLabelBackground());
    }
}

void CChartMouse::DeleteAllTrends()
{
    CPriceBatch batch(m_view);
    m_pTrendLists->DeleteAll();
    // The current line belonged to the lists just emptied, so the pointer must go too. Leaving the
    // drawing state as well keeps the next click from continuing a line that no longer exists.
    m_pCurrentTrend = nullptr;
    if (m_mode != 0) {
        m_mode = 0;
        m_view.SetStatus("", 0);
    }
}

void CChartMouse::BlinkTrend()
{
    // The pointer is set only while a line is being drawn or its deletion is being asked, so a
    // late timer tick finds null and does nothing.
    if (m_pCurrentTrend != nullptr) {
        CPriceBatch batch(m_view);
        m_pCurrentTrend->TogglePoints();
    }
}

// ---- where the mouse is ----

void CChartMouse::GetDataIndexAt(int x, int y, int& index, double& price)
{
    CChartControl& chart = m_view.Chart(kPricePane);
    double dataX = 0;
    const int region = chart.ChartGroups().Item(1).CoordToDataCoord(x, y, dataX, price);
    // Outside the chart area the index is -1, which TrendLeftClick refuses for every kind. The
    // price must not be used then.
    if (region != chart::kRegionInChartArea) {
        index = -1;
        return;
    }
    const double xmin = chart.ChartArea().Axes().Item("x").Min().Value();
    index = m_view.Viewport().RecordAt(dataX, xmin);
}

// Finds the shown bar nearest to the mouse, measured to the segment between its high (series 1)
// and low (series 2). The caller sets the starting distance; index and distance change only for a
// bar strictly closer, so of two equally near bars the left one in point order wins.
void CChartMouse::FindNearestBar(int x, int y, int& index, int& distance)
{
    const CChartGroup& group = m_view.Chart(kPricePane).ChartGroups().Item(1);
    const CChartData& data = group.Data();
    // The data may hold fewer points than the view shows, and the loop must not read past either
    // count.
    const int count = std::min(m_view.Viewport().ShownCount(), data.NumPoints(1));
    for (int i = 1; i <= count; ++i) {
        const double dataX = data.X(1, i);
        int x1 = 0;
        int y1 = 0;
        int x2 = 0;
        int y2 = 0;
        if (!group.DataCoordToCoord(dataX, data.Y(1, i), x1, y1) ||
            !group.DataCoordToCoord(dataX, data.Y(2, i), x2, y2)) {
            continue;
        }
        // Distance to the bar's vertical segment from high to low.
        double dx = static_cast<double>(x) - x1;
        double dy = 0;
        if (y1 != y2) {
            // Places the mouse along the segment, 0 at the high and 1 at the low. With the high at
            // pixel 100 and the low at 140, y 120 gives 20 * 40 / 1600 = 0.5, beside the bar, so
            // only dx counts. y 150 gives 1.25, below the low, and dy becomes 10.
            const double t = ((static_cast<double>(y) - y1) * (double(y2) - y1)) /
                             ((double(y1) - y2) * (double(y1) - y2));
            if (t < 0 || t > 1) {
                const int endY = t < 0 ? y1 : y2;
                dy = static_cast<double>(y) - endY;
            }
        } else {
            // High and low fall on the same pixel; the division above would be by zero, so the bar
            // is treated as a point.
            dy = static_cast<double>(y) - y1;
        }
        const double root = std::sqrt(dx * dx + dy * dy);
        // Capped while still a double, then cut to whole pixels. A bar at the cap is not closer
        // than the callers' starting value and so is never chosen.
        const int d = static_cast<int>(std::min(root, static_cast<double>(kNoDistance)));
        if (d < distance) {
            distance = d;
            index = i;
        }
    }
}

// For bars the result is true even when no bar was near, so callers must also test the point and
// the distance. False comes only from the tick search, when the control finds no series.
bool CChartMouse::FindNearestPoint(int x, int y, int& index, int& distance)
{
    if (ChartSettings().dataType.Get() != 0) {
        FindNearestBar(x, y, index, distance);
        return true;
    }
    int series = -1;
    m_view.Chart(kPricePane).ChartGroups().Item(1).CoordToDataIndex(x, y, chart::kFocusXY, series, index, distance);
    return series != -1;
}

void CChartMouse::ShowInfoLabel(int x, int y)
{
    CChartControl& chart = m_view.Chart(kPricePane);
    CChartLabelCollection& labels = chart.ChartLabels();
    if (labels.Count() < 1) {
        return;
    }
    // Label 1 of the price pane is reserved for this text; the retracements' labels are appended
    // after the pane's own.
    CChartLabel& label = labels.Item(1);
    const CChartGroup& group = chart.ChartGroups().Item(1);
    int point = -1;
    int distance = kNoDistance;
    FindNearestPoint(x, y, point, distance);
    if (point < 1 || distance > kInfoDistance) {
        label.SetIsShowing(false);
        return;
    }
    m_view.SetStatus("Making Info Text...", ID_STATUS_INFO);
    std::string text;
    m_view.DrawManager().GetInfoText(point, text);
    const CChartData& data = group.Data();
    // Batching makes the new position, anchor and text appear together instead of one after the
    // other.
    label.SetIsBatched(true);
    label.AttachDataCoord().SetX(data.X(1, point));
    label.AttachDataCoord().SetY(data.Y(1, point));
    int px = 0;
    int py = 0;
    group.DataCoordToCoord(data.X(1, point), data.Y(1, point), px, py);
    const double w = chart.ChartArea().Location().Width().Value();
    const double h = chart.ChartArea().Location().Height().Value();
    // The label opens toward the middle of the pane.
    int anchor = chart::kAnchorNorthEast;
    // In a pane of 400 by 300 pixels, a point at (300, 50) is right of 200 and above 150, so the
    // label hangs to its south-west. A point at (100, 250) keeps the north-east anchor.
    if (px > w / 2) {
        anchor = py < h / 2 ? chart::kAnchorSouthWest : chart::kAnchorNorthWest;
    } else if (py < h / 2) {
        anchor = chart::kAnchorSouthEast;
    }
    label.SetAnchor(anchor);
    label.Text().SetText(text);
    label.SetIsShowing(true);
    label.SetIsBatched(false);
    m_view.SetStatus("Ready...", ID_STATUS_INFO);
}

// ---- mouse down ----

void CChartMouse::OnMouseDown(int pane, int button, int x, int y)
{
    // Mouse events carry y within the pane's control, while borders and the menu pane are found in
    // view pixels. With the pane's top at 300, y 20 becomes 320.
    const int viewY = y + m_view.Resizer().m_pixelTops[static_cast<size_t>(pane)];
    if (button == 2) {
        RightClick(x, viewY);
        return;
    }
    if (button != 1) {
        return;
    }
    // The last mouse move set the hover flag and the border to drag. The track position has to be
    // kept, because the moves and the release draw the tracking line there once more. Borders
    // cannot be dragged while a line is drawn.
    if (m_mode == 0 && m_bBorderHover) {
        m_view.Resizer().m_bDragging = true;
        m_view.Resizer().m_nTrackY = viewY;
        m_view.Resizer().DrawTrackingLine(viewY);
    }
    if (pane != kPricePane) {
        return;
    }
    if (m_mode == 0) {
        if (PricePaneShown()) {
            CChartLabelCollection& labels = m_view.Chart(kPricePane).ChartLabels();
            if (labels.Count() >= 1) {
                labels.Item(1).SetIsShowing(false);
            }
            ShowInfoLabel(x, y);
        }
        return;
    }
    if (m_mode == kDeleteState) {
        DeleteTrendAt(x, y);
        return;
    }
    TrendLeftClick(x, y);
}

// Moves the drawing on by one click. The first click creates the line, a middle click only changes
// the state, and the last one finishes it: a pitchfork runs 8, 9, 10 and back to 8. Between clicks
// RubberBand shapes the line.
void CChartMouse::TrendLeftClick(int x, int y)
{
    const sDrawMode* mode = ModeOf(m_mode);
    if (mode == nullptr) {
        return;
    }
    if (IsFirstState(m_mode)) {
        int index = -1;
        double price = 0;
        GetDataIndexAt(x, y, index, price);
        const int lowest = mode->kind == kTrendHorizontal ? 1 : 0;
        // A refused click leaves the state and the prompt alone, so the user can simply click
        // again. A horizontal line cannot start at position 0, the other kinds can.
        if (index < lowest || index > m_view.Store().GetRecordCount() || !std::isfinite(price)) {
            return;
        }
        {
            CPriceBatch batch(m_view);
            // Create gets a copy, so nothing it does can change the stored look.
            sTrendLook look = m_trendLooks[mode->kind];
            m_pCurrentTrend = m_pTrendLists->Create(mode->kind, index, price, look);
            if (m_pCurrentTrend == nullptr) {
                return;
            }
            m_pCurrentTrend->ShowPoints(true);
            m_pCurrentTrend->Draw();
        }
        m_view.SetStatus(mode->endPrompt, 0);
        ++m_mode;
        return;
    }
    // The state expects a line but none is held, so the drawing starts over instead of using a
    // null pointer.
    if (m_pCurrentTrend == nullptr) {
        m_mode = mode->firstState;
        return;
    }
    // The click's own position is not used: the end point is the one the last mouse move gave the
    // line in RubberBand. What remains is to hide the anchor points and set the look's width.
    if (m_mode == LastState(*mode)) {
        {
            CPriceBatch batch(m_view);
            m_pCurrentTrend->ShowPoints(false);
            m_pCurrentTrend->m_nWidth = m_trendLooks[mode->kind].width;
            m_pCurrentTrend->Draw();
        }
        m_pCurrentTrend = nullptr;
        m_view.SetStatus(mode->againPrompt, 0);
        m_mode = mode->firstState;
        return;
    }
    // The middle click of a parallel line or a pitchfork.
    m_view.SetStatus(mode->kind == kTrendParallel ? kParallelSecondPrompt : kPitchforkThirdPrompt, 0);
    ++m_mode;
}

void CChartMouse::DeleteTrendAt(int x, int y)
{
    // Starts at -1 so that a search which sets no distance is refused below.
    int distance = -1;
    CBaseTrend* trend = m_pTrendLists->FindNearestTrend(x, y, distance);
    if (trend == nullptr || distance < 0 || distance > kDeleteDistance) {
        return;
    }
    // The line flashes on the view's timer while the question is open.
    m_pCurrentTrend = trend;
    if (m_view.Window() != nullptr) {
        m_view.Window()->SetTimer(kBlinkTimer, 500);
    }
    m_view.SetStatus("Confirm the trendline deleting", 0);
    const bool answer = m_view.AskYesNo("Delete flashing trendline?", "");
    if (m_view.Window() != nullptr) {
        // The timer stops before the pointer is cleared and the line deleted, so no tick can
        // toggle a line that is gone.
        m_view.Window()->KillTimer(kBlinkTimer);
    }
    m_pCurrentTrend = nullptr;
    if (answer) {
        {
            CPriceBatch batch(m_view);
            m_pTrendLists->DeleteTrend(trend);
        }
        // With no line left there is nothing more to delete, so the delete state ends. Otherwise
        // it stays on and the next click can pick another line.
        if (m_pTrendLists->TotalCount() == 0) {
            m_view.SetStatus("", ID_STATUS_INFO);
            m_view.SetStatus("", 0);
            m_mode = 0;
            return;
        }
    } else {
        CPriceBatch batch(m_view);
        // The flashing may have stopped with the points visible, so a line that is kept has them
        // hidden again.
        trend->ShowPoints(false);
    }
    m_view.SetStatus(kDeletePrompt, 0);
}

void CChartMouse::RightClick(int x, int viewY)
{
    const int studies = std::clamp(m_view.Resizer().m_nStudyCount, 0, kMaxStudyPanes);
    // A pane ends where the next top begins, so the loop reads one entry past the last pane. With
    // one study and tops 0, 300 and 400, a click at 350 fails 300 > 350 and passes 400 > 350,
    // giving pane 1. A click below everything counts for the last pane.
    int under = studies;
    for (int i = 0; i <= studies; ++i) {
        if (m_view.Resizer().m_pixelTops[static_cast<size_t>(i) + 1] > viewY) {
            under = i;
            break;
        }
    }
    // The menu commands carry no pane number, so the pane under the mouse is kept here before a
    // menu opens.
    m_view.Resizer().m_nMenuPane = under;
    if (m_mode != 0) {
        // Only a half-drawn line is deleted. In a first state there is none, and in the delete
        // state the pointer can only be a finished line.
        if (!IsFirstState(m_mode) && m_mode != kDeleteState && m_pCurrentTrend != nullptr) {
            CPriceBatch batch(m_view);
            m_pTrendLists->DeleteTrend(m_pCurrentTrend);
        }
        m_pCurrentTrend = nullptr;
        m_mode = 0;
        m_view.SetStatus("", 0);
        return;
    }
    if (under != kPricePane) {
        const int maximized = m_view.Resizer().m_nMaximized;
        ChartMenu menu = StudyPaneMenu();
        const bool minimized = m_view.Resizer().m_minimized[static_cast<size_t>(under)];
        // A pane in its normal size can be maximised or minimised. A maximised one can be restored
        // or minimised. A minimised one, or one while another pane is maximised, can be maximised
        // or restored.
        FindMenuItem(menu, ID_MAXIMIZE_CHART)->enabled = maximized != under;
        if (!minimized && maximized == kNoMaximizedPane) {
            FindMenuItem(menu, ID_RESTORE_CHART)->enabled = false;
        } else {
            FindMenuItem(menu, ID_MINIMIZE_CHART)->enabled = maximized == under;
        }
        if (m_view.Window() != nullptr) {
            OnMenuCommand(m_view.Window()->TrackPopupMenu(menu));
        }
        return;
    }
    // A price pane reduced to its title has no points to hit, so the menu opens at once.
    if (!PricePaneShown()) {
        ShowContextMenu();
        return;
    }
    // Near a point: offer to delete its record; elsewhere the menu.
    const int y = viewY - m_view.Resizer().m_pixelTops[kPricePane];
    int point = -1;
    int distance = kNoDistance;
    if (!FindNearestPoint(x, y, point, distance)) {
        return;
    }
    if (point < 1 || distance > kInfoDistance) {
        ShowContextMenu();
        return;
    }
    AskRecordDeletion(point);
}

void CChartMouse::AskRecordDeletion(int point)
{
    const CChartData& data = m_view.Chart(kPricePane).ChartGroups().Item(1).Data();
    // Record of the point, counted from 0; the question names the record
    // it deletes.
    const int record = m_view.Viewport().RecordOfPoint(data.X(1, point));
    if (record < 0 || record >= m_view.Store().GetRecordCount()) {
        return;
    }
    const int type = ChartSettings().dataType.Get();
    std::string date;
    std::string time;
    m_view.DrawManager().FormatRecordDate(record, date);
    m_view.DrawManager().FormatRecordTime(record, time);
    std::string text;
    std::string caption;
    if (type == 0) {
        text = "Do you really want to delete this tick?\n\nPrice: " + TwoDecimals(m_view.DrawManager().GetClose(record)) + " ";
        // A tick without volume leaves the part out instead of showing 0.
        if (const int64_t volume = m_view.DrawManager().GetVolume(record); volume != 0) {
            text += "Volume: " + FormatWithThousands64(volume) + " ";
        }
        text += "Time: " + time + " on " + date;
        caption = "Tick deletion";
    } else {
        std::string dateLine;
        switch (type) {
        case 1:
            dateLine = fmt::sprintf("Time: %s on %s", time, date);
            break;
        case 2:
            dateLine = "Date: " + date;
            break;
        case 3:
            dateLine = "Week ending: " + date;
            break;
        default:
            dateLine = "Month ending: " + date;
            break;
        }
        std::string priceLine;
        // A hole in the high series means the bar has no prices to show, so the line stays blank.
        if (data.Y(1, point) != data.HoleValue()) {
            priceLine = fmt::sprintf("Hi: %s, Low: %s, Open: %s, Close: %s", TwoDecimals(data.Y(1, point)),
                                     TwoDecimals(data.Y(2, point)), TwoDecimals(data.Y(3, point)),
                                     TwoDecimals(data.Y(4, point)));
        }
        text = "Do you really want to delete this interval?\n\n" + dateLine + "\n" + priceLine + "\n";
        caption = "Interval deletion";
    }
    if (!m_view.AskYesNo(text, caption)) {
        return;
    }
    // The record has to be gone before RecordsRemoved runs, which sets the count the live updates
    // go on from.
    m_view.DrawManager().DeleteRecord(record);
    m_view.RecordsRemoved();
}

// ---- context menu ----

void CChartMouse::ShowContextMenu()
{
    ChartMenu menu = PricePaneMenu();
    const bool edited = m_view.DrawManager().m_bEdited;
    const bool ticks = ChartSettings().dataType.Get() == 0;
    // Restoring is offered only after a deletion, and only under the name that fits the data type.
    FindMenuItem(menu, ID_RESTORE_TICKS)->enabled = edited && ticks;
    FindMenuItem(menu, ID_RESTORE_BARS)->enabled = edited && !ticks;
    const bool anyTrend = m_pTrendLists->TotalCount() > 0;
    FindMenuItem(menu, ID_DELETE_TRENDLINE)->enabled = anyTrend;
    FindMenuItem(menu, ID_DELETE_ALL_TRENDLINES)->enabled = anyTrend;
    const int maximized = m_view.Resizer().m_nMaximized;
    const int studies = m_view.Resizer().m_nStudyCount;
    // The price pane maximised, or hidden by another maximised pane.
    const bool a = maximized == 0 && studies > 0;
    const bool b = (m_view.Resizer().m_minimized[0] || maximized != kNoMaximizedPane) && maximized != 0 && studies > 0;
    // Without study panes all three are off. Otherwise a normal price pane can be maximised or
    // minimised, a maximised one (a) restored or minimised, and a minimised or covered one (b)
    // maximised or restored.
    FindMenuItem(menu, ID_MAXIMIZE_CHART)->enabled = !a && studies != 0;
    FindMenuItem(menu, ID_RESTORE_CHART)->enabled = (a || b) && studies != 0;
    FindMenuItem(menu, ID_MINIMIZE_CHART)->enabled = !b && studies != 0;
    if (m_view.Window() != nullptr) {
        OnMenuCommand(m_view.Window()->TrackPopupMenu(menu));
    }
}

bool CChartMouse::OnMenuCommand(uint32_t id)
{
    // A drawing command only sets the state and the prompt; the line itself is created by the next
    // click on the price pane.
    for (const sDrawMode& mode : kDrawModes) {
        if (mode.command == id) {
            m_mode = mode.firstState;
            m_view.SetStatus(mode.startPrompt, 0);
            return true;
        }
    }
    switch (id) {
    case ID_DELETE_TRENDLINE:
        m_mode = kDeleteState;
        m_view.SetStatus(kDeletePrompt, 0);
        return true;
    case ID_DELETE_ALL_TRENDLINES:
        OnDeleteAllTrendlines();
        return true;
    case ID_RESTORE_TICKS:
        OnRestoreTicks();
        return true;
    case ID_RESTORE_BARS:
        OnRestoreBars();
        return true;
    case ID_MAXIMIZE_CHART:
        m_view.OnMaximizeChart();
        return true;
    case ID_MINIMIZE_CHART:
        m_view.OnMinimizeChart();
        return true;
    case ID_RESTORE_CHART:
        m_view.OnRestoreChart();
        return true;
    default:
        // Also the answer for id 0, which the window returns when the user closes the menu without
        // choosing.
        return false;
    }
}

void CChartMouse::OnDeleteAllTrendlines()
{
    const std::string caption = m_view.Frame() != nullptr ? m_view.Frame()->BoxCaption() : std::string();
    if (!m_view.AskYesNo("Delete all trendlines?", caption)) {
        return;
    }
    CPriceBatch batch(m_view);
    m_pTrendLists->DeleteAll();
}

void CChartMouse::OnRestoreTicks() { RestoreRecords("Restore deleted ticks?", "Restoring ticks"); }

void CChartMouse::OnRestoreBars() { RestoreRecords("Restore deleted intervals?", "Restoring intervals"); }

void CChartMouse::RestoreRecords(const char* text, const char* caption)
{
    // Without a deletion there is nothing to restore and the user is not asked. After a yes the
    // records are requested again rather than put back one by one.
    if (!m_view.DrawManager().m_bEdited || !m_view.AskYesNo(text, caption)) {
        return;
    }
    m_view.ReloadRecords();
}

// ---- mouse move and up ----

void CChartMouse::OnMouseMove(int pane, int x, int y)
{
    // Crosshair and borders follow the mouse only outside drawing. While drawing, only moves over
    // the price pane count, and only once a first point is set.
    if (m_mode == 0) {
        TrackCrosshair(pane, x, y);
        HoverBorders(y + m_view.Resizer().m_pixelTops[static_cast<size_t>(pane)]);
        return;
    }
    if (pane == kPricePane && !IsFirstState(m_mode) && m_mode != kDeleteState) {
        RubberBand(x, y);
    }
}

void CChartMouse::TrackCrosshair(int pane, int x, int y)
{
    if (ChartSettings().showPriceBar.Get() == 0 || m_view.IsLoading()) {
        return;
    }
    // The price pane first looks for a point close in both directions. Without one it goes on like
    // a study pane and takes the nearest point by x alone.
    if (pane == kPricePane) {
        int series = -1;
        int point = -1;
        int distance = kNoDistance;
        m_view.Chart(kPricePane).ChartGroups().Item(1).CoordToDataIndex(x, y, chart::kFocusXY, series, point, distance);
        if (distance < kCrosshairSnap && series > 0 && point > 0) {
            m_view.ApplyCrosshair(point);
            return;
        }
    }
    CChartControl& chart = m_view.Chart(pane);
    const CChartGroup& group = chart.ChartGroups().Item(1);
    double dataX = 0;
    double dataY = 0;
    if (group.CoordToDataCoord(x, y, dataX, dataY) != chart::kRegionInChartArea) {
        return;
    }
    int series = -1;
    int point = -1;
    int distance = kNoDistance;
    group.CoordToDataIndex(x, y, chart::kFocusX, series, point, distance);
    // The same point again is skipped, since ApplyCrosshair rewrites every pane's crosshair and
    // titles.
    if (point > 0 && point != m_view.CrosshairPoint()) {
        m_view.ApplyCrosshair(point);
    }
}

void CChartMouse::HoverBorders(int viewY)
{
    m_bBorderHover = false;
    const int studies = std::clamp(m_view.Resizer().m_nStudyCount, 0, kMaxStudyPanes);
    if (studies >= 1) {
        const int tolerance = m_view.Resizer().m_nSnapMargin;
        for (int i = 1; i <= studies; ++i) {
            const int top = m_view.Resizer().m_pixelTops[static_cast<size_t>(i)];
            // The lower edge belongs to the border and the upper does not: with a margin of 4 and
            // a top at 300, pixels 296 to 303 count. When borders lie close together the first
            // match wins.
            if (viewY >= top - tolerance && viewY < top + tolerance) {
                m_bBorderHover = true;
                // During a drag the border stays the one it began with, even when the mouse passes
                // over another.
                if (!m_view.Resizer().m_bDragging) {
                    m_view.Resizer().m_nDragSplitter = i;
                }
                break;
            }
        }
    }
    if (m_view.Resizer().m_bDragging) {
        int low = 0;
        int high = 0;
        m_view.Resizer().DragRange(low, high);
        // Beyond the allowed range the tracking line stays at its last valid position.
        if (viewY >= low && viewY < high) {
            m_view.Resizer().DrawTrackingLine(m_view.Resizer().m_nTrackY);
            m_view.Resizer().DrawTrackingLine(viewY);
            m_view.Resizer().m_nTrackY = viewY;
        }
        return;
    }
    if (m_view.Window() != nullptr) {
        m_view.Window()->SetSplitterCursor(m_bBorderHover);
    }
}

void CChartMouse::RubberBand(int x, int y)
{
    if (m_pCurrentTrend == nullptr) {
        return;
    }
    CChartControl& chart = m_view.Chart(kPricePane);
    double dataX = 0;
    double price = 0;
    if (chart.ChartGroups().Item(1).CoordToDataCoord(x, y, dataX, price) != chart::kRegionInChartArea ||
        !std::isfinite(dataX) || !std::isfinite(price)) {
        return;
    }
    const double xmin = std::trunc(chart.ChartArea().Axes().Item("x").Min().Value());
    const int rounded = static_cast<int>(std::trunc(dataX + 0.5));
    // Lines are anchored to records from 1 on, so a mouse left of the first record counts as on
    // it.
    const int v = std::max(m_view.Viewport().RecordAt(dataX, xmin), 1);
    // The mouse's exact record position, of which v is the rounding.
    const double exact = dataX - rounded + v;
    CBaseTrend& trend = *m_pCurrentTrend;
    const int i1 = trend.m_nFirstRecord;
    const double y1 = trend.m_dFirstPrice;
    switch (m_mode) {
    case 7: {
        // The second line of a parallel pair, through the mouse.
        const int i2 = trend.m_nSecondRecord;
        const double y2 = trend.GetEndPrice();
        const double slope = i2 == i1 ? 0 : (y2 - y1) / (i2 - i1);
        // The offset is the mouse's height above the first line at its exact position. For a line
        // from (10, 50) to (20, 60) the slope is 1; a mouse at 15 with price 58 gives 58 - 50 - 5
        // = 3.
        trend.SetParallelOffset(price - y1 - slope * (exact - i1));
        break;
    }
    case 10: {
        // The pivot, only left of the anchors' midpoint, on the line from the
        // midpoint through the mouse.
        const double mid = (i1 + trend.m_nSecondRecord) / 2.0;
        if (v >= mid) {
            return;
        }
        const double h = (y1 + trend.GetEndPrice()) / 2;
        const double run = exact - mid;
        // The price is moved along the line to the snapped record. With the midpoint at 20 and h
        // 50, a mouse at 10.4 and 45.2 has the slope -4.8 / -9.6 = 0.5, so record 10 gets 0.5 *
        // -10 + 50 = 45.
        trend.SetThirdPoint(v, run == 0 ? h : (price - h) / run * (v - mid) + h);
        break;
    }
    default: {
        // An end on the first record would give a line without length. A horizontal line depends
        // on the record alone, so an unchanged record needs no redraw; other kinds also follow the
        // price.
        if (v == i1 || (m_mode == 2 && v == trend.m_nSecondRecord)) {
            return;
        }
        trend.m_nSecondRecord = v;
        if (m_mode != 2) {
            // The end price on the line from the first anchor through the
            // mouse, taken at the snapped record.
            const double run = exact - i1;
            // From (10, 50), a mouse at 14.6 and 54.6 snaps to record 15 and the end price becomes
            // 50 + 4.6 / 4.6 * 5 = 55, so the line still passes through the mouse. The test for 0
            // prevents a division by zero.
            trend.SetEndPrice(run == 0 ? price : y1 + (price - y1) / run * (v - i1));
        }
        break;
    }
    }
    // Reached only when the line has changed, as the refused moves above return first.
    CPriceBatch batch(m_view);
    trend.Draw();
}

void CChartMouse::OnMouseUp(int pane, int y)
{
    if (!m_view.Resizer().m_bDragging) {
        return;
    }
    m_view.Resizer().m_bDragging = false;
    int low = 0;
    int high = 0;
    m_view.Resizer().DragRange(low, high);
    // Comes before the return below, so the tracking line is dealt with even when the border does
    // not move.
    m_view.Resizer().DrawTrackingLine(m_view.Resizer().m_nTrackY);
    // Panes too small for a border between them keep it where it is.
    if (m_view.Resizer().m_nStudyCount < 1 || low > high) {
        return;
    }
    // A release outside the range moves the border to the nearest allowed position.
    m_view.Resizer().MoveSplitter(std::clamp(y + m_view.Resizer().m_pixelTops[static_cast<size_t>(pane)], low, high));
}

} // namespace tw::charts
