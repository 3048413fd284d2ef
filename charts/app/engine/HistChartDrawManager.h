// CHistChartDrawManager: owns the chart view's panes - the price pane and
// up to ten study panes - and is the one place panes read bar values from
// the history store. The view calls it to make the study panes for a new
// request, to rebuild every pane when a reply is complete, to redraw the
// window of records its viewport shows, to append live records, to compose
// the crosshair text and to delete a record. The panes read the view only
// through its const side (the viewport, IChartPaneView); what the drawing
// keeps between draws - the crosshair point, whether the title being
// written is a strip's, a rescale asked for - is the draw manager's own.
//
// Record indexes are clamped into the store (below 0 reads record 0, past
// the end the last record; an empty store gives the default record). Every
// multi-step update runs inside a batch of the controls (SetAllBatched) so
// they repaint once. Member of the view; UI thread only.
#pragma once

#include "charts/base/ChartConstants.h"
#include "charts/base/ChartHistRequest.h"
#include "charts/app/engine/HistPriceChart.h"
#include "charts/base/HistStudyChart.h"

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace tw::charts {

class CChartFormView;

// Entry type of a period list split at its commas (one per study type), as
// atoi reads it; kMissingStudyPeriod when the list has no such entry.
int StudyPeriodEntry(const std::vector<std::string>& list, int type);

class CHistChartDrawManager {
public:
    // Makes the study pane of a type; null when there is none (the pane
    // then stays empty).
    using StudyFactory = std::function<std::unique_ptr<CHistStudyChart>(int studyType)>;

    explicit CHistChartDrawManager(CChartFormView* view) : m_pView(view) {}
    CHistChartDrawManager(const CHistChartDrawManager&) = delete;
    CHistChartDrawManager& operator=(const CHistChartDrawManager&) = delete;

    void SetStudyFactory(StudyFactory factory) { m_studyFactory = std::move(factory); }

    // Bar values of record i; ticks answer the last price for all four.
    double GetHigh(int i);
    double GetLow(int i);
    double GetOpen(int i);
    double GetClose(int i);
    int64_t GetVolume(int i);
    // The same values of a record already read, for walks over many records
    // in one locked read.
    double HighOf(const sTICK& record) const;
    double LowOf(const sTICK& record) const;
    int64_t VolumeOf(const sTICK& record) const;

    CHistPriceChart* GetPriceChart() { return &m_priceChart; }
    const CHistPriceChart* GetPriceChart() const { return &m_priceChart; }
    std::array<std::unique_ptr<CHistStudyChart>, 10>& GetStudyCharts() { return m_studyCharts; }

    void CreateStudyCharts();
    // Every pane rebuilt; with records, the window the viewport shows
    // (the view shows the newest records first).
    void RedrawAll();
    // Every pane drawn for the window the viewport shows.
    void Redraw();
    // n records appended (or, for bars, the newest changed when n is 0);
    // the view has shown the newest records when a draw follows
    // (RedrawsForNewRecords).
    void OnNewRecords(int n);
    bool RedrawsForNewRecords(int n) const { return IsBarData() ? n != 0 : n > 0; }
    void GetInfoText(int point, std::string& text);
    void DrawTrends();
    void DeleteRecord(int i);
    // The price pane's title, then every study pane's.
    void UpdateChartTitles();

    // Record i's date-time (default 1980-01-01 12:00:00 outside the store)
    // and its microseconds.
    COleDateTime GetRecordDateTime(int i, int* microseconds = nullptr);
    sTICK GetHistoryRecord(int i);
    // "%Y/%m/%d" and "%H:%M:%S min" of record i clamped into the records.
    void FormatRecordDate(int i, std::string& text);
    void FormatRecordTime(int i, std::string& text);
    void FormatRecordStamp(int i, std::string& text, bool withMicroseconds);
    bool IsBarData() const;

    // The crosshair's point in the shown window, kNoCrosshair when none.
    int CrosshairPoint() const { return m_nCrosshairPoint; }
    void SetCrosshairPoint(int point) { m_nCrosshairPoint = point; }
    // Whether the study pane whose title is being written shows as a strip.
    bool TitleStrip() const { return m_bTitleStrip; }
    void SetTitleStrip(bool strip) { m_bTitleStrip = strip; }
    // Batches of the panes' controls, so a change of many parts repaints
    // once: SetAllBatched holds all eleven controls, SetPriceBatched the
    // price control alone (trend drawing, colours). Only the outermost
    // begin and end of each touch the controls, and an open price batch
    // keeps the price control held when the batch of all ends. Without a
    // window SetAllBatched does nothing. ResetBatches forgets open batches.
    void SetAllBatched(bool begin);
    void SetPriceBatched(bool begin);
    void ResetBatches();

    // A fixed value scale is worked out anew at the next redraw.
    bool RescaleAll() const { return m_bRescaleAll; }
    void RequestRescale() { m_bRescaleAll = true; }

    bool m_bEdited = false;
    int m_nDataType = 0;
    // Redraws the trend lines (the mouse work plugs it in); null: none.
    std::function<void()> m_drawTrends;

private:
    int ClampIndex(int i);
    void SetTitleMinimized(int pane);

    CChartFormView* m_pView;
    CHistPriceChart m_priceChart;
    std::array<std::unique_ptr<CHistStudyChart>, 10> m_studyCharts;
    StudyFactory m_studyFactory;
    int m_nCrosshairPoint = kNoCrosshair;
    int m_nBatchDepth = 0;      // SetAllBatched
    int m_nPriceBatchDepth = 0; // SetPriceBatched, and every batch of all

    bool m_bTitleStrip = false;
    bool m_bRescaleAll = false;
};

} // namespace tw::charts
