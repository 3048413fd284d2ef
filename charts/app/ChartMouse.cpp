// The chart view's mouse work: which trend-drawing state (TrendMode) a
// click finds decides what it means.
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
#include "charts/app/ChartFormView.h"

#include "charts/base/ChartFormatters.h"
#include "charts/app/MainFrame.h"
#include "charts/studies/FibonacciTrends.h"
#include "client_framework/SettingsStore.h"
#include "platform/ui/UiMessageBox.h"

#include <fmt/printf.h>

#include <algorithm>
#include <array>
#include <cmath>

namespace tw::charts {

namespace {

SettingsStore& Settings() { return SettingsStore::Instance(); }

// The price pane is number 0 and the study panes follow from 1. The same numbers index the
// resizer's pixel tops.
constexpr int kPricePane = 0;
// A click or pointer this near a point or line counts as on it.
constexpr int kInfoDistance = 9;
constexpr int kDeleteDistance = 10;
constexpr int kCrosshairSnap = 5;
// Start value for distance searches. It exceeds every limit above, so a search that finds nothing
// fails the distance test.
constexpr int kNoDistance = 1000;

// One row per kind of line, tying its menu command to its states and prompts. OnMenuCommand enters
// a row by its command; ModeOf finds it again from the state.
struct sDrawMode {
    uint32_t command;
    int kind;
    int firstState;
    const char* startPrompt;  // from the menu
    const char* againPrompt;  // after a completed line
    const char* endPrompt;    // waiting for the end point
};

// The rows must stay in rising order of firstState, because ModeOf keeps the last row that the
// state reaches. The states between two first states belong to the earlier row.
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
// Must stay one above the last drawing state, 16, because ModeOf uses it as its upper bound.
constexpr int kDeleteState = 17;

// The drawing mode a state belongs to; null for 0 and the delete state.
const sDrawMode* ModeOf(int state)
{
    const sDrawMode* found = nullptr;
    for (const sDrawMode& mode : kDrawModes) {
        // State 6 reaches the rows starting at 1, 3 and 5; the last match, the parallel line, is
        // the answer.
        if (state >= mode.firstState) {
            found = &mode;
        }
    }
    // The bounds are needed because the loop alone would give state 17 to the speed resistance
    // row.
    return state >= 1 && state < kDeleteState ? found : nullptr;
}

bool IsFirstState(int state)
{
    const sDrawMode* mode = ModeOf(state);
    return mode != nullptr && state == mode->firstState;
}

// The state that completes a line of the mode.
int LastState(const sDrawMode& mode)
{
    // These two kinds take three clicks, so they complete in states 7 and 10. The others take two:
    // a sloping line starts in 3 and completes in 4.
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
    // Opens the batch on construction and closes it when the scope ends, so the early returns in
    // the functions below need no closing call.
    explicit CPriceBatch(CChartFormView* view) : m_view(view) { m_view->SetPriceBatched(true); }
    ~CPriceBatch() { m_view->SetPriceBatched(false); }
    // Not copyable, because a copy's destructor would close the batch a second time.
    CPriceBatch(const CPriceBatch&) = delete;
    CPriceBatch& operator=(const CPriceBatch&) = delete;

private:
    // Not owned; the view must outlive the batch.
    CChartFormView* m_view;
};

std::string TwoDecimals(double value) { return fmt::sprintf("%.2f", value); }

} // namespace

CChartControl& CChartTrendView::TrendChart() { return m_view.Chart(kPricePane); }
int CChartTrendView::TrendFirstShownRecord() const { return m_view.m_nFirstShownRecord; }
int CChartTrendView::TrendShownCount() const { return m_view.m_nShownCount; }
void CChartTrendView::SetTrendBatched(bool begin) { m_view.SetPriceBatched(begin); }
COLORREF CChartTrendView::TrendLabelBackground() const { return Settings().GetColor("Background Color"); }
COLORREF CChartTrendView::TrendLabelColor() const { return static_cast<COLORREF>(m_view.m_nRetracementsColor); }

// Without a frame there is nobody to ask and the answer is No, so deletions and restores that
// depend on it do not happen.
int CChartFormView::AskUser(const std::string& text, const std::string& caption)
{
    return m_frame != nullptr ? m_frame->MessageBox(text, caption, mb::kYesNo) : mb::kAnswerNo;
}

bool CChartFormView::PricePaneShown() const { return !m_resizer.IsTitleMinimized(kPricePane); }

void CChartFormView::ApplyTrendLooks()
{
    // The looks must be loaded first, since both the label colour and the existing lines take
    // theirs from them.
    m_trendLooks.Load();
    // Kept apart from the looks because TrendLabelColor reads it when labels are drawn.
    m_nRetracementsColor = static_cast<int>(m_trendLooks[kTrendFibonacciRetracements].color);
    m_pTrendLists->ApplyLooks(m_trendLooks);
}

void CChartFormView::RecreateTrendLabels()
{
    CChartLabelCollection& labels = Chart(kPricePane).ChartLabels();
    // The target is fixed before the loop, because labels.Count() grows with each label added.
    // kOwnLabels is subtracted so that those labels are not added again.
    const int wanted = labels.Count() + m_pTrendLists->LabelCount() - CTrendLists::kOwnLabels;
    while (labels.Count() < wanted) {
        CFibonacciRetracementsTrend::PrepareLabel(labels.Add(), m_trendView.TrendLabelBackground());
    }
}

void CChartFormView::DeleteAllTrends()
{
    CPriceBatch batch(this);
    m_pTrendLists->DeleteAll();
    // The line it pointed to may just have been deleted, and BlinkTrend or RubberBand would
    // otherwise use it.
    m_pCurrentTrend = nullptr;
    if (TrendMode != 0) {
        TrendMode = 0;
        SetStatus("", 0);
    }
}

void CChartFormView::BlinkTrend()
{
    if (m_pCurrentTrend != nullptr) {
        CPriceBatch batch(this);
        // Flashes the line by switching its points on and off; DeleteTrendAt chooses the line and
        // runs the timer.
        m_pCurrentTrend->TogglePoints();
    }
}

// ---- where the mouse is ----

void CChartFormView::GetDataIndexAt(int x, int y, int& index, double& price)
{
    CChartControl& chart = Chart(kPricePane);
    double dataX = 0;
    const int region = chart.ChartGroups().Item(1).CoordToDataCoord(x, y, dataX, price);
    if (region != chart::kRegionInChartArea) {
        index = -1;
        return;
    }
    const double xmin = chart.ChartArea().Axes().Item("x").Min().Value();
    // Adding 0.5 and truncating snaps to the nearest record. With first shown record 200, axis
    // minimum 1 and the mouse at 5.6, the result is 200 + 6 - 1 = 205.
    index = m_nFirstShownRecord + static_cast<int>(std::trunc(dataX + 0.5)) - static_cast<int>(std::trunc(xmin));
}

// Scans the shown bars and updates index and distance only for a nearer one, so the caller must
// set the starting distance. On a tie the earlier bar wins. The index counts from 1.
void CChartFormView::FindNearestBar(int x, int y, int& index, int& distance)
{
    const CChartGroup& group = Chart(kPricePane).ChartGroups().Item(1);
    const CChartData& data = group.Data();
    // The shown count and the chart's data can differ; the smaller keeps both within bounds.
    const int count = std::min(m_nShownCount, data.NumPoints(1));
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
            // The mouse's height as a fraction of the segment, 0 at y1 and 1 at y2. With y1 = 100
            // and y2 = 140, y = 120 gives 0.5, level with the bar, so dy stays 0. y = 150 gives
            // 1.25, so dy is measured from y2 and is 10.
            const double t = ((static_cast<double>(y) - y1) * (double(y2) - y1)) /
                             ((double(y1) - y2) * (double(y1) - y2));
            if (t < 0 || t > 1) {
                const int endY = t < 0 ? y1 : y2;
                dy = static_cast<double>(y) - endY;
            }
        } else {
            dy = static_cast<double>(y) - y1;
        }
        const double root = std::sqrt(dx * dx + dy * dy);
        // Capped before the conversion, so a very large distance cannot overflow the int.
        const int d = static_cast<int>(std::min(root, static_cast<double>(kNoDistance)));
        if (d < distance) {
            distance = d;
            index = i;
        }
    }
}

// Intervals are measured to the whole high-low segment, ticks to the point. For intervals the
// result is true even if no bar was close, so callers must also check index and distance.
bool CChartFormView::FindNearestPoint(int x, int y, int& index, int& distance)
{
    if (Settings().GetInt("RequestDataType") != 0) {
        FindNearestBar(x, y, index, distance);
        return true;
    }
    int series = -1;
    Chart(kPricePane).ChartGroups().Item(1).CoordToDataIndex(x, y, chart::kFocusXY, series, index, distance);
    return series != -1;
}

// Shows the first label beside the point under the mouse and fills it with the record's text. With
// no point near enough, the label is hidden.
void CChartFormView::ShowInfoLabel(int x, int y)
{
    CChartControl& chart = Chart(kPricePane);
    CChartLabelCollection& labels = chart.ChartLabels();
    if (labels.Count() < 1) {
        return;
    }
    CChartLabel& label = labels.Item(1);
    const CChartGroup& group = chart.ChartGroups().Item(1);
    int point = -1;
    int distance = kNoDistance;
    // The return value is not needed, since the test on point and distance covers a miss.
    FindNearestPoint(x, y, point, distance);
    if (point < 1 || distance > kInfoDistance) {
        label.SetIsShowing(false);
        return;
    }
    SetStatus("Making Info Text...", ID_STATUS_INFO);
    std::string text;
    m_drawManager.GetInfoText(point, text);
    const CChartData& data = group.Data();
    // Position, anchor and text change as one batch, so the label is not drawn half updated.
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
    // In a pane 400 wide and 300 high, a point at 300, 50 is right of and above the centre, so the
    // label opens to the south-west. A point at the lower left keeps the north-east default.
    if (px > w / 2) {
        anchor = py < h / 2 ? chart::kAnchorSouthWest : chart::kAnchorNorthWest;
    } else if (py < h / 2) {
        anchor = chart::kAnchorSouthEast;
    }
    label.SetAnchor(anchor);
    label.Text().SetText(text);
    label.SetIsShowing(true);
    label.SetIsBatched(false);
    SetStatus("Ready...", ID_STATUS_INFO);
}

// ---- mouse down ----

void CChartFormView::OnChartMouseDown(int id, int button, int shift, int x, int y)
{
    (void)shift;
    const int pane = id - kFirstPaneId;
    if (pane < 0 || pane >= kPaneCount) {
        return;
    }
    // Mouse events count y from the pane's top, while borders and menus work in view coordinates.
    // In a pane whose top is at 300, y = 20 becomes 320.
    const int viewY = y + m_resizer.m_pixelTops[static_cast<size_t>(pane)];
    if (button == 2) {
        RightClick(pane, x, viewY);
        return;
    }
    if (button != 1) {
        return;
    }
    // HoverBorders sets the hover flag on mouse moves. The drag starts here, before the return for
    // study panes, because a border can be grabbed from either side.
    if (TrendMode == 0 && m_bBorderHover) {
        m_resizer.m_bDragging = true;
        m_resizer.m_nTrackY = viewY;
        // Each tracking line is drawn twice at its position: here or in a move first, then again
        // at the next move or at the release. m_nTrackY remembers where.
        m_resizer.DrawTrackingLine(viewY);
    }
    if (pane != kPricePane) {
        return;
    }
    if (TrendMode == 0) {
        if (PricePaneShown()) {
            CChartLabelCollection& labels = Chart(kPricePane).ChartLabels();
            if (labels.Count() >= 1) {
                labels.Item(1).SetIsShowing(false);
            }
            ShowInfoLabel(x, y);
        }
        return;
    }
    if (TrendMode == kDeleteState) {
        DeleteTrendAt(x, y);
        return;
    }
    TrendLeftClick(x, y);
}

// Advances a drawing by one click. A sloping line goes from state 3 to 4 and back to 3; a
// pitchfork goes 8, 9, 10 and back to 8.
void CChartFormView::TrendLeftClick(int x, int y)
{
    const sDrawMode* mode = ModeOf(TrendMode);
    if (mode == nullptr) {
        return;
    }
    if (IsFirstState(TrendMode)) {
        int index = -1;
        double price = 0;
        GetDataIndexAt(x, y, index, price);
        const int lowest = mode->kind == kTrendHorizontal ? 1 : 0;
        // A click outside the chart area has index -1 and is ignored, leaving the state and prompt
        // as they were. The finite test keeps an unusable price out of the new line.
        if (index < lowest || index > m_store.GetRecordCount() || !std::isfinite(price)) {
            return;
        }
        {
            CPriceBatch batch(this);
            sTrendLook look = m_trendLooks[mode->kind];
            m_pCurrentTrend = m_pTrendLists->Create(mode->kind, index, price, look);
            // The state has not moved yet, so the next click tries the first point again.
            if (m_pCurrentTrend == nullptr) {
                return;
            }
            // The points stay visible while the line is being drawn and are hidden when it is
            // completed.
            m_pCurrentTrend->ShowPoints(true);
            m_pCurrentTrend->Draw();
        }
        SetStatus(mode->endPrompt, 0);
        ++TrendMode;
        return;
    }
    // The line is gone, for example after all lines were deleted during drawing. This click only
    // returns to the first state; the next one starts a line.
    if (m_pCurrentTrend == nullptr) {
        TrendMode = mode->firstState;
        return;
    }
    if (TrendMode == LastState(*mode)) {
        {
            CPriceBatch batch(this);
            m_pCurrentTrend->ShowPoints(false);
            m_pCurrentTrend->m_nWidth = m_trendLooks[mode->kind].width;
            m_pCurrentTrend->Draw();
        }
        // The finished line now belongs to the lists alone. If the pointer stayed set, later code
        // could treat it as half drawn.
        m_pCurrentTrend = nullptr;
        SetStatus(mode->againPrompt, 0);
        TrendMode = mode->firstState;
        return;
    }
    // The middle click of a parallel line or a pitchfork.
    SetStatus(mode->kind == kTrendParallel ? kParallelSecondPrompt : kPitchforkThirdPrompt, 0);
    ++TrendMode;
}

// Asks about the line nearest to the click and deletes it on Yes. The delete state stays on until
// no lines are left, so several can be removed in turn.
void CChartFormView::DeleteTrendAt(int x, int y)
{
    int distance = -1;
    CBaseTrend* trend = m_pTrendLists->FindNearestTrend(x, y, distance);
    // A negative distance means that nothing was measured. On a miss the prompt stays and the user
    // can click again.
    if (trend == nullptr || distance < 0 || distance > kDeleteDistance) {
        return;
    }
    // The line flashes on the view's timer while the question is open.
    m_pCurrentTrend = trend;
    if (m_window != nullptr) {
        m_window->SetTimer(kBlinkTimer, 500);
    }
    SetStatus("Confirm the trendline deleting", 0);
    const int answer = AskUser("Delete flashing trendline?", "");
    // The timer stops and the pointer is cleared before the deletion, so no blink can reach a
    // deleted line.
    if (m_window != nullptr) {
        m_window->KillTimer(kBlinkTimer);
    }
    m_pCurrentTrend = nullptr;
    if (answer == mb::kAnswerYes) {
        {
            CPriceBatch batch(this);
            m_pTrendLists->DeleteTrend(trend);
        }
        // With no line left to delete, the delete state ends by itself.
        if (m_pTrendLists->TotalCount() == 0) {
            SetStatus("", ID_STATUS_INFO);
            SetStatus("", 0);
            TrendMode = 0;
            return;
        }
    } else {
        CPriceBatch batch(this);
        // The flashing may have stopped with the points visible, so they are hidden explicitly.
        trend->ShowPoints(false);
    }
    SetStatus(kDeletePrompt, 0);
}

// Ends any drawing first. Otherwise it opens the menu of the pane under the mouse, or offers to
// delete the record there.
void CChartFormView::RightClick(int pane, int x, int viewY)
{
    const int studies = std::clamp(m_resizer.m_nStudyCount, 0, kMaxStudyPanes);
    int under = studies;
    for (int i = 0; i <= studies; ++i) {
        // The pane is the first whose lower neighbour starts below the mouse. With tops at 0, 300
        // and 400, a click at 350 passes pane 0 and stops at pane 1. Below all tops it falls to
        // the last pane.
        if (m_resizer.m_pixelTops[static_cast<size_t>(i) + 1] > viewY) {
            under = i;
            break;
        }
    }
    m_resizer.m_nMenuPane = under;
    if (TrendMode != 0) {
        // A first state has no line begun, and in the delete state the current line is a finished
        // one. Only the states in between leave a partial line to remove.
        if (!IsFirstState(TrendMode) && TrendMode != kDeleteState && m_pCurrentTrend != nullptr) {
            CPriceBatch batch(this);
            m_pTrendLists->DeleteTrend(m_pCurrentTrend);
        }
        m_pCurrentTrend = nullptr;
        TrendMode = 0;
        SetStatus("", 0);
        return;
    }
    (void)pane;
    if (under != kPricePane) {
        const int maximized = m_resizer.m_nMaximized;
        ChartMenu menu = StudyPaneMenu();
        const bool minimized = m_resizer.m_minimized[static_cast<size_t>(under)];
        // The returned item is used without a null check, so the three commands must stay in the
        // study pane menu.
        FindMenuItem(menu, ID_MAXIMIZE_CHART)->enabled = maximized != under;
        // With the pane at normal size and none maximised there is nothing to restore. In the
        // other cases Restore stays enabled, and Minimize only for the maximised pane itself.
        if (!minimized && maximized == kNoMaximizedPane) {
            FindMenuItem(menu, ID_RESTORE_CHART)->enabled = false;
        } else {
            FindMenuItem(menu, ID_MINIMIZE_CHART)->enabled = maximized == under;
        }
        if (m_window != nullptr) {
            OnMenuCommand(m_window->TrackPopupMenu(menu));
        }
        return;
    }
    // A minimised price pane has no points to hit, so the menu opens directly.
    if (!PricePaneShown()) {
        ShowContextMenu();
        return;
    }
    // Near a point: offer to delete its record; elsewhere the menu.
    const int y = viewY - m_resizer.m_pixelTops[kPricePane];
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

void CChartFormView::AskRecordDeletion(int point)
{
    const CChartData& data = Chart(kPricePane).ChartGroups().Item(1).Data();
    // Record of the point, counted from 0; the question names the record
    // it deletes.
    const int record = m_nFirstShownRecord + static_cast<int>(data.X(1, point)) - 1;
    if (record < 0 || record >= m_store.GetRecordCount()) {
        return;
    }
    const int type = Settings().GetInt("RequestDataType");
    std::string date;
    std::string time;
    m_drawManager.FormatRecordDate(record, date);
    m_drawManager.FormatRecordTime(record, time);
    std::string text;
    std::string caption;
    if (type == 0) {
        text = "Do you really want to delete this tick?\n\nPrice: " + TwoDecimals(m_drawManager.GetClose(record)) + " ";
        // A tick without volume leaves the volume out of the question.
        if (const int64_t volume = m_drawManager.GetVolume(record); volume != 0) {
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
        // A bar with no data holds the hole value, which would be printed as a price; its price
        // line stays empty instead. Series 1 to 4 are high, low, open and close.
        if (data.Y(1, point) != data.HoleValue()) {
            priceLine = fmt::sprintf("Hi: %s, Low: %s, Open: %s, Close: %s", TwoDecimals(data.Y(1, point)),
                                     TwoDecimals(data.Y(2, point)), TwoDecimals(data.Y(3, point)),
                                     TwoDecimals(data.Y(4, point)));
        }
        text = "Do you really want to delete this interval?\n\n" + dateLine + "\n" + priceLine + "\n";
        caption = "Interval deletion";
    }
    if (AskUser(text, caption) != mb::kAnswerYes) {
        return;
    }
    // The deletion comes first because the new count, the scroll range and the redraw all depend
    // on what remains in the store.
    m_drawManager.DeleteRecord(record);
    // The live updates count from the records now in the store.
    m_nRecordsShown = m_store.GetRecordCount();
    m_scrollBar.SetRange(0, m_nRecordsShown);
    ScrollBarChanged();
    m_drawManager.ScrollTo(m_scrollBar.Pos());
}

// ---- context menu ----

void CChartFormView::ShowContextMenu()
{
    ChartMenu menu = PricePaneMenu();
    const bool edited = m_drawManager.m_bEdited;
    const bool ticks = Settings().GetInt("RequestDataType") == 0;
    // Records can be restored only after a deletion, and the data type decides which of the two
    // commands applies.
    FindMenuItem(menu, ID_RESTORE_TICKS)->enabled = edited && ticks;
    FindMenuItem(menu, ID_RESTORE_BARS)->enabled = edited && !ticks;
    const bool anyTrend = m_pTrendLists->TotalCount() > 0;
    FindMenuItem(menu, ID_DELETE_TRENDLINE)->enabled = anyTrend;
    FindMenuItem(menu, ID_DELETE_ALL_TRENDLINES)->enabled = anyTrend;
    const int maximized = m_resizer.m_nMaximized;
    const int studies = m_resizer.m_nStudyCount;
    // The price pane maximised, or hidden by another maximised pane.
    const bool a = maximized == 0 && studies > 0;
    const bool b = (m_resizer.m_minimized[0] || maximized != kNoMaximizedPane) && maximized != 0 && studies > 0;
    FindMenuItem(menu, ID_MAXIMIZE_CHART)->enabled = !a && studies != 0;
    FindMenuItem(menu, ID_RESTORE_CHART)->enabled = (a || b) && studies != 0;
    FindMenuItem(menu, ID_MINIMIZE_CHART)->enabled = !b && studies != 0;
    if (m_window != nullptr) {
        OnMenuCommand(m_window->TrackPopupMenu(menu));
    }
}

// Carries out a command and returns whether it was known. The drawing commands come from the
// table, so a new kind of line needs a row there and no case below.
bool CChartFormView::OnMenuCommand(uint32_t id)
{
    for (const sDrawMode& mode : kDrawModes) {
        if (mode.command == id) {
            TrendMode = mode.firstState;
            SetStatus(mode.startPrompt, 0);
            return true;
        }
    }
    switch (id) {
    case ID_DELETE_TRENDLINE:
        // The clicks that follow go to DeleteTrendAt through OnChartMouseDown.
        TrendMode = kDeleteState;
        SetStatus(kDeletePrompt, 0);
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
        OnMaximizeChart();
        return true;
    case ID_MINIMIZE_CHART:
        OnMinimizeChart();
        return true;
    case ID_RESTORE_CHART:
        OnRestoreChart();
        return true;
    default:
        return false;
    }
}

// Without a frame the caption is empty and AskUser answers No, so the lines stay.
void CChartFormView::OnDeleteAllTrendlines()
{
    const std::string caption = m_frame != nullptr ? m_frame->BoxCaption() : std::string();
    if (AskUser("Delete all trendlines?", caption) != mb::kAnswerYes) {
        return;
    }
    CPriceBatch batch(this);
    m_pTrendLists->DeleteAll();
}

void CChartFormView::OnRestoreTicks() { RestoreRecords("Restore deleted ticks?", "Restoring ticks"); }

void CChartFormView::OnRestoreBars() { RestoreRecords("Restore deleted intervals?", "Restoring intervals"); }

void CChartFormView::RestoreRecords(const char* text, const char* caption)
{
    // Without a deletion there is nothing to bring back, and the user is not asked.
    if (!m_drawManager.m_bEdited || AskUser(text, caption) != mb::kAnswerYes) {
        return;
    }
    // The store still holds the records that were kept: the new reply
    // fills it afresh, as when the symbol is loaded, and the chart is
    // rebuilt when it is complete.
    m_store.Clear();
    m_nRecordsShown = 0;
    // Set before the request goes out; while it holds, TrackCrosshair does nothing.
    m_bLoading = true;
    RequestHistory();
    m_drawManager.ScrollTo(m_scrollBar.Pos());
}

// ---- mouse move and up ----

void CChartFormView::OnChartMouseMove(int id, int button, int shift, int x, int y)
{
    (void)button;
    (void)shift;
    // Without a drawing the mouse moves the crosshair and looks for borders. During one both rest,
    // and the line follows the mouse once its first point is set.
    const int pane = id - kFirstPaneId;
    if (pane < 0 || pane >= kPaneCount) {
        return;
    }
    if (TrendMode == 0) {
        TrackCrosshair(pane, x, y);
        HoverBorders(y + m_resizer.m_pixelTops[static_cast<size_t>(pane)]);
        return;
    }
    if (pane == kPricePane && !IsFirstState(TrendMode) && TrendMode != kDeleteState) {
        RubberBand(x, y);
    }
}

// Within the price pane a point close to the mouse wins. Otherwise the point is chosen by
// horizontal position alone, which also works in the study panes.
void CChartFormView::TrackCrosshair(int pane, int x, int y)
{
    if (Settings().GetInt("Show Price Bar") == 0 || m_bLoading) {
        return;
    }
    if (pane == kPricePane) {
        int series = -1;
        int point = -1;
        int distance = kNoDistance;
        Chart(kPricePane).ChartGroups().Item(1).CoordToDataIndex(x, y, chart::kFocusXY, series, point, distance);
        // Below 5 in both directions together the crosshair snaps to the point, even if that is
        // not the horizontally nearest one.
        if (distance < kCrosshairSnap && series > 0 && point > 0) {
            ApplyCrosshair(point);
            return;
        }
    }
    CChartControl& chart = Chart(pane);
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
    // Repeated moves over the same point are skipped, which saves updating the markers and titles
    // of all panes.
    if (point > 0 && point != m_nCrosshairPoint) {
        ApplyCrosshair(point);
    }
}

// Puts the marker of every pane on the same point, then refreshes the titles that show its values.
// The batch around it makes all panes change together.
void CChartFormView::ApplyCrosshair(int point)
{
    m_nCrosshairPoint = point;
    SetAllBatched(true);
    const int studies = std::clamp(m_resizer.m_nStudyCount, 0, kMaxStudyPanes);
    for (int k = 0; k <= studies; ++k) {
        Chart(k).ChartArea().Markers().Item("x").Index().SetPoint(point);
    }
    // With an empty store there are no values for the titles, though the markers still move.
    if (m_store.GetRecordCount() > 0) {
        m_drawManager.GetPriceChart()->UpdateTitle();
        auto& panes = m_drawManager.GetStudyCharts();
        for (int k = 1; k <= studies; ++k) {
            // Study k sits in slot k - 1, because pane 0 is the price pane. A slot may be empty.
            if (auto& study = panes[static_cast<size_t>(k - 1)]) {
                // Set for each pane just before its title is updated, since the view has one flag
                // for all of them.
                m_bTitleMinimized = m_resizer.IsTitleMinimized(k);
                study->UpdateTitle();
            }
        }
    }
    SetAllBatched(false);
}

void CChartFormView::HoverBorders(int viewY)
{
    m_bBorderHover = false;
    const int studies = std::clamp(m_resizer.m_nStudyCount, 0, kMaxStudyPanes);
    if (studies >= 1) {
        const int tolerance = m_resizer.m_nSnapMargin;
        // Border i is the top of pane i. The price pane's own top is no border, so the loop starts
        // at 1.
        for (int i = 1; i <= studies; ++i) {
            const int top = m_resizer.m_pixelTops[static_cast<size_t>(i)];
            // With a margin of 3 and a top at 300, heights 297 to 302 count as on the border.
            if (viewY >= top - tolerance && viewY < top + tolerance) {
                m_bBorderHover = true;
                // During a drag the mouse may cross another border; the one that was grabbed must
                // stay selected.
                if (!m_resizer.m_bDragging) {
                    m_resizer.m_nDragSplitter = i;
                }
                break;
            }
        }
    }
    if (m_resizer.m_bDragging) {
        int low = 0;
        int high = 0;
        m_resizer.DragRange(low, high);
        // Outside the permitted range the tracking line stays where it was last drawn.
        if (viewY >= low && viewY < high) {
            m_resizer.DrawTrackingLine(m_resizer.m_nTrackY);
            m_resizer.DrawTrackingLine(viewY);
            m_resizer.m_nTrackY = viewY;
        }
        return;
    }
    if (m_window != nullptr) {
        m_window->SetSplitterCursor(m_bBorderHover);
    }
}

// Redraws the line under construction so that its open point follows the mouse. The state decides
// whether that is the end point, the second parallel line or the pitchfork's pivot.
void CChartFormView::RubberBand(int x, int y)
{
    if (m_pCurrentTrend == nullptr) {
        return;
    }
    CChartControl& chart = Chart(kPricePane);
    double dataX = 0;
    double price = 0;
    if (chart.ChartGroups().Item(1).CoordToDataCoord(x, y, dataX, price) != chart::kRegionInChartArea ||
        !std::isfinite(dataX) || !std::isfinite(price)) {
        return;
    }
    const double xmin = std::trunc(chart.ChartArea().Axes().Item("x").Min().Value());
    const int rounded = static_cast<int>(std::trunc(dataX + 0.5));
    // The same rounding as in GetDataIndexAt, but never below 1.
    const int v = std::max(m_nFirstShownRecord + rounded - static_cast<int>(xmin), 1);
    // The mouse's exact record position, of which v is the rounding.
    const double exact = dataX - rounded + v;
    CBaseTrend& trend = *m_pCurrentTrend;
    const int i1 = trend.m_nFirstRecord;
    const double y1 = trend.m_dFirstPrice;
    switch (TrendMode) {
    case 7: {
        // The second line of a parallel pair, through the mouse.
        const int i2 = trend.m_nSecondRecord;
        const double y2 = trend.GetEndPrice();
        // Both anchors on one record would divide by zero, so the slope is then taken as 0.
        const double slope = i2 == i1 ? 0 : (y2 - y1) / (i2 - i1);
        // The offset is the mouse's price minus the first line's price at the same position. For
        // anchors (10, 100) and (20, 110) and the mouse at 15 and 108, it is 108 - 100 - 5 = 3.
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
        // The price is carried along the line to the snapped record. With midpoint (15, 105) and
        // the mouse at 9.6 and 99.6, the slope is 1 and record 10 gets 100. A zero run takes the
        // midpoint's price.
        trend.SetThirdPoint(v, run == 0 ? h : (price - h) / run * (v - mid) + h);
        break;
    }
    default: {
        // An end on the first anchor's record would leave no length. A horizontal line depends
        // only on the record, so an unchanged one needs no redraw.
        if (v == i1 || (TrendMode == 2 && v == trend.m_nSecondRecord)) {
            return;
        }
        trend.m_nSecondRecord = v;
        if (TrendMode != 2) {
            // The end price on the line from the first anchor through the
            // mouse, taken at the snapped record.
            const double run = exact - i1;
            // For a first anchor (10, 100) and the mouse at 14.6 and 109.2, the slope is 2, so
            // record 15 gets 110. A zero run takes the mouse's price to avoid the division.
            trend.SetEndPrice(run == 0 ? price : y1 + (price - y1) / run * (v - i1));
        }
        break;
    }
    }
    CPriceBatch batch(this);
    trend.Draw();
}

// Ends a border drag; a release without one does nothing, since drawing works on mouse down.
void CChartFormView::OnChartMouseUp(int id, int button, int shift, int x, int y)
{
    (void)button;
    (void)shift;
    (void)x;
    const int pane = id - kFirstPaneId;
    if (!m_resizer.m_bDragging || pane < 0 || pane >= kPaneCount) {
        return;
    }
    m_resizer.m_bDragging = false;
    int low = 0;
    int high = 0;
    m_resizer.DragRange(low, high);
    // The second drawing at the last position, which completes the pair begun by the click or the
    // last move.
    m_resizer.DrawTrackingLine(m_resizer.m_nTrackY);
    // Panes too small for a border between them keep it where it is.
    if (m_resizer.m_nStudyCount < 1 || low > high) {
        return;
    }
    // The release may lie outside the range, where the tracking line did not follow, so the height
    // is clamped in view coordinates.
    m_resizer.MoveSplitter(std::clamp(y + m_resizer.m_pixelTops[static_cast<size_t>(pane)], low, high));
}

} // namespace tw::charts
