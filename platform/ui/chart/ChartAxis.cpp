/*
 * Keeps an axis's numbered value labels and works out the drawn range and baseline from its bounds
 * and origin.
 */
#include "platform/ui/chart/ChartAxis.h"

#include <fmt/format.h>

namespace tw {

bool CChartValueLabels::Add(double value, const std::string& text)
{
    if (Count() >= kMaxLabels) {
        Fail(fmt::format("ValueLabels.Add refused: already {} labels", kMaxLabels));
        return false;
    }
    m_labels.emplace_back(value, text);
    Changed();
    return true;
}

const CChartValueLabel& CChartValueLabels::Item(int index) const
{
    static const CChartValueLabel empty;
    if (index < 1 || index > Count()) {
        Fail(fmt::format("ValueLabels.Item: label {} does not exist (1 to {})", index, Count()));
        return empty;
    }
    return m_labels[static_cast<size_t>(index - 1)];
}

void CChartValueLabels::RemoveAll()
{
    if (!m_labels.empty()) {
        m_labels.clear();
        Changed();
    }
}

double CChartAxis::RangeMin() const
{
    const double low = m_min.Value();
    const double high = m_max.Value();
    // Equal and reversed bounds are both widened around Min: 5 and 5 give 4.5 here and 5.5 in
    // RangeMax. The two methods have to keep the same test.
    return high > low ? low : low - 0.5;
}

double CChartAxis::RangeMax() const
{
    const double low = m_min.Value();
    const double high = m_max.Value();
    return high > low ? high : low + 0.5;
}

double CChartAxis::Baseline() const
{
    if (!m_origin.IsDefault()) {
        return m_origin.Value();
    }
    const double low = RangeMin();
    const double high = RangeMax();
    // A range of -5 to 5 gives 0 unless the placement is minimum; 2 to 10 gives 2, and -9 to -3
    // gives -9.
    if (m_originPlacement == chart::kOriginMinimum || low > 0 || high < 0) {
        return low;
    }
    return 0;
}

} // namespace tw
