// CHistStudyChart: what the draw manager and the pane layout need of a
// study pane (panes 1 to 10 under the price pane). The studies themselves
// derive from it and are made by the draw manager's study factory
// (CHistChartDrawManager::SetStudyFactory); without a factory no study pane
// is made and the study windows stay empty.
//
// A study pane draws into its own chart control and reads the chart only
// through IChartPaneView (the shown window, the store, the switches). It is owned by the draw manager and lives until the
// next CreateStudyCharts or the view's end. UI thread only.
#pragma once

#include "charts/base/ChartPaneView.h"

#include <cstdint>

namespace tw {
class CChartControl;
}

namespace tw::charts {

// Study types of "Type of study chart %d".
enum StudyType : int {
    kStudyRSI = 0,
    kStudyMomentum = 1,
    kStudyRateOfChange = 2,
    kStudyOnBalanceVolume = 3,
    kStudyMACD = 4,
    kStudyStochastic = 5,
    kStudyVolume = 6,
    kStudyMoneyFlow = 7,
    kStudyMoneyFlowIndex = 8,
    kStudyADX = 9,
};
constexpr int kStudyTypes = kStudyADX + 1;

// Defaults of "STUDY AVG PERIOD" and "STUDY CUSTOM AVG PERIOD": a period
// per study type, in type order.
constexpr const char* kDefaultStudyPeriods = "21,20,20,9,18,5,10,14,14,14";
constexpr const char* kDefaultStudyCustomPeriods = "21,20,20,9,18,5,500,9,9,10";
// Given to a study type the period list has no entry for.
constexpr int kMissingStudyPeriod = 14;

class CHistStudyChart {
public:
    virtual ~CHistStudyChart() = default;

    // The owning view and the pane's chart control (window k of the view).
    void Attach(IChartPaneView* view, CChartControl* chart, int pane)
    {
        m_pView = view;
        m_pChart = chart;
        m_nPane = pane;
    }
    IChartPaneView* View() const { return m_pView; }
    CChartControl* Chart() const { return m_pChart; }
    int Pane() const { return m_nPane; }

    virtual int GetStudyType() const = 0;
    // Draws the records the price pane shows (the view's first shown
    // record and shown count).
    virtual void Draw() = 0;
    // Adds the newest n records at the right (live ticks).
    virtual void AppendPoints(int n) = 0;
    // Rewrites the pane's title (the view's TitleMinimized says whether
    // the pane is a strip).
    virtual void UpdateTitle() = 0;
    virtual void SetPeriod(int period) = 0;
    virtual void SetCustomPeriod(int period) = 0;
    // Bar width of bar studies (volume, MACD) after a size change.
    virtual void AdjustBarWidth() {}

protected:
    IChartPaneView* m_pView = nullptr;
    CChartControl* m_pChart = nullptr;
    int m_nPane = 0;
};

} // namespace tw::charts
