// The level 1 field tables: for every protocol version of the Level1 port the
// fields a client can name, each a display name, a record field id and the
// server code of the field's source in the vendor stream.
//
// The tables are constant, built once on first use and shared read-only by
// every client object; the contents live in FieldTables.cpp as readable
// tables (a catalogue of names, ids and codes, and the entry order of each
// version's table).
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace tw {

struct FieldTableEntry {
    std::string_view name;
    uint16_t id;
    std::string_view code;
};

struct FieldLookup {
    bool found = false;
    uint16_t id = 0;
    size_t index = 0; // the table size when not found
};

class CFieldTable {
public:
    explicit CFieldTable(std::vector<FieldTableEntry> entries) : m_entries(std::move(entries)) {}

    // Display name of the last entry with the id (cut to 16 bits); empty when none.
    std::string_view NameOfId(uint32_t id) const;
    // First entry whose name equals the text exactly (case-sensitive).
    FieldLookup FindName(std::string_view name) const;
    // Server code of the entry at index; empty when out of range.
    std::string_view CodeOfIndex(size_t index) const;
    // Names from index 1 on, joined with ",".
    std::string NameList() const;
    // Every entry's field id in table order.
    std::vector<uint16_t> IdList() const;

    size_t size() const { return m_entries.size(); }
    const FieldTableEntry& operator[](size_t i) const { return m_entries[i]; }
    const std::vector<FieldTableEntry>& Entries() const { return m_entries; }

private:
    std::vector<FieldTableEntry> m_entries;
};

// The tables by the versions that use them.
enum class UpdateFieldTable { V49, V50, V51, V52_60, V61_62 };
enum class FundamentalFieldTable { V49_51, V52_60, V61_62 };
enum class DefaultUpdateFields { First, Second };

const CFieldTable& GetUpdateFieldTable(UpdateFieldTable which);
const CFieldTable& GetFundamentalFieldTable(FundamentalFieldTable which);
const CFieldTable& GetDefaultUpdateFields(DefaultUpdateFields which);

// Every name of the update tables with its id and code.
const std::vector<FieldTableEntry>& UpdateFieldCatalogue();

} // namespace tw
