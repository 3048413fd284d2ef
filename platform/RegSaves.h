// Saves of the registry stand-in: the thread's save (CRegSave), transactions
// (CRegTransaction), and the saves the store could not take at once
// (another program holds its write lock, the disk is full, the home is
// read-only), kept whole in this process and written in the order they were
// made by a writer thread of their own, each in one transaction. Internal to
// the registry stand-in.
//
// A kept save names its keys by path, not by row: a key it creates has no
// row until it is written. Reads of this process see kept values before the
// store does (the overlay functions below), so a program reads back what it
// saved. A key that exists only in kept saves gets a negative id, never a
// row's; it is resolved by its path once the save is written.
//
// The writer thread runs only while saves are kept and ends when the last
// one is written, so a process that forks after its saves went through has
// no thread of the store. The user hears once per spell that saves wait, and
// once that they were written (SetRegistryFaultHandler).
#pragma once

#include "platform/Registry.h"

#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace tw::detail {

class RegStore;

// A key by its root and the names of the keys down to it.
struct sRegPath {
    int64_t root = 0;
    std::vector<std::string> names;
};

// One change of a save.
struct sRegOp {
    enum class Kind { CreateKey, SetValue, DeleteValue, DeleteKey };
    Kind kind = Kind::SetValue;
    sRegPath key;
    // The value's name, type and bytes (SetValue, DeleteValue).
    std::string name;
    uint32_t type = 0;
    std::vector<uint8_t> data;
    // When the change was made (NewStamp): a kept change is written only
    // over values saved before it.
    int64_t stamp = 0;
};

// Now, as the store stamps changes: nanoseconds since the epoch, never less
// than the last stamp this process gave.
int64_t NewStamp();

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

// A write waits this long for another program's lock before it is kept
// instead: the window thread never waits on another process for more.
inline constexpr int kPromptBusyMs = 300;

// The saves of a thread (CRegSave): its transaction, how many CRegSave
// objects live since the innermost Pause began, and for each open Pause how
// many lived around it.
struct sThreadSave {
    CRegTransaction transaction;
    int depth = 0;
    std::vector<int> paused;
    // Beginning failed (the store cannot be opened): the rest of this save
    // is written one by one.
    bool unavailable = false;
    // What the transaction wrote so far, kept whole should its commit fail.
    std::vector<sRegOp> recorded;
    // The kept save this one goes to instead, when the store would not take it.
    uint64_t kept = 0;
};
sThreadSave& ThreadSave();

// What the key and save code needs of a transaction.
class RegAccess {
public:
    static RegStore* Store(CRegTransaction& transaction) { return transaction.m_store.get(); }
    // Begins waiting at most busyMs for the write lock; rc is SQLite's answer.
    static long Begin(CRegTransaction& transaction, int busyMs, int& rc, std::string& why);
    // Commits; on failure rolls back and gives SQLite's answer.
    static long Commit(CRegTransaction& transaction, int& rc, std::string& why);
};

// A Win32-style code for SQLite's answer.
long Map(int rc, long otherwise);
// A write that failed for good (not a key deleted meanwhile, not bad
// arguments) is a fault the user hears of; answers result.
long Failed(RegStore& store, long result, const std::string& why);
// The connection of the calling thread (see Registry.cpp).
RegStore* ThreadStore(long& result);

// Makes ops in the store's open transaction, creating the keys they need;
// ERROR_SUCCESS or the failure (defined with the key operations). A change
// another program made after an op (ChangedSince in RegRows.h) stays: the
// op is skipped and named in replaced (its key's path, the value's name).
long ApplyKept(RegStore& store, const std::vector<sRegOp>& ops, int& rc, std::vector<std::string>& replaced);

// True for the store's failures a save is kept through: busy, full, read
// only, an I/O error.
bool Keepable(int rc);

} // namespace tw::detail
