// CClientFieldSelection: the fields one Level 1 client has its lines made
// of: the update ('U') and summary ('P') lines' field lists, with what is
// worked out from each once (a bit mask of its ids and its selection number
// in the port's fan-out), the fundamental line's list, and the names of the
// selected fields as the client is told them.
//
// A list's selection number is made by the client when first needed (it
// knows the version, line end and fan-out that number it) and kept here
// until the list changes; 0 means not known yet.
//
// It promises:
// - A list is kept in the order given.
// - A list's mask, text flag and selection number always belong to its
//   current ids: setting a list works out the mask and the flag again and
//   forgets the number (0 until the client numbers the list).
// - The default summary list is the default update list with its first id
//   replaced by 1.
//
// Plain data of one client object; UI thread only, like the client.
#pragma once

#include "twconnect_exe/client_services/FieldTextCache.h"
#include "twconnect_exe/core/FieldTables.h"

#include <array>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

namespace tw {

class CClientFieldSelection {
public:
    // The ids of a field list as bits (as CFieldSet::Bits), ids from 128 on left out.
    using FieldMask = std::array<uint64_t, 2>;
    // The update ('U') or summary ('P') line's field list, with what is
    // worked out from it once.
    struct sFieldList {
        explicit sFieldList(char lineLetter) : letter(lineLetter) {}
        void Set(std::vector<uint16_t> list);
        char letter;
        std::vector<uint16_t> ids;
        FieldMask mask{};
        bool allHaveText = true; // every id has a market text in a cache entry
        uint64_t selection = 0;  // its number in the fan-out; 0: not known yet
    };
    // The member holding the list of a 'U' line (else of a 'P' line).
    using ListMember = sFieldList CClientFieldSelection::*;
    static ListMember ListOf(char letter)
    {
        return letter == 'U' ? &CClientFieldSelection::m_update : &CClientFieldSelection::m_summary;
    }

    // The fundamental list from the table's ids.
    void SetFundamentalDefaults(const CFieldTable& table);
    // The update list from the table's ids, the summary list the same with
    // its first id 1, and the selected names those of the table's entries
    // after the first.
    void SetUpdateDefaults(const CFieldTable& table);
    void SetUpdateFields(std::vector<uint16_t> list) { m_update.Set(std::move(list)); }
    void SetSummaryFields(std::vector<uint16_t> list) { m_summary.Set(std::move(list)); }
    void SetSelectedNames(std::string names) { m_selectedNames = std::move(names); }

    sFieldList& Update() { return m_update; }
    sFieldList& Summary() { return m_summary; }
    const std::vector<uint16_t>& UpdateIds() const { return m_update.ids; }
    const std::vector<uint16_t>& SummaryIds() const { return m_summary.ids; }
    const std::vector<uint16_t>& FundamentalIds() const { return m_fundamental; }
    const std::string& SelectedNames() const { return m_selectedNames; }

    // The update or summary field list whose ids list is, else nullptr.
    const sFieldList* Known(const std::vector<uint16_t>& list) const
    {
        return &list == &m_update.ids ? &m_update : &list == &m_summary.ids ? &m_summary : nullptr;
    }
    sFieldList* Known(const std::vector<uint16_t>& list)
    {
        return const_cast<sFieldList*>(std::as_const(*this).Known(list));
    }

private:
    sFieldList m_update{'U'};
    sFieldList m_summary{'P'};
    std::vector<uint16_t> m_fundamental;
    std::string m_selectedNames;
};

} // namespace tw
