/*
 * Puts the shown window of records on the price chart: prices in chart group 1, averages or bands
 * in group 2, then time labels, value axis and title. ApplySettings makes the labels, empties the
 * series and gives the axes starting values; Draw then fills the series and sets the axis from the
 * extremes that FillSeries gathers on the way. UpdateLastBar writes the newest point without a
 * draw. The view must have set its viewport before Draw, which reads the first record and the
 * count from there. m_filled remembers which window the series hold, and SetupSeries invalidates
 * it when it empties them.
 */
#include "charts/app/engine/HistPriceChart.h"

#include "charts/base/ChartConstants.h"
#include "charts/base/ChartDateTime.h"
#include "charts/app/engine/ChartFormView.h"
#include "charts/studies/ChartSettings.h"
#include "client_framework/PriceText.h"

#include <fmt/format.h>
#include <fmt/printf.h>

#include <algorithm>
#include <climits>
#include <cmath>
#include <vector>

namespace tw::charts {

namespace {

SeriesStyle LineStyle(uint32_t colour)
{
    const int c = static_cast<int>(colour);
    return SeriesStyle{chart::kLineSolid, chart::kFillSolid, c, 1, chart::kShapeNone, c, 1};
}

void SetDerived(CChartDerived& derived, double value) { derived.SetValue(value); }

} // namespace

bool CHistPriceChart::IsBarData() const { return ChartSettings().dataType.Get() != 0; }

// Precision and value labels go to this axis alone, while SetValueAxisRange gives its range to
// both axes.
CChartAxis& CHistPriceChart::ShownValueAxis()
{
    return m_pChart->ChartArea().Axes().Item(ChartSettings().yAxisRight.Get() ? "y2" : "y");
}

double CHistPriceChart::GetClose(int i) { return m_pView->DrawManager().GetClose(i); }
double CHistPriceChart::GetHigh(int i) { return m_pView->DrawManager().GetHigh(i); }
double CHistPriceChart::GetLow(int i) { return m_pView->DrawManager().GetLow(i); }
int CHistPriceChart::GetVolume(int i)
{
    // Capped before the cast: a volume of 3,000,000,000 comes out as 2,147,483,647 instead of
    // wrapping to a negative number.
    return static_cast<int>(std::min<int64_t>(m_pView->DrawManager().GetVolume(i), INT_MAX));
}
int CHistPriceChart::GetRecordCount() { return m_pView->Store().GetRecordCount(); }

// The order of adding is fixed, since labels are found by number later: Draw hides label 1, the
// info box, and SetTitleText writes label 2, the title.
void CHistPriceChart::CreateLabels()
{
    CChartLabelCollection& labels = m_pChart->ChartLabels();
    if (labels.Count() != 0) {
        labels.RemoveAll();
    }
    CChartLabel& info = labels.Add();
    info.SetIsShowing(true);
    info.SetAttachMethod(chart::kAttachDataCoord);
    info.SetAdjust(chart::kAdjustLeft);
    info.Border().SetType(chart::kBorderPlain);
    info.Border().SetWidth(2);
    info.Interior().SetBackgroundColor(0xFFFFFF);
    info.Interior().SetForegroundColor(0x232323);
    // Shown only once the mouse work places it over a bar.
    info.SetIsShowing(false);
    CChartLabel& title = labels.Add();
    title.SetIsShowing(ChartSettings().showPriceBar.Get() != 0);
    title.SetAttachMethod(chart::kAttachCoord);
    title.Interior().SetForegroundColor(ChartSettings().priceLabelColor.Get());
    // Spares without text fill the pane's own block of labels, so the
    // retracements' labels always start after it; they are made again here.
    while (labels.Count() < CTrendLists::kOwnLabels) {
        labels.Add().SetIsShowing(false);
    }
    // Comes last because RemoveAll has dropped the trend labels too, and they must follow the
    // pane's own block.
    m_pView->RecreateTrendLabels();
}

void CHistPriceChart::SetChartType()
{
    m_pChart->ChartGroups().Item(1).SetChartType(IsBarData() ? chart::kTypeHiLoOpenClose : chart::kTypePlot);
}

void CHistPriceChart::SetupSeries()
{
    // No window has a count of -1, so the next Draw fills the series again even when the window
    // and the records are the same as before.
    m_filled.count = -1;
    CChartData& data = m_pChart->ChartGroups().Item(1).Data();
    if (IsBarData()) {
        data.SetNumSeries(kBarSeries);
        for (int s = 1; s <= kBarSeries; ++s) {
            data.SetNumPoints(s, 0);
        }
        data.SetFirstSeries(1);
        data.SetLastSeries(kBarSeries);
    } else {
        data.SetNumSeries(1);
        data.SetNumPoints(1, 0);
        data.SetFirstSeries(1);
        data.SetLastSeries(1);
    }
    // Series 1 to 3 of the trend group are the averages or bands; trend
    // lines add theirs after them.
    CChartData& trends = m_pChart->ChartGroups().Item(2).Data();
    trends.SetNumSeries(3);
    trends.SetLastSeries(3);
}

// Formats the axis minimum and maximum and takes the wider text plus 20 pixels. With a range of
// 99.5 to 100.5 and two decimals it compares "99.50" with "100.50". The view must have a window,
// which does the measuring.
int CHistPriceChart::MeasureValueLabelWidth(const std::string& axisName)
{
    const CChartAxis& axis = m_pChart->ChartArea().Axes().Item(axisName);
    // The axis holds its precision as a double; the format's star needs an int, kept here to 0 to
    // 12 decimals.
    const int precision = std::clamp(static_cast<int>(axis.Precision().Value()), 0, 12);
    const std::string low = fmt::sprintf("%.*f", precision, axis.Min().Value());
    const std::string high = fmt::sprintf("%.*f", precision, axis.Max().Value());
    IChartViewWindow* window = m_pView->Window();
    const int a = window->MeasureText(axis.Font(), low);
    const int b = window->MeasureText(axis.Font(), high);
    return std::max(a, b) + 20;
}

void CHistPriceChart::ApplySettings()
{
    CreateLabels();
    m_pChart->Interior().SetBackgroundColor(ChartSettings().backgroundColor.Get());
    m_pChart->Interior().SetForegroundColor(ChartSettings().priceLabelColor.Get());
    SetChartType();
    const SeriesStyle priceStyle = LineStyle(ChartSettings().priceDataColor.Get());
    const SeriesStyle bandStyle = LineStyle(ChartSettings().bandColor.Get());

    CChartData& data = m_pChart->ChartGroups().Item(1).Data();
    CChartData& trends = m_pChart->ChartGroups().Item(2).Data();
    data.SetLayout(chart::kDataArray);
    trends.SetLayout(chart::kDataArray);
    SetupSeries();
    trends.SetFirstSeries(1);
    // Emptied so that averages or bands drawn under earlier settings do not stay on the chart.
    for (int s = 1; s <= 3; ++s) {
        trends.SetNumPoints(s, 0);
    }
    // Both value axes are prepared, whichever one shows. The starting range of 1 to 2 with four
    // decimals gives the margin measurement below texts to work on, "1.0000" and "2.0000", before
    // there is data.
    for (const char* name : {"y", "y2"}) {
        CChartAxis& axis = m_pChart->ChartArea().Axes().Item(name);
        axis.SetNumMethod(chart::kNumPrecision);
        SetDerived(axis.Min(), 1);
        SetDerived(axis.Max(), 2);
        SetDerived(axis.DataMin(), 1);
        SetDerived(axis.DataMax(), 2);
        SetDerived(axis.Precision(), 4);
        SetDerived(axis.NumSpacing(), 0.25);
        SetDerived(axis.TickSpacing(), 0.25);
        axis.SetAnnotationMethod(chart::kAnnotateValueLabels);
        if (std::string(name) == "y2") {
            // A factor of one makes the right axis read the same prices as the left one.
            axis.SetMultiplier(1.0);
        }
    }
    CChartAxisCollection& axes = m_pChart->ChartArea().Axes();
    CChartPlotArea& plot = m_pChart->ChartArea().PlotArea();
    // The side with the value labels gets a margin measured from their text, the other side a
    // fixed 23. Draw repeats this, because the labels' width changes with the prices.
    if (ChartSettings().yAxisRight.Get()) {
        axes.Item("y2").SetIsShowing(true);
        axes.Item("y").SetIsShowing(false);
        plot.Left().SetValue(23);
        plot.Right().SetValue(MeasureValueLabelWidth("y2"));
    } else {
        axes.Item("y").SetIsShowing(true);
        axes.Item("y2").SetIsShowing(false);
        plot.Left().SetValue(MeasureValueLabelWidth("y"));
        plot.Right().SetValue(23);
    }
    axes.Item("y").SetOriginPlacement(chart::kOriginMinimum);
    const int points = VisiblePoints(m_pView->PointsIndex());
    ConfigureTimeAxis(axes.Item("x"), points);
    m_pChart->ChartGroups().Item(2).SetChartType(chart::kTypePlot);
    // The four bar series share one style. For ticks just the first is used, and styling the
    // others does no harm.
    for (int s = 1; s <= kBarSeries; ++s) {
        ApplySeriesStyle(m_pChart->ChartGroups().Item(1).Styles().Item(s), priceStyle);
    }
    // Bands and averages use the same three series, so when both are switched on the band colour
    // wins.
    const bool bands = ChartSettings().bandsShown.Get() == 1;
    for (int s = 1; s <= 3; ++s) {
        const SeriesStyle average = LineStyle(ChartSettings().averageColor.Get(s));
        ApplySeriesStyle(m_pChart->ChartGroups().Item(2).Styles().Item(s), bands ? bandStyle : average);
    }
    // After the styles above, so that what the view's look sets is not overwritten by them.
    m_pView->Look().ApplyPriceChartStyle();
    m_pView->Look().ApplyGrid();
}

void CHistPriceChart::Draw()
{
    CChartLabelCollection& labels = m_pChart->ChartLabels();
    // The info box is attached to a data point of the window shown before, so it is hidden until
    // it is placed again.
    if (labels.Count() >= 1) {
        labels.Item(1).SetIsShowing(false);
    }
    // The window the view's viewport shows (ShowAt just before).
    const int count = GetRecordCount();
    const int first = m_pView->FirstShownRecord();
    const int shown = m_pView->ShownCount();

    CChartData& data = m_pChart->ChartGroups().Item(1).Data();
    // A draw before the first full set-up (a resize while the reply still
    // comes) finds the group with the series of another data type.
    if (data.NumSeries() != (IsBarData() ? kBarSeries : 1)) {
        SetupSeries();
        SetChartType();
    }
    data.SetNumPoints(1, shown);
    m_pChart->ChartGroups().Item(2).Data().SetNumPoints(1, shown);
    data.SetFirstPoint(1, 1);

    CChartAxisCollection& axes = m_pChart->ChartArea().Axes();
    CChartAxis& x = axes.Item("x");
    x.DataMin().SetValue(1);
    x.Min().SetValue(1);
    x.DataMax().SetValue(shown);
    // Half a point of room on the right keeps the last bar clear of the plot's edge.
    x.Max().SetValue(shown + 0.5);
    CChartPlotArea& plot = m_pChart->ChartArea().PlotArea();
    if (ChartSettings().yAxisRight.Get()) {
        plot.Left().SetValue(23);
        plot.Right().SetValue(MeasureValueLabelWidth("y2"));
    } else {
        plot.Left().SetValue(MeasureValueLabelWidth("y"));
        plot.Right().SetValue(23);
    }
    // Gives about five steps over the window: 100 points make 98 / 5 + 1 = 20. Integer division
    // rounds toward zero, so a window of one or no points still gets a spacing of 1.
    const int spacing = (shown - 2) / 5 + 1;
    x.NumSpacing().SetValue(spacing);
    x.TickSpacing().SetValue(spacing);
    if (ChartSettings().showGrid.Get() == 1) {
        x.MajorGrid().Spacing().SetValue(spacing);
    }
    // After the margins are set, since with the value axis on the right the first label's place is
    // worked out from the left one.
    UpdateTimeLabels();
    // The same window of unchanged records (a layout after a redraw) keeps
    // the series as they are.
    const uint64_t generation = m_pView->Store().ChangeCount();
    if (m_filled.count != shown || m_filled.first != first || m_filled.generation != generation ||
        m_filled.bars != IsBarData()) {
        FillSeries(first, shown);
        // FillSeries replaces m_filled as a whole, so the number is entered after it.
        m_filled.generation = generation;
    }

    // The value axis: over the shown records, or over all of them when a
    // fixed scale is to be worked out anew. Extremes start from the data.
    const bool fixed = m_pView->FixedYAxisScaling();
    // A free scale follows the shown window at each draw. A fixed one is left alone until a
    // rescale is requested, and then covers the whole store so that it also fits windows shown
    // later.
    if (!fixed || m_pView->RescaleAll()) {
        bool any = m_filled.any;
        double high = m_filled.high;
        double low = m_filled.low;
        int64_t maxVolume = m_filled.maxVolume;
        if (fixed) {
            const bool bars = IsBarData();
            // Back to false so that the first record read replaces the window's extremes instead
            // of being merged with them.
            any = false;
            maxVolume = 0;
            m_pView->Store().ForEachRecord(0, count - 1, [&](int, const sTICK& r) {
                const double h = bars ? r.high : r.close;
                const double l = bars ? r.low : r.close;
                if (!any) {
                    high = h;
                    low = l;
                    any = true;
                }
                high = std::max(high, h);
                low = std::min(low, l);
                maxVolume = std::max(maxVolume, static_cast<int64_t>(r.volume));
            });
        }
        m_nMaxVolume = maxVolume;
        // Without a single record read the value axis keeps its former range.
        if (any) {
            // Opens the range by a hundredth on either side: 100 to 110 becomes 99.9 to 110.1.
            // Equal extremes stay equal here and are spread in SetValueAxisRange.
            SetValueAxisRange(high + 0.01 * (high - low), low - 0.01 * (high - low));
        }
    }
    // Set back to no drawn points, so that the call below takes the whole window as new rather
    // than what lies past the former last point.
    for (int s = 1; s <= data.NumSeries(); ++s) {
        data.SetLastPoint(s, 0);
    }
    data.DrawNewPoints(data.NumSeries(), shown);
    // The hooks run once the series and the axis range are in place, so they can rely on both:
    // overlays first, then trend lines, then the notice that the draw is done.
    if (m_drawOverlays) {
        m_drawOverlays(*this);
    }
    if (ChartSettings().candleStyle.Get() == 1) {
        m_pView->Look().UpdateCandleWidth();
    }
    m_pView->DrawManager().DrawTrends();
    if (m_drawn) {
        m_drawn();
    }
}

void CHistPriceChart::FillSeries(int first, int count)
{
    if (count <= 0) {
        // An empty window is recorded without extremes, so Draw leaves the value axis as it is.
        // The series are not touched.
        m_filled = sFilled{first, 0};
        return;
    }
    const bool bars = IsBarData();
    // The pane's own buffers, kept between draws: a screen of 15,360 points
    // costs no allocation (and no pages handed back and faulted in again).
    const auto n = static_cast<size_t>(count);
    m_x.resize(n);
    for (auto& series : m_series) {
        // Ticks need just the first buffer, which is sized below. Shrinking the others to 0 keeps
        // their memory for the next bar draw.
        series.resize(bars ? n : 0);
    }
    if (!bars) {
        m_series[0].resize(n);
    }
    for (size_t k = 0; k < n; ++k) {
        // X is the point's number within the window, from 1, not the record's index; GetTitleParts
        // adds the first shown record to get back to the record.
        m_x[k] = static_cast<double>(k + 1);
    }
    // One lock for the whole window; the records are read in place, and the
    // window's extremes are taken on the way.
    sFilled filled;
    filled.first = first;
    filled.count = count;
    filled.bars = bars;
    m_pView->Store().ReadRecords([&](const CHistoryStore& records, int total) {
        // The end is cut to the record total seen under the lock: a window of 10 from record 95 in
        // a store of 100 reads 95 to 99.
        const int last = std::min(first + count - 1, total - 1);
        for (int i = std::max(first, 0); i <= last; ++i) {
            // Counted from the requested first record, not the clamped one, so a record keeps its
            // place in the window.
            const auto k = static_cast<size_t>(i - first);
            const auto r = static_cast<size_t>(i);
            const double c = records.Close(r);
            const double h = bars ? records.High(r) : c;
            const double l = bars ? records.Low(r) : c;
            if (bars) {
                m_series[0][k] = h;
                m_series[1][k] = l;
                m_series[2][k] = records.Open(r);
                m_series[3][k] = c;
            } else {
                m_series[0][k] = c;
            }
            // The extremes start from the first record read; starting from 0 would pull the low
            // down to 0 for ordinary prices.
            if (!filled.any) {
                filled.high = h;
                filled.low = l;
                filled.any = true;
            }
            filled.high = std::max(filled.high, h);
            filled.low = std::min(filled.low, l);
            filled.maxVolume = std::max(filled.maxVolume, static_cast<int64_t>(records.Volume(r)));
        }
        return 0;
    });
    m_filled = filled;
    CChartData& data = m_pChart->ChartGroups().Item(1).Data();
    // X values go in through series 1 alone, as the array layout chosen in ApplySettings shares
    // one row of them among the series.
    data.CopyXVectorIn(1, m_x);
    for (int s = 1; s <= (bars ? kBarSeries : 1); ++s) {
        data.CopyYVectorIn(s, m_series[static_cast<size_t>(s - 1)]);
    }
}

void CHistPriceChart::UpdateLastBar()
{
    CChartData& data = m_pChart->ChartGroups().Item(1).Data();
    // The last drawn point is the one rewritten, so the window must end at the newest record.
    // Below 1 nothing has been drawn yet and there is no point to write.
    const int p = data.LastPoint(1);
    if (p < 1) {
        return;
    }
    const sTICK r = m_pView->DrawManager().GetHistoryRecord(GetRecordCount() - 1);
    bool written = false;
    // Compares before writing, so an update that repeats the bar's values touches neither the
    // chart nor the title.
    const auto write = [&](int s, double value) {
        if (data.Y(s, p) != value) {
            data.SetY(s, p, value);
            written = true;
        }
    };
    if (IsBarData()) {
        // The same series order as in FillSeries: high, low, open, close. The title reads the
        // values by these numbers too.
        write(1, r.high);
        write(2, r.low);
        write(3, r.open);
        write(4, r.close);
    } else {
        write(1, r.close);
    }
    if (written) {
        m_pView->Look().RefreshChartTitles(ChartSettings().showPriceBar.Get() != 0);
    }
}

// Walks the window from left to right at Draw's spacing and adds a label where it clears the one
// before. The date is written again just where it differs from the last label's.
void CHistPriceChart::UpdateTimeLabels()
{
    CChartValueLabels& labels = m_pChart->ChartArea().Axes().Item("x").ValueLabels();
    // Removed before the early return, so an empty window keeps no labels of an older one.
    labels.RemoveAll();
    const int f = m_pView->FirstShownRecord();
    const int l = m_pView->Viewport().LastShownRecord();
    const int m = m_pView->ShownCount();
    if (m <= 0 || GetRecordCount() == 0) {
        return;
    }
    const double w = m_pView->BarSpacing(m);
    CHistChartDrawManager& manager = m_pView->DrawManager();
    const bool intraday = manager.m_nDataType == 0 || manager.m_nDataType == 1;

    // A record's label: its date, then its time of day where the date
    // alone does not tell the records apart; each record's date is
    // formatted once.
    const auto fullText = [&](int i, const std::string& date) {
        if (!intraday) {
            return date;
        }
        std::string stamp;
        manager.FormatRecordStamp(i, stamp, false);
        return date + " " + stamp;
    };
    std::string lastDate;
    manager.FormatRecordDate(f, lastDate);
    std::string text = fullText(f, lastDate);
    double g = 1;
    if (ChartSettings().yAxisRight.Get()) {
        // With the value axis on the right, the first label moves in from the left edge. A margin
        // of 23 with 5 pixels per point puts it at 23 / 5 + 5 = 9.6.
        g = std::max(1.0, m_pChart->ChartArea().PlotArea().Left().Value() / w + 5);
    }
    labels.Add(g, text);
    size_t previousLength = text.size();
    const int step = (m - 2) / 5 + 1;
    std::string date;
    std::string candidate;
    // Stops short of the last shown record. For 100 records from record 0 the step is 20, giving
    // labels at points 20, 40, 60 and 80; point 100 would be the last record and is left out.
    for (int j = step; f + j - 1 < l; j += step) {
        const int h = f + j - 1;
        manager.FormatRecordDate(h, date);
        if (date != lastDate) {
            candidate = fullText(h, date);
        } else {
            manager.FormatRecordStamp(h, candidate, false);
        }
        const double a = static_cast<double>(previousLength);
        const double b = static_cast<double>(candidate.size());
        previousLength = candidate.size();
        // Half of either text at 4.5 pixels a character, plus a gap of 12, turned into points.
        // After a text of 19 characters, one of 8 needs 42.75 + 12 + 18 = 72.75 pixels, or 14.55
        // points at 5 pixels each; with the former label at 1, point 20 fits.
        if (j > g + (2.25 * a + 12 + 2.25 * b) / w) {
            labels.Add(j, candidate);
            g = j;
            // Moved on just when a label is added. If the label that would first show a new date
            // is dropped, the next one still differs from lastDate and carries the date.
            lastDate = date;
        }
    }
}

double CHistPriceChart::FlatWindowMargin(double price)
{
    // A flat window is opened by a hundredth of its price either side (at
    // least 0.01), so the axis has a scale and the line sits in the middle.
    return std::max(std::fabs(price) * 0.01, 0.01);
}

void CHistPriceChart::SetValueAxisRange(double high, double low)
{
    // Written as a negation so that NaN fails it too. An inverted or infinite range returns here,
    // and both axes keep what they had.
    if (!(low <= high) || !std::isfinite(high) || !std::isfinite(low)) {
        return;
    }
    // A price of 50 becomes 49.5 to 50.5, and one of 0.2 becomes 0.19 to 0.21. Without this the
    // range would be 0 and its logarithm below would not be finite.
    if (high == low) {
        const double margin = FlatWindowMargin(high);
        high += margin;
        low -= margin;
    }
    const double range = high - low;
    CChartAxis& shown = ShownValueAxis();
    // Labels at round steps, about four over the range: 1, 2, 2.5 or 5
    // times a power of ten, never finer than the tick size's decimals show.
    const int code = m_pView->Store().DisplayCode;
    // Codes up to 10 are the number of decimals, and higher ones are that number plus 10, so 2 and
    // 12 both mean two decimals.
    const int decimals = std::clamp(code <= 10 ? code : code - 10, 0, 10);
    shown.Precision().SetValue(decimals);
    // Traced for 99.9 to 110.1 with two decimals: q is 2.55, t is 1 and r is 2.55, so the factor
    // and the step are 2.5. The axis then runs from 97.5 to 112.5 with seven labels.
    const double q = range / 4;
    const double t = std::pow(10.0, std::floor(std::log10(q)));
    const double r = q / t;
    // The limits are the geometric means of neighbouring factors, such as the root of 2 between 1
    // and 2, so the factor nearest by ratio is taken.
    double factor = r < 1.415 ? 1 : r < 2.237 ? 2 : r < 3.536 ? 2.5 : r < 7.072 ? 5 : 10;
    const double unit = std::pow(10.0, -decimals);
    if (factor == 2.5 && t < 10 * unit) {
        factor = 2; // 2.5 of the last decimal cannot be shown
    }
    // A very small range would ask for steps that the decimals cannot show: 0.01 with two decimals
    // works out to 0.002 and is raised to 0.01, or neighbouring labels would read the same.
    const double step = std::max(factor * t, unit);
    // Whole steps below the low and above the high, counted rather than
    // taken off by remainders, which a decimal step leaves a hair off.
    const double lowAxis = std::floor(low / step + 1e-9) * step;
    // The top is a whole step above the last one reached, even when the high falls on a step: a
    // high of 110 with a step of 5 gives 115.
    const double highAxis = (std::floor(high / step + 1e-9) + 1) * step;
    CChartAxisCollection& axes = m_pChart->ChartArea().Axes();
    // Both axes get the same range, so the hidden one stays in step. Old labels are cleared from
    // both, and new ones are added to the shown axis alone.
    for (const char* name : {"y", "y2"}) {
        CChartAxis& axis = axes.Item(name);
        axis.NumSpacing().SetValue(step);
        axis.TickSpacing().SetValue(step);
        axis.DataMin().SetValue(lowAxis);
        axis.Min().SetValue(lowAxis);
        axis.DataMax().SetValue(highAxis);
        axis.Max().SetValue(highAxis);
        axis.ValueLabels().RemoveAll();
    }
    if (ChartSettings().showGrid.Get() == 1) {
        // The grid belongs to the left axis even while the right one shows; with equal ranges its
        // lines still meet the labels.
        axes.Item("y").MajorGrid().Spacing().SetValue(step);
    }
    // The top label's computed value can land a hair above highAxis; a billionth of a step lets it
    // through without admitting another one.
    const double tolerance = step * 1e-9;
    // Counted steps, not repeated sums, so the last label is not lost to rounding.
    for (int k = 0; k < CChartValueLabels::kMaxLabels; ++k) {
        const double v = lowAxis + k * step;
        if (v > highAxis + tolerance) {
            break;
        }
        shown.ValueLabels().Add(v, FormatPrice(v, code));
    }
}

void CHistPriceChart::GetVisibleRange(double& high, double& low, int& maxVolume)
{
    // Zeroed first, so that the caller gets defined values for an empty window or an empty store.
    high = 0;
    low = 0;
    maxVolume = 0;
    const int f = m_pView->FirstShownRecord();
    const int m = m_pView->ShownCount();
    if (m <= 0) {
        return;
    }
    // One locked read of the shown records, valued as GetHigh, GetLow and
    // GetVolume value them. Those read an index outside the records as the
    // nearest record, so the shown range clamped into the records holds the
    // same values; without records every value is 0.
    const CHistChartDrawManager& manager = m_pView->DrawManager();
    CChartHistRequest& store = m_pView->Store();
    const int count = store.GetRecordCount();
    if (count > 0) {
        const int64_t last = count - 1;
        const int from = static_cast<int>(std::clamp<int64_t>(f, 0, last));
        // Added in 64 bits so that a large first record plus the count cannot overflow. In a store
        // of 100 records, 10 from record 95 read 95 to 99, and a window wholly before the start
        // reads record 0.
        const int to = static_cast<int>(std::clamp<int64_t>(int64_t(f) + m - 1, 0, last));
        bool first = true;
        store.ForEachRecord(from, to, [&](int, const sTICK& record) {
            // The first record sets both extremes, since the zeroes given above would otherwise
            // hold the low at 0.
            if (first) {
                high = manager.HighOf(record);
                low = manager.LowOf(record);
                first = false;
            }
            high = std::max(high, manager.HighOf(record));
            low = std::min(low, manager.LowOf(record));
            maxVolume = std::max(maxVolume, static_cast<int>(std::min<int64_t>(manager.VolumeOf(record), INT_MAX)));
        });
    }
    m_nMaxVolume = maxVolume;
}

// Fills the parts from the front and returns how many were used. Eight slots are just enough: four
// bar prices, one time and three averages, with the bands taking one slot in place of the
// averages.
int CHistPriceChart::GetTitleParts(std::array<std::string, 8>& parts)
{
    const int c = m_pView->CrosshairPoint();
    // No crosshair, or one past the end of a window that is now shorter. A single blank part is
    // returned, as there is no point to read.
    if (c < 1 || c > m_pView->ShownCount()) {
        parts[0] = " ";
        return 1;
    }
    const CChartData& data = m_pChart->ChartGroups().Item(1).Data();
    // From the point's number in the window back to the record's index in the store, needed for
    // its time.
    const int r = static_cast<int>(data.X(1, c)) + m_pView->FirstShownRecord() - 1;
    const int code = m_pView->Store().DisplayCode;
    int n = 0;
    const int type = m_pView->DrawManager().m_nDataType;
    if (type != 0) {
        parts[static_cast<size_t>(n++)] = "Hi: " + FormatPrice(data.Y(1, c), code);
        parts[static_cast<size_t>(n++)] = "Low: " + FormatPrice(data.Y(2, c), code);
        parts[static_cast<size_t>(n++)] = "Open: " + FormatPrice(data.Y(3, c), code);
        parts[static_cast<size_t>(n++)] = "Close: " + FormatPrice(data.Y(4, c), code);
    } else {
        parts[static_cast<size_t>(n++)] = FormatPrice(data.Y(1, c), code);
    }
    int micro = 0;
    const COleDateTime when = m_pView->DrawManager().GetRecordDateTime(r, &micro);
    switch (type) {
    case 0:
        parts[static_cast<size_t>(n++)] = "Time: " + fmt::sprintf("%s.%06d", when.Format("%H:%M:%S"), micro);
        break;
    case 1:
        parts[static_cast<size_t>(n++)] = "Time: " + when.Format("%H:%M:%S");
        break;
    case 2:
        parts[static_cast<size_t>(n++)] = "Date: " + when.Format("%Y/%m/%d");
        break;
    case 3:
        parts[static_cast<size_t>(n++)] = "Week ending " + when.Format("%Y/%m/%d");
        break;
    case 4:
        parts[static_cast<size_t>(n++)] = "Month ending " + when.Format("%Y/%m/%d");
        break;
    default:
        break;
    }
    const CChartData& trends = m_pChart->ChartGroups().Item(2).Data();
    const double hole = data.HoleValue();
    if (ChartSettings().bandsShown.Get() == 1) {
        if (trends.Y(1, c) != hole) {
            // The band series are stored as lower, upper, middle, so series 3 is read before
            // series 2 to put the middle between them.
            parts[static_cast<size_t>(n++)] =
                fmt::format("Bands: lower: {} middle: {} upper: {}", FormatPrice(trends.Y(1, c), code),
                            FormatPrice(trends.Y(3, c), code), FormatPrice(trends.Y(2, c), code));
        }
    } else if (ChartSettings().averagesShown.Get() == 1) {
        for (int m = 1; m <= 3 && n < 8; ++m) {
            if (ChartSettings().averageSelect.Get(m) == 1 && trends.Y(m, c) != hole) {
                parts[static_cast<size_t>(n++)] = fmt::format("MA{}: {}  ", m, FormatPrice(trends.Y(m, c), code));
            }
        }
    }
    return n;
}

void CHistPriceChart::SetTitleText(const std::string& text)
{
    CChartLabelCollection& labels = m_pChart->ChartLabels();
    // The title is label 2, which exists once CreateLabels has run.
    if (labels.Count() < 2) {
        return;
    }
    static const char* const kinds[] = {"Tick Price: %s", "Minute Price: %s", "Daily Price: %s", "Weekly Price: %s",
                                        "Monthly Price: %s"};
    const int type = ChartSettings().dataType.Get();
    CChartLabel& title = labels.Item(2);
    // Held while position, text and visibility change, so that the label repaints once.
    title.SetIsBatched(true);
    title.SetAnchor(chart::kAnchorSouthEast);
    title.AttachCoord().SetX(static_cast<int>(m_pChart->ChartArea().PlotArea().Left().Value()));
    title.AttachCoord().SetY(2);
    // The type picks the wording by index, and the test keeps that index within the five texts;
    // another type shows the text bare.
    title.Text().SetText(type >= 0 && type <= 4 ? fmt::sprintf(kinds[type], text) : text);
    title.SetIsShowing(true);
    title.SetIsBatched(false);
}

void CHistPriceChart::UpdateTitle()
{
    if (ChartSettings().showPriceBar.Get() == 0) {
        SetTitleText("");
        return;
    }
    std::array<std::string, 8> parts;
    const int n = GetTitleParts(parts);
    // The price pane counts as minimised here unless it is the maximised one. The note goes onto
    // the last part in use, so it ends the title.
    if (m_pView->Resizer().m_minimized[0] && m_pView->Resizer().m_nMaximized != 0 && n > 0) {
        parts[static_cast<size_t>(n - 1)] += " (Minimized)";
    }
    std::string text;
    // Joins the whole array; unused parts are empty and add nothing but a space.
    for (const std::string& part : parts) {
        text += part + " ";
    }
    SetTitleText(text);
}

} // namespace tw::charts
