/*
 * Creates, finds, redraws and deletes the view's trend lines. Create draws series indexes from the
 * shared allocator, builds the line and appends it to its kind's list, whose pointer owns it from
 * then on. Deleting runs the other way: erase from the chart, give back the series, then destroy.
 * Retracements also hold a block of chart labels, whose ids must keep matching the label
 * collection.
 */
#include "charts/studies/TrendLists.h"

#include "charts/studies/FibonacciTrends.h"
#include "charts/studies/PitchforkTrend.h"
#include "charts/studies/SlopingTrend.h"
#include "platform/ui/chart/ChartControl.h"

#include <spdlog/spdlog.h>

#include <algorithm>

namespace tw::charts {

int CTrendList::GetNewSeriesIndex()
{
    // A released index skips InitSeries, because its style was set when it was first handed out
    // and stays in the control. With 4 and then 5 released, the next two requests get 4 and 5
    // before any new index.
    if (!m_owner.m_freeSeries.empty()) {
        const int s = m_owner.m_freeSeries.front();
        m_owner.m_freeSeries.pop_front();
        return s;
    }
    const int s = m_owner.m_nNextSeries;
    m_owner.InitSeries(s);
    ++m_owner.m_nNextSeries;
    return s;
}

CBaseTrend* CTrendList::Add(std::unique_ptr<CBaseTrend> trend)
{
    trend->SetView(m_pView);
    m_trends.push_back(std::move(trend));
    return m_trends.back().get();
}

void CTrendList::RemoveAll()
{
    // Each line is erased while it still exists, because destroying it does not take it off the
    // chart.
    while (!m_trends.empty()) {
        m_trends.back()->Erase();
        m_trends.pop_back();
    }
    // The allocator belongs to all lists, so after this reset index 4 is handed out again even if
    // a line of another kind still uses it. DeleteAll avoids that by emptying every list in one
    // go.
    m_owner.m_freeSeries.clear();
    m_owner.m_nNextSeries = CTrendLists::kFirstSeries;
}

void CTrendList::SetColor(COLORREF color)
{
    for (auto& trend : m_trends) {
        trend->m_nColor = color;
    }
}

void CTrendList::SetWidth(int width)
{
    for (auto& trend : m_trends) {
        trend->m_nWidth = width;
    }
}

void CTrendList::SetExtendable(bool extendable)
{
    for (auto& trend : m_trends) {
        trend->m_bExtendable = extendable;
    }
}

CTrendLists::CTrendLists(ITrendView* view) : m_pView(view)
{
    for (auto& list : m_lists) {
        // Each list keeps a reference to this object for the allocator, so the object must stay
        // where it is; its deleted copy operations also rule out moving.
        list = std::make_unique<CTrendList>(view, *this);
    }
}

CTrendList& CTrendLists::List(int kind)
{
    // A kind outside the range is clamped, not refused: -1 gives the horizontal list and 12 the
    // speed resistance list.
    return *m_lists[static_cast<size_t>(std::clamp(kind, 0, kTrendKindCount - 1))];
}

int CTrendLists::TotalCount() const
{
    int count = 0;
    for (const auto& list : m_lists) {
        count += list->Count();
    }
    return count;
}

void CTrendLists::InitSeries(int s)
{
    CChartGroup& group = m_pView->TrendChart().ChartGroups().Item(2);
    CChartData& data = group.Data();
    data.SetNumSeries(s);
    // The control draws the group's series up to its last one.
    data.SetLastSeries(s);
    CChartStyle& style = group.Styles().Item(s);
    style.Line().SetPattern(chart::kLineSolid);
    style.Symbol().SetShape(chart::kShapeBox);
    style.Symbol().SetColor(kPointColor);
    style.Symbol().SetSize(kPointSize);
}

CBaseTrend* CTrendLists::Create(int kind, int record, double price, const sTrendLook& look)
{
    // Tested before any series is taken, so a refused kind uses up no index. List would clamp the
    // number and put the line among another kind's.
    if (kind < 0 || kind >= kTrendKindCount) {
        spdlog::warn("Trend lines: no kind {}", kind);
        return nullptr;
    }
    CTrendList& list = List(kind);
    sTrendStart start;
    // The indexes of one line need not be consecutive: with 5 free and 9 next, a pitchfork gets 5,
    // 9, 10 and 11.
    for (int k = 0; k < TrendSeriesCount(kind); ++k) {
        start.series.push_back(list.GetNewSeriesIndex());
    }
    start.record = record;
    start.price = price;
    start.color = look.color;
    start.extendable = look.extendable;
    std::unique_ptr<CBaseTrend> trend;
    switch (kind) {
    case kTrendHorizontal:
        trend = std::make_unique<CBaseTrend>(start);
        break;
    case kTrendSloping:
        trend = std::make_unique<CSlopingTrend>(start);
        break;
    case kTrendParallel:
        trend = std::make_unique<CParallelTrend>(start);
        break;
    case kTrendPitchfork:
        trend = std::make_unique<CPitchforkTrend>(start);
        break;
    case kTrendFibonacciFan:
        trend = std::make_unique<CFibonacciFanTrend>(start);
        break;
    case kTrendFibonacciRetracements: {
        CChartLabelCollection& labels = m_pView->TrendChart().ChartLabels();
        // The count is read before the labels are added, so count + 1 is the id of the first new
        // one. With the price pane's nine labels in place, the first retracement starts at 10 and
        // the second at 19.
        const int count = labels.Count();
        trend = std::make_unique<CFibonacciRetracementsTrend>(start);
        trend->SetLabelId(count + 1);
        m_nLabelCount = count + CFibonacciRetracementsTrend::kLevels;
        for (int k = 0; k < CFibonacciRetracementsTrend::kLevels; ++k) {
            CFibonacciRetracementsTrend::PrepareLabel(labels.Add(), m_pView->TrendLabelBackground());
        }
        break;
    }
    default:
        trend = std::make_unique<CSpeedResistanceTrend>(start);
        break;
    }
    return list.Add(std::move(trend));
}

CBaseTrend* CTrendLists::FindNearestTrend(int x, int y, int& distance) const
{
    distance = -1;
    CBaseTrend* best = nullptr;
    for (const auto& list : m_lists) {
        CBaseTrend* winner = nullptr;
        int nearest = 0;
        for (const auto& trend : list->m_trends) {
            const int d = trend->GetDistance(x, y);
            // The first line is taken whatever its distance, so the starting 0 is never compared.
            // The strict test keeps the earlier of equals: distances 7, 4, 4 pick the second line.
            if (winner == nullptr || d < nearest) {
                winner = trend.get();
                nearest = d;
            }
        }
        if (winner != nullptr && (best == nullptr || nearest < distance)) {
            best = winner;
            distance = nearest;
        }
    }
    return best;
}

void CTrendLists::DeleteTrend(CBaseTrend* trend)
{
    for (auto& list : m_lists) {
        auto& trends = list->m_trends;
        // Only addresses are compared, so a pointer that no list holds is not followed.
        const auto it = std::find_if(trends.begin(), trends.end(), [&](const auto& t) { return t.get() == trend; });
        if (it == trends.end()) {
            continue;
        }
        // The erase from the vector below destroys the line, so its series and its kind are read
        // before it.
        trend->Erase();
        for (int k = 1; k <= trend->SeriesCount(); ++k) {
            m_freeSeries.push_back(trend->GetSeries(k));
        }
        const bool retracement = trend->Kind() == kTrendFibonacciRetracements;
        // The returned position is the line after the deleted one, and only lines from there on
        // move down. With retracements at 10, 19 and 28, deleting the middle one turns 28 into 19
        // and leaves 10 alone.
        const auto position = trends.erase(it);
        if (retracement) {
            m_nLabelCount -= CFibonacciRetracementsTrend::kLevels;
            // The label collection closed the gap of the nine removed labels.
            for (auto later = position; later != trends.end(); ++later) {
                (*later)->SetLabelId((*later)->GetLabelId() - CFibonacciRetracementsTrend::kLevels);
            }
        }
        return;
    }
}

void CTrendLists::DeleteAll()
{
    for (auto& list : m_lists) {
        list->RemoveAll();
    }
    m_nLabelCount = kOwnLabels;
}

void CTrendLists::DrawAll()
{
    CChartData& data = m_pView->TrendChart().ChartGroups().Item(2).Data();
    // The styles of the series live on, so their markers stay as they were.
    if (TotalCount() > 0) {
        // m_nNextSeries - 1 is the highest index handed out since the last reset, released ones
        // included. Two sloping lines and a parallel one use 4 to 7, so the group needs at least 7
        // series. The counts are only raised here, never cut.
        if (data.NumSeries() < m_nNextSeries - 1) {
            data.SetNumSeries(m_nNextSeries - 1);
        }
        if (data.LastSeries() < m_nNextSeries - 1) {
            data.SetLastSeries(m_nNextSeries - 1);
        }
    }
    for (auto& list : m_lists) {
        for (auto& trend : list->m_trends) {
            trend->Draw();
        }
    }
}

void CTrendLists::ApplyLooks(const CTrendLooks& looks)
{
    for (int kind = 0; kind < kTrendKindCount; ++kind) {
        CTrendList& list = List(kind);
        list.SetColor(looks[kind].color);
        list.SetWidth(looks[kind].width);
        list.SetExtendable(looks[kind].extendable);
    }
}

} // namespace tw::charts
