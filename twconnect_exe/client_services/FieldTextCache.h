// FieldTextCache: the formatted field texts that the client objects of one
// port share (each port's CLevel1Fanout holds one). One FieldTextEntry per symbol and
// protocol version (key: the symbol text followed by the version text, e.g.
// "IBM6.2"); every client of that version watching the symbol registers as a
// user of the entry and builds its lines from the entry's ready texts, so a
// field is formatted once per symbol and version, not once per client.
//
// Each text is one column of a line: the value followed by ",", or "," alone
// for an empty column. A new entry starts with every text ",". A text marked
// stale (StaleMarket, StaleFundamental) belongs to a field a vendor line
// changed since; it is current only once formatted again from the record,
// which the clients do before a line of theirs takes it.
//
// Lifecycle: an entry exists while it has at least one user (Register
// creates it, Release of the last user erases it). The cache never owns the
// users; a client must release every registration before it is destroyed.
// References to an entry stay valid until that entry is erased.
//
// Record identity: an entry remembers the serial of the symbol record it was
// last formatted from (sSymbolData::Serial). Formatting from a different
// record (the symbol's record was deleted and made again) first resets every
// text, so a new record never shows values of an earlier one.
//
// UI thread only, like every client object; no locks.
#pragma once

#include "twconnect_exe/client_services/SharedSendBuffer.h"
#include <array>
#include <cstddef>
#include <cstdint>
#include <map>
#include <string>
#include <string_view>
#include <vector>

namespace tw {

class CQuoteClientCurrent;

struct FieldTextEntry {
    static constexpr size_t kFundamentalTexts = 78; // fundamental ids 0 to 77 (below 128)
    static constexpr size_t kMarketTexts = 114;     // market ids 0 to 113 (below 128)

    FieldTextEntry();
    // Every text back to ",", no record, nothing formatted on any line.
    void ResetTexts();
    // Resets the texts when they were formatted from another record than
    // the one with this serial, and remembers the serial. An entry of no
    // record yet (RecordSerial 0: new or just reset; records count from 1)
    // holds the reset texts already: every text is written only after this
    // call has named the record.
    void UseRecord(uint64_t serial)
    {
        if (serial != RecordSerial) {
            if (RecordSerial != 0) {
                ResetTexts();
            }
            RecordSerial = serial;
        }
    }

    std::vector<CQuoteClientCurrent*> Users; // each at most once, in registration order
    std::array<std::string, kFundamentalTexts> FundamentalTexts;
    std::array<std::string, kMarketTexts> MarketTexts;
    // Texts whose field a vendor line changed but which no line has needed
    // since (one bit per id): clients that format on demand format them
    // from the record when a line they build takes them.
    struct sStaleTexts {
        std::array<uint64_t, 2> bits{};
        bool test(size_t id) const { return (bits[id / 64] >> (id % 64) & 1) != 0; }
        void set(size_t id, bool stale)
        {
            const uint64_t bit = uint64_t{1} << (id % 64);
            bits[id / 64] = stale ? bits[id / 64] | bit : bits[id / 64] & ~bit;
        }
        bool any() const { return (bits[0] | bits[1]) != 0; }
        // Marks every id of ids (bits as in bits) below count stale.
        void setAll(const std::array<uint64_t, 2>& ids, size_t count)
        {
            for (size_t w = 0; w < bits.size(); ++w) {
                const size_t below = count > w * 64 ? count - w * 64 : 0;
                const uint64_t mask = below >= 64 ? ~uint64_t{0} : (uint64_t{1} << below) - 1;
                bits[w] |= ids[w] & mask;
            }
        }
    };
    sStaleTexts StaleMarket;
    sStaleTexts StaleFundamental;
    uint64_t RecordSerial = 0;
    // The vendor line (CLevel1Fanout::CurrentLine) whose changed fields were
    // last formatted into this entry: later watchers of the same line reuse
    // the texts instead of formatting them again. 0: none.
    uint64_t MarketLine = 0;
    uint64_t FundamentalLine = 0;
    // The update or summary lines built from these texts during a vendor
    // line, one per field selection (up to kBuiltLines of them), for the
    // next clients of the same selection: each of them only appends the text.
    // A selection is named by its number from CLevel1Fanout::SelectionId,
    // which stands for the version, the letter, the field list and the line
    // end together.
    struct sBuiltLine {
        uint64_t line = 0;      // CLevel1Fanout::CurrentLine when built; 0: none
        uint64_t selection = 0; // the selection's number
        std::string text;       // the whole line, its end included
        // Where the text is in the port's shared send buffer; void once the
        // text changes (the place is reset with it).
        mutable CSharedSendBuffer::sPlace place;

        bool Matches(uint64_t current, uint64_t id) const { return line == current && selection == id; }
    };
    static constexpr size_t kBuiltLines = 4;
    std::array<sBuiltLine, kBuiltLines> Built;
    uint8_t NextBuilt = 0; // the slot after the one built last
    // The slot a line built now takes: the next one while lines of the
    // current vendor line fill them, else the first again, so that an
    // entry of one selection builds every line in the same string and
    // keeps its storage (the lines of earlier vendor lines are not wanted).
    uint8_t SlotFor(uint64_t current) const
    {
        const sBuiltLine& last = Built[(NextBuilt + kBuiltLines - 1) % kBuiltLines];
        return current != 0 && last.line == current ? NextBuilt : 0;
    }

    // The line of the vendor line current for the selection, or nullptr
    // when none was built for it.
    const sBuiltLine* FindBuilt(uint64_t current, uint64_t selection) const
    {
        for (const sBuiltLine& built : Built) {
            if (built.Matches(current, selection)) {
                return &built;
            }
        }
        return nullptr;
    }
};

class FieldTextCache {
public:
    FieldTextCache() = default;
    FieldTextCache(const FieldTextCache&) = delete;
    FieldTextCache& operator=(const FieldTextCache&) = delete;

    // The entry of the symbol under the version, or nullptr.
    FieldTextEntry* Find(std::string_view symbol, std::string_view version);
    // Creates the entry (every text ",") with the user as its only user, or
    // adds the user to an existing one unless it is there already.
    FieldTextEntry& Register(std::string_view symbol, std::string_view version, CQuoteClientCurrent* user);
    // Removes the user's occurrence from the entry's users; an entry left
    // without users is erased. False when there was no such entry or user.
    bool Release(std::string_view symbol, std::string_view version, CQuoteClientCurrent* user);

    size_t size() const { return m_entries.size(); }
    bool empty() const { return m_entries.empty(); }
    // Number of users of the symbol's entry under the version (0 when none).
    size_t UserCount(std::string_view symbol, std::string_view version);
    // Counts the erased entries (from 1): a pointer to an entry kept from
    // before a change of this number may be dangling.
    uint64_t Erasures() const { return m_erasures; }

private:
    using Map = std::map<std::string, FieldTextEntry, std::less<>>;

    const std::string& Key(std::string_view symbol, std::string_view version);
    static bool IsKey(const std::string& key, std::string_view symbol, std::string_view version);

    Map m_entries;
    // The entry found last: the clients of one symbol ask for it in a row.
    Map::iterator m_last = m_entries.end();
    std::string m_key; // scratch key, so lookups do not allocate
    uint64_t m_erasures = 1;
};

} // namespace tw
