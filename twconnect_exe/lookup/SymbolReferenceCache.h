// SymbolReferenceCache: the process-wide reference tables that the symbol
// lookup service of every Lookup connection shares (listed markets, security
// types, trade conditions, market codes, SIC and NAICS codes).
//
// A table is filled once, from one complete answer of the vendor's symbol
// lookup server, and then lives as long as the program. The answer's lines are
// gathered in a CTableAnswer that belongs to the requesting connection; only
// when the server has ended the answer normally does the service Publish it.
// A failed or cut answer is dropped, so the table stays empty and the next
// request asks the server again. Publishing an answer without a single fitting
// line leaves the table empty as well. Readers and the publisher may run on
// different Lookup threads at once: every access takes the cache's lock, and a
// reader sees a table either empty or whole.
#pragma once

#include <array>
#include <map>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

namespace tw {

class SymbolReferenceCache {
public:
    enum eTable {
        kListedMarkets,
        kSecurityTypes,
        kTradeConditions,
        kMarketCodes,
        kSicCodes,
        kNaicsCodes,
        kTableCount
    };

    // How cached lines are written: the 5.2 to 6.2 form, or the form of the
    // connections of protocols 4.9 to 5.1 (listed markets with their two names
    // only; market codes as their character).
    enum class eLineForm { Current, Old };

    // The lines of one server answer for one table, in the cache's layout.
    class CTableAnswer {
    public:
        explicit CTableAnswer(eTable table) : m_table(table) {}

        eTable Table() const { return m_table; }
        // Reads one server line, already without its first two characters.
        // True when it fitted the table's layout and was kept; lines that do
        // not fit change nothing (the caller still passes them on).
        bool AddLine(std::string_view line);
        bool Empty() const { return m_numbered.empty() && m_codes.empty(); }

    private:
        friend class SymbolReferenceCache;
        eTable m_table;
        std::map<int, std::array<std::string, 4>> m_numbered; // index -> texts
        std::map<std::string, std::string> m_codes;            // code -> description
    };

    static SymbolReferenceCache& Instance();

    SymbolReferenceCache() = default;
    SymbolReferenceCache(const SymbolReferenceCache&) = delete;
    SymbolReferenceCache& operator=(const SymbolReferenceCache&) = delete;

    bool IsFilled(eTable table) const;
    // Fills the table from a complete answer, unless it is already filled (the
    // first complete answer wins) or the answer holds no entry.
    void Publish(const CTableAnswer& answer);
    // The data lines of a filled table, in ascending index or key order;
    // false (and no lines) while the table is empty.
    bool CachedLines(eTable table, eLineForm form, std::vector<std::string>& lines) const;

    // Empties every table; for tests, which share one process.
    void ClearForTesting();

private:
    struct sTable {
        bool filled = false;
        std::map<int, std::array<std::string, 4>> numbered;
        std::map<std::string, std::string> codes;
    };

    mutable std::mutex m_mutex;
    std::array<sTable, kTableCount> m_tables;
};

} // namespace tw
