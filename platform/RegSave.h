// Where a change of a key goes, and the saves that group changes: the
// caller's CRegTransaction, the thread's save (CRegSave, WriteSettings), or
// a change on its own. Internal to the registry stand-in.
//
// Each change is atomic, and a save lands whole or not at all: made in one
// transaction, or, when the store will not take it (another program holds
// its write lock, a full disk, a read-only home), kept whole in this process
// and answered as made. A change is never kept when it is wrong in itself;
// the window thread waits for another program's lock only a moment
// (kPromptBusyMs). Kept saves are written in the order they were made, each
// in one transaction, by a writer thread of their own.
//
// A kept save is never lost in silence and never overwrites a newer value
// (RegistryFault in Registry.h says what the user hears of kept saves).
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
#include "platform/RegStore.h"
#include "platform/Registry.h"

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace tw::detail {

// ---- kept saves ----

// The paths of the keys this process opened, by id (roots need none);
// PathOfKey leaves path as it was for a key it does not know.
void RememberKey(int64_t id, const sRegPath& path);
bool PathOfKey(int64_t id, sRegPath& path);
// The id of a key that exists only in kept saves: one per path.
int64_t KeptKeyId(const sRegPath& path);

// What kept saves say of a key or value; Unknown when they do not touch it
// (the store answers).
enum class Kept { Unknown, Present, Absent };
Kept KeptKey(const sRegPath& key);
Kept KeptValue(const sRegPath& key, std::string_view name, uint32_t& type, std::vector<uint8_t>& data);
// The store's values (in order of creation) or subkeys (by name) of key,
// changed as the kept saves change them.
void MergeKept(const sRegPath& key, std::vector<std::pair<std::string, uint32_t>>& values);
void MergeKept(const sRegPath& key, std::vector<std::string>& names);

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

// ---- where a change goes ----

// A write waits this long for another program's lock before it is kept
// instead: the window thread never waits on another process for more.
inline constexpr int kPromptBusyMs = 300;

// What a Pause keeps of the save around it, to go on with afterwards.
struct sPausedSave {
    int depth = 0;
    bool givenUp = false;
};

// The saves of a thread (CRegSave): its transaction, how many CRegSave
// objects live since the innermost Pause began, and for each open Pause the
// save around it.
struct sThreadSave {
    CRegTransaction transaction;
    int depth = 0;
    std::vector<sPausedSave> paused;
    // A save joined to this one gave up: the whole is given up, so what the
    // outer saves write after it is not made either.
    bool givenUp = false;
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

// Makes a change on a store inside a transaction (rows of RegRows.h).
using ChangeBody = std::function<long(RegStore&)>;
// Answers for a change that is kept what the store would (a value or key to
// delete must be there).
using KeptCheck = std::function<long()>;

// Makes op, one change of a key: in transaction when the key has one, else
// in the thread's open save, else on its own; kept for later when the store
// cannot take it now (*kept, when given, tells). check, when given, answers
// for a change that is kept what the store would.
long MakeChange(CRegTransaction* transaction, sRegOp op, const ChangeBody& body, const KeptCheck& check = {},
                bool* kept = nullptr);

} // namespace tw::detail
