// CLevel1Fanout: what one client port keeps per symbol to fan the vendor's
// lines out to its clients: the watcher sets of every kind of watch (plain,
// regional, trades-only, price-level, order, market-maker name), the
// formatted texts of the port's clients (FieldTextCache), and the numbering
// of the vendor lines that lets each text and each built line be made once
// per line.
//
// Requests find a symbol's watchers by its text (the maps below, ordered by
// symbol, which is the order the watch lists and replays use). The fan-out
// of a vendor line instead finds them through the record's dense number
// (sSymbolData::Index): the places found for a record are kept in a plain
// array indexed by that number, so a line costs one array access rather
// than a search per watch kind and per client version. An array entry
// counts only for the record it was filled for (its Serial) and only while
// what it found still holds: making or removing a symbol's entry of a kind,
// or removing the last user of a text entry, invalidates every array entry
// at once (they are found again as lines come).
//
// The watcher sets do not own their clients; the client manager does, and
// takes a client out of every set before it is closed or destroyed.
//
// Every client port has one: the Level 1 manager and, derived from it, the
// Level 2 manager each own their own. UI thread only; no locks.
#pragma once

#include "twconnect_exe/client_services/FieldTextCache.h"
#include "twconnect_exe/core/SymbolData.h"
#include "twconnect_exe/core/WatcherSet.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <map>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace tw {

class CQuoteClientCurrent;

class CLevel1Fanout {
public:
    enum eWatchKind : size_t {
        kPlain,        // "w": every line of the symbol
        kRegional,     // "g": the symbol's regional quotes as well
        kTradesOnly,   // "t": lines carrying a trade
        kPriceLevels,  // Level 2 price-level watches
        kOrders,       // Level 2 order watches
        kMarketMaker,  // Level 2 market-maker name requests (answered once)
        kWatchKinds
    };
    // An entry with an empty set is a symbol without watchers (quiet lines).
    using WatchMap = std::map<std::string, CWatcherSet, std::less<>>;

    CLevel1Fanout() = default;
    CLevel1Fanout(const CLevel1Fanout&) = delete;
    CLevel1Fanout& operator=(const CLevel1Fanout&) = delete;

    WatchMap& Map(eWatchKind kind) { return m_maps[kind]; }
    const WatchMap& Map(eWatchKind kind) const { return m_maps[kind]; }

    // ---- watcher sets ----
    // Adds the client (or sets its level count); true when the symbol had
    // no entry of the kind (one is made).
    bool AddWatcher(eWatchKind kind, CQuoteClientCurrent* client, std::string_view symbol, int32_t levelCount);
    // An entry for the symbol, with no watcher when it had none.
    void AddEmptyEntry(eWatchKind kind, std::string_view symbol);
    // True when the client was the symbol's last watcher of the kind (the
    // entry is gone).
    bool RemoveWatcher(eWatchKind kind, CQuoteClientCurrent* client, std::string_view symbol);
    // Drops the symbol's entry of the kind with all its watchers.
    void EraseEntry(eWatchKind kind, std::string_view symbol);
    // Takes the client out of every entry of the kind; entries left empty go.
    void RemoveFromAll(eWatchKind kind, CQuoteClientCurrent* client);
    bool HasEntry(eWatchKind kind, std::string_view symbol) const;
    bool IsWatcher(eWatchKind kind, CQuoteClientCurrent* client, std::string_view symbol) const;
    // Whether the client watches the symbol in any kind but the market-maker requests.
    bool WatchesSymbol(CQuoteClientCurrent* client, std::string_view symbol) const;
    // The watchers of the symbol of the kind, or nullptr.
    CWatcherSet* FindWatchers(eWatchKind kind, std::string_view symbol);
    // The same for the record's symbol, through the record's number.
    CWatcherSet* FindWatchers(eWatchKind kind, const sSymbolData& record);
    // The symbols of the kind the client watches, in symbol order.
    std::vector<std::string> SymbolsOf(eWatchKind kind, CQuoteClientCurrent* client) const;
    // The number of symbols of the kind the client watches.
    int32_t CountOf(eWatchKind kind, CQuoteClientCurrent* client) const;

    // Asks the processor for what the fan-out of lines of these records
    // will read of the per-symbol data found for them before (their slots,
    // plain watcher sets and text entries), in steps over all records
    // together, so that the waits for memory overlap instead of following
    // one another line by line. Changes nothing.
    void Prefetch(const sSymbolData* const* records, size_t count) const;

    // ---- formatted texts ----
    FieldTextCache& Texts() { return m_texts; }
    // The bytes of the lines the port's clients send alike, held once.
    CSharedSendBuffer& SharedBytes() { return m_shared; }
    // The text entry of the record's symbol under the version, or nullptr;
    // version texts are static, so the text's address names the version.
    FieldTextEntry* FindTexts(const sSymbolData& record, std::string_view version)
    {
        sSlot& slot = SlotOf(record);
        if (slot.textStamp == m_texts.Erasures()) {
            for (size_t i = 0; i < slot.versions.size(); ++i) {
                if (slot.versions[i] == version.data() && slot.texts[i] != nullptr) {
                    return slot.texts[i];
                }
            }
        }
        return FindTextsAnew(slot, record, version);
    }

    // ---- vendor lines ----
    // Numbers the vendor lines for the once-per-line formatting: the manager
    // starts a new number for every line it fans out.
    uint64_t BeginLine()
    {
        m_inLine = true;
        return ++m_currentLine;
    }
    uint64_t CurrentLine() const { return m_currentLine; }
    bool InLine() const { return m_inLine; }
    // Ends the current number: a later formatting call belongs to no line.
    void EndLine()
    {
        m_inLine = false;
        ++m_currentLine;
    }

    // ---- field selections ----
    // The number of the selection of a version, letter, field list and line
    // end: clients of equal selections get the same number, so a built line
    // is matched to a client by comparing numbers. Numbers are never used
    // twice; the table forgets its selections when it grows past
    // kMaxSelections (clients holding a number keep it, and later clients of
    // the same selection get a new one: they then build their own lines).
    static constexpr size_t kMaxSelections = 4096;
    uint64_t SelectionId(std::string_view version, char letter, const std::vector<uint16_t>& list,
                         std::string_view lineEnd);

    // ---- the line built last ----
    // Notes the update or summary line that the entry (the texts of the
    // record's symbol) built or found during the current vendor line for
    // the selection: the record's next watchers of the selection find the
    // built line without looking the entry up.
    void NoteBuilt(const sSymbolData& record, uint64_t selection, const FieldTextEntry& entry,
                   const FieldTextEntry::sBuiltLine& built)
    {
        m_lastBuilt = {m_currentLine, &record, selection, m_texts.Erasures(), &entry, &built};
    }
    // The line built during the current vendor line for the record's
    // symbol and the selection; nullptr when none was (or the entry noted
    // last is another one).
    [[gnu::always_inline]] const FieldTextEntry::sBuiltLine* FindBuilt(const sSymbolData& record, uint64_t selection) const
    {
        const sLastBuilt& last = m_lastBuilt;
        if (!m_inLine || last.line != m_currentLine || last.record != &record || last.erasures != m_texts.Erasures()) {
            return nullptr;
        }
        if (last.selection == selection) {
            return last.built;
        }
        return last.entry->FindBuilt(m_currentLine, selection);
    }

    // ---- correction lines ----
    // The correction line ("C,...", its end included; empty when too long
    // to send) made during the current vendor line for the record under
    // the version, of the kind, from its correction or its removed trade,
    // with the line end; nullptr when none was made. Every client of the
    // version makes the same line, so the next ones take it.
    const std::string* FindCorrection(const sSymbolData& record, std::string_view version, char kind, bool removed,
                                      std::string_view lineEnd) const;
    // Keeps the line made for those (while the vendor line lasts).
    void NoteCorrection(const sSymbolData& record, std::string_view version, char kind, bool removed,
                        std::string_view lineEnd, const std::string& text);

private:
    // What was found for one record number.
    struct sSlot {
        uint64_t serial = 0;       // the record's Serial; 0: nothing
        uint64_t watchStamp = 0;   // m_watchStamp when the sets were found
        uint64_t textStamp = 0;    // m_texts.Erasures() when the texts were found
        std::array<CWatcherSet*, kWatchKinds> sets{};
        uint32_t setsKnown = 0;    // one bit per kind: sets[kind] was looked up
        // The texts found per version (by the version text's address).
        std::array<const char*, 2> versions{};
        std::array<FieldTextEntry*, 2> texts{};
        uint8_t nextText = 0;
    };
    // The slot of the record's number, emptied when it was filled for
    // another record.
    sSlot& SlotOf(const sSymbolData& record)
    {
        if (record.Index < m_slots.size()) {
            sSlot& slot = m_slots[record.Index];
            if (slot.serial == record.Serial) {
                return slot;
            }
        }
        return RenewSlot(record);
    }
    sSlot& RenewSlot(const sSymbolData& record);
    // FindTexts for a text entry the slot does not hold.
    FieldTextEntry* FindTextsAnew(sSlot& slot, const sSymbolData& record, std::string_view version);

    struct sLastBuilt {
        uint64_t line = 0; // m_currentLine when noted; 0: nothing
        const sSymbolData* record = nullptr;
        uint64_t selection = 0;
        uint64_t erasures = 0; // m_texts.Erasures() when noted
        const FieldTextEntry* entry = nullptr;
        const FieldTextEntry::sBuiltLine* built = nullptr;
    };

    std::array<WatchMap, kWatchKinds> m_maps;
    FieldTextCache m_texts;
    CSharedSendBuffer m_shared;
    std::vector<sSlot> m_slots; // indexed by sSymbolData::Index
    // Taken anew whenever a watcher set is made or erased: what slots hold
    // (a set, or that there is none) may no longer be so.
    uint64_t m_watchStamp = 1;
    // From 1: a text entry that was never formatted holds line 0.
    uint64_t m_currentLine = 1;
    bool m_inLine = false;
    sLastBuilt m_lastBuilt;
    // The correction lines of the current vendor line (a trade correction
    // makes two: the removed trade and the correction).
    struct sCorrection {
        uint64_t line = 0; // m_currentLine when made; 0: none
        const sSymbolData* record = nullptr;
        const char* version = nullptr;
        char kind = 0;
        bool removed = false;
        std::string lineEnd;
        std::string text;
    };
    std::array<sCorrection, 2> m_corrections;
    uint8_t m_nextCorrection = 0;
    // SelectionId's table: the selection's key (version, letter, line end
    // and list) to its number.
    std::unordered_map<std::string, uint64_t> m_selections;
    uint64_t m_lastSelection = 0;
};

} // namespace tw
