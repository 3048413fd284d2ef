// CChartFormView: the chart program's view, as logic without a UI library.
// It drives eleven chart controls stacked vertically (pane 0 the price
// pane, panes 1 to 10 study panes), the horizontal scroll bar whose
// position is the first shown record, the draw manager and the pane layout;
// it turns the request settings into the history store's request, shows
// the request's progress on its 250 ms timer, appends live records while
// the newest are in view, and carries the commands: scroll, zoom, grid and
// price-bar toggles, pane minimise, maximise and restore, symbol loading,
// and the pieces of printing that need no painter (hidden pane copies and
// the header line).
//
// The window (IChartViewWindow) gives it the controls, the client size,
// timers and text measuring; the frame sends requests and shows status
// texts. Both, and the store, must outlive the view. UI thread only.
#pragma once

#include "charts/base/ChartConstants.h"
#include "charts/base/ChartHistRequest.h"
#include "charts/app/ChartSettingValues.h"
#include "charts/app/ChartViewWindow.h"
#include "charts/app/ChartsResizer.h"
#include "charts/app/HistChartDrawManager.h"
#include "charts/studies/TrendLists.h"

#include <array>
#include <ctime>
#include <memory>
#include <string>

namespace tw::charts {

class CMainFrame;

// The seven values of one series style.
struct SeriesStyle {
    int linePattern;
    int fillPattern;
    int color;
    int width;
    int shape;
    int color2;
    int size;
};

// Grid styles of "Grid Style": pattern, colour (unused: "Grid Color"), width.
struct sGridStyle {
    int pattern;
    int width;
};
extern const std::array<sGridStyle, 2> GridStyleTable;

void ApplySeriesStyle(CChartStyle& style, const SeriesStyle& record);
// Axis "x" of a pane for a screen of points: record positions, value labels.
void ConfigureTimeAxis(CChartAxis& x, int points);

class CChartFormView;

// What the trend lines need of the view: the price pane, its shown window
// and batch, and the retracements' label colours.
class CChartTrendView : public ITrendView {
public:
    explicit CChartTrendView(CChartFormView& view) : m_view(view) {}
    CChartControl& TrendChart() override;
    int TrendFirstShownRecord() const override;
    int TrendShownCount() const override;
    void SetTrendBatched(bool begin) override;
    COLORREF TrendLabelBackground() const override;
    COLORREF TrendLabelColor() const override;

private:
    CChartFormView& m_view;
};

class CChartFormView : public IChartPaneView {
public:
    CChartFormView(CMainFrame* frame, CChartHistRequest& store);
    ~CChartFormView();
    CChartFormView(const CChartFormView&) = delete;
    CChartFormView& operator=(const CChartFormView&) = delete;

    // The window that shows the view; set before OnInitialUpdate.
    void SetWindow(IChartViewWindow* window) { m_window = window; }
    IChartViewWindow* Window() const { return m_window; }
    CMainFrame* Frame() const { return m_frame; }
    CChartHistRequest& Store() { return m_store; }
    CChartControl& Chart(int k) { return m_window->Pane(k); }

    // What the panes read (IChartPaneView).
    int FirstShownRecord() const override { return m_nFirstShownRecord; }
    int ShownCount() const override { return m_nShownCount; }
    int PointsIndex() const override { return m_nPointsIndex; }
    int CrosshairPoint() const override { return m_nCrosshairPoint; }
    int DataType() const override { return m_drawManager.m_nDataType; }
    bool FixedYAxisScaling() const override { return m_bFixedYAxisScaling; }
    bool RescaleAll() const override { return m_bRescaleAll; }
    bool TitleMinimized() const override { return m_bTitleMinimized; }
    double BarSpacing(int count) const override;
    CChartHistRequest& HistoryStore() const override { return m_store; }
    CChartControl& PaneChart(int k) const override { return m_window->Pane(k); }
    IPriceScale& PriceScale() const override;

    void LoadViewSettings();
    void OnInitialUpdate();
    void OnSize(int type, int cx, int cy);
    void OnDestroy();
    void OnTimer(int id);
    bool RequestHistory();
    void OnDataTypeChanged();

    // Control look.
    void ConfigureChartControl(CChartControl& chart);
    void ApplyGrid();
    void ApplyColorSettings();
    void ApplyPriceColors();
    void ApplyAverageColors();
    void ApplyPriceChartStyle();
    void UpdateCandleWidth();
    double GetBarSpacing(int count) { return BarSpacing(count); }
    void ApplyYAxisOrientation();
    void MoveValueLabels();
    void RefreshChartTitles(bool show);
    void SetAllBatched(bool begin);
    // The price control's own batch (trend drawing, colours).
    void SetPriceBatched(bool begin);

    // Commands.
    // Scroll codes: 0 line left, 1 line right, 2 page left, 3 page right,
    // 4 thumb released, 5 thumb track, 6 left end, 7 right end, 8 end.
    void OnHScroll(int code, int pos);
    void UpdateScrollStep();
    void OnZoomIn();
    void OnZoomOut();
    void OnShowGrid();
    void OnShowPriceBar();
    void CreatePriceBarMarkers();
    void OnMinimizeChart();
    void OnMaximizeChart();
    void OnRestoreChart();
    bool LoadSymbol();
    void UpdateRequestStatus();
    // A hidden copy of pane k through its saved state in a private temporary
    // file (made and removed at once); null when the copy cannot be made.
    std::unique_ptr<CChartControl> CreatePrintCopy(int k);
    // The printed header: symbol, chart kind, two tabs and the time now.
    std::string PrintHeaderText(std::time_t now) const;

    // Mouse work on the panes (ChartMouse.cpp): the three events of every
    // pane's control (id 341 + pane; button 1 left, 2 right; x, y in the
    // control's pixels) drive the info label, the crosshair, border drags,
    // trend-line drawing and deletion, record deletion and the context menus.
    void OnChartMouseDown(int id, int button, int shift, int x, int y);
    void OnChartMouseMove(int id, int button, int shift, int x, int y);
    void OnChartMouseUp(int id, int button, int shift, int x, int y);
    void ShowInfoLabel(int x, int y);
    // The record under a price-pane pixel; -1 outside the chart area.
    void GetDataIndexAt(int x, int y, int& index, double& price);
    // The shown bar (1 .. shown count) nearest the pixel, when nearer than
    // distance (which the caller sets, usually to 1000).
    void FindNearestBar(int x, int y, int& index, int& distance);
    // The price pane's point nearest the pixel: the nearest bar for
    // intervals, the nearest tick otherwise; false when no tick series is
    // found there.
    bool FindNearestPoint(int x, int y, int& index, int& distance);
    void ShowContextMenu();
    // The context menus' commands; false for an id that is not one of them.
    bool OnMenuCommand(uint32_t id);
    void OnDeleteAllTrendlines();
    void OnRestoreTicks();
    void OnRestoreBars();
    // The trend kinds' look from the settings, for new and existing lines
    // (existing ones show it when next drawn).
    void ApplyTrendLooks();
    // The retracements' labels after the price pane's own, as the lists
    // count them (the price pane calls it when it rebuilds its labels).
    void RecreateTrendLabels();
    CTrendLists& TrendLists() { return *m_pTrendLists; }
    // The settings command around its sheet: the sheet's values from the
    // settings and the view; after OK every changed value stored and brought
    // onto the panes, studies and trend lines, and a loaded symbol requested
    // again; after Cancel the panes follow the one setting the sheet stores
    // itself ("Show Grid").
    void FillSettingValues(sChartSettingValues& values);
    void ApplySettingValues(const sChartSettingValues& values);
    void OnSettingsCancelled();

    // --- state the panes read and write ---
    CHistChartDrawManager m_drawManager;
    CChartsResizer m_resizer;
    CChartScrollBar m_scrollBar;
    int m_nFirstShownRecord = 0;
    int m_nLastShownRecord = 0;
    int m_nShownCount = 0;
    int m_nPointsIndex = 3;
    int m_nCrosshairPoint = kNoCrosshair;
    bool m_bTitleMinimized = false;
    bool m_bFixedYAxisScaling = false;
    bool m_bRescaleAll = false;
    int m_nBatchDepth = 0;
    int m_nPriceBatchDepth = 0;
    int m_nRetracementsColor = 0;
    int m_nDataType = 0;            // data type of the last request
    bool m_bScrollByItems = true;
    int m_nScrollItems = 1;
    int m_nScrollPercent = 20;
    int m_nScrollStep = 1;
    bool m_bFixedScaleMode = false;
    int m_nRecordsShown = 0;
    bool m_bReplyEnded = false;      // the store's reply has ended (its notices say so)
    bool m_bRecordsPending = false;  // records changed since the panes last followed them
    bool m_bSettingsOpen = false;
    bool m_bLoading = false;
    bool m_bTracking = false;
    bool m_bInInitialUpdate = false;
    bool m_bInitialized = false;
    int TrendMode = 0;
    std::unique_ptr<CTrendLists> m_pTrendLists;
    CChartTrendView m_trendView{*this};
    CBaseTrend* m_pCurrentTrend = nullptr; // being drawn, or offered for deletion
    CTrendLooks m_trendLooks;
    bool m_bBorderHover = false;

private:
    // Mouse work helpers (ChartMouse.cpp).
    void TrendLeftClick(int x, int y);
    void RightClick(int pane, int x, int y);
    void RubberBand(int x, int y);
    void TrackCrosshair(int pane, int x, int y);
    void HoverBorders(int viewY);
    void ApplyCrosshair(int point);
    void AskRecordDeletion(int point);
    void DeleteTrendAt(int x, int y);
    void RestoreRecords(const char* text, const char* caption);
    void DeleteAllTrends();
    int AskUser(const std::string& text, const std::string& caption);
    bool PricePaneShown() const;
    void BlinkTrend();

    std::string Setting(const char* key) const;
    void SetStatus(const std::string& text, uint32_t pane);
    void RedrawFromScrollBar();
    // Shows points table entry index with the scroll bar at pos.
    void ZoomTo(int index, int pos);
    void ScrollBarChanged();

    int m_nShowGridAtOpen = 0; // "Show Grid" when the settings sheet opened
    CMainFrame* m_frame;
    CChartHistRequest& m_store;
    IChartViewWindow* m_window = nullptr;
};

} // namespace tw::charts
