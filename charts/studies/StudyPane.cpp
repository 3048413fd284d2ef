/*
 * Holds the chart handling that study panes share: sizing series, numbering points, scaling the
 * value axes and placing the title. A full draw starts with BeginLineDraw, which fixes the series
 * count, reads the shown window and numbers its points from 1. A live append starts with
 * BeginAppend, whose plan then tells the point setters which points are new. Both value axes are
 * given the same range, while the value labels go on just the one the settings choose.
 */
#include "charts/studies/StudyPane.h"

#include "charts/base/ChartConstants.h"
#include "charts/studies/ChartSettings.h"
#include "charts/studies/StudySettings.h"
#include "charts/studies/ValueAxisRange.h"
#include "platform/ui/chart/ChartControl.h"

#include <fmt/format.h>

#include <algorithm>
#include <cmath>
#include <exception>
#include <span>

namespace tw::charts {

// Panes handed the same caches share running state; a null pointer gets a set of its own, so
// m_caches always points to something.
CStudyPane::CStudyPane(int studyType, std::shared_ptr<sStudyCaches> caches)
    : m_type(studyType), m_caches(caches ? std::move(caches) : std::make_shared<sStudyCaches>())
{
}

int CStudyPane::Period() const { return CheckedPeriod(m_nPeriod); }

CChartHistRequest& CStudyPane::Store() const { return m_pView->HistoryStore(); }

int CStudyPane::DataType() const { return m_pView->DataType(); }

int CStudyPane::RecordCount() const { return Store().GetRecordCount(); }

CChartData& CStudyPane::Data(int group) { return m_pChart->ChartGroups().Item(group).Data(); }

CChartAxis& CStudyPane::Axis(const char* name) { return m_pChart->ChartArea().Axes().Item(name); }

CChartAxis& CStudyPane::LabelAxis() { return Axis(ChartSettings().yAxisRight.Get() ? "y2" : "y"); }

bool CStudyPane::ShowGrid() const { return ChartSettings().showGrid.Get() == 1; }

double CStudyPane::Hole() { return Data().HoleValue(); }

void CStudyPane::SetSeriesCount(int k, int group)
{
    CChartData& data = Data(group);
    data.SetNumSeries(k);
    data.SetFirstSeries(1);
    data.SetLastSeries(k);
}

// The series count is set before the window is checked, so it holds even when false tells the
// caller that there is nothing to draw. Series 1 takes the pane's data colour and the listed
// colours go to series 2 onwards.
bool CStudyPane::BeginLineDraw(int k, std::initializer_list<const CColorSetting*> colours, int& first, int& count)
{
    SetSeriesCount(k);
    if (!ShownWindow(first, count)) {
        return false;
    }
    SetupPoints(count);
    m_pChart->ChartGroups().Item(1).SetChartType(chart::kTypePlot);
    SetLineColor(1, DataColor());
    int series = 2;
    for (const CColorSetting* colour : colours) {
        SetLineColor(series++, colour->Get());
    }
    ApplyLabelColor();
    return true;
}

// Occupies two series, s for the upper level and s + 1 for the lower; SetNewLevelPoints relies on
// the same layout when points are appended.
void CStudyPane::SetLevelSeries(int s, const CIntSetting& upper, const CIntSetting& lower, int count)
{
    SetConstantSeries(s, upper.Get(), count);
    SetConstantSeries(s + 1, lower.Get(), count);
}

void CStudyPane::SetNewLevelPoints(const sAppendPlan& plan, int s, const CIntSetting& upper, const CIntSetting& lower)
{
    SetNewPointsTo(plan, s, upper.Get());
    SetNewPointsTo(plan, s + 1, lower.Get());
}

// Both outputs are written even when the result is false: first is never negative, and count is 0
// for an empty window.
bool CStudyPane::ShownWindow(int& first, int& count) const
{
    first = std::max(m_pView->FirstShownRecord(), 0);
    count = std::max(m_pView->ShownCount(), 0);
    return count > 0;
}

void CStudyPane::SetupPoints(int count, std::initializer_list<int> groups)
{
    count = std::max(count, 0);
    // m_x only grows and holds 1, 2, 3 and so on, so a smaller window can use its front part
    // without rebuilding it.
    for (size_t p = m_x.size(); p < static_cast<size_t>(count); ++p) {
        m_x.push_back(static_cast<double>(p + 1));
    }
    const std::span<const double> x(m_x.data(), static_cast<size_t>(count));
    for (int group : groups) {
        CChartData& data = Data(group);
        data.SetNumPoints(1, count);
        data.SetFirstPoint(1, 1);
        data.CopyXVectorIn(1, x);
    }
    CChartAxis& axis = Axis("x");
    axis.DataMin().SetValue(1);
    axis.Min().SetValue(1);
    axis.DataMax().SetValue(count);
    // The extra half leaves room to the right of the last point; BeginAppend keeps the same margin
    // through plan.max.
    axis.Max().SetValue(count + 0.5);
    // Gives about five steps across the window: 100 points give 98 / 5 + 1 = 20. Integer division
    // truncates toward zero, so counts of 0 and 1 still give a spacing of 1.
    const int spacing = (count - 2) / 5 + 1;
    axis.NumSpacing().SetValue(spacing);
    axis.TickSpacing().SetValue(spacing);
    if (ShowGrid()) {
        axis.MajorGrid().Spacing().SetValue(spacing);
    }
}

void CStudyPane::SetLineColor(int series, uint32_t colour, int group)
{
    m_pChart->ChartGroups().Item(group).Styles().Item(series).Line().SetColor(colour);
}

uint32_t CStudyPane::DataColor() const { return ChartSettings().studyDataColor.Get(m_type); }

void CStudyPane::ApplyLabelColor()
{
    const uint32_t colour = ChartSettings().studyLabelColor.Get(m_type);
    CChartLabelCollection& labels = m_pChart->ChartLabels();
    // Label 1 is the title label that UpdateTitle fills in; whichever of the two methods runs
    // first creates it.
    if (labels.Count() == 0) {
        labels.Add();
    }
    labels.Item(1).Interior().SetForegroundColor(colour);
    m_pChart->ChartArea().Interior().SetForegroundColor(colour);
}

void CStudyPane::SetSeries(int series, const std::vector<double>& values, int group)
{
    Data(group).CopyYVectorIn(series, values);
}

void CStudyPane::SetConstantSeries(int series, double value, int count, int group)
{
    // The member buffer is refilled on each call, so its contents hold only until the next
    // constant series.
    m_constant.assign(static_cast<size_t>(std::max(count, 0)), value);
    SetSeries(series, m_constant, group);
}

// Clears both axes, not just the labelled one, so no old labels stay behind when the setting moves
// them to the other side.
void CStudyPane::RemoveValueLabels()
{
    Axis("y").ValueLabels().RemoveAll();
    Axis("y2").ValueLabels().RemoveAll();
}

// For studies with a known range: the limits come from the caller, not from the data, and the
// labels are fixed at 25, 50 and 75.
void CStudyPane::ApplyFixedScale(double bottom, double top)
{
    for (const char* name : {"y", "y2"}) {
        CChartAxis& axis = Axis(name);
        axis.Max().SetValue(top);
        axis.DataMax().SetValue(top);
        axis.NumSpacing().SetValue(25);
        axis.TickSpacing().SetValue(25);
        axis.Min().SetValue(bottom);
        axis.DataMin().SetValue(bottom);
    }
    if (ShowGrid()) {
        Axis("y").MajorGrid().Spacing().SetValue(25);
    }
    RemoveValueLabels();
    CChartAxis& labels = LabelAxis();
    for (int v : {25, 50, 75}) {
        labels.ValueLabels().Add(v, std::to_string(v));
    }
}

void CStudyPane::SetValueAxisRange(double max, double min)
{
    RemoveValueLabels();
    const sValueAxisRange range = ValueAxisRange(max, min);
    // Without a valid range the axes keep their former limits, but their labels are already gone.
    if (!range.valid) {
        return;
    }
    CChartAxis& labels = LabelAxis();
    for (const auto& [value, text] : range.labels) {
        labels.ValueLabels().Add(value, text);
    }
    for (const char* name : {"y", "y2"}) {
        CChartAxis& axis = Axis(name);
        axis.Max().SetValue(range.max);
        axis.DataMax().SetValue(range.dataMax);
        axis.NumSpacing().SetValue(range.step);
        axis.TickSpacing().SetValue(range.step);
        axis.Min().SetValue(range.min);
        axis.DataMin().SetValue(range.dataMin);
    }
    if (ShowGrid()) {
        Axis("y").MajorGrid().Spacing().SetValue(range.step);
    }
}

// Only ever widens the scale: points that left at the front do not shrink it. With a drawn range
// of 10 to 20, a new 15 changes nothing, while a new 22 rescales the axes from 10 and 22.
void CStudyPane::WidenAfterAppend(std::initializer_list<const std::vector<double>*> series)
{
    CChartAxis& y = Axis("y");
    const double oldMax = y.DataMax().Value();
    const double oldMin = y.DataMin().Value();
    const CStudyExtremes added = ExtremesOf(series);
    if (!added.Any() || (added.Max() <= oldMax && added.Min() >= oldMin)) {
        return;
    }
    CStudyExtremes extremes(oldMax, oldMin);
    extremes.Take(added);
    SetValueAxisRange(extremes.Max(), extremes.Min());
}

// Makes room for n new records and sets the x values of their points. The y values are left to the
// caller, who must fill points firstNew to count in each series. On false the plan is untouched
// and must not be used.
bool CStudyPane::BeginAppend(int n, sAppendPlan& plan, std::initializer_list<int> groups)
{
    if (n < 1) {
        return false;
    }
    const int points = Data().NumPoints(1);
    // The axis minimum carries the numbering from one append to the next: SetupPoints sets it to 1
    // and each append moves it on by the points dropped.
    const int minX = static_cast<int>(Axis("x").Min().Value());
    const int window = VisiblePoints(m_pView->PointsIndex());
    // An empty pane starts again at x 1, whatever minimum the axis still has.
    plan = PlanAppend(points, n, points > 0 ? minX : 1, window);
    for (int group : groups) {
        CChartData& data = Data(group);
        // When the new records fill the whole window kept is 0, and there is nothing to move to
        // the front.
        if (plan.shift > 0 && plan.kept > 0) {
            data.ShiftPoints(1, plan.kept, 1, plan.shift + 1);
        }
        data.SetNumPoints(1, plan.count);
        for (int p = plan.firstNew; p <= plan.count; ++p) {
            data.SetX(1, p, plan.XOf(p));
        }
    }
    // Kept points carry their x values along; make sure every one
    // continues the numbering (a pane drawn before holds 1 .. h).
    CChartAxis& x = Axis("x");
    x.Min().SetValue(plan.min);
    x.Max().SetValue(plan.max);
    x.DataMin().SetValue(plan.min);
    x.DataMax().SetValue(plan.max);
    return true;
}

// Counts back from the newest record, so the new records must already be in the store. With 500
// records and 100 points, point 100 is record 499 and point 96 is record 495.
int CStudyPane::RecordOf(const sAppendPlan& plan, int point) const
{
    return RecordCount() - 1 - (plan.count - point);
}

void CStudyPane::SetPoint(int series, int point, double value, int group) { Data(group).SetY(series, point, value); }

// values[0] belongs to the first new point, not to point 1; the vector must hold at least
// plan.newCount values, as the index is not checked.
void CStudyPane::SetNewPoints(const sAppendPlan& plan, int series, const std::vector<double>& values, int group)
{
    CChartData& data = Data(group);
    for (int p = plan.firstNew; p <= plan.count; ++p) {
        data.SetY(series, p, values[static_cast<size_t>(p - plan.firstNew)]);
    }
}

void CStudyPane::SetNewPointsTo(const sAppendPlan& plan, int series, double value, int group)
{
    CChartData& data = Data(group);
    for (int p = plan.firstNew; p <= plan.count; ++p) {
        data.SetY(series, p, value);
    }
}

CStudyExtremes CStudyPane::ExtremesOf(std::initializer_list<const std::vector<double>*> series)
{
    const double hole = Hole();
    CStudyExtremes extremes;
    for (const std::vector<double>* values : series) {
        extremes.TakeAll(*values, hole);
    }
    return extremes;
}

Shown CStudyPane::CrosshairValue(int series, int group)
{
    const int point = m_pView->CrosshairPoint();
    // The crosshair point comes from the view, so it is checked against this group's own point
    // count before it is used as an index.
    if (point == kNoCrosshair || point < 1 || point > Data(group).NumPoints(1)) {
        return std::nullopt;
    }
    const CChartData& data = Data(group);
    return ShownValue(data.Y(series, point), data.HoleValue());
}

bool CStudyPane::TitleMinimized() const { return m_pView->TitleMinimized(); }

void CStudyPane::UpdateTitle()
{
    try {
        CChartLabelCollection& labels = m_pChart->ChartLabels();
        if (labels.Count() == 0) {
            labels.Add();
        }
        CChartLabel& title = labels.Item(1);
        // The left edge of the plot area is read at each call, so the title lines up with the plot
        // as it is then.
        const int left = static_cast<int>(m_pChart->ChartArea().PlotArea().Left().Value());
        title.AttachCoord().SetX(left);
        title.AttachCoord().SetY(2);
        title.SetAnchor(chart::kAnchorSouthEast);
        title.Text().SetText(GetTitle());
    } catch (const std::exception&) {
        // A title that cannot be placed leaves the pane as it is.
    }
}

} // namespace tw::charts
