/*
 * Drives a chart window made of a price pane (pane 0) and the study panes below it, turning saved
 * settings into history requests and their replies into drawing. LoadSymbol drops the old symbol's
 * state and calls RequestHistory, which fills the shared store and starts the request timer;
 * OnTimer then reports progress, draws the finished reply in full and later adds new records.
 * Scrolling and zooming change the scroll bar model first, copy it to the window and redraw from
 * its position. The settings store is read afresh by most methods, so a changed setting shows once
 * the matching Apply method runs. OnInitialUpdate has to finish before OnSize does any layout.
 */
#include "charts/app/ChartFormView.h"

#include "charts/app/MainFrame.h"
#include "client_framework/PriceText.h"
#include "client_framework/SettingsStore.h"
#include "client_framework/SymbolSearch.h"

#include <fmt/format.h>
#include <fmt/printf.h>
#include <spdlog/spdlog.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <unistd.h>

namespace tw::charts {

namespace {

SettingsStore& Settings() { return SettingsStore::Instance(); }

// Entry i of a comma list; false when the list has none.
bool Entry(const std::vector<std::string>& list, int i, std::string& out)
{
    // Many indexes come straight from settings, so negative ones are refused as well. On failure
    // out keeps its former content, so a caller must test the result before using it.
    if (i < 0 || i >= static_cast<int>(list.size())) {
        return false;
    }
    out = list[static_cast<size_t>(i)];
    return true;
}

// What a position in the list stands for is up to the caller: RequestHistory picks some entries by
// request kind and others by data type.
std::vector<std::string> List(const char* key)
{
    std::vector<std::string> parts;
    SplitByComma(Settings().GetString(key), parts);
    return parts;
}

} // namespace

// The request's direction: oldest records first.
const std::string kOldestFirst = "1";

// Pattern and width pairs picked by the "Grid Style" setting. ConfigureChartControl and ApplyGrid
// both clamp that setting to 0..1, so a third style needs both clamps widened.
const std::array<sGridStyle, 2> GridStyleTable = {{{chart::kLineShortDash, 1}, {chart::kLineSolid, 1}}};

// Lays out an axis for a fixed number of bars, whatever data is loaded. The spacing is an integer
// division: 64 points give an axis from 0 to 64.5 with a label spacing of 12, and fewer than 5
// points would give a spacing of 0.
void ConfigureTimeAxis(CChartAxis& x, int points)
{
    x.SetIsShowing(true);
    x.Min().SetValue(0);
    x.Max().SetValue(points + 0.5);
    x.SetOriginPlacement(chart::kOriginMinimum);
    x.NumSpacing().SetValue(points / 5);
    x.TickSpacing().SetValue(10000);
    x.SetAnnotationMethod(chart::kAnnotateValueLabels);
}

// Line and symbol share the record's one color. The fill gets only its pattern here;
// ApplyPriceChartStyle sets the fill colors of the candles.
void ApplySeriesStyle(CChartStyle& style, const SeriesStyle& record)
{
    style.Line().SetPattern(record.linePattern);
    style.Fill().SetPattern(record.fillPattern);
    style.Line().SetColor(static_cast<COLORREF>(record.color));
    style.Line().SetWidth(record.width);
    style.Symbol().SetShape(record.shape);
    style.Symbol().SetColor(static_cast<COLORREF>(record.color));
    style.Symbol().SetSize(record.size);
}

// The draw manager's callback captures this and the trend lists hold a pointer to m_trendView, so
// the view must stay at one address for its whole life.
CChartFormView::CChartFormView(CMainFrame* frame, CChartHistRequest& store)
    : m_drawManager(this), m_resizer(this), m_frame(frame), m_store(store)
{
    m_pTrendLists = std::make_unique<CTrendLists>(&m_trendView);
    m_drawManager.m_drawTrends = [this] { m_pTrendLists->DrawAll(); };
    // A view made over a store whose reply already ended starts from there;
    // from now on it learns of changes through the store's notices.
    m_bReplyEnded = m_store.ReplyComplete;
    // The result is dropped on purpose of the state read just before: notices raised before the
    // view existed must not reach the first timer tick as fresh changes.
    m_store.Notices.Take();
    LoadViewSettings();
}

CChartFormView::~CChartFormView() = default;

std::string CChartFormView::Setting(const char* key) const { return Settings().GetString(key); }

void CChartFormView::SetStatus(const std::string& text, uint32_t pane)
{
    if (m_frame != nullptr) {
        m_frame->SetStatusText(text, pane);
    }
}

// Resets both batch depths to 0, so it must run with no batch open; otherwise the matching end
// call would be ignored and the panes would stay held.
void CChartFormView::LoadViewSettings()
{
    // The index is used unchecked on VisiblePointsTable by the zoom commands, so a setting out of
    // range has to be caught here.
    m_nPointsIndex = std::clamp(Settings().GetInt("PTS INDEX"), 0, static_cast<int>(VisiblePointsTable.size()) - 1);
    m_nShownCount = VisiblePoints(m_nPointsIndex);
    m_bScrollByItems = Settings().GetBool("Scrolling by Items");
    m_nScrollItems = Settings().GetInt("Scrolling By Items Not Percent");
    m_nScrollPercent = Settings().GetInt("Scrolling by Percent");
    m_bFixedScaleMode = Settings().GetBool("Fixed Y Axis Scaling");
    m_trendLooks.Load();
    m_nRetracementsColor = static_cast<int>(m_trendLooks[kTrendFibonacciRetracements].color);
    m_resizer.LoadSettings();
    // Has to follow the scroll settings and the points index, since the step is worked out from
    // them.
    UpdateScrollStep();
    m_nBatchDepth = 0;
    m_nPriceBatchDepth = 0;
    m_bFixedYAxisScaling = m_bFixedScaleMode;
    TrendMode = 0;
}

// m_scrollBar is the model and the window only mirrors it. Every method here that changes range,
// page or position calls this afterwards; without a window the model alone is kept.
void CChartFormView::ScrollBarChanged()
{
    if (m_window != nullptr) {
        m_window->ScrollBarChanged(m_scrollBar);
    }
}

// Sets up the panes before any symbol is loaded. Pane 0 is attached to the price chart and colored
// on its own, while panes 1 and up go through ConfigureChartControl.
void CChartFormView::OnInitialUpdate()
{
    m_bInInitialUpdate = true;
    const int points = VisiblePoints(m_nPointsIndex);
    m_scrollBar.SetRange(0, points);
    m_scrollBar.SetPage(points);
    m_scrollBar.SetPos(0);
    ScrollBarChanged();
    m_drawManager.GetPriceChart()->Attach(this, &Chart(0));
    SetStatus("Symbol", ID_STATUS_SYMBOL);
    UpdateRequestStatus();
    for (int k = 0; k < kPaneCount; ++k) {
        Chart(k).SetAllowUserChanges(false);
    }
    ApplyPriceColors();
    for (int k = 1; k < kPaneCount; ++k) {
        ConfigureChartControl(Chart(k));
    }
    CChartPlotArea& plot = Chart(0).ChartArea().PlotArea();
    plot.Top().SetValue(27);
    plot.Bottom().SetValue(31);
    plot.Left().SetValue(23);
    plot.Right().SetValue(68);
    // Must come before CreatePriceBarMarkers, which places each marker at this point.
    m_nCrosshairPoint = kNoCrosshair;
    CreatePriceBarMarkers();
    SetStatus("Ready...", ID_STATUS_INFO);
    // Set near the end because it opens OnSize: a size message arriving during the setup above is
    // ignored.
    m_bInitialized = true;
    m_bInInitialUpdate = false;
}

// A size of 0 by 0, as a minimized window reports, keeps the last layout. The batch holds all
// panes while the resizer moves them, so they are released together once every pane has its place.
void CChartFormView::OnSize(int type, int cx, int cy)
{
    (void)type;
    if ((cx == 0 && cy == 0) || !m_bInitialized) {
        return;
    }
    SetAllBatched(true);
    m_resizer.OnSize();
    SetAllBatched(false);
}

// The store is held by reference and not owned, so the view clears its ViewAlive flag instead of
// freeing it. The symbol is unwatched only if the settings name one, and the request timer is
// stopped last.
void CChartFormView::OnDestroy()
{
    if (!Setting("CurrentSymbol").empty() && m_frame != nullptr) {
        m_frame->UnwatchHistorySymbol();
    }
    m_store.ViewAlive = false;
    if (m_window != nullptr) {
        m_window->KillTimer(kRequestTimer);
    }
}

// Each request tick is in one of three phases: the reply still running (progress text only), the
// first tick after its end (m_bLoading still set, full redraw), or live updates (only new records
// are passed on). The blink timer is tested first, so trends go on blinking while the settings are
// open.
void CChartFormView::OnTimer(int id)
{
    if (id == kBlinkTimer) {
        BlinkTrend();
        return;
    }
    if (m_bSettingsOpen || id != kRequestTimer) {
        return; // the notices wait in the store for the next tick
    }
    // What changed since the last tick comes as the store's notices.
    const unsigned notices = m_store.Notices.Take(m_bReplyEnded);
    // Counted after the notices are taken: a record arriving in between is already in n and its
    // notice waits for the next tick. The other way round, a notice could be used up with a count
    // that misses its record.
    const int n = m_store.GetRecordCount();
    if (!m_bReplyEnded) {
        m_nRecordsShown = n;
        // Indexed by the data type, 0 to 4, with the record count as the one argument. The order
        // must follow the data type numbers; any other type shows an empty text.
        static const char* const progress[] = {
            "Retrieving Tick Data (%d Ticks Received)", "Retrieving Minute Data (%d Minutes Received)",
            "Retrieving Day Data (%d Days Received)", "Retrieving Week Data (%d Weeks Received)",
            "Retrieving Month Data (%d Months Received)"};
        const int type = Settings().GetInt("RequestDataType");
        if (m_frame == nullptr || !m_frame->IsFeedDown()) {
            SetStatus(type >= 0 && type <= 4 ? fmt::sprintf(progress[type], n) : std::string(), ID_STATUS_INFO);
        }
        return;
    }
    // LoadSymbol sets m_bLoading, so this branch runs once per load. It replaces the whole scroll
    // range, moves to the newest end and brings m_nRecordsShown up to date for the comparisons of
    // later ticks.
    if (m_bLoading) {
        m_bLoading = false;
        m_bRecordsPending = false;
        m_scrollBar.SetRange(0, n);
        m_scrollBar.SetPos(n);
        ScrollBarChanged();
        m_drawManager.RedrawAll();
        m_nRecordsShown = m_store.GetRecordCount();
    } else {
        // Changes wait while the chart is scrolled away from the newest
        // records; only a change notice repaints, a quiet tick leaves the
        // panes be.
        m_bRecordsPending = m_bRecordsPending || (notices & CHistoryNotices::kRecordsChanged) != 0;
        // A shrunken count, a chart scrolled back or a load that showed nothing ends the tick
        // here. m_bRecordsPending was updated before this test, so the change is remembered until
        // a tick finds the bar at its limit again.
        if (n < m_nRecordsShown || m_scrollBar.Pos() != m_scrollBar.Limit() || m_nRecordsShown == 0) {
            return;
        }
        if (m_bRecordsPending) {
            m_bRecordsPending = false;
            m_scrollBar.SetRange(0, n);
            m_scrollBar.SetPos(m_scrollBar.Limit());
            ScrollBarChanged();
            // Passes the whole gap since the last drawing, not just this tick's part: with 500
            // shown and 512 in the store the manager gets 12. A change that adds no record gives
            // 0.
            m_drawManager.OnNewRecords(n - m_nRecordsShown);
            m_nRecordsShown = n;
        }
    }
    // While the feed is down the pane keeps saying so: the chart is stale.
    if (m_frame == nullptr || !m_frame->IsFeedDown()) {
        SetStatus(fmt::sprintf("%d datapoints available.  Displaying %d.", n, VisiblePoints(m_nPointsIndex)),
                  ID_STATUS_INFO);
    }
}

// Translates the request settings into the store's fields and sends them. It returns false when
// the lists lack an entry the request kind needs or the frame refuses the request; fields already
// written then keep their new values, and the trend lines are gone in either case.
bool CChartFormView::RequestHistory()
{
    // Trend lines belong to the data they were drawn on.
    DeleteAllTrends();
    m_store.symbol = Setting("CurrentSymbol");
    const std::vector<std::string> datapoints = List("RequestDatapoints");
    const std::vector<std::string> days = List("RequestDays");
    const std::vector<std::string> filterOn = List("RequestFilterOn");
    const std::vector<std::string> beginDate = List("RequestBeginDate");
    const std::vector<std::string> beginTime = List("RequestBeginTime");
    const std::vector<std::string> beginFilter = List("RequestBeginFilterTime");
    const std::vector<std::string> endDate = List("RequestEndDate");
    const std::vector<std::string> endTime = List("RequestEndTime");
    const std::vector<std::string> endFilter = List("RequestEndFilterTime");
    const int t = Settings().GetInt("RequestDataType");
    const int kind = Settings().GetInt("RequestType");
    m_drawManager.m_nDataType = t;
    m_drawManager.CreateStudyCharts();
    UpdateRequestStatus();
    m_nDataType = t;
    {
        // Clears what an earlier request of another kind may have left, so that old dates or times
        // do not go out with this one. datapoints, days and interval are not cleared and count
        // only for the kinds that fill them below.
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
    // need puts the entry into the shared value and setInt converts whatever is there, so each
    // setInt has to follow a successful need. A missing entry is logged and ends the request.
    const auto need = [&](const std::vector<std::string>& list, int entry) {
        if (!Entry(list, entry, value)) {
            spdlog::warn("Chart request: the request settings have no entry {} for request kind {}", entry, kind);
            return false;
        }
        return true;
    };
    // Takes the store's lock for this single write, which is why it is called outside the locked
    // blocks. Text that is not a number becomes 0, as atoi defines it.
    const auto setInt = [&](int32_t& field) {
        std::lock_guard lock(m_store.Lock());
        field = std::atoi(value.c_str());
    };
    // The setting is an index into the interval choices, not a number of minutes. An index that
    // stands for 5 minutes gives 300 seconds.
    const int intervalSeconds = IntervalMinutes(Settings().GetInt("RequestIntervalIndex")) * 60;
    // Begin and end dates, and with them the times, from entry of the lists.
    const std::vector<std::string>* rangeLists[] = {&beginDate, &endDate, &beginTime, &endTime};
    // The order of rangeLists has to match the switch: both dates first, then both times, so that
    // stopping after two entries gives a range of dates only.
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
        // The datapoints list has a slot per request kind: kinds 0, 6, 8 and 9 use entries 0, 2, 3
        // and 4, and kind 3 below uses entry 1. A list with fewer than five entries therefore
        // fails only for some kinds.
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
            // Kinds 3 and 4 both send an interval and differ in the limit: kind 3 takes entry 1 of
            // the datapoints, kind 4 entry 1 of the days. The block ends the lock before setInt
            // takes it again.
            std::lock_guard lock(m_store.Lock());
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
        // Kind 7 asks for dates without times, so it uses the third entry of the two date lists
        // and the time lists need only two.
        if (!setRange(2, false)) {
            return false;
        }
        break;
    default:
        break;
    }
    std::string on;
    // The filter lists are indexed by data type, unlike the lists above. Only the exact text
    // "true" turns the filter on, and a missing filter time does not fail the request: that field
    // just stays at -1.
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
        m_store.UseExchangeFormat = Settings().GetBool("RequestUseExchangeFormat");
        // Extended trades apply to data type 0 only; for the other types the flag is forced off
        // whatever the setting says.
        m_store.ExtendedTrades = t == 0 && Settings().GetBool("EnableExtendedTrades");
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

// "RequestRecentType" holds one request kind per data type. Changing the type brings its kind back
// into "RequestType"; a type without an entry leaves the current kind alone.
void CChartFormView::OnDataTypeChanged()
{
    const std::vector<std::string> recent = List("RequestRecentType");
    std::string value;
    if (Entry(recent, Settings().GetInt("RequestDataType"), value)) {
        Settings().SetInt("RequestType", std::atoi(value.c_str()));
    }
}

// ---- control look ----

void CChartFormView::ConfigureChartControl(CChartControl& chart)
{
    // Puts a pane into its empty starting look: one title label, two chart groups with one series
    // of no points each, and placeholder value axes from 1 to 2. Labels are removed first, so a
    // repeated call does not pile up titles. The price pane's margins are read at the end and
    // should already be set.
    CChartLabelCollection& labels = chart.ChartLabels();
    if (labels.Count() != 0) {
        labels.RemoveAll();
    }
    // This becomes label 1 of the pane, the one ApplyColorSettings and RefreshChartTitles look up
    // by that number.
    CChartLabel& title = labels.Add();
    title.SetIsShowing(Settings().GetInt("Show Price Bar") != 0);
    title.SetAttachMethod(chart::kAttachCoord);
    const COLORREF background = Settings().GetColor("Background Color");
    chart.Interior().SetBackgroundColor(background);
    chart.ChartArea().Interior().SetBackgroundColor(background);
    for (int group = 1; group <= 2; ++group) {
        CChartData& data = chart.ChartGroups().Item(group).Data();
        if (group == 1) {
            data.SetLayout(chart::kDataArray);
        }
        data.SetNumSeries(1);
        data.SetFirstSeries(1);
        data.SetLastSeries(1);
        data.SetNumPoints(1, 0);
    }
    CChartAxisCollection& axes = chart.ChartArea().Axes();
    for (const char* name : {"y", "y2"}) {
        CChartAxis& axis = axes.Item(name);
        axis.SetNumMethod(chart::kNumPrecision);
        axis.Min().SetValue(1);
        axis.Max().SetValue(2);
        axis.DataMin().SetValue(1);
        axis.DataMax().SetValue(2);
        axis.Precision().SetValue(4);
        axis.NumSpacing().SetValue(15);
        axis.TickSpacing().SetValue(15);
        axis.SetAnnotationMethod(chart::kAnnotateValueLabels);
    }
    axes.Item("y2").SetMultiplier(1.0);
    axes.Item("y").SetOriginPlacement(chart::kOriginMinimum);
    const int points = VisiblePoints(m_nPointsIndex);
    CChartAxis& x = axes.Item("x");
    ConfigureTimeAxis(x, points);
    chart.ChartGroups().Item(1).SetChartType(chart::kTypePlot);
    // Black stands in until ApplyColorSettings gives the line the color of the pane's study, which
    // it does only with a symbol loaded.
    const int dataColor = 0;
    ApplySeriesStyle(chart.ChartGroups().Item(1).Styles().Item(1),
                     SeriesStyle{chart::kLineSolid, chart::kFillSolid, dataColor, 1, chart::kShapeNone, dataColor, 1});
    if (Settings().GetInt("Show Grid") == 1) {
        x.MajorGrid().Spacing().SetValue(points / 5);
        axes.Item("y").MajorGrid().Spacing().SetValue(15);
        const sGridStyle& style =
            GridStyleTable[static_cast<size_t>(std::clamp(Settings().GetInt("Grid Style"), 0, 1))];
        for (const char* name : {"x", "y"}) {
            CChartLine& line = axes.Item(name).MajorGrid().Style();
            line.SetPattern(style.pattern);
            line.SetColor(Settings().GetColor("Grid Color"));
            line.SetWidth(style.width);
        }
    }
    CChartPlotArea& plot = chart.ChartArea().PlotArea();
    plot.Top().SetValue(27);
    plot.Bottom().SetValue(24);
    // The side carrying the value axis copies the price pane's margin and the other side gets a
    // fixed 23, so bars of the same time stand under each other in all panes.
    const CChartPlotArea& pricePlot = Chart(0).ChartArea().PlotArea();
    if (Settings().GetBool("Y Axis Orientation")) {
        axes.Item("y2").SetIsShowing(true);
        axes.Item("y").SetIsShowing(false);
        const double right = pricePlot.Right().Value();
        plot.Left().SetValue(23);
        plot.Right().SetValue(right);
    } else {
        axes.Item("y").SetIsShowing(true);
        axes.Item("y2").SetIsShowing(false);
        plot.Left().SetValue(pricePlot.Left().Value());
        plot.Right().SetValue(23);
    }
}

// Covers the price pane and the studies now shown, hence the inclusive loop bound. Grid lines take
// the axes' current label spacing and so fall on the labels; a spacing of 0 turns them off.
void CChartFormView::ApplyGrid()
{
    const bool show = Settings().GetInt("Show Grid") == 1;
    const sGridStyle& style = GridStyleTable[static_cast<size_t>(std::clamp(Settings().GetInt("Grid Style"), 0, 1))];
    for (int k = 0; k <= m_resizer.m_nStudyCount; ++k) {
        CChartAxisCollection& axes = Chart(k).ChartArea().Axes();
        CChartAxis& x = axes.Item("x");
        CChartAxis& y = axes.Item("y");
        if (show) {
            x.MajorGrid().Spacing().SetValue(x.NumSpacing().Value());
            y.MajorGrid().Spacing().SetValue(y.NumSpacing().Value());
            for (CChartAxis* axis : {&x, &y}) {
                CChartLine& line = axis->MajorGrid().Style();
                line.SetPattern(style.pattern);
                line.SetColor(Settings().GetColor("Grid Color"));
                line.SetWidth(style.width);
            }
        } else {
            x.MajorGrid().Spacing().SetValue(0);
            y.MajorGrid().Spacing().SetValue(0);
        }
        Chart(k).Refresh();
    }
}

// Batches nest, and only the outermost pair reaches the control: begin, begin, end, end counts 1,
// 2, 1, 0 and switches batching on at the first call and off at the last. A surplus end is
// ignored.
void CChartFormView::SetPriceBatched(bool begin)
{
    if (begin) {
        if (m_nPriceBatchDepth++ == 0) {
            Chart(0).SetIsBatched(true);
        }
    } else if (m_nPriceBatchDepth > 0 && --m_nPriceBatchDepth == 0) {
        Chart(0).SetIsBatched(false);
    }
}

// Counts a batch over all panes in the price depth too, so a price batch opened and closed inside
// it takes that depth from 1 to 2 and back without releasing pane 0. Nothing is counted without a
// window, so the window must not come or go between begin and end.
void CChartFormView::SetAllBatched(bool begin)
{
    if (m_window == nullptr) {
        return;
    }
    if (begin) {
        ++m_nPriceBatchDepth;
        if (m_nBatchDepth++ == 0) {
            for (int k = 0; k < kPaneCount; ++k) {
                Chart(k).SetIsBatched(true);
            }
        }
        return;
    }
    // Lowered before the loop below tests it. If a price batch is still open, the depth stays
    // above 0, pane 0 is skipped, and the later SetPriceBatched(false) releases it.
    if (m_nPriceBatchDepth > 0) {
        --m_nPriceBatchDepth;
    }
    if (m_nBatchDepth > 0 && --m_nBatchDepth == 0) {
        for (int k = 0; k < kPaneCount; ++k) {
            // A price batch still open (trend drawing) keeps the price pane held.
            if (k != 0 || m_nPriceBatchDepth == 0) {
                Chart(k).SetIsBatched(false);
            }
        }
    }
}

void CChartFormView::ApplyPriceColors()
{
    SetPriceBatched(true);
    CChartControl& price = Chart(0);
    const COLORREF background = Settings().GetColor("Background Color");
    price.Interior().SetBackgroundColor(background);
    price.Interior().SetForegroundColor(Settings().GetColor("PriceData Color"));
    price.ChartArea().Interior().SetBackgroundColor(background);
    price.ChartArea().Interior().SetForegroundColor(Settings().GetColor("PriceLabel Color"));
    for (int i = price.ChartLabels().Count(); i >= 1; --i) {
        price.ChartLabels().Item(i).Interior().SetForegroundColor(Settings().GetColor("PriceLabel Color"));
    }
    SetPriceBatched(false);
}

// The BB study and the three moving averages share styles 1 to 3 of group 2. With both settings
// on, the moving average colors win because they are written last; with neither on, the lines keep
// their colors.
void CChartFormView::ApplyAverageColors()
{
    for (int j = 1; j <= 3; ++j) {
        CChartLine& line = Chart(0).ChartGroups().Item(2).Styles().Item(j).Line();
        if (Settings().GetInt("BB STUDY SHOW") == 1) {
            line.SetColor(Settings().GetColor("BB Color"));
        }
        if (Settings().GetInt("MAs SHOW") == 1) {
            line.SetColor(Settings().GetColor(fmt::format("Moving Average {} Color", j)));
        }
    }
}

// Recolors all panes without reloading data. Parts that belong to a loaded chart, such as titles,
// series and study grid lines, are touched only when a symbol is set.
void CChartFormView::ApplyColorSettings()
{
    CChartControl& price = Chart(0);
    const COLORREF background = Settings().GetColor("Background Color");
    // The price pane's interiors and labels.
    ApplyPriceColors();
    const bool loaded = !Setting("CurrentSymbol").empty();
    if (loaded) {
        ApplyPriceChartStyle();
    }
    for (int i = 1; i <= m_resizer.m_nStudyCount; ++i) {
        // Pane i shows the study at index i - 1, as pane 0 is the price, and color keys go by
        // study type, not by pane. If pane 2 holds type 4, its line uses "Study Data Color 4".
        const int t = m_resizer.m_studyTypes[static_cast<size_t>(i - 1)];
        CChartControl& chart = Chart(i);
        const COLORREF label = Settings().GetColor(fmt::format("Study Label Color {}", t));
        chart.Interior().SetBackgroundColor(background);
        chart.Interior().SetForegroundColor(label);
        chart.ChartArea().Interior().SetBackgroundColor(background);
        chart.ChartArea().Interior().SetForegroundColor(label);
        if (loaded) {
            if (chart.ChartLabels().Count() >= 1) {
                chart.ChartLabels().Item(1).Interior().SetForegroundColor(label);
            }
            if (t == kStudyVolume) {
                chart.ChartArea().PlotArea().Interior().SetForegroundColor(Settings().GetColor("Study Data Color 6"));
            }
            chart.ChartGroups().Item(1).Styles().Item(1).Line().SetColor(
                Settings().GetColor(fmt::format("Study Data Color {}", t)));
            chart.ChartArea().Axes().Item("x").MajorGrid().Style().SetColor(Settings().GetColor("Grid Color"));
            chart.ChartArea().Axes().Item("y").MajorGrid().Style().SetColor(Settings().GetColor("Grid Color"));
        }
    }
    CChartStyleCollection& styles = price.ChartGroups().Item(1).Styles();
    styles.Item(1).Line().SetColor(Settings().GetColor("PriceData Color"));
    if (Settings().GetInt("RequestDataType") == 1) {
        if (Settings().GetInt("Candle Price Chart Style") == 1) {
            styles.Item(2).Line().SetColor(Settings().GetColor("Price Up Candle Color"));
            styles.Item(3).Line().SetColor(Settings().GetColor("Price Down Candle Color"));
        } else {
            for (int s = 2; s <= 4; ++s) {
                styles.Item(s).Line().SetColor(Settings().GetColor("PriceData Color"));
            }
        }
    }
    if (loaded) {
        ApplyAverageColors();
    }
    price.ChartArea().Axes().Item("x").MajorGrid().Style().SetColor(Settings().GetColor("Grid Color"));
    price.ChartArea().Axes().Item("y").MajorGrid().Style().SetColor(Settings().GetColor("Grid Color"));
    // Runs over every pane and not just the shown ones, so a study opened later already has the
    // right marker color.
    for (int k = 0; k < kPaneCount; ++k) {
        Chart(k).ChartArea().Markers().Item("x").Style().SetColor(Settings().GetColor("Price Bar Color"));
    }
}

// Data type 0 is tick data, with no open, high, low and close to draw, so its chart type is left
// as it is. Candles use style 2 for rising bars, 3 for falling bars and 4 in the grid color.
void CChartFormView::ApplyPriceChartStyle()
{
    if (Settings().GetInt("RequestDataType") == 0) {
        return;
    }
    CChartGroup& group = Chart(0).ChartGroups().Item(1);
    if (Settings().GetInt("Candle Price Chart Style") == 1) {
        group.SetChartType(chart::kTypeCandle);
        Chart(0).ChartArea().Candle().SetIsComplex(true);
        CChartStyleCollection& styles = group.Styles();
        styles.Item(2).Fill().Interior().SetForegroundColor(Settings().GetColor("Price Up Candle Color"));
        // The width of 5 here and on style 3 is only a starting value: UpdateCandleWidth replaces
        // both below with one that fits the zoom.
        styles.Item(2).Line().SetWidth(5);
        styles.Item(3).Fill().Interior().SetForegroundColor(Settings().GetColor("Price Down Candle Color"));
        styles.Item(3).Line().SetWidth(5);
        styles.Item(4).Fill().Interior().SetForegroundColor(Settings().GetColor("Grid Color"));
        styles.Item(4).Line().SetPattern(chart::kLineSolid);
        UpdateCandleWidth();
    } else {
        group.SetChartType(chart::kTypeHiLoOpenClose);
    }
}

// The cast is needed because GetPriceChart is not const. Callers get a scale they can change even
// through a const view.
IPriceScale& CChartFormView::PriceScale() const { return *const_cast<CHistChartDrawManager&>(m_drawManager).GetPriceChart(); }

// Shares the width between the margins out over count - 0.5 bars: a width of 1081 with margins 23
// and 68 leaves 990, so 50 bars stand 20 apart. A single bar gets the full width. Results that are
// zero, negative or not finite become 1, which also covers a count of 0 and a window narrower than
// its margins.
double CChartFormView::BarSpacing(int count) const
{
    const double w = m_resizer.m_nWidth;
    const CChartPlotArea& plot = PaneChart(0).ChartArea().PlotArea();
    const double result = count == 1 ? w : (w - (plot.Left().Value() + plot.Right().Value())) / (count - 0.5);
    return result <= 0 || !std::isfinite(result) ? 1.0 : result;
}

// Candles take 70 percent of the bar spacing, rounded and at least 1: a spacing of 20 gives 14,
// and 3 gives 2. Up to a width of 2 the pattern of style 4 is switched off. It has to run again
// whenever the number of visible points changes.
void CChartFormView::UpdateCandleWidth()
{
    if (Settings().GetInt("RequestDataType") == 0 || Settings().GetInt("Candle Price Chart Style") != 1) {
        return;
    }
    const double spacing = GetBarSpacing(VisiblePoints(m_nPointsIndex));
    const int width = std::max(static_cast<int>(spacing * 0.7 + 0.5), 1);
    CChartStyleCollection& styles = Chart(0).ChartGroups().Item(1).Styles();
    styles.Item(2).Line().SetWidth(width);
    styles.Item(3).Line().SetWidth(width);
    styles.Item(4).Line().SetPattern(width > 2 ? chart::kLineSolid : chart::kLineNone);
}

void CChartFormView::ApplyYAxisOrientation()
{
    const int code = m_store.DisplayCode;
    // Codes above 10 carry the number of decimals as code - 10, so 12 means 2; smaller codes are
    // used as they are, so 4 means 4.
    const int precision = code > 10 ? code - 10 : code;
    const bool right = Settings().GetBool("Y Axis Orientation");
    CHistPriceChart* price = m_drawManager.GetPriceChart();
    // Pane 0 has to come first: its margin is measured from its own value labels, after the
    // precision that affects their width is set, and the study panes then copy it.
    for (int i = 0; i <= m_resizer.m_nStudyCount; ++i) {
        CChartControl& chart = Chart(i);
        CChartAxisCollection& axes = chart.ChartArea().Axes();
        axes.Item("y").Precision().SetValue(precision);
        axes.Item("y2").Precision().SetValue(precision);
        CChartPlotArea& plot = chart.ChartArea().PlotArea();
        const CChartPlotArea& pricePlot = Chart(0).ChartArea().PlotArea();
        if (right) {
            axes.Item("y2").SetIsShowing(true);
            const double m = i == 0 ? price->MeasureValueLabelWidth("y2") : pricePlot.Right().Value();
            plot.Left().SetValue(23);
            plot.Right().SetValue(m);
        } else {
            axes.Item("y").SetIsShowing(true);
            axes.Item("y2").SetIsShowing(false);
            const double m = i == 0 ? price->MeasureValueLabelWidth("y") : pricePlot.Left().Value();
            plot.Left().SetValue(m);
            plot.Right().SetValue(23);
        }
    }
    m_resizer.Layout();
}

// Run it once, after the orientation setting has changed, as the setting names the axis that
// receives the labels. A second call with the same setting would find the source empty and still
// clear the target, losing the labels.
void CChartFormView::MoveValueLabels()
{
    const bool right = Settings().GetBool("Y Axis Orientation");
    for (int i = 0; i <= m_resizer.m_nStudyCount; ++i) {
        CChartAxisCollection& axes = Chart(i).ChartArea().Axes();
        CChartValueLabels& from = axes.Item(right ? "y" : "y2").ValueLabels();
        CChartValueLabels& to = axes.Item(right ? "y2" : "y").ValueLabels();
        to.RemoveAll();
        for (int k = 1; k <= from.Count(); ++k) {
            to.Add(from.Item(k).Value(), from.Item(k).Text());
        }
        from.RemoveAll();
    }
}

// Titles are rebuilt only when they are to be shown; hiding just switches the labels off. Without
// a symbol or records it does nothing.
void CChartFormView::RefreshChartTitles(bool show)
{
    if (Setting("CurrentSymbol").empty() || m_store.GetRecordCount() < 1) {
        return;
    }
    auto& studies = m_drawManager.GetStudyCharts();
    if (show) {
        m_drawManager.UpdateChartTitles();
        for (int i = 1; i <= m_resizer.m_nStudyCount; ++i) {
            // The member describes the pane whose study is being updated, so it is set anew before
            // each UpdateTitle and afterwards keeps the last pane's state.
            m_bTitleMinimized = m_resizer.IsTitleMinimized(i);
            if (auto& study = studies[static_cast<size_t>(i - 1)]) {
                study->UpdateTitle();
            }
        }
    }
    // The pane's own labels after the info label; the retracements' labels
    // that follow them keep the visibility their lines gave them.
    CChartLabelCollection& labels = Chart(0).ChartLabels();
    for (int k = 2; k <= std::min(labels.Count(), CTrendLists::kOwnLabels); ++k) {
        labels.Item(k).SetIsShowing(show);
    }
    for (int i = 1; i <= m_resizer.m_nStudyCount; ++i) {
        if (Chart(i).ChartLabels().Count() >= 1) {
            Chart(i).ChartLabels().Item(1).SetIsShowing(show);
        }
    }
}

// ---- commands ----

void CChartFormView::RedrawFromScrollBar() { m_drawManager.ScrollTo(m_scrollBar.Pos()); }

// The codes are those of Win32 scroll messages: 0 and 1 step by one, 2 and 3 by a page, 4 is the
// thumb released, 5 the thumb dragged, 6 and 7 the two ends, 8 the end of scrolling. Page moves
// stop at the ends: from 30 with a page of 100 and a minimum of 0 the position becomes 0.
void CChartFormView::OnHScroll(int code, int nPos)
{
    const int min = m_scrollBar.Min();
    const int max = m_scrollBar.Limit();
    int pos = m_scrollBar.Pos();
    // Cleared before the early return below, so releasing the thumb where the last drag message
    // left it still ends the tracking, though no redraw is needed.
    if (code == 4) {
        m_bTracking = false;
    }
    // Only the thumb's messages carry a position; arrows and pages send 0.
    if ((code == 4 || code == 5) && pos == nPos) {
        return;
    }
    switch (code) {
    case 0:
        if (pos > min) {
            --pos;
        }
        break;
    case 1:
        if (pos < max) {
            ++pos;
        }
        break;
    case 2:
        if (pos > min) {
            pos = std::max(pos - m_scrollBar.Page(), min);
        }
        break;
    case 3:
        if (pos < max) {
            pos = std::min(pos + m_scrollBar.Page(), max);
        }
        break;
    case 5:
        m_bTracking = true;
        m_scrollBar.SetTrackPos(nPos);
        pos = nPos;
        break;
    case 6:
        pos = min;
        break;
    case 7:
        pos = max;
        break;
    case 8:
        return;
    case 4:
        pos = nPos;
        break;
    default:
        break;
    }
    m_scrollBar.SetPos(pos);
    ScrollBarChanged();
    RedrawFromScrollBar();
}

// A percentage is taken of the visible points and rounded: 25 percent of 100 gives 25. The minimum
// of 1 keeps small shares moving, as 1 percent of 40 would otherwise round to 0.
void CChartFormView::UpdateScrollStep()
{
    if (m_bScrollByItems) {
        m_nScrollStep = m_nScrollItems;
        return;
    }
    const double step = VisiblePoints(m_nPointsIndex) * static_cast<double>(m_nScrollPercent) / 100 + 0.5;
    m_nScrollStep = std::max(static_cast<int>(step), 1);
}

// A lower index shows fewer points. The loop skips sizes larger than the record count, since they
// would look no different, and falls back to index 0 if none fits.
void CChartFormView::OnZoomIn()
{
    if (Setting("CurrentSymbol").empty()) {
        return;
    }
    const int c = m_store.GetRecordCount();
    const int i = m_nPointsIndex;
    if (i <= 0) {
        return;
    }
    int j = 0;
    for (int k = i - 1; k >= 0; --k) {
        if (VisiblePointsTable[static_cast<size_t>(k)] <= c) {
            j = k;
            break;
        }
    }
    const int points = VisiblePointsTable[static_cast<size_t>(j)];
    // Moves the start forward by the points dropped, so the right edge stays put: going from 200
    // to 100 points at position 300 gives 400, and both views end at 500.
    ZoomTo(j, m_scrollBar.Pos() + VisiblePointsTable[static_cast<size_t>(j) + 1] - points);
}

// Expects an index within VisiblePointsTable and does not check it. The new index must be stored
// before UpdateScrollStep and UpdateCandleWidth, which both work from it; a step given in items
// does not depend on the zoom and is kept.
void CChartFormView::ZoomTo(int index, int pos)
{
    const int points = VisiblePointsTable[static_cast<size_t>(index)];
    m_scrollBar.SetPage(points);
    m_scrollBar.SetPos(pos);
    ScrollBarChanged();
    m_nPointsIndex = index;
    m_nShownCount = points;
    RedrawFromScrollBar();
    if (!m_bScrollByItems) {
        UpdateScrollStep();
    }
    UpdateCandleWidth();
}

void CChartFormView::OnZoomOut()
{
    if (Setting("CurrentSymbol").empty()) {
        return;
    }
    const int i = m_nPointsIndex;
    // Index 10 is the widest view reachable, so VisiblePointsTable needs at least eleven entries.
    if (i > 9) {
        return;
    }
    const int before = VisiblePointsTable[static_cast<size_t>(i)];
    const int points = VisiblePointsTable[static_cast<size_t>(i) + 1];
    // Keeps the right edge like zooming in does: from 100 to 200 points at 300 gives 200, and both
    // end at 400. Too close to the oldest record, as at position 50, the result would be negative
    // and becomes 0.
    ZoomTo(i + 1, std::max(0, m_scrollBar.Pos() + before - points));
}

void CChartFormView::OnShowGrid()
{
    Settings().SetInt("Show Grid", Settings().GetInt("Show Grid") == 1 ? 0 : 1);
    ApplyGrid();
}

// One switch governs the markers of all panes and the chart titles. The setting is saved first, so
// code that reads it during the refresh sees the new state.
void CChartFormView::OnShowPriceBar()
{
    const int show = Settings().GetInt("Show Price Bar") == 1 ? 0 : 1;
    Settings().SetInt("Show Price Bar", show);
    for (int k = 0; k < kPaneCount; ++k) {
        Chart(k).ChartArea().Markers().Item("x").SetIsShowing(show != 0);
    }
    RefreshChartTitles(show != 0);
}

// The markers follow a data index rather than a coordinate and start at m_nCrosshairPoint, which
// must be set beforehand.
void CChartFormView::CreatePriceBarMarkers()
{
    for (int k = 0; k < kPaneCount; ++k) {
        CChartMarker& marker = Chart(k).ChartArea().Markers().Item("x");
        marker.SetMethod(chart::kMarkerDataIndex);
        marker.Index().SetPoint(m_nCrosshairPoint);
        marker.Style().SetPattern(chart::kLineSolid);
        marker.Style().SetWidth(1);
        marker.Style().SetColor(Settings().GetColor("Price Bar Color"));
        marker.SetIsShowing(Settings().GetInt("Show Price Bar") != 0);
    }
}

void CChartFormView::OnMinimizeChart() { m_resizer.MinimizeChart(); }

void CChartFormView::OnRestoreChart() { m_resizer.RestoreChart(); }

void CChartFormView::OnMaximizeChart()
{
    // The menu's pane may lie beyond the studies now shown, so it is limited to an existing pane
    // before being saved and used by the layout.
    m_resizer.m_nMaximized = std::clamp(m_resizer.m_nMenuPane, 0, m_resizer.m_nStudyCount);
    Settings().SetInt("Maximized Chart Index", m_resizer.m_nMaximized);
    m_resizer.Layout();
}

// Returns false for an empty or refused symbol. True means only that a load was attempted, since
// the result of RequestHistory is not passed on.
bool CChartFormView::LoadSymbol()
{
    m_bLoading = true;
    const std::string symbol = Setting("CurrentSymbol");
    if (symbol.empty()) {
        return false;
    }
    // The store still names the previous symbol here, because RequestHistory writes the new one
    // later. Its timer and watch are ended before the store is cleared; on a first load there is
    // nothing to end.
    if (!m_store.symbol.empty()) {
        TrendMode = 0;
        DeleteAllTrends();
        if (Settings().GetBool("Fixed Y Axis Scaling")) {
            m_bFixedYAxisScaling = true;
            m_bRescaleAll = true;
        }
        if (m_window != nullptr) {
            m_window->KillTimer(kRequestTimer);
        }
        if (m_frame != nullptr) {
            m_frame->UnwatchHistorySymbol();
        }
        m_store.Clear();
        m_nShownCount = VisiblePoints(m_nPointsIndex);
    }
    m_nRecordsShown = 0;
    // Tested after the old symbol has been dropped, so a refused symbol does not leave the former
    // chart's data updating under the new name.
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

// Data type 1 puts the interval in front of the name, as in "5 - " followed by the type's name;
// the other types show the name alone.
void CChartFormView::UpdateRequestStatus()
{
    const int type = Settings().GetInt("RequestDataType");
    const std::string name = DataTypeName(type);
    const std::string text =
        type == 1 ? fmt::format("{} - {}", IntervalMinutes(Settings().GetInt("RequestIntervalIndex")), name) : name;
    SetStatus(text, ID_STATUS_CHART_TYPE);
    SetStatus(Setting("CurrentSymbol"), ID_STATUS_SYMBOL);
}

// Copies a pane by saving it to a file and loading that into a new control, which the caller owns.
// It returns null without a window, for a pane number out of range or when a file step fails, so
// callers must test the result.
std::unique_ptr<CChartControl> CChartFormView::CreatePrintCopy(int k)
{
    if (m_window == nullptr || k < 0 || k >= kPaneCount) {
        return nullptr;
    }
    // A private file: made by mkstemp (owner only, unguessable name) and
    // removed as soon as the copy has read it.
    std::error_code error;
    std::filesystem::path folder = std::filesystem::temp_directory_path(error);
    if (error) {
        folder = "/tmp";
    }
    std::string name = (folder / "CHTXXXXXX").string();
    // mkstemp replaces the six X characters inside name itself, so name is the real path
    // afterwards. The descriptor is closed at once because Save and Load work by path.
    const int fd = ::mkstemp(name.data());
    if (fd < 0) {
        spdlog::error("Chart print: no temporary file for the copy of pane {}", k);
        return nullptr;
    }
    ::close(fd);
    CChartControl& pane = Chart(k);
    auto copy = std::make_unique<CChartControl>();
    const bool copied = pane.Save(name) && copy->Load(name);
    ::unlink(name.c_str());
    if (!copied) {
        spdlog::error("Chart print: pane {} could not be copied", k);
        return nullptr;
    }
    // The copy has no window to size it, so it takes the pane's size, then a white background for
    // paper. Plot margins and the area's left edge and width are fixed to the pane's values, which
    // keeps the horizontal layout of the screen.
    const sPaneRect rect = m_window->PaneRect(k);
    copy->SetWindowSize(rect.width, rect.height);
    copy->SetAllowUserChanges(false);
    copy->Interior().SetBackgroundColor(0xFFFFFF);
    copy->ChartArea().Interior().SetBackgroundColor(0xFFFFFF);
    CChartArea& area = copy->ChartArea();
    const CChartArea& from = pane.ChartArea();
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

// Two tabs separate the symbol and chart kind from the print time. The time is passed in, so the
// same value gives the same text within one time zone. The formatted time takes 22 characters for
// a four-digit year, well within the buffer.
std::string CChartFormView::PrintHeaderText(std::time_t now) const
{
    const int type = Settings().GetInt("RequestDataType");
    const std::string kind = type == 1
                                 ? fmt::format("{}-Minute Chart", IntervalMinutes(Settings().GetInt("RequestIntervalIndex")))
                                 : DataTypeName(type);
    std::tm local{};
    ::localtime_r(&now, &local);
    char when[64] = {};
    std::strftime(when, sizeof when, "%H:%M:%S on %Y/%m/%d", &local);
    return Setting("CurrentSymbol") + " " + kind + "\t\t" + when;
}

} // namespace tw::charts
