// Saves the store could not take at once (another program holds its write
// lock, the disk is full, the home is read-only), kept whole in this process
// and written in the order they were made by a writer thread of their own,
// each in one transaction. Internal to the registry stand-in.
//
// A kept save is never lost in silence and never overwrites a newer value:
// the user hears once per spell that saves wait, once that they were
// written, and of the kept changes left out because another program saved
// the same later (SetRegistryFaultHandler); a program's end that gives kept
// saves up says how many settings were lost.
//
// A kept save names its keys by path, not by row: a key it creates has no
// row until it is written. Reads of this process see kept values before the
// store does (the overlay functions below), so a program reads back what it
// saved. A key that exists only in kept saves gets a negative id, never a
// row's; it is resolved by its path once the save is written.
//
// The writer thread runs only while saves are kept and ends when the last
// one is written, so a process that forks after its saves went through has
// no thread of the store.
#pragma once

#include "platform/RegRows.h"
#include "platform/Registry.h"

#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace tw::detail {

// The paths of the keys this process opened, by id (roots need none).
void RememberKey(int64_t id, const sRegPath& path);
bool PathOfKey(int64_t id, sRegPath& path);
// The id of a key that exists only in kept saves: one per path.
int64_t KeptKeyId(const sRegPath& path);

// True while any save of this process is kept; cheap.
bool SavesKept();

// What kept saves say of a key or value; Unknown when they do not touch it
// (the store answers).
enum class Kept { Unknown, Present, Absent };
Kept KeptKey(const sRegPath& key);
Kept KeptValue(const sRegPath& key, std::string_view name, uint32_t& type, std::vector<uint8_t>& data);
// The store's values (in order of creation) or subkeys (by name) of key,
// changed as the kept saves change them.
void MergeKeptValues(const sRegPath& key, std::vector<std::pair<std::string, uint32_t>>& values);
void MergeKeptSubkeys(const sRegPath& key, std::vector<std::string>& names);

// Keeps a save: why is what stopped it from being written now (told at once
// unless the store was only busy; a busy store is told when the writer has
// waited a while). An open save takes more changes (AddToKeptSave) and
// holds the saves after it back until it is closed or dropped.
uint64_t KeepOpenSave(std::vector<sRegOp> ops, const std::string& why, bool busy);
void AddToKeptSave(uint64_t save, sRegOp op);
void CloseKeptSave(uint64_t save);
void DropKeptSave(uint64_t save);
inline void KeepSave(std::vector<sRegOp> ops, const std::string& why, bool busy)
{
    CloseKeptSave(KeepOpenSave(std::move(ops), why, busy));
}

// True for the store's failures a save is kept through: busy, full, read
// only, an I/O error.
bool Keepable(int rc);

} // namespace tw::detail
