/*
 * Keeps ordered maps from symbol to watcher set, one per watch kind, and caches what they and the
 * text cache answer in slots indexed by record number. Two stamps guard the slots: m_watchStamp
 * moves when a map entry appears or goes, and the text cache's erasure count moves with its
 * entries, so a slot is checked by comparing numbers and refilled on its next use. Code that
 * erases a map entry without moving the stamp would leave slots with dangling pointers. Selection
 * numbers and the correction lines of the current vendor line let clients with equal settings
 * share finished text.
 */
#include "twconnect_exe/client_services/Level1Fanout.h"

#include "twconnect_exe/core/PrefetchLines.h"
#include "twconnect_exe/core/SymbolData.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>

namespace tw {

// The result tells whether the entry is new, not whether the client is: a second client on a
// watched symbol gets false, as does a repeat request that only changes the level count.
bool CLevel1Fanout::AddWatcher(eWatchKind kind, CQuoteClientCurrent* client, std::string_view symbol,
                               int32_t levelCount)
{
    WatchMap& map = m_maps[kind];
    auto it = map.find(symbol);
    if (it == map.end()) {
        WatchParams params;
        params.LevelCount = levelCount;
        map.emplace(std::string(symbol), CWatcherSet{{client, params}});
        ++m_watchStamp; // slots may hold that the symbol had no set
        return true;
    }
    // No new stamp here: slots hold the address of the set, which stays put in its map node while
    // the contents change.
    it->second[client].LevelCount = levelCount;
    return false;
}

// An existing entry keeps its watchers. A new one needs the stamp, because a slot may have
// recorded nullptr for this symbol.
void CLevel1Fanout::AddEmptyEntry(eWatchKind kind, std::string_view symbol)
{
    WatchMap& map = m_maps[kind];
    if (map.find(symbol) == map.end()) {
        map.emplace(std::string(symbol), CWatcherSet{});
        ++m_watchStamp;
    }
}

// False covers two cases: the client was not in the set, or others still are. An entry made by
// AddEmptyEntry therefore survives, since erasing from its empty set removes nothing.
bool CLevel1Fanout::RemoveWatcher(eWatchKind kind, CQuoteClientCurrent* client, std::string_view symbol)
{
    WatchMap& map = m_maps[kind];
    auto it = map.find(symbol);
    if (it == map.end() || it->second.erase(client) == 0) {
        return false;
    }
    if (it->second.empty()) {
        map.erase(it);
        ++m_watchStamp;
        return true;
    }
    return false;
}

void CLevel1Fanout::EraseEntry(eWatchKind kind, std::string_view symbol)
{
    WatchMap& map = m_maps[kind];
    auto it = map.find(symbol);
    if (it != map.end()) {
        // The set dies with its node, so a pointer that FindWatchers returned earlier for this
        // symbol must not be used after this call.
        map.erase(it);
        ++m_watchStamp;
    }
}

void CLevel1Fanout::RemoveFromAll(eWatchKind kind, CQuoteClientCurrent* client)
{
    WatchMap& map = m_maps[kind];
    for (auto it = map.begin(); it != map.end();) {
        // The order of the tests matters: an entry that was empty before the call gives 0 from
        // erase and stays, so symbols held without watchers are not lost when some client leaves.
        if (it->second.erase(client) != 0 && it->second.empty()) {
            it = map.erase(it);
            ++m_watchStamp;
        } else {
            ++it;
        }
    }
}

bool CLevel1Fanout::HasEntry(eWatchKind kind, std::string_view symbol) const
{
    return m_maps[kind].find(symbol) != m_maps[kind].end();
}

bool CLevel1Fanout::IsWatcher(eWatchKind kind, CQuoteClientCurrent* client, std::string_view symbol) const
{
    auto it = m_maps[kind].find(symbol);
    return it != m_maps[kind].end() && it->second.count(client) != 0;
}

bool CLevel1Fanout::WatchesSymbol(CQuoteClientCurrent* client, std::string_view symbol) const
{
    // The kinds are listed by hand, so a new watch kind counts here only once it is added to the
    // list.
    for (eWatchKind kind : {kPlain, kRegional, kTradesOnly, kOrders, kPriceLevels}) {
        if (IsWatcher(kind, client, symbol)) {
            return true;
        }
    }
    return false;
}

CWatcherSet* CLevel1Fanout::FindWatchers(eWatchKind kind, std::string_view symbol)
{
    auto it = m_maps[kind].find(symbol);
    return it == m_maps[kind].end() ? nullptr : &it->second;
}

CWatcherSet* CLevel1Fanout::FindWatchers(eWatchKind kind, const sSymbolData& record)
{
    sSlot& slot = SlotOf(record);
    // Clearing the bits is enough to drop all the slot's sets: the old pointers stay in the array
    // but are not read until a new search has replaced them.
    if (slot.watchStamp != m_watchStamp) {
        slot.watchStamp = m_watchStamp;
        slot.setsKnown = 0;
    }
    // The bit tells "looked up, no entry" from "not looked up yet", as both leave nullptr in sets.
    // For kOrders, which is 4, it is 16.
    const uint32_t bit = 1u << kind;
    if ((slot.setsKnown & bit) == 0) {
        slot.sets[kind] = FindWatchers(kind, std::string_view(record.KeyData.Symbol));
        slot.setsKnown |= bit;
    }
    return slot.sets[kind];
}

// Walks the whole map of the kind, so the cost grows with all watched symbols, not with the
// client's own.
std::vector<std::string> CLevel1Fanout::SymbolsOf(eWatchKind kind, CQuoteClientCurrent* client) const
{
    std::vector<std::string> symbols;
    for (const auto& [symbol, watchers] : m_maps[kind]) {
        if (watchers.count(client) != 0) {
            symbols.push_back(symbol);
        }
    }
    return symbols;
}

int32_t CLevel1Fanout::CountOf(eWatchKind kind, CQuoteClientCurrent* client) const
{
    int32_t count = 0;
    for (const auto& [symbol, watchers] : m_maps[kind]) {
        count += watchers.count(client) != 0 ? 1 : 0;
    }
    return count;
}

FieldTextEntry* CLevel1Fanout::FindTextsAnew(sSlot& slot, const sSymbolData& record, std::string_view version)
{
    // An erasure anywhere in the text cache may have freed an entry held here, so both remembered
    // versions are dropped together.
    if (slot.textStamp != m_texts.Erasures()) {
        slot.textStamp = m_texts.Erasures();
        slot.versions = {};
        slot.texts = {};
    }
    FieldTextEntry* entry = m_texts.Find(record.KeyData.Symbol, version);
    // A miss is not remembered, so an entry made later is found without any stamp having to
    // change.
    if (entry != nullptr) {
        slot.versions[slot.nextText] = version.data();
        slot.texts[slot.nextText] = entry;
        // The two places are filled in turn, 0, 1, 0: a third version pushes out the one stored
        // longest ago.
        slot.nextText = static_cast<uint8_t>((slot.nextText + 1) % slot.texts.size());
    }
    return entry;
}

uint64_t CLevel1Fanout::SelectionId(std::string_view version, char letter, const std::vector<uint16_t>& list,
                                    std::string_view lineEnd)
{
    // The texts are preceded by their lengths, so no two selections share a key.
    std::string key;
    // Two lengths, the letter, both texts and two bytes per field: with 8-byte lengths, a
    // 3-character version, a 2-character line end and 4 fields need 30 bytes.
    key.reserve(2 * sizeof(size_t) + 1 + version.size() + lineEnd.size() + 2 * list.size());
    const auto text = [&key](std::string_view part) {
        const size_t length = part.size();
        key.append(reinterpret_cast<const char*>(&length), sizeof length);
        key.append(part);
    };
    text(version);
    key += letter;
    text(lineEnd);
    for (uint16_t id : list) {
        // Low byte first, so field 300 becomes 0x2C, 0x01. The fixed width lets the list end the
        // key without a length of its own.
        key += static_cast<char>(id & 0xFF);
        key += static_cast<char>(id >> 8);
    }
    if (auto it = m_selections.find(key); it != m_selections.end()) {
        return it->second;
    }
    if (m_selections.size() >= kMaxSelections) {
        m_selections.clear();
    }
    // The counter runs on when the table is cleared, which keeps an old number from meaning a new
    // selection. The first number is 1, so 0 is never given out.
    const uint64_t id = ++m_lastSelection;
    m_selections.emplace(std::move(key), id);
    return id;
}

const std::string* CLevel1Fanout::FindCorrection(const sSymbolData& record, std::string_view version, char kind,
                                                 bool removed, std::string_view lineEnd) const
{
    if (!m_inLine) {
        return nullptr;
    }
    for (const sCorrection& c : m_corrections) {
        // Comparing the line number retires older corrections without clearing them. The version
        // is compared by address, the line end by content. The returned text lies in m_corrections
        // and lasts until NoteCorrection reuses its place.
        if (c.line == m_currentLine && c.record == &record && c.version == version.data() && c.kind == kind &&
            c.removed == removed && c.lineEnd == lineEnd) {
            return &c.text;
        }
    }
    return nullptr;
}

void CLevel1Fanout::NoteCorrection(const sSymbolData& record, std::string_view version, char kind, bool removed,
                                   std::string_view lineEnd, const std::string& text)
{
    if (!m_inLine) {
        return;
    }
    sCorrection& c = m_corrections[m_nextCorrection];
    // With two places used in turn, a third correction within one vendor line replaces the first,
    // which would then have to be made again if asked for.
    m_nextCorrection = static_cast<uint8_t>((m_nextCorrection + 1) % m_corrections.size());
    c.line = m_currentLine;
    c.record = &record;
    c.version = version.data();
    c.kind = kind;
    c.removed = removed;
    c.lineEnd.assign(lineEnd);
    c.text = text;
}

void CLevel1Fanout::Prefetch(const sSymbolData* const* records, size_t count) const
{
    // The slot of a record, when it was filled for it.
    const auto slotOf = [this](const sSymbolData& record) -> const sSlot* {
        // This const method cannot grow the array as RenewSlot does, so a record without a slot is
        // just passed over.
        if (record.Index >= m_slots.size()) {
            return nullptr;
        }
        const sSlot& slot = m_slots[record.Index];
        return slot.serial == record.Serial ? &slot : nullptr;
    };
    // What a slot names is read only while it still holds (as FindWatchers
    // and FindTexts judge it): else the pointers may be dangling.
    const auto plainSet = [this](const sSlot& slot) -> const CWatcherSet* {
        return slot.watchStamp == m_watchStamp && (slot.setsKnown & (1u << kPlain)) != 0 ? slot.sets[kPlain] : nullptr;
    };
    // Step 1: the slots.
    for (size_t i = 0; i < count; ++i) {
        if (records[i]->Index < m_slots.size()) {
            PrefetchLines(&m_slots[records[i]->Index], sizeof(sSlot));
        }
    }
    // Step 2: the watcher sets and the text entries the slots name (the
    // entry's users, and its line state and built lines at its end).
    for (size_t i = 0; i < count; ++i) {
        // Reading the slot only now gives the fetch begun in step 1 time to finish while the other
        // records were asked for.
        const sSlot* slot = slotOf(*records[i]);
        if (slot == nullptr) {
            continue;
        }
        if (const CWatcherSet* set = plainSet(*slot)) {
            __builtin_prefetch(set);
        }
        if (slot->textStamp == m_texts.Erasures()) {
            for (const FieldTextEntry* entry : slot->texts) {
                if (entry != nullptr) {
                    __builtin_prefetch(entry);
                    const auto* tail = reinterpret_cast<const char*>(&entry->StaleMarket);
                    // The length runs from StaleMarket to the end of the entry, so members
                    // declared after it are covered and moving it changes what is fetched.
                    PrefetchLines(tail, static_cast<size_t>(reinterpret_cast<const char*>(entry + 1) - tail));
                }
            }
        }
    }
    // Step 3: the watchers themselves, the entry's list of users and the
    // storage of the built line it will write first.
    for (size_t i = 0; i < count; ++i) {
        const sSlot* slot = slotOf(*records[i]);
        if (slot == nullptr) {
            continue;
        }
        // An empty set has no first element to take the address of, hence the test before begin().
        if (const CWatcherSet* set = plainSet(*slot); set != nullptr && !set->empty()) {
            // The first watchers only: the walk over them reads on in order,
            // which the processor follows by itself.
            PrefetchLines(&*set->begin(), std::min<size_t>(set->size() * sizeof(CWatcherSet::value_type), 128));
        }
        if (slot->textStamp == m_texts.Erasures()) {
            for (const FieldTextEntry* entry : slot->texts) {
                if (entry != nullptr) {
                    if (!entry->Users.empty()) {
                        __builtin_prefetch(entry->Users.data());
                    }
                    // A new vendor line builds its first line in the first slot.
                    __builtin_prefetch(entry->Built[0].text.data(), 1);
                }
            }
        }
    }
}

CLevel1Fanout::sSlot& CLevel1Fanout::RenewSlot(const sSymbolData& record)
{
    if (record.Index >= m_slots.size()) {
        // Growing may move the whole array, so a slot reference taken earlier must not be used
        // after this. Index 500 makes 501 slots; the added ones have serial 0.
        m_slots.resize(static_cast<size_t>(record.Index) + 1);
    }
    sSlot& slot = m_slots[record.Index];
    if (slot.serial != record.Serial) {
        // The number now belongs to another record, so everything found for the former one goes.
        // The zero watchStamp differs from m_watchStamp, which starts at 1, so the sets are
        // searched anew.
        slot = sSlot{};
        slot.serial = record.Serial;
    }
    return slot;
}

} // namespace tw
