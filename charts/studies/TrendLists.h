// CTrendLists: the chart view's trend lines, one CTrendList per kind in
// the kinds' order (TrendLook.h). The lists own their lines, hand out the
// series indexes of the price control's trend group from one allocator
// (series 1 to 3 are the price pane's averages or bands, so lines start at
// 4; released indexes are reused first in, first out), find the line
// nearest a mouse point, delete one line or all of them, and keep the
// count of chart labels the retracements use.
//
// Labels: the price pane keeps nine labels of its own (kOwnLabels) and the
// retracements' labels follow, nine per line in creation order; the count
// is 9 plus nine per retracement, and the price pane re-creates
// LabelCount() - 9 labels after its own whenever it rebuilds its labels,
// so each retracement finds its labels at GetLabelId() .. + 8 again.
//
// The view that owns the lists is given at construction and outlives them.
// UI thread only.
#pragma once

#include "charts/studies/BaseTrend.h"
#include "charts/studies/TrendLook.h"

#include <array>
#include <deque>
#include <memory>
#include <vector>

namespace tw::charts {

class CTrendLists;

class CTrendList {
public:
    CTrendList(ITrendView* view, CTrendLists& owner) : m_pView(view), m_owner(owner) {}
    // Deletes the lines without erasing them from the chart.
    ~CTrendList() = default;
    CTrendList(const CTrendList&) = delete;
    CTrendList& operator=(const CTrendList&) = delete;

    // A free index first, else a never-used one prepared in the control.
    int GetNewSeriesIndex();
    // Appends the line; it belongs to the list from now on.
    CBaseTrend* Add(std::unique_ptr<CBaseTrend> trend);
    // Erases and deletes every line, last first, and resets the allocator
    // shared by all lists: call it for all lists together.
    void RemoveAll();
    void SetColor(COLORREF color);
    void SetWidth(int width);
    void SetExtendable(bool extendable);

    int Count() const { return static_cast<int>(m_trends.size()); }
    CBaseTrend* At(int i) const { return m_trends[static_cast<size_t>(i)].get(); }

private:
    friend class CTrendLists;
    ITrendView* m_pView;
    CTrendLists& m_owner;
    std::vector<std::unique_ptr<CBaseTrend>> m_trends;
};

class CTrendLists {
public:
    static constexpr int kFirstSeries = 4;
    static constexpr int kOwnLabels = 9;
    static constexpr COLORREF kPointColor = 0xC0C0C0;
    static constexpr int kPointSize = 3;

    explicit CTrendLists(ITrendView* view);
    CTrendLists(const CTrendLists&) = delete;
    CTrendLists& operator=(const CTrendLists&) = delete;

    CTrendList& List(int kind);
    int TotalCount() const;

    // A new line of the kind with its series from the allocator, both
    // anchors on (record, price), the look's colour and extendable flag,
    // width 1; appended to its list. A retracement also gets its nine
    // labels after the current ones. Null for an unknown kind.
    CBaseTrend* Create(int kind, int record, double price, const sTrendLook& look);

    // The line nearest (x, y): lists in kind order, lines in creation
    // order, the first of equal distances wins. Null and -1 without lines.
    CBaseTrend* FindNearestTrend(int x, int y, int& distance) const;
    // Erases the line, releases its series (and labels) and deletes it; a
    // line no list holds is left alone.
    void DeleteTrend(CBaseTrend* trend);
    void DeleteAll();
    // Redraws every line, after making sure the trend group still has
    // their series (a rebuild of the price pane trims it).
    void DrawAll();
    // The look of every line of each kind; nothing is redrawn.
    void ApplyLooks(const CTrendLooks& looks);

    int LabelCount() const { return m_nLabelCount; }
    int NextSeries() const { return m_nNextSeries; }

private:
    friend class CTrendList;
    // Makes a never-used index the group's last series, with its markers.
    void InitSeries(int s);

    ITrendView* m_pView;
    std::array<std::unique_ptr<CTrendList>, kTrendKindCount> m_lists;
    int m_nNextSeries = kFirstSeries;
    std::deque<int> m_freeSeries;
    int m_nLabelCount = kOwnLabels;
};

} // namespace tw::charts
