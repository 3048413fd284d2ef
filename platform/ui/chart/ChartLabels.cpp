/*
 * Keeps a chart's labels in order, numbered from 1, and tells the control when a label starts or
 * ends a batch. Each label is a separate heap object, so references to it survive when others are
 * added or removed. A refused Add or Item still returns a usable label, one that is not in the
 * collection.
 */
#include "platform/ui/chart/ChartLabels.h"

#include "platform/ui/chart/ChartControl.h"

#include <fmt/format.h>

namespace tw {

void CChartLabel::SetIsBatched(bool batched)
{
    // Repeating the same value must not reach the control, which counts batched labels and needs
    // starts and ends to pair up.
    if (m_isBatched == batched) {
        return;
    }
    m_isBatched = batched;
    if (m_control != nullptr) {
        m_control->LabelBatchChanged(batched);
    }
}

CChartLabelCollection::CChartLabelCollection(const CChartLabelCollection& other) : CChartNode(other)
{
    for (const auto& label : other.m_labels) {
        m_labels.push_back(std::make_unique<CChartLabel>(*label));
    }
}

CChartLabel& CChartLabelCollection::Detached() const
{
    // Replaces the previous detached label, so a reference from an earlier refusal ends here.
    m_detached = std::make_unique<CChartLabel>();
    return *m_detached;
}

CChartLabel& CChartLabelCollection::Add()
{
    if (Count() >= kMaxLabels) {
        Fail(fmt::format("ChartLabels.Add refused: already {} labels", kMaxLabels));
        return Detached();
    }
    m_labels.push_back(std::make_unique<CChartLabel>());
    if (m_control != nullptr) {
        m_control->Bind(*m_labels.back());
    }
    Changed();
    return *m_labels.back();
}

CChartLabel& CChartLabelCollection::Item(int index)
{
    if (index < 1 || index > Count()) {
        Fail(fmt::format("ChartLabels.Item: label {} does not exist (1 to {})", index, Count()));
        return Detached();
    }
    return *m_labels[static_cast<size_t>(index - 1)];
}

const CChartLabel& CChartLabelCollection::Item(int index) const
{
    if (index < 1 || index > Count()) {
        Fail(fmt::format("ChartLabels.Item: label {} does not exist (1 to {})", index, Count()));
        return Detached();
    }
    return *m_labels[static_cast<size_t>(index - 1)];
}

bool CChartLabelCollection::Remove(int index)
{
    if (index < 1 || index > Count()) {
        Fail(fmt::format("ChartLabels.Remove: label {} does not exist (1 to {})", index, Count()));
        return false;
    }
    // Read before erase destroys the label. If its batch were not ended for it, the control would
    // go on holding back painting.
    const bool batched = m_labels[static_cast<size_t>(index - 1)]->IsBatched();
    m_labels.erase(m_labels.begin() + (index - 1));
    if (batched && m_control != nullptr) {
        m_control->LabelBatchChanged(false);
    }
    Changed();
    return true;
}

void CChartLabelCollection::RemoveAll()
{
    while (!m_labels.empty()) {
        // Going through Remove ends each label's batch; taking the last one avoids moving the
        // others.
        Remove(Count());
    }
}

} // namespace tw
