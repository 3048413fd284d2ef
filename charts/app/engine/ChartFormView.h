// CChartFormView: the chart program's view, as logic without a UI library.
// It drives eleven chart controls stacked vertically (pane 0 the price
// pane, panes 1 to 10 study panes); it turns the request settings into the
// history store's request, shows the request's progress on its 250 ms
// timer, appends live records while the newest are in view, and carries the
// commands: scroll, zoom, grid and price-bar toggles, pane minimise,
// maximise and restore, symbol loading, and the pieces of printing that
// need no painter (hidden pane copies and the header line).
//
// It is made of parts, each in its own files:
//   CChartViewport (charts/base/ChartViewport.h)  the shown range, scrolling,
//       zoom and the record under a point; Qt-free, only the view changes it;
//   CChartMouse (ChartMouse.h)  the mouse and trend-drawing controller;
//   CHistChartDrawManager, CHistPriceChart and the study panes  the panes'
//       drawing, which reads the view through IChartPaneView and its const
//       viewport and keeps its own drawing state;
//   CChartsResizer  the panes' layout;
//   CChartPaneLook (ChartPaneLook.h)  the panes' controls' look.
// The view's own files: ChartFormView.cpp (life, timer, request, commands),
// ChartPaneLook.cpp (bar spacing and price scale, beside the look) and
// ChartSettingsApply.cpp (the settings sheet's values).
//
// The window (IChartViewWindow) gives it the controls, the client size,
// timers and text measuring; the frame sends requests, shows status texts
// and asks the user's questions. Both, and the store, must outlive the
// view. UI thread only.
#pragma once

#include "charts/base/ChartConstants.h"
#include "charts/base/ChartHistRequest.h"
#include "charts/app/engine/ChartMouse.h"
#include "charts/app/engine/ChartPaneLook.h"
#include "charts/app/engine/ChartSettingValues.h"
#include "charts/app/engine/ChartViewWindow.h"
#include "charts/app/engine/ChartsResizer.h"
#include "charts/base/ChartViewport.h"
#include "charts/app/engine/HistChartDrawManager.h"
#include "charts/studies/TrendLists.h"

#include <array>
#include <ctime>
#include <memory>
#include <string>

namespace tw::charts {

class CMainFrame;
class CChartMouse;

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

    // The view's parts: the shown range and scrolling, the panes' drawing,
    // the pane layout, the panes' look and the mouse and trend-drawing
    // controller.
    const CChartViewport& Viewport() const { return m_viewport; }
    CHistChartDrawManager& DrawManager() { return m_drawManager; }
    const CHistChartDrawManager& DrawManager() const { return m_drawManager; }
    CChartsResizer& Resizer() { return m_resizer; }
    const CChartsResizer& Resizer() const { return m_resizer; }
    CChartPaneLook& Look() { return m_look; }
    CChartMouse& Mouse() { return *m_mouse; }
    CTrendLists& TrendLists();

    // What the panes read (IChartPaneView).
    int FirstShownRecord() const override { return m_viewport.FirstShownRecord(); }
    int ShownCount() const override { return m_viewport.ShownCount(); }
    int PointsIndex() const override { return m_viewport.PointsIndex(); }
    int CrosshairPoint() const override { return m_drawManager.CrosshairPoint(); }
    int DataType() const override { return m_drawManager.m_nDataType; }
    bool FixedYAxisScaling() const override { return m_bFixedYAxisScaling; }
    bool RescaleAll() const override { return m_drawManager.RescaleAll(); }
    bool TitleMinimized() const override { return m_drawManager.TitleStrip(); }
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

    // The view's state as its window and frame see it.
    bool IsLoading() const { return m_bLoading; }
    bool IsInInitialUpdate() const { return m_bInInitialUpdate; }
    // While the settings sheet is open the request timer waits.
    void SetSettingsOpen(bool open) { m_bSettingsOpen = open; }
    bool FixedScaleMode() const { return m_bFixedScaleMode; }

    // For tests and benchmarks that drive the panes directly: the loading
    // state, the points per screen and a window of records, without drawing.
    void SetLoading(bool loading) { m_bLoading = loading; }
    void SetPointsIndex(int index) { m_viewport.SetPointsIndex(index); }
    void ShowWindow(int first, int count) { m_viewport.ShowWindow(first, count); }

    // Drawing: the records at scroll position pos (the viewport's window
    // follows it), every pane rebuilt with the newest records in view, and
    // the record count the live updates count from after records were
    // deleted or restored.
    void ShowRecordsAt(int pos);
    void RedrawAll();
    void RecordsRemoved();
    // The crosshair on shown point point of every pane, titles rewritten.
    void ApplyCrosshair(int point);

    // Commands.
    // Scroll codes (ScrollCode): 0 line left, 1 line right, 2 page left,
    // 3 page right, 4 thumb released, 5 thumb track, 6 left end, 7 right
    // end, 8 end.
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
    // A new request for the loaded symbol after the user restored the
    // records deleted from the chart.
    void ReloadRecords();
    void UpdateRequestStatus();
    // A hidden copy of pane k for printing: the pane's chart copied, on
    // white, at the pane's size; null for a pane that does not exist.
    std::unique_ptr<CChartControl> CreatePrintCopy(int k);
    // The printed header: symbol, chart kind, two tabs and the time now.
    std::string PrintHeaderText(std::time_t now) const;

    // Mouse work on the panes, handed to the controller (ChartMouse.h): the
    // three events of every pane's control (id 341 + pane; button 1 left,
    // 2 right; x, y in the control's pixels).
    void OnChartMouseDown(int id, int button, int shift, int x, int y);
    void OnChartMouseMove(int id, int button, int shift, int x, int y);
    void OnChartMouseUp(int id, int button, int shift, int x, int y);
    // The context menus' commands; false for an id that is not one of them.
    bool OnMenuCommand(uint32_t id);
    // The retracements' labels after the price pane's own, as the lists
    // count them (the price pane calls it when it rebuilds its labels).
    void RecreateTrendLabels();
    // The settings command around its sheet: the sheet's values from the
    // settings and the view; after OK every changed value stored and brought
    // onto the panes, studies and trend lines, and a loaded symbol requested
    // again; after Cancel the panes follow the one setting the sheet stores
    // itself ("Show Grid").
    void FillSettingValues(sChartSettingValues& values);
    void ApplySettingValues(const sChartSettingValues& values);
    void OnSettingsCancelled();

    // For the mouse controller: a status text, and a question answered yes
    // or no by the user (through the frame's window).
    void SetStatus(const std::string& text, uint32_t pane);
    bool AskYesNo(const std::string& text, const std::string& caption);

private:
    void RedrawFromScrollBar();
    void ScrollBarChanged();
    // The viewport's window for scroll position pos over the store's records.
    void ShowAt(int pos);
    // Once records are drawn the scroll bar shows.
    void ShowScrollBar();
    void DeleteAllTrends();

    CChartViewport m_viewport;
    CHistChartDrawManager m_drawManager;
    CChartsResizer m_resizer;
    CChartPaneLook m_look{*this};
    bool m_bFixedYAxisScaling = false;
    int m_nDataType = 0; // data type of the last request
    bool m_bFixedScaleMode = false;
    int m_nRecordsShown = 0;
    bool m_bReplyEnded = false;     // the store's reply has ended (its notices say so)
    bool m_bRecordsPending = false; // records changed since the panes last followed them
    bool m_bSettingsOpen = false;
    bool m_bLoading = false;
    bool m_bInInitialUpdate = false;
    bool m_bInitialized = false;
    int m_nShowGridAtOpen = 0; // "Show Grid" when the settings sheet opened
    CMainFrame* m_frame;
    CChartHistRequest& m_store;
    IChartViewWindow* m_window = nullptr;
    std::unique_ptr<CChartMouse> m_mouse;
};

} // namespace tw::charts
