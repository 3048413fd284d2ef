// CChartMouse: the chart view's mouse and trend-drawing controller. The
// three mouse events of every pane's control drive the info label, the
// crosshair, the pane border drags, trend-line drawing and deletion, record
// deletion and the context menus; which trend-drawing state a click finds
// (TrendMode) decides what it means (ChartMouse.cpp lists the states).
//
// It owns the trend lines (CTrendLists) and the trend kinds' looks new
// lines take (CTrendLooks), and draws the lines into the price pane
// through CChartTrendView; it reads the shown window through the view's
// viewport, asks the user through the view (the frame's window answers) and
// changes the records only through the draw manager and the view's
// commands. Member of the view; UI thread only.
#pragma once

#include "charts/studies/TrendLists.h"

#include <cstdint>
#include <memory>
#include <string>

namespace tw::charts {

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

class CChartMouse {
public:
    explicit CChartMouse(CChartFormView& view);
    CChartMouse(const CChartMouse&) = delete;
    CChartMouse& operator=(const CChartMouse&) = delete;

    void OnMouseDown(int pane, int button, int x, int y);
    void OnMouseMove(int pane, int x, int y);
    void OnMouseUp(int pane, int y);

    // The trend-drawing state: 0 none, 1 .. 16 drawing, 17 deleting.
    int TrendMode() const { return m_mode; }
    void SetTrendMode(int mode) { m_mode = mode; }
    CTrendLists& TrendLists() { return *m_pTrendLists; }
    // The trend kinds' looks (colour, width, "Extendable") new lines take;
    // the retracements' labels take the retracements' colour.
    CTrendLooks& TrendLooks() { return m_trendLooks; }
    const CTrendLooks& TrendLooks() const { return m_trendLooks; }
    int RetracementsColor() const { return m_retracementsColor; }
    // The looks read from the settings again, for new lines.
    void LoadTrendLooks();
    // The looks read from the settings again, for new and existing lines
    // (existing ones show them when next drawn).
    void ApplyTrendLooks();
    // The looks were changed in place: the retracements' labels follow.
    void TrendLooksChanged();
    // The line being drawn or offered for deletion; null when none.
    CBaseTrend* CurrentTrend() const { return m_pCurrentTrend; }
    // The pointer is on a border between panes.
    bool BorderHover() const { return m_bBorderHover; }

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
    // Every line gone and drawing left (a new load or request).
    void DeleteAllTrends();
    // Flashes the line offered for deletion (the view's blink timer).
    void BlinkTrend();
    // The retracements' labels after the price pane's own, as the lists
    // count them.
    void RecreateTrendLabels();

private:
    void TrendLeftClick(int x, int y);
    void RightClick(int x, int viewY);
    void RubberBand(int x, int y);
    void TrackCrosshair(int pane, int x, int y);
    void HoverBorders(int viewY);
    void AskRecordDeletion(int point);
    void DeleteTrendAt(int x, int y);
    void RestoreRecords(const char* text, const char* caption);
    bool PricePaneShown() const;
    CChartControl& Price();

    CChartFormView& m_view;
    int m_mode = 0;
    CChartTrendView m_trendView;
    std::unique_ptr<CTrendLists> m_pTrendLists;
    CTrendLooks m_trendLooks;
    int m_retracementsColor = 0;
    CBaseTrend* m_pCurrentTrend = nullptr; // being drawn, or offered for deletion
    bool m_bBorderHover = false;
};

} // namespace tw::charts
