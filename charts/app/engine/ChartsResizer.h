// CChartsResizer: stacks the chart view's panes - the price pane on top,
// then the shown study panes - as full-width windows. It keeps each pane's
// share of the height as a fraction, moves the border between two panes
// (a splitter), minimises a pane to a strip, maximises one while the others
// stay strips, and restores them; fractions, minimised flags and the
// maximised pane are stored in the settings at once, so the layout
// survives a restart. It also holds the number and types of the shown
// study panes, which the draw manager reads when it makes them.
//
// Each open pane is kept at least tall enough for its margins and two lines
// of value-axis labels, the others giving up height for it, as long as the
// view has room for that.
//
// A layout never divides by a share sum of zero: shares that do not add up
// to a usable height are replaced by equal ones. Member of the view; UI
// thread only.
#pragma once

#include "charts/base/ChartConstants.h"

#include <array>

namespace tw::charts {

class CChartFormView;

class CChartsResizer {
public:
    static constexpr int kMinimizedHeight = 16;
    static constexpr int kSnapMargin = 3;
    // Lines of value-axis labels every open pane has room for.
    static constexpr int kReadableLabelLines = 2;

    explicit CChartsResizer(CChartFormView* view) : m_pView(view) {}

    // Reads the study count and types, the tops, the minimised flags and the
    // maximised pane from the settings.
    void LoadSettings();
    void Layout();
    void OnSize();
    void RefreshPanes();
    void SetStudyLayout(int newCount, const std::array<int, 10>& newTypes);
    // Release of a border drag at view y (already clamped by the view).
    void MoveSplitter(int y);
    // Draws the drag line at view y, or erases it when drawn there.
    void DrawTrackingLine(int y);
    // The view y range the dragged border may move in: between the tops
    // of the panes it separates, leaving each at least a strip.
    void DragRange(int& low, int& high) const;
    void MinimizeChart();
    void RestoreChart();
    // Whether pane k's title is to show it as a strip.
    bool IsTitleMinimized(int k) const;
    int MinimizedCount() const;

    int m_nStudyCount = 0;
    std::array<int, 10> m_studyTypes{};
    std::array<double, 12> m_tops{};
    std::array<int, 12> m_pixelTops{};
    int m_nMaximized = kNoMaximizedPane;
    std::array<bool, 11> m_minimized{};
    int m_nMenuPane = 0;
    int m_nWidth = 0;
    int m_nMinimizedHeight = kMinimizedHeight;
    int m_nSnapMargin = kSnapMargin;
    int m_nTrackY = 0;
    bool m_bDragging = false;
    int m_nDragSplitter = 1;

    // Pane k's margins plus kReadableLabelLines lines of its value axis.
    int ReadableHeight(int k) const;

private:
    void KeepReadableHeights(int n, std::array<int, 12>& heights);
    double Share(int k) const { return m_tops[static_cast<size_t>(k) + 1] - m_tops[static_cast<size_t>(k)]; }
    void StoreMinimized(int k, bool minimized);
    void StoreMaximized(int pane);
    void TitlePane(int k, bool minimized);

    CChartFormView* m_pView;
};

} // namespace tw::charts
