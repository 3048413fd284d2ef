// CStudyPane: what every study pane under the price pane does the same
// way, on top of the draw manager's pane interface: the chart-control frame
// of a rebuild (series counts, x axis, colours), the fixed scales of the
// bounded studies, the value axis of the unbounded ones, the append step
// for live ticks, the title label and the values read back at the
// crosshair. The studies' numbers come from the functions of this folder
// over a view of the history store taken in one locked read.
//
// The pane belongs to the draw manager; the view, its chart control and
// the running caches (shared by the view's panes) outlive it. UI thread only.
#pragma once

#include "charts/base/HistStudyChart.h"
#include "charts/studies/ChartSettings.h"
#include "charts/studies/StudyAppend.h"
#include "charts/studies/StudyBars.h"
#include "charts/studies/StudyCache.h"
#include "charts/studies/StudyExtremes.h"
#include "charts/studies/StudyTitles.h"

#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace tw {
class CChartAxis;
class CChartData;
class SettingsStore;
} // namespace tw

namespace tw::charts {

class CStudyPane : public CHistStudyChart {
public:
    CStudyPane(int studyType, std::shared_ptr<sStudyCaches> caches);

    int GetStudyType() const override { return m_type; }
    void SetPeriod(int period) override { m_nPeriod = period; }
    void SetCustomPeriod(int period) override { m_nCustomPeriod = period; }
    // Places the title label at the plot area's left edge and writes GetTitle.
    void UpdateTitle() override;
    virtual std::string GetTitle() = 0;

    // The period as the study uses it (at least 1).
    int Period() const;

protected:
    CChartData& Data(int group = 1);
    CChartAxis& Axis(const char* name);
    // "y2" when the value axis is on the right, else "y": where labels go.
    CChartAxis& LabelAxis();
    bool ShowGrid() const;

    // NumSeries k, FirstSeries 1, LastSeries k of a group.
    void SetSeriesCount(int k, int group = 1);
    // The frame of a line study's rebuild: k series in chart group 1, then,
    // when records are shown, their points and x axis, line charts, series
    // 1 in the study's data colour, series 2, 3, ... in the colours given,
    // and the label colour. False when nothing is shown.
    bool BeginLineDraw(int k, std::initializer_list<const CColorSetting*> colours, int& first, int& count);
    // Level lines: series s and s + 1 hold the stored upper and lower level
    // at every point, or at an append's new points.
    void SetLevelSeries(int s, const CIntSetting& upper, const CIntSetting& lower, int count);
    void SetNewLevelPoints(const sAppendPlan& plan, int s, const CIntSetting& upper, const CIntSetting& lower);
    // The view's shown window; false when nothing is shown.
    bool ShownWindow(int& first, int& count) const;
    // Points, x axis 1 .. count and the x vector of series 1 in the groups.
    void SetupPoints(int count, std::initializer_list<int> groups = {1});
    void SetLineColor(int series, uint32_t colour, int group = 1);
    // The study type's label colour on the title label and chart area.
    void ApplyLabelColor();
    uint32_t DataColor() const;
    void SetSeries(int series, const std::vector<double>& values, int group = 1);
    // A series of one value at every point.
    void SetConstantSeries(int series, double value, int count, int group = 1);

    // Fixed scale bottom .. top in steps of 25 with labels 25, 50 and 75.
    void ApplyFixedScale(double bottom, double top);
    // The scale of an unbounded study; with max below min (nothing drawn)
    // only the labels go.
    void SetValueAxisRange(double max, double min);
    void RemoveValueLabels();
    // After an append: the scale again when a new value lies above the
    // axis's DataMax or below its DataMin, taking in the old range.
    void WidenAfterAppend(std::initializer_list<const std::vector<double>*> series);

    // The append step for n new records in the groups; false when the pane
    // has nothing to append to.
    bool BeginAppend(int n, sAppendPlan& plan, std::initializer_list<int> groups = {1});
    // The record point P of an append shows.
    int RecordOf(const sAppendPlan& plan, int point) const;
    void SetPoint(int series, int point, double value, int group = 1);
    // The values of an append's new points, in order, into a series.
    void SetNewPoints(const sAppendPlan& plan, int series, const std::vector<double>& values, int group = 1);
    // One value at every new point of an append, into a series.
    void SetNewPointsTo(const sAppendPlan& plan, int series, double value, int group = 1);

    // The extremes of the values of several series, holes skipped.
    CStudyExtremes ExtremesOf(std::initializer_list<const std::vector<double>*> series);

    // Value of series at the crosshair point, when there is one.
    Shown CrosshairValue(int series, int group = 1);
    bool TitleMinimized() const;
    double Hole();

    // f(const CStudyBars&) inside the store's locked read.
    template <class F>
    decltype(auto) WithBars(F&& f);
    int RecordCount() const;
    sStudyCaches& Caches() { return *m_caches; }

    int m_nPeriod = 14;
    int m_nCustomPeriod = 14;
    // The values of a one-series study, kept from draw to draw so that
    // scrolling reuses its memory instead of allocating a window's worth
    // again (the chart control holds its own copy).
    std::vector<double> m_values;

private:
    CChartHistRequest& Store() const;
    int DataType() const;

    int m_type;
    std::shared_ptr<sStudyCaches> m_caches;
    // x values 1, 2, 3, ... for SetupPoints, grown as needed.
    std::vector<double> m_x;
    // SetConstantSeries' points.
    std::vector<double> m_constant;
};

template <class F>
decltype(auto) CStudyPane::WithBars(F&& f)
{
    return ReadStudyBars(Store(), DataType(), std::forward<F>(f));
}

} // namespace tw::charts
