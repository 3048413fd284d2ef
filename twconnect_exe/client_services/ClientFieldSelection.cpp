/*
 * Fills a client's field lists from a table, passing the update and summary lists through one
 * setter so that the derived values follow the ids.
 */
#include "twconnect_exe/client_services/ClientFieldSelection.h"

namespace tw {

void CClientFieldSelection::sFieldList::Set(std::vector<uint16_t> list)
{
    ids = std::move(list);
    mask = {};
    allHaveText = true;
    for (uint16_t id : ids) {
        if (id < 128) {
            // Id 70 sets bit 6 of word 1; an id of 128 would index past the two words.
            mask[id / 64] |= uint64_t{1} << (id % 64);
        }
        allHaveText = allHaveText && id < FieldTextEntry::kMarketTexts;
    }
    selection = 0;
}

void CClientFieldSelection::SetFundamentalDefaults(const CFieldTable& table)
{
    m_fundamental = table.IdList();
}

void CClientFieldSelection::SetUpdateDefaults(const CFieldTable& table)
{
    std::vector<uint16_t> summary = table.IdList();
    // Passes a copy, so changing the first id below leaves the update list as it is.
    SetUpdateFields(summary);
    if (!summary.empty()) {
        summary[0] = 1;
    }
    SetSummaryFields(std::move(summary));
    m_selectedNames.clear();
    for (size_t i = 1; i < table.size(); ++i) {
        if (i > 1) {
            m_selectedNames += ',';
        }
        m_selectedNames += table[i].name;
    }
}

} // namespace tw
