/*
 * Finds, creates and removes symbol records. `m_records` owns them, while `m_slots` is an
 * open-addressed hash table with linear probing that answers lookups without touching the owner.
 * Both change together on creation and removal, and a removed record's number goes to
 * `m_freeIndexes` for the next new record.
 */
#include "twconnect_exe/core/SymbolMap.h"

#include <algorithm>
#include <cstring>

namespace tw {

sSymbolData* CSymbolMap::FindSymbol(std::string_view symbol, bool create)
{
    if (sSymbolData* found = FindSymbolNoCreate(symbol)) {
        return found;
    }
    // At `kMaxSymbols` the result is nullptr even with create set, so callers must check it.
    if (!create || m_records.size() >= kMaxSymbols) {
        return nullptr;
    }
    auto record = std::make_unique<sSymbolData>();
    record->Reset();
    record->KeyData.Symbol.assign(symbol);
    if (m_freeIndexes.empty()) {
        record->Index = m_indexBound++;
    } else {
        record->Index = m_freeIndexes.back();
        m_freeIndexes.pop_back();
    }
    sSymbolData* raw = record.get();
    auto it = m_records.emplace(std::string(symbol), std::move(record)).first;
    // Passes the map's own key, not the argument, because the slot keeps its address.
    AddToIndex(it->first, raw);
    return raw;
}

sSymbolData* CSymbolMap::FindSymbolNoCreate(std::string_view symbol) const
{
    if (m_slots.empty()) {
        return nullptr;
    }
    const uint64_t head = Head(symbol);
    return m_slots[SlotOf(Hash(head, symbol), head, symbol)].record;
}

bool CSymbolMap::RemoveSymbol(std::string_view symbol)
{
    auto it = m_records.find(symbol);
    if (it == m_records.end()) {
        return false;
    }
    // Must precede the erase: the slot and this key reference both point into the entry.
    RemoveFromIndex(it->first);
    m_freeIndexes.push_back(it->second->Index);
    m_records.erase(it);
    return true;
}

size_t CSymbolMap::SlotOf(uint64_t hash, uint64_t head, std::string_view symbol) const
{
    const size_t mask = m_slots.size() - 1;
    size_t i = hash & mask;
    // Ends at a match or the first empty slot; the table is at most half full, so one exists.
    while (m_slots[i].record != nullptr && !Matches(m_slots[i], hash, head, symbol)) {
        i = (i + 1) & mask;
    }
    return i;
}

void CSymbolMap::AddToIndex(const std::string& key, sSymbolData* record)
{
    // Doubling from 16 keeps the size a power of two, as the masks require. With 16 slots the
    // ninth symbol gives 18 > 16 and grows the table to 32.
    if ((m_slotsUsed + 1) * 2 > m_slots.size()) {
        std::vector<sIndexSlot> old = std::move(m_slots);
        m_slots.assign(std::max<size_t>(16, old.size() * 2), sIndexSlot{});
        const size_t mask = m_slots.size() - 1;
        for (const sIndexSlot& slot : old) {
            if (slot.record != nullptr) {
                size_t i = slot.hash & mask;
                while (m_slots[i].record != nullptr) {
                    i = (i + 1) & mask;
                }
                m_slots[i] = slot;
            }
        }
    }
    const uint64_t head = Head(key);
    const uint64_t hash = Hash(head, key);
    m_slots[SlotOf(hash, head, key)] = {hash, head, record, &key, key.size()};
    ++m_slotsUsed;
}

void CSymbolMap::RemoveFromIndex(const std::string& key)
{
    const size_t mask = m_slots.size() - 1;
    const uint64_t head = Head(key);
    size_t hole = SlotOf(Hash(head, key), head, key);
    if (m_slots[hole].record == nullptr) {
        return;
    }
    // Later slots of the probe run move back into the hole when their home
    // slot does not lie after it, so every symbol stays reachable from its home.
    for (size_t i = (hole + 1) & mask; m_slots[i].record != nullptr; i = (i + 1) & mask) {
        const size_t home = m_slots[i].hash & mask;
        // The second case handles wrapping: with 16 slots, hole 14 and i 1, home 15 stays put but
        // home 14 moves.
        const bool homeAfterHole = hole <= i ? (hole < home && home <= i) : (hole < home || home <= i);
        if (!homeAfterHole) {
            m_slots[hole] = m_slots[i];
            hole = i;
        }
    }
    m_slots[hole] = sIndexSlot{};
    --m_slotsUsed;
}

} // namespace tw
