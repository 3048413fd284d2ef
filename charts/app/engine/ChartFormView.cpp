/*
 * Runs the chart view over a history store that the frame owns: it turns the saved settings into a
 * request, watches the store on a timer and has the finished records drawn. A load passes through
 * LoadSymbol, RequestHistory and the frame's SendHistoryRequest, then OnTimer follows the reply
 * until it ends. The first tick after that rebuilds the chart, and later ticks add to it;
 * m_bLoading tells the two apart, and m_nRecordsShown is the record count the chart was last
 * brought up to. Scroll state lives in the viewport, so code that changes it calls
 * ScrollBarChanged before redrawing. Trend lines, pane layout and painting are left to m_mouse,
 * m_resizer and m_drawManager.
 */
#include "charts/app/engine/ChartFormView.h"

#include "charts/app/engine/ChartMouse.h"
#include "charts/app/engine/MainFrame.h"
#include "client_framework/PriceText.h"
#include "charts/studies/ChartSettings.h"
#include "client_framework/SymbolSearch.h"
#include "platform/ui/UiMessageBox.h"

#include <fmt/format.h>
#include <fmt/printf.h>
#include <spdlog/spdlog.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>

namespace tw::charts {

namespace {

// Entry i of a comma list; false when the list has none.
bool Entry(const std::vector<std::string>& list, int i, std::string& out)
{
    // The lists come from settings text and may be shorter than the index asked for. Out of range,
    // negative indexes included, gives false and leaves out as it was.
    if (i < 0 || i >= static_cast<int>(list.size())) {
        return false;
    }
    out = list[static_cast<size_t>(i)];
    return true;
}

// Returns the parts by value, so a request works on the lists as they stood when it began.
std::vector<std::string> List(const CTextSetting& setting)
{
    std::vector<std::string> parts;
    SplitByComma(setting.Get(), parts);
    return parts;
}

} // namespace

// The request's direction: oldest records first.
const std::string kOldestFirst = "1";

// The helpers receive the view while it is still being constructed, so their constructors must not
// use view members declared after them.
CChartFormView::CChartFormView(CMainFrame* frame, CChartHistRequest& store)
    : m_drawManager(this), m_resizer(this), m_frame(frame), m_store(store),
      m_mouse(std::make_unique<CChartMouse>(*this))
{
    m_drawManager.m_drawTrends = [this] { m_mouse->TrendLists().DrawAll(); };
    m_drawManager.GetPriceChart()->m_drawn = [this] { ShowScrollBar(); };
    // A view made over a store whose reply already ended starts from there;
    // from now on it learns of changes through the store's notices.
    m_bReplyEnded = m_store.ReplyComplete;
    // The result is dropped: notices raised before this view existed would otherwise count as news
    // on its first tick.
    m_store.Notices.Take();
    LoadViewSettings();
}

// Defined here, where ChartMouse.h is included, because deleting through the unique_ptr needs the
// complete CChartMouse type.
CChartFormView::~CChartFormView() = default;

void CChartFormView::SetStatus(const std::string& text, uint32_t pane)
{
    if (m_frame != nullptr) {
        m_frame->SetStatusText(text, pane);
    }
}

// Copies the settings into the view and its helpers. The constructor calls it, so it must work
// before OnInitialUpdate has set up the panes.
void CChartFormView::LoadViewSettings()
{
    m_viewport.SetPointsIndex(ChartSettings().pointsIndex.Get());
    m_viewport.ResetShownCount();
    m_viewport.SetScrollMode(ChartSettings().scrollByItems.Get(), ChartSettings().scrollItems.Get(),
                             ChartSettings().scrollPercent.Get());
    m_bFixedScaleMode = ChartSettings().fixedYAxis.Get();
    m_mouse->LoadTrendLooks();
    m_resizer.LoadSettings();
    UpdateScrollStep();
    m_drawManager.ResetBatches();
    // m_bFixedScaleMode mirrors the setting, while this flag starts equal to it and is raised
    // again by LoadSymbol for a new symbol.
    m_bFixedYAxisScaling = m_bFixedScaleMode;
    m_mouse->SetTrendMode(0);
}

// The viewport's scroll bar is a model and the window is told of it here. Call this after changing
// its range, page, position or visibility.
void CChartFormView::ScrollBarChanged()
{
    if (m_window != nullptr) {
        m_window->ScrollBarChanged(m_viewport.ScrollBar());
    }
}

// Runs from the price chart's m_drawn callback. The visibility test keeps repeated draws from
// notifying the window again.
void CChartFormView::ShowScrollBar()
{
    CChartScrollBar& bar = m_viewport.ScrollBar();
    if (!bar.IsVisible()) {
        bar.SetVisible(true);
        ScrollBarChanged();
    }
}

void CChartFormView::ShowAt(int pos) { m_viewport.ShowAt(pos, m_store.GetRecordCount()); }

void CChartFormView::ShowRecordsAt(int pos)
{
    ShowAt(pos);
    m_drawManager.Redraw();
}

// Goes to the newest end first, whatever the current scroll position. With an empty store no
// position is chosen, but the panes are still redrawn.
void CChartFormView::RedrawAll()
{
    if (m_store.GetRecordCount() > 0) {
        ShowAt(m_viewport.ScrollBar().Limit());
    }
    m_drawManager.RedrawAll();
}

// OnTimer ignores ticks while the store holds fewer records than m_nRecordsShown. If 500 were
// shown and 450 remain, a count left at 500 would hold back live updates until the store had grown
// by 50.
void CChartFormView::RecordsRemoved()
{
    // The live updates count from the records now in the store.
    m_nRecordsShown = m_store.GetRecordCount();
    m_viewport.ScrollBar().SetRange(0, m_nRecordsShown);
    ScrollBarChanged();
    ShowRecordsAt(m_viewport.ScrollBar().Pos());
}

void CChartFormView::ReloadRecords()
{
    // The store still holds the records that were kept: the new reply
    // fills it afresh, as when the symbol is loaded, and the chart is
    // rebuilt when it is complete.
    m_store.Clear();
    m_nRecordsShown = 0;
    // Sends the finished reply down OnTimer's rebuild branch. Without it the zero count above
    // would make the live branch return on each tick.
    m_bLoading = true;
    RequestHistory();
    ShowRecordsAt(m_viewport.ScrollBar().Pos());
}

void CChartFormView::ApplyCrosshair(int point)
{
    m_drawManager.SetCrosshairPoint(point);
    // Holds back painting while several panes change. The matching call with false at the end must
    // be reached, so do not add an early return between them.
    m_drawManager.SetAllBatched(true);
    // Keeps a bad study count from running past the study panes. Pane 0 is the price chart, so the
    // loop below covers it even when there are no studies.
    const int studies = std::clamp(m_resizer.m_nStudyCount, 0, kMaxStudyPanes);
    for (int k = 0; k <= studies; ++k) {
        Chart(k).ChartArea().Markers().Item("x").Index().SetPoint(point);
    }
    if (m_store.GetRecordCount() > 0) {
        m_drawManager.GetPriceChart()->UpdateTitle();
        auto& panes = m_drawManager.GetStudyCharts();
        // Study pane k is entry k - 1 of the list: pane 1 is panes[0]. An entry may be empty and
        // is then skipped.
        for (int k = 1; k <= studies; ++k) {
            if (auto& study = panes[static_cast<size_t>(k - 1)]) {
                // The strip state is held by the draw manager and not by the study, so it is set
                // again for each pane just before that pane's title is updated.
                m_drawManager.SetTitleStrip(m_resizer.IsTitleMinimized(k));
                study->UpdateTitle();
            }
        }
    }
    m_drawManager.SetAllBatched(false);
}

CTrendLists& CChartFormView::TrendLists() { return m_mouse->TrendLists(); }

void CChartFormView::DeleteAllTrends() { m_mouse->DeleteAllTrends(); }

void CChartFormView::RecreateTrendLabels() { m_mouse->RecreateTrendLabels(); }

// Without a frame there is nobody to ask, and the answer counts as no.
bool CChartFormView::AskYesNo(const std::string& text, const std::string& caption)
{
    return m_frame != nullptr && m_frame->MessageBox(text, caption, mb::kYesNo) == mb::kAnswerYes;
}

bool CChartFormView::OnMenuCommand(uint32_t id) { return m_mouse->OnMenuCommand(id); }

// Control ids run upward from kFirstPaneId, so kFirstPaneId + 2 is pane 2. Ids outside the
// kPaneCount panes are ignored, here and in the move and release handlers.
void CChartFormView::OnChartMouseDown(int id, int button, int shift, int x, int y)
{
    (void)shift;
    const int pane = id - kFirstPaneId;
    if (pane >= 0 && pane < kPaneCount) {
        m_mouse->OnMouseDown(pane, button, x, y);
    }
}

void CChartFormView::OnChartMouseMove(int id, int button, int shift, int x, int y)
{
    (void)button;
    (void)shift;
    const int pane = id - kFirstPaneId;
    if (pane >= 0 && pane < kPaneCount) {
        m_mouse->OnMouseMove(pane, x, y);
    }
}

void CChartFormView::OnChartMouseUp(int id, int button, int shift, int x, int y)
{
    (void)button;
    (void)shift;
    (void)x;
    const int pane = id - kFirstPaneId;
    if (pane >= 0 && pane < kPaneCount) {
        m_mouse->OnMouseUp(pane, y);
    }
}

void CChartFormView::OnInitialUpdate()
{
    m_bInInitialUpdate = true;
    const int points = m_viewport.PointsPerScreen();
    // With no records yet the range is a single screen, so there is nothing to scroll to.
    m_viewport.ScrollBar().SetRange(0, points);
    m_viewport.ScrollBar().SetPage(points);
    m_viewport.ScrollBar().SetPos(0);
    ScrollBarChanged();
    m_drawManager.GetPriceChart()->Attach(this, &Chart(0));
    SetStatus("Symbol", ID_STATUS_SYMBOL);
    UpdateRequestStatus();
    for (int k = 0; k < kPaneCount; ++k) {
        Chart(k).SetAllowUserChanges(false);
    }
    m_look.ApplyPriceColors();
    for (int k = 1; k < kPaneCount; ++k) {
        m_look.ConfigureChartControl(Chart(k));
    }
    // Until a symbol's records come the price pane has no scale to show:
    // its axes carry the labels the records will give them, none yet.
    for (const char* name : {"x", "y", "y2"}) {
        Chart(0).ChartArea().Axes().Item(name).SetAnnotationMethod(chart::kAnnotateValueLabels);
    }
    CChartPlotArea& plot = Chart(0).ChartArea().PlotArea();
    plot.Top().SetValue(27);
    plot.Bottom().SetValue(31);
    plot.Left().SetValue(23);
    plot.Right().SetValue(68);
    // Must come before CreatePriceBarMarkers, which reads the crosshair point for each marker.
    m_drawManager.SetCrosshairPoint(kNoCrosshair);
    CreatePriceBarMarkers();
    SetStatus("Ready...", ID_STATUS_INFO);
    // Set last, because OnSize does nothing until this is true and would otherwise lay out panes
    // that are only half set up.
    m_bInitialized = true;
    m_bInInitialUpdate = false;
}

void CChartFormView::OnSize(int type, int cx, int cy)
{
    (void)type;
    // A size of 0 by 0 has no room to lay out. A size with just one zero still goes through.
    if ((cx == 0 && cy == 0) || !m_bInitialized) {
        return;
    }
    m_drawManager.SetAllBatched(true);
    m_resizer.OnSize();
    m_drawManager.SetAllBatched(false);
}

void CChartFormView::OnDestroy()
{
    if (!ChartSettings().currentSymbol.Get().empty() && m_frame != nullptr) {
        m_frame->UnwatchHistorySymbol();
    }
    // The store outlives the view, and this flag is how its other users can tell that the view is
    // gone.
    m_store.ViewAlive = false;
    if (m_window != nullptr) {
        m_window->KillTimer(kRequestTimer);
    }
}

void CChartFormView::OnTimer(int id)
{
    // Blinking has its own timer and goes on while the settings sheet is open; the record handling
    // below does not.
    if (id == kBlinkTimer) {
        m_mouse->BlinkTrend();
        return;
    }
    if (m_bSettingsOpen || id != kRequestTimer) {
        return; // the notices wait in the store for the next tick
    }
    // What changed since the last tick comes as the store's notices.
    const unsigned notices = m_store.Notices.Take(m_bReplyEnded);
    const int n = m_store.GetRecordCount();
    if (!m_bReplyEnded) {
        m_nRecordsShown = n;
        static const char* const progress[] = {
            "Retrieving Tick Data (%d Ticks Received)", "Retrieving Minute Data (%d Minutes Received)",
            "Retrieving Day Data (%d Days Received)", "Retrieving Week Data (%d Weeks Received)",
            "Retrieving Month Data (%d Months Received)"};
        // The data type indexes the texts: type 1 with 1200 records reads "Retrieving Minute Data
        // (1200 Minutes Received)". A type outside 0 to 4 blanks the text, and while the feed is
        // down the text is left alone.
        const int type = ChartSettings().dataType.Get();
        if (m_frame == nullptr || !m_frame->Links().IsFeedDown()) {
            SetStatus(type >= 0 && type <= 4 ? fmt::sprintf(progress[type], n) : std::string(), ID_STATUS_INFO);
        }
        return;
    }
    // First tick after the reply ended: the range becomes 0 to n and the newest records are shown.
    // An empty reply leaves m_nRecordsShown at 0, so the live branch then stays idle until another
    // load.
    if (m_bLoading) {
        m_bLoading = false;
        m_bRecordsPending = false;
        m_viewport.ScrollBar().SetRange(0, n);
        m_viewport.ScrollBar().SetPos(n);
        ScrollBarChanged();
        RedrawAll();
        m_nRecordsShown = m_store.GetRecordCount();
    } else {
        // Changes wait while the chart is scrolled away from the newest
        // records; only a change notice repaints, a quiet tick leaves the
        // panes be.
        m_bRecordsPending = m_bRecordsPending || (notices & CHistoryNotices::kRecordsChanged) != 0;
        const CChartScrollBar& bar = m_viewport.ScrollBar();
        // Returning here keeps m_bRecordsPending set. If 500 records are shown and 3 arrive while
        // the user is scrolled back, nothing moves; the first tick after the return to the end
        // adds all 3 at once.
        if (n < m_nRecordsShown || bar.Pos() != bar.Limit() || m_nRecordsShown == 0) {
            return;
        }
        if (m_bRecordsPending) {
            m_bRecordsPending = false;
            m_viewport.ScrollBar().SetRange(0, n);
            // bar refers to this same scroll bar, so Limit() is already the new end. Without
            // moving the position along, the next tick would take the chart for scrolled away and
            // stop updating.
            m_viewport.ScrollBar().SetPos(bar.Limit());
            ScrollBarChanged();
            // Can be 0: a change notice with an unchanged count still reaches OnNewRecords.
            const int added = n - m_nRecordsShown;
            if (m_drawManager.RedrawsForNewRecords(added)) {
                ShowAt(bar.Limit());
            }
            m_drawManager.OnNewRecords(added);
            m_nRecordsShown = n;
        }
    }
    // While the feed is down the pane keeps saying so: the chart is stale.
    if (m_frame == nullptr || !m_frame->Links().IsFeedDown()) {
        // Reached on quiet ticks too, as long as the chart stands at the newest end.
        SetStatus(fmt::sprintf("%d datapoints available.  Displaying %d.", n, m_viewport.PointsPerScreen()),
                  ID_STATUS_INFO);
    }
}

// Fills the store's request fields from the settings and sends them. It does not clear old
// records; its callers do that first. False means a list entry was missing or nothing was sent,
// and fields set up to then stay in the store.
bool CChartFormView::RequestHistory()
{
    // Trend lines belong to the data they were drawn on.
    m_mouse->DeleteAllTrends();
    m_store.symbol = ChartSettings().currentSymbol.Get();
    const std::vector<std::string> datapoints = List(ChartSettings().datapoints);
    const std::vector<std::string> days = List(ChartSettings().days);
    const std::vector<std::string> filterOn = List(ChartSettings().filterOn);
    const std::vector<std::string> beginDate = List(ChartSettings().beginDate);
    const std::vector<std::string> beginTime = List(ChartSettings().beginTime);
    const std::vector<std::string> beginFilter = List(ChartSettings().beginFilterTime);
    const std::vector<std::string> endDate = List(ChartSettings().endDate);
    const std::vector<std::string> endTime = List(ChartSettings().endTime);
    const std::vector<std::string> endFilter = List(ChartSettings().endFilterTime);
    const int t = ChartSettings().dataType.Get();
    const int kind = ChartSettings().requestType.Get();
    m_drawManager.m_nDataType = t;
    m_drawManager.CreateStudyCharts();
    UpdateRequestStatus();
    m_nDataType = t;
    {
        // Each request kind sets only some of these fields, so leftovers from the last request are
        // wiped first: -1 stands for no time filter, 0 for no date or time. The block releases the
        // lock before the setters below take it again.
        std::lock_guard lock(m_store.Lock());
        m_store.RequestKind = kind;
        m_store.direction = kOldestFirst;
        m_store.beginFilterTime = -1;
        m_store.endFilterTime = -1;
        m_store.beginDate = 0;
        m_store.endDate = 0;
        m_store.endTime = 0;
        m_store.beginTime = 0;
    }
    std::string value;
    // Leaves the entry in the shared value, which setInt and setRange read next, so call it
    // directly before them.
    const auto need = [&](const std::vector<std::string>& list, int entry) {
        if (!Entry(list, entry, value)) {
            spdlog::warn("Chart request: the request settings have no entry {} for request kind {}", entry, kind);
            return false;
        }
        return true;
    };
    // Call only after need has succeeded. Text that does not start with a number becomes 0, as
    // atoi does.
    const auto setInt = [&](int32_t& field) {
        std::lock_guard lock(m_store.Lock());
        field = std::atoi(value.c_str());
    };
    // The setting gives minutes and the store takes seconds: 5 minutes become 300.
    const int intervalSeconds = IntervalMinutes(ChartSettings().intervalIndex.Get()) * 60;
    // Begin and end dates, and with them the times, from entry of the lists.
    const std::vector<std::string>* rangeLists[] = {&beginDate, &endDate, &beginTime, &endTime};
    // The order of rangeLists must match the switch cases: dates first, then times, so that
    // stopping at 2 leaves the times out. A missing entry ends the request even if earlier dates
    // are already stored.
    const auto setRange = [&](int entry, bool withTimes) {
        for (size_t i = 0; i < (withTimes ? 4u : 2u); ++i) {
            if (!need(*rangeLists[i], entry)) {
                return false;
            }
            switch (i) {
            case 0:
                m_store.SetBeginDate(value);
                break;
            case 1:
                m_store.SetEndDate(value);
                break;
            case 2:
                m_store.SetBeginTime(value);
                break;
            default:
                m_store.SetEndTime(value);
                break;
            }
        }
        return true;
    };
    switch (kind) {
    case 0:
    case 6:
    case 8:
    case 9: {
        // The datapoints list has one entry for each kind that uses it: 0 for kind 0, 1 for kind 3
        // further down, 2 for kind 6, 3 for kind 8 and 4 for kind 9.
        const int entry = kind == 0 ? 0 : kind == 6 ? 2 : kind == 8 ? 3 : 4;
        if (!need(datapoints, entry)) {
            return false;
        }
        setInt(m_store.datapoints);
        break;
    }
    case 1:
        if (!need(days, 0)) {
            return false;
        }
        setInt(m_store.days);
        break;
    case 2:
        if (!setRange(0, true)) {
            return false;
        }
        break;
    case 3:
    case 4:
        {
            std::lock_guard lock(m_store.Lock());
            // Kinds 3, 4 and 5 are the ones that carry an interval; 3 counts datapoints, 4 counts
            // days and 5 takes a date range.
            m_store.interval = intervalSeconds;
        }
        if (!need(kind == 3 ? datapoints : days, 1)) {
            return false;
        }
        setInt(kind == 3 ? m_store.datapoints : m_store.days);
        break;
    case 5:
        {
            std::lock_guard lock(m_store.Lock());
            m_store.interval = intervalSeconds;
        }
        if (!setRange(1, true)) {
            return false;
        }
        break;
    case 7:
        // Dates only: beginTime and endTime keep the 0 from the reset above.
        if (!setRange(2, false)) {
            return false;
        }
        break;
    default:
        break;
    }
    std::string on;
    // The filter lists are indexed by data type, not by request kind: with "false,true" the filter
    // is on for type 1. Only the exact text "true" turns it on, and a missing time leaves that
    // bound at -1.
    if (Entry(filterOn, t, on) && on == "true") {
        std::lock_guard lock(m_store.Lock());
        if (Entry(beginFilter, t, value)) {
            m_store.beginFilterTime = std::atoi(value.c_str());
        }
        if (Entry(endFilter, t, value)) {
            m_store.endFilterTime = std::atoi(value.c_str());
        }
    }
    {
        std::lock_guard lock(m_store.Lock());
        m_store.direction = kOldestFirst;
        m_store.UseExchangeFormat = ChartSettings().useExchangeFormat.Get();
        // Extended trades apply to tick data alone, so the setting is ignored for the other types.
        m_store.ExtendedTrades = t == 0 && ChartSettings().extendedTrades.Get();
    }
    // A refused request watches nothing and leaves no progress timer running.
    if (m_frame == nullptr || !m_frame->SendHistoryRequest()) {
        return false;
    }
    if (!m_store.symbol.empty()) {
        m_frame->WatchHistorySymbol(m_store.symbol);
    }
    if (m_window != nullptr) {
        m_window->SetTimer(kRequestTimer, kRequestTimerMs);
    }
    return true;
}

// recentType holds a request kind for each data type: with "0,3,6", switching to type 1 selects
// kind 3. If the list has no entry for the type, the request kind stays as it is.
void CChartFormView::OnDataTypeChanged()
{
    const std::vector<std::string> recent = List(ChartSettings().recentType);
    std::string value;
    if (Entry(recent, ChartSettings().dataType.Get(), value)) {
        ChartSettings().requestType.Set(std::atoi(value.c_str()));
    }
}

// ---- commands ----

void CChartFormView::RedrawFromScrollBar() { ShowRecordsAt(m_viewport.ScrollBar().Pos()); }

void CChartFormView::OnHScroll(int code, int nPos)
{
    // When Scroll answers false, neither the window nor the panes are touched.
    if (m_viewport.Scroll(code, nPos)) {
        ScrollBarChanged();
        RedrawFromScrollBar();
    }
}

void CChartFormView::UpdateScrollStep() { m_viewport.UpdateScrollStep(); }

void CChartFormView::OnZoomIn()
{
    if (ChartSettings().currentSymbol.Get().empty()) {
        return;
    }
    // Zooming may move the scroll bar, so the window is told first and the redraw then reads the
    // position from the bar again.
    if (m_viewport.ZoomIn(m_store.GetRecordCount())) {
        ScrollBarChanged();
        RedrawFromScrollBar();
        m_look.UpdateCandleWidth();
    }
}

void CChartFormView::OnZoomOut()
{
    if (ChartSettings().currentSymbol.Get().empty()) {
        return;
    }
    if (m_viewport.ZoomOut()) {
        ScrollBarChanged();
        RedrawFromScrollBar();
        m_look.UpdateCandleWidth();
    }
}

void CChartFormView::OnShowGrid()
{
    // A value of 1 becomes 0 and anything else becomes 1, so an odd stored value turns the grid
    // on.
    ChartSettings().showGrid.Set(ChartSettings().showGrid.Get() == 1 ? 0 : 1);
    m_look.ApplyGrid();
}

void CChartFormView::OnShowPriceBar()
{
    const int show = ChartSettings().showPriceBar.Get() == 1 ? 0 : 1;
    ChartSettings().showPriceBar.Set(show);
    // Covers each pane, including those without a study now, so that a study added later agrees
    // with the setting.
    for (int k = 0; k < kPaneCount; ++k) {
        Chart(k).ChartArea().Markers().Item("x").SetIsShowing(show != 0);
    }
    m_look.RefreshChartTitles(show != 0);
}

// Sets up the marker "x" in each pane, the same one that ApplyCrosshair moves and OnShowPriceBar
// shows or hides. It is tied to a data index, so it follows a record and not a pixel position.
void CChartFormView::CreatePriceBarMarkers()
{
    for (int k = 0; k < kPaneCount; ++k) {
        CChartMarker& marker = Chart(k).ChartArea().Markers().Item("x");
        marker.SetMethod(chart::kMarkerDataIndex);
        marker.Index().SetPoint(m_drawManager.CrosshairPoint());
        marker.Style().SetPattern(chart::kLineSolid);
        marker.Style().SetWidth(1);
        marker.Style().SetColor(ChartSettings().priceBarColor.Get());
        marker.SetIsShowing(ChartSettings().showPriceBar.Get() != 0);
    }
}

void CChartFormView::OnMinimizeChart() { m_resizer.MinimizeChart(); }

void CChartFormView::OnRestoreChart() { m_resizer.RestoreChart(); }

void CChartFormView::OnMaximizeChart()
{
    // The menu pane may lie outside the panes in use: with 3 studies, 5 becomes 3 and -1 becomes
    // 0. The study count must not be negative, since std::clamp needs its low bound at or below
    // the high one. Layout runs last, once the new pane is set.
    m_resizer.m_nMaximized = std::clamp(m_resizer.m_nMenuPane, 0, m_resizer.m_nStudyCount);
    ChartSettings().maximizedPane.Set(m_resizer.m_nMaximized);
    m_resizer.Layout();
}

// Drops the old symbol's data and asks for the current one. True means the symbol was accepted and
// a request was tried, not that it went out.
bool CChartFormView::LoadSymbol()
{
    m_bLoading = true;
    const std::string symbol = ChartSettings().currentSymbol.Get();
    if (symbol.empty()) {
        return false;
    }
    // A symbol in the store means an earlier load has to be undone: trend lines, timer, watch and
    // records all belong to it.
    if (!m_store.symbol.empty()) {
        m_mouse->SetTrendMode(0);
        m_mouse->DeleteAllTrends();
        if (ChartSettings().fixedYAxis.Get()) {
            // An axis fixed to the old symbol's prices would not fit the new one, so a new scale
            // is asked for even in fixed mode.
            m_bFixedYAxisScaling = true;
            m_drawManager.RequestRescale();
        }
        if (m_window != nullptr) {
            // RequestHistory starts the timer again once a request is out, so a refused symbol
            // leaves none running.
            m_window->KillTimer(kRequestTimer);
        }
        if (m_frame != nullptr) {
            m_frame->UnwatchHistorySymbol();
        }
        m_store.Clear();
        m_viewport.ResetShownCount();
    }
    m_nRecordsShown = 0;
    // Checked after the clearing above, so a refused symbol does not leave the old symbol's
    // records on the chart.
    if (!IsRequestableSymbol(symbol)) {
        SetStatus(kSymbolRefusedText, ID_STATUS_INFO);
        return false;
    }
    if (m_frame != nullptr) {
        m_frame->SetTitleSuffix(symbol);
    }
    SetStatus("Loading Data...", ID_STATUS_INFO);
    RequestHistory();
    return true;
}

void CChartFormView::UpdateRequestStatus()
{
    const int type = ChartSettings().dataType.Get();
    const std::string name = DataTypeName(type);
    // Only minute data has an interval to name: with 5 minutes the text is "5 - " followed by the
    // type's name.
    const std::string text =
        type == 1 ? fmt::format("{} - {}", IntervalMinutes(ChartSettings().intervalIndex.Get()), name) : name;
    SetStatus(text, ID_STATUS_CHART_TYPE);
    SetStatus(ChartSettings().currentSymbol.Get(), ID_STATUS_SYMBOL);
}

// Returns a clone that the caller owns, so the colour and layout changes for paper never touch the
// pane on screen. Null without a window or for a pane number out of range.
std::unique_ptr<CChartControl> CChartFormView::CreatePrintCopy(int k)
{
    if (m_window == nullptr || k < 0 || k >= kPaneCount) {
        return nullptr;
    }
    CChartControl& pane = Chart(k);
    std::unique_ptr<CChartControl> copy = pane.Clone();
    const sPaneRect rect = m_window->PaneRect(k);
    copy->SetWindowSize(rect.width, rect.height);
    copy->SetAllowUserChanges(false);
    copy->Interior().SetBackgroundColor(0xFFFFFF);
    copy->ChartArea().Interior().SetBackgroundColor(0xFFFFFF);
    CChartArea& area = copy->ChartArea();
    const CChartArea& from = pane.ChartArea();
    // Pins the horizontal margins and location to the pane's own values, so that printed panes
    // keep the alignment they have on screen. The default flag is switched off for each so the
    // control does not work out its own.
    area.PlotArea().Left().SetIsDefault(false);
    area.PlotArea().Left().SetValue(from.PlotArea().Left().Value());
    area.PlotArea().Right().SetIsDefault(false);
    area.PlotArea().Right().SetValue(from.PlotArea().Right().Value());
    area.Location().Left().SetIsDefault(false);
    area.Location().Left().SetValue(from.Location().Left().Value());
    area.Location().Width().SetIsDefault(false);
    area.Location().Width().SetValue(from.Location().Width().Value());
    return copy;
}

// Builds the symbol and chart kind, two tabs, then the local time of now. The caller passes the
// time, so several pages can carry the same one.
std::string CChartFormView::PrintHeaderText(std::time_t now) const
{
    const int type = ChartSettings().dataType.Get();
    const std::string kind = type == 1
                                 ? fmt::format("{}-Minute Chart", IntervalMinutes(ChartSettings().intervalIndex.Get()))
                                 : DataTypeName(type);
    std::tm local{};
    ::localtime_r(&now, &local);
    // The formatted time takes 22 characters for a four-digit year, well within the buffer.
    char when[64] = {};
    std::strftime(when, sizeof when, "%H:%M:%S on %Y/%m/%d", &local);
    return ChartSettings().currentSymbol.Get() + " " + kind + "\t\t" + when;
}

} // namespace tw::charts
