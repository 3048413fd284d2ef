/*
 * Divides the chart view's height among the price pane (index 0) and the study panes below it.
 * Borders are held twice: as fractions of the height from 0 to 1, which are the lasting layout,
 * and as pixel tops, which Layout derives from them. Minimized flags and the maximized pane
 * overlay those shares without changing them, so a restored pane gets its share back. Splitter
 * drags and menu commands update this state and the settings together. LoadSettings must run
 * first, as the other methods index by the study count it checks.
 */
#include "charts/app/engine/ChartsResizer.h"

#include "charts/app/engine/ChartFormView.h"
#include "charts/base/HistStudyChart.h"
#include "charts/studies/ChartSettings.h"

#include <fmt/format.h>
#include <spdlog/spdlog.h>

#include <algorithm>
#include <cmath>

namespace tw::charts {

void CChartsResizer::LoadSettings()
{
    m_nStudyCount = std::clamp(ChartSettings().studyPaneCount.Get(), 0, kMaxStudyPanes);
    for (int k = 0; k < kMaxStudyPanes; ++k) {
        m_studyTypes[static_cast<size_t>(k)] = ChartSettings().studyType.Get(k);
        m_tops[static_cast<size_t>(k) + 1] = ChartSettings().paneTop.Get(k + 1);
    }
    for (int k = 0; k < kPaneCount; ++k) {
        m_minimized[static_cast<size_t>(k)] = ChartSettings().paneMinimized.Get(k);
    }
    // A type edited by hand outside the ten studies has no pane: drop it
    // from the layout rather than leave an empty pane in its place.
    int kept = 0;
    // Compacts the types in place: kept never runs ahead of k, so no type is overwritten before it
    // has been read.
    for (int k = 0; k < m_nStudyCount; ++k) {
        const int type = m_studyTypes[static_cast<size_t>(k)];
        if (type < kStudyRSI || type > kStudyADX) {
            spdlog::warn("Chart: study pane {} has the unknown study type {}; the pane is not shown", k + 1, type);
            continue;
        }
        m_studyTypes[static_cast<size_t>(kept++)] = type;
    }
    // The stored borders belong to the old number of panes, so one dropped pane is enough to
    // discard them all.
    const bool dropped = kept != m_nStudyCount;
    m_nStudyCount = kept;
    m_tops[0] = 0;
    m_tops[static_cast<size_t>(m_nStudyCount) + 1] = 1.0;
    // Borders that do not climb from 0 to 1 (a count raised by hand, tops
    // never written) would give negative heights: share equally instead.
    bool ordered = !dropped;
    // The comparisons also demand strictly climbing borders, so no pane starts with a zero share.
    for (int k = 1; k <= m_nStudyCount + 1; ++k) {
        const double top = m_tops[static_cast<size_t>(k)];
        ordered = ordered && std::isfinite(top) && top > m_tops[static_cast<size_t>(k) - 1] && top <= 1.0;
    }
    if (!ordered) {
        // Two studies, for example, give borders at 0, 1/3, 2/3 and 1.
        for (int k = 0; k <= m_nStudyCount + 1; ++k) {
            m_tops[static_cast<size_t>(k)] = static_cast<double>(k) / (m_nStudyCount + 1);
        }
    }
    m_nMaximized = ChartSettings().maximizedPane.Get();
    if (m_nMaximized < 0 || m_nMaximized > m_nStudyCount) {
        m_nMaximized = kNoMaximizedPane;
    }
}

// While some pane is maximized, all the others show as strips whatever their own flags say, and
// the maximized one never does.
bool CChartsResizer::IsTitleMinimized(int k) const
{
    const bool strip = m_minimized[static_cast<size_t>(k)] || m_nMaximized != kNoMaximizedPane;
    return strip && k != m_nMaximized;
}

// Counts flags of the price pane and the studies in use, so the result runs from 0 to the study
// count plus one. A value equal to the study count means exactly one pane is open.
int CChartsResizer::MinimizedCount() const
{
    int count = 0;
    for (int k = 0; k <= m_nStudyCount; ++k) {
        count += m_minimized[static_cast<size_t>(k)] ? 1 : 0;
    }
    return count;
}

// Changes the flag and its setting together, so that LoadSettings later finds what the view last
// showed.
void CChartsResizer::StoreMinimized(int k, bool minimized)
{
    m_minimized[static_cast<size_t>(k)] = minimized;
    ChartSettings().paneMinimized.Set(k, minimized);
}

void CChartsResizer::StoreMaximized(int pane)
{
    m_nMaximized = pane;
    ChartSettings().maximizedPane.Set(pane);
}

// The strip state is set on the draw manager, not on the study, so it has to be set before the
// study updates its title. A slot without a study chart is skipped.
void CChartsResizer::TitlePane(int k, bool minimized)
{
    if (k == 0) {
        m_pView->DrawManager().UpdateChartTitles();
        return;
    }
    m_pView->DrawManager().SetTitleStrip(minimized);
    if (auto& study = m_pView->DrawManager().GetStudyCharts()[static_cast<size_t>(k - 1)]) {
        study->UpdateTitle();
    }
}

// Turns shares and flags into pixel rectangles in one of three ways: shares alone when the strips
// do not fit, one big pane among strips when one is maximized, or strips plus shares of the rest.
// Each way fills the height above the scroll bar exactly. Without a window it does nothing.
void CChartsResizer::Layout()
{
    IChartViewWindow* window = m_pView->Window();
    if (window == nullptr) {
        return;
    }
    m_nWidth = window->ClientWidth();
    const int clientBottom = window->ClientHeight();
    int H = clientBottom;
    if (m_pView->Viewport().ScrollBar().IsVisible()) {
        const int h = window->ScrollBarHeight();
        H -= h;
        window->PlaceScrollBar({0, H, m_nWidth, h});
    }
    H = std::max(H, 0);
    const int n = std::clamp(m_nStudyCount, 0, kMaxStudyPanes);
    const int e = m_nMinimizedHeight;
    std::array<int, 12> heights{};
    if ((n + 1) * e > H) {
        // Too small for every strip: shares alone.
        int previous = 0;
        // Rounds the bottoms rather than the heights, so the errors do not add up and the last
        // pane ends exactly at H.
        for (int k = 0; k <= n; ++k) {
            const int bottom =
                k == n ? H : static_cast<int>(H * m_tops[static_cast<size_t>(k) + 1] + 0.5);
            m_pixelTops[static_cast<size_t>(k)] = previous;
            heights[static_cast<size_t>(k)] = std::max(bottom - previous, 0);
            previous = std::max(bottom, previous);
        }
    } else if (m_nMaximized != kNoMaximizedPane && m_nMaximized >= 0 && m_nMaximized <= n) {
        int y = 0;
        for (int k = 0; k <= n; ++k) {
            m_pixelTops[static_cast<size_t>(k)] = y;
            // Cannot fall below one strip height, because the first branch has already taken the
            // case where n + 1 strips exceed H.
            heights[static_cast<size_t>(k)] = k == m_nMaximized ? H - n * e : e;
            y += heights[static_cast<size_t>(k)];
        }
    } else {
        // Minimized panes take a strip each, and the open ones divide what is left in proportion
        // to their shares. With H 600, strips of 20, shares 0.6, 0.2 and 0.2 and pane 2 minimized,
        // pane 1 gets 580 * 0.2 / 0.8 = 145 and the price pane the remaining 435.
        const int f = MinimizedCount();
        double S = 0;
        for (int k = 0; k <= n; ++k) {
            if (!m_minimized[static_cast<size_t>(k)]) {
                S += Share(k);
            }
        }
        const bool usable = S > 0 && std::isfinite(S);
        const int open = n + 1 - f;
        int below = H;
        for (int k = n; k >= 1; --k) {
            int height = e;
            if (!m_minimized[static_cast<size_t>(k)]) {
                // Shares that add up to nothing usable fall back to equal parts; the max guards
                // the division when every pane is minimized.
                const double share = usable ? Share(k) / S : 1.0 / std::max(open, 1);
                height = static_cast<int>((H - e * f) * share + 0.5);
            }
            // Works upward from the bottom and never takes more than is left, so the price pane
            // absorbs the rounding and its height cannot go negative.
            height = std::clamp(height, 0, below);
            below -= height;
            m_pixelTops[static_cast<size_t>(k)] = below;
            heights[static_cast<size_t>(k)] = height;
        }
        m_pixelTops[0] = 0;
        heights[0] = below;
        KeepReadableHeights(n, heights);
    }
    for (int k = 0; k <= n; ++k) {
        window->MovePane(k, {0, m_pixelTops[static_cast<size_t>(k)], m_nWidth, heights[static_cast<size_t>(k)]});
    }
    // Closes the list with the bottom of the last pane, which DragRange and MoveSplitter read as
    // the lower edge when the last splitter is dragged.
    m_pixelTops[static_cast<size_t>(n) + 1] = H;
    // Panes not in use are parked at the bottom edge with no height.
    for (int k = n + 1; k < kPaneCount; ++k) {
        window->MovePane(k, {0, clientBottom, m_nWidth, 0});
    }
    // Comes last because it reads the rectangles back from the window.
    RefreshPanes();
}

// The height that holds the plot's top and bottom margins plus a fixed number of value label
// lines. Uses the window unchecked, so it may be called only once Layout has found one.
int CChartsResizer::ReadableHeight(int k) const
{
    IChartViewWindow* window = m_pView->Window();
    CChartControl& chart = m_pView->Chart(k);
    const CChartAxisCollection& axes = chart.ChartArea().Axes();
    // The labels' font comes from the second value axis only when that is the one showing.
    const CChartAxis& values = axes.Item("y2").IsShowing() && !axes.Item("y").IsShowing() ? axes.Item("y2")
                                                                                           : axes.Item("y");
    const CChartPlotArea& plot = chart.ChartArea().PlotArea();
    const double margins = std::max(plot.Top().Value(), 0.0) + std::max(plot.Bottom().Value(), 0.0);
    return static_cast<int>(std::ceil(margins)) + kReadableLabelLines * window->TextLineHeight(values.Font());
}

void CChartsResizer::KeepReadableHeights(int n, std::array<int, 12>& heights)
{
    // Panes below their readable height take it from the others' surplus
    // above theirs; the stored shares stay, so a taller window gives every
    // pane its share again. When the readable heights do not all fit, the
    // shares alone decide.
    std::array<int, 12> least{};
    int need = 0;
    int spare = 0;
    for (int k = 0; k <= n; ++k) {
        const size_t i = static_cast<size_t>(k);
        // A minimized pane's least height is the height it has, so it neither asks for room nor
        // gives any.
        least[i] = m_minimized[i] ? heights[i] : ReadableHeight(k);
        need += std::max(least[i] - heights[i], 0);
        spare += std::max(heights[i] - least[i], 0);
    }
    // Leaves the heights and pixel tops from Layout untouched. Past this point spare is above
    // zero, so dividing by it below is sound.
    if (need == 0 || need > spare) {
        return;
    }
    int taken = 0;
    int lastSurplus = -1;
    for (int k = 0; k <= n; ++k) {
        const size_t i = static_cast<size_t>(k);
        if (heights[i] < least[i]) {
            heights[i] = least[i];
        } else if (heights[i] > least[i]) {
            // Each pane gives in proportion to its surplus, rounded down. Heights 300, 40 and 160
            // with 60 readable everywhere need 20 and can spare 240 + 100: the first gives 14 and
            // the last 5. The loop below takes the missing pixel from the last, leaving 286, 60
            // and 154. The product is widened to avoid overflow.
            const int share = static_cast<int>(static_cast<long long>(heights[i] - least[i]) * need / spare);
            heights[i] -= share;
            taken += share;
            lastSurplus = k;
        }
    }
    // What the rounding left goes from the panes with room, the last first.
    for (int k = lastSurplus; k >= 0 && taken < need; --k) {
        const size_t i = static_cast<size_t>(k);
        // Panes just raised have no surplus here and are passed over. As need is at most spare,
        // the loop ends with the full amount taken and the total height unchanged.
        const int more = std::min(need - taken, heights[i] - least[i]);
        if (more > 0) {
            heights[i] -= more;
            taken += more;
        }
    }
    // The heights have shifted, so the tops are summed afresh.
    int y = 0;
    for (int k = 0; k <= n; ++k) {
        m_pixelTops[static_cast<size_t>(k)] = y;
        y += heights[static_cast<size_t>(k)];
    }
}

// Hands the window's pane sizes to the chart areas. Records and titles are refreshed only when a
// symbol is set and the store has records; the sizes are set either way.
void CChartsResizer::RefreshPanes()
{
    IChartViewWindow* window = m_pView->Window();
    CChartControl& price = m_pView->Chart(0);
    const sPaneRect rect = window->PaneRect(0);
    price.ChartArea().Location().Width().SetValue(rect.width);
    price.ChartArea().Location().Height().SetValue(rect.height);
    const bool loaded =
        !ChartSettings().currentSymbol.Get().empty() && m_pView->Store().GetRecordCount() > 0;
    CHistChartDrawManager& manager = m_pView->DrawManager();
    if (loaded) {
        // The price area already has its new size here, and the scroll position is kept.
        m_pView->ShowRecordsAt(m_pView->Viewport().ScrollBar().Pos());
        manager.UpdateChartTitles();
    }
    for (int k = 1; k <= m_nStudyCount; ++k) {
        const sPaneRect pane = window->PaneRect(k);
        CChartControl& chart = m_pView->Chart(k);
        chart.ChartArea().Location().Width().SetValue(pane.width);
        chart.ChartArea().Location().Height().SetValue(pane.height);
        if (loaded) {
            TitlePane(k, IsTitleMinimized(k));
        }
    }
}

void CChartsResizer::OnSize()
{
    Layout();
    // Bar widths, time labels and candle width are touched only once the price chart has a series,
    // and after Layout so that the panes have their new sizes.
    if (m_pView->Chart(0).ChartGroups().Item(1).Data().NumSeries() >= 1) {
        auto& studies = m_pView->DrawManager().GetStudyCharts();
        for (int k = 1; k <= m_nStudyCount; ++k) {
            const int type = m_studyTypes[static_cast<size_t>(k - 1)];
            auto& study = studies[static_cast<size_t>(k - 1)];
            if (study && (type == kStudyMACD || type == kStudyVolume)) {
                study->AdjustBarWidth();
            }
        }
        m_pView->DrawManager().GetPriceChart()->UpdateTimeLabels();
        m_pView->Look().UpdateCandleWidth();
    }
}

// Replaces the set of studies while keeping what the user arranged: a study present before and
// after keeps its minimized flag and its height relative to the other kept panes. Does not call
// Layout, so the windows stay where they are until that runs.
void CChartsResizer::SetStudyLayout(int newCount, const std::array<int, 10>& newTypes)
{
    const int N = std::clamp(newCount, 0, kMaxStudyPanes);
    const int n = m_nStudyCount;
    std::array<double, 11> oldShares{};
    for (int k = 0; k <= n; ++k) {
        oldShares[static_cast<size_t>(k)] = std::max(Share(k), 0.0);
    }
    // Copied because flags are written below by new index while still being read by old index.
    const std::array<bool, 11> oldMinimized = m_minimized;
    std::array<int, 11> stays{}; // new pane i -> old pane j, 0 for a new pane
    std::array<bool, 11> taken{};
    int K = 0;
    int maximized = kNoMaximizedPane;
    for (int i = 1; i <= N; ++i) {
        for (int j = 1; j <= n; ++j) {
            // Each old pane is matched at most once, so two panes of the same type pair up in
            // order instead of both taking the first one's state.
            if (!taken[static_cast<size_t>(j)] &&
                m_studyTypes[static_cast<size_t>(j - 1)] == newTypes[static_cast<size_t>(i - 1)]) {
                taken[static_cast<size_t>(j)] = true;
                stays[static_cast<size_t>(i)] = j;
                ++K;
                // The maximized state follows a kept study to its new index.
                if (m_nMaximized == j) {
                    maximized = i;
                }
                break;
            }
        }
    }
    const double d = 1.0 / (N + 1);
    double C = oldShares[0];
    for (int i = 1; i <= N; ++i) {
        if (stays[static_cast<size_t>(i)] != 0) {
            C += oldShares[static_cast<size_t>(stays[static_cast<size_t>(i)])];
        }
    }
    // New panes get an equal part d each, and the price and kept panes are scaled to fill the
    // rest. Shares 0.7 and 0.3 with one study added give d = 1/3 and f = 2/3, so 0.467, 0.2 and
    // 0.333. Dropping the last of 0.5, 0.3 and 0.2 gives f = 1.25, so 0.625 and 0.375.
    const double f = C > 0 ? (1 - (N - K) * d) / C : 0;
    std::array<double, 11> shares{};
    // When the old shares add up to nothing, every pane gets the equal part.
    shares[0] = C > 0 ? oldShares[0] * f : d;
    for (int i = 1; i <= N; ++i) {
        const int j = stays[static_cast<size_t>(i)];
        if (j != 0) {
            shares[static_cast<size_t>(i)] = C > 0 ? oldShares[static_cast<size_t>(j)] * f : d;
            m_minimized[static_cast<size_t>(i)] = oldMinimized[static_cast<size_t>(j)];
        } else {
            shares[static_cast<size_t>(i)] = d;
            m_minimized[static_cast<size_t>(i)] = false;
        }
        m_studyTypes[static_cast<size_t>(i - 1)] = newTypes[static_cast<size_t>(i - 1)];
    }
    m_nMaximized = maximized;
    m_tops[0] = 0;
    for (int k = 1; k <= N + 1; ++k) {
        // The last border is set to exactly 1, so summing errors cannot leave it slightly off.
        m_tops[static_cast<size_t>(k)] = k == N + 1 ? 1.0 : m_tops[static_cast<size_t>(k) - 1] + shares[static_cast<size_t>(k) - 1];
        ChartSettings().paneTop.Set(k, m_tops[static_cast<size_t>(k)]);
    }
    m_nStudyCount = N;
}

// Applies a finished drag of the border between pane u and pane s below it to view y. Only these
// two windows move. The new heights then decide whether either pane snaps to a strip, and whether
// a maximized state begins, moves or ends.
void CChartsResizer::MoveSplitter(int y)
{
    IChartViewWindow* window = m_pView->Window();
    const int s = std::clamp(m_nDragSplitter, 1, std::max(m_nStudyCount, 1));
    // With no studies the clamp still yields 1, which is above the count: there is no splitter to
    // move.
    if (window == nullptr || s > m_nStudyCount) {
        return;
    }
    const int u = s - 1;
    const int upperTop = m_pixelTops[static_cast<size_t>(s) - 1];
    const int lowerBottom = m_pixelTops[static_cast<size_t>(s) + 1];
    const int U = y - upperTop;
    const int L = lowerBottom - y;
    // A pane left at this height or less counts as dragged shut.
    const int T = m_nMinimizedHeight + m_nSnapMargin;
    m_pixelTops[static_cast<size_t>(s)] = y;
    window->MovePane(u, {0, upperTop, m_nWidth, U});
    window->MovePane(s, {0, y, m_nWidth, L});
    for (int k : {u, s}) {
        const sPaneRect rect = window->PaneRect(k);
        m_pView->Chart(k).ChartArea().Location().Width().SetValue(rect.width);
        m_pView->Chart(k).ChartArea().Location().Height().SetValue(rect.height);
    }
    // Ends the maximized state: the dragged pair is open and every other pane becomes a strip. Of
    // the pair, the neighbour that was a strip until now gets its full title back.
    const auto unmaximize = [&] {
        for (int k = 0; k <= m_nStudyCount; ++k) {
            const bool strip = k != u && k != s;
            if (m_minimized[static_cast<size_t>(k)] != strip) {
                StoreMinimized(k, strip);
            }
        }
        m_pView->DrawManager().SetTitleStrip(false);
        if (s == m_nMaximized && s == 1) {
            m_pView->DrawManager().UpdateChartTitles();
        } else if (s == m_nMaximized) {
            TitlePane(u, false);
        } else if (m_nMaximized == u) {
            TitlePane(s, false);
        }
        // Cleared last, because the branches above still need to know which pane was maximized.
        StoreMaximized(kNoMaximizedPane);
    };
    if (m_nMaximized == u) {
        // The maximized upper pane was dragged shut, so the two swap roles and the lower one is
        // now maximized.
        if (U <= T) {
            StoreMaximized(s);
            StoreMinimized(u, true);
            TitlePane(u, true);
            StoreMinimized(s, false);
            TitlePane(s, false);
        } else {
            unmaximize();
        }
    } else if (m_nMaximized == s) {
        if (L <= T) {
            StoreMaximized(u);
            StoreMinimized(u, false);
            TitlePane(u, false);
            StoreMinimized(s, true);
            TitlePane(s, true);
        } else {
            unmaximize();
        }
    } else {
        const bool anyMaximized = m_nMaximized != kNoMaximizedPane;
        if (U <= T) {
            StoreMinimized(u, true);
            TitlePane(u, true);
        } else if (m_minimized[static_cast<size_t>(u)]) {
            StoreMinimized(u, false);
            TitlePane(u, anyMaximized);
        }
        if (L <= T) {
            StoreMinimized(s, true);
            TitlePane(s, true);
        } else if (m_minimized[static_cast<size_t>(s)]) {
            StoreMinimized(s, false);
            TitlePane(s, anyMaximized && m_nMaximized != s);
        }
        // With no more than one pane open, one of the pair is recorded as maximized: the upper if
        // the lower was dragged shut, else the lower.
        if (MinimizedCount() >= m_nStudyCount) {
            StoreMaximized(L <= T ? u : s);
        }
    }
    // Stores the border only when both panes are open, so a pane snapped to a strip keeps its
    // former share for later. The pixel position is carried over between the neighbouring
    // fractions: y 300 between 0 and 400, with fractions 0 and 0.8, becomes 0.6.
    if (!m_minimized[static_cast<size_t>(u)] && !m_minimized[static_cast<size_t>(s)] && lowerBottom > upperTop) {
        const double top = m_tops[static_cast<size_t>(s) - 1] +
                           static_cast<double>(y - upperTop) / (lowerBottom - upperTop) *
                               (m_tops[static_cast<size_t>(s) + 1] - m_tops[static_cast<size_t>(s) - 1]);
        m_tops[static_cast<size_t>(s)] = top;
        ChartSettings().paneTop.Set(s, top);
    }
}

void CChartsResizer::DrawTrackingLine(int y)
{
    if (IChartViewWindow* window = m_pView->Window()) {
        window->DrawTrackingLine(y);
    }
}

// Limits that leave both neighbours at least a strip high: outer borders at 0 and 400 with strips
// of 20 allow 20 to 380. The clamped index keeps the lookups in range even with no studies.
void CChartsResizer::DragRange(int& low, int& high) const
{
    const int studies = std::clamp(m_nStudyCount, 0, kMaxStudyPanes);
    const size_t i = static_cast<size_t>(std::clamp(m_nDragSplitter, 1, std::max(studies, 1)));
    low = m_pixelTops[i - 1] + m_nMinimizedHeight;
    high = m_pixelTops[i + 1] - m_nMinimizedHeight;
}

// Minimizes the pane the menu was opened on, then settles which pane, if any, is maximized before
// laying out.
void CChartsResizer::MinimizeChart()
{
    const int k = std::clamp(m_nMenuPane, 0, m_nStudyCount);
    StoreMinimized(k, true);
    if (k == m_nMaximized) {
        StoreMaximized(kNoMaximizedPane);
        // The maximized pane was closed and too few others would be open, so all the others open
        // and only this one stays a strip.
        if (MinimizedCount() >= m_nStudyCount) {
            for (int j = 0; j <= m_nStudyCount; ++j) {
                StoreMinimized(j, j == k);
            }
        }
    }
    // Exactly one pane is still open, which counts as maximized. With a single study, minimizing
    // the maximized price pane thus maximizes the study.
    if (MinimizedCount() == m_nStudyCount) {
        for (int j = 0; j <= m_nStudyCount; ++j) {
            if (!m_minimized[static_cast<size_t>(j)]) {
                StoreMaximized(j);
            }
        }
    }
    Layout();
}

void CChartsResizer::RestoreChart()
{
    const int k = std::clamp(m_nMenuPane, 0, m_nStudyCount);
    if (k == m_nMaximized) {
        StoreMaximized(kNoMaximizedPane);
        // Some other pane's flag is still open, so the flags already describe a layout to go back
        // to; otherwise every pane is opened.
        if (MinimizedCount() < m_nStudyCount) {
            if (m_minimized[static_cast<size_t>(k)]) {
                StoreMinimized(k, false);
            }
        } else {
            for (int j = 0; j <= m_nStudyCount; ++j) {
                StoreMinimized(j, false);
            }
        }
    } else if (m_nMaximized == kNoMaximizedPane) {
        StoreMinimized(k, false);
    } else {
        // Another pane is maximized: it and the restored one end up open and the rest are strips.
        // With panes 0 to 3 and pane 1 maximized, restoring 3 opens 1 and 3. The maximized index
        // is read here, so it is cleared only afterwards.
        for (int j = 0; j <= m_nStudyCount; ++j) {
            StoreMinimized(j, j != k && j != m_nMaximized);
        }
        StoreMaximized(kNoMaximizedPane);
    }
    Layout();
}

} // namespace tw::charts
