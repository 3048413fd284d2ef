// Where a change of a key goes, and the saves that group changes: the
// caller's CRegTransaction, the thread's save (CRegSave, WriteSettings), or
// a change on its own. Internal to the registry stand-in.
//
// Each change is atomic, and a save lands whole or not at all: made in one
// transaction, or, when the store will not take it (another program holds
// it, a full disk, a read-only home), kept whole for the writer of kept
// saves (RegKeptSaves.h) and answered as made. A change is never kept when
// it is wrong in itself; the window thread waits for another program's lock
// only a moment (kPromptBusyMs).
#pragma once

#include "platform/RegKeptSaves.h"
#include "platform/RegRows.h"
#include "platform/RegStore.h"
#include "platform/Registry.h"

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace tw::detail {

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

// Makes a change on a store inside a transaction (rows of RegRows.h).
using ChangeBody = std::function<long(RegStore&)>;
// Answers for a change that is kept what the store would (a value or key to
// delete must be there).
using KeptCheck = std::function<long()>;

// Makes one change atomically: in its own immediate transaction, waiting
// for another program's lock only a moment (kPromptBusyMs), or as a
// savepoint inside the transaction the store has open. rc and why say what
// SQLite answered when the store refused the change (rc stays SQLITE_OK when
// the change was refused for what it asked).
long WriteNow(RegStore& store, const ChangeBody& body, int& rc, std::string& why);

// Makes op, one change of a key: in transaction when the key has one, else
// in the thread's open save, else on its own; kept for later when the store
// cannot take it now (kept tells). check, when given, answers for a change
// that is kept what the store would.
long MakeChange(CRegTransaction* transaction, sRegOp op, const ChangeBody& body, const KeptCheck& check,
                bool& kept);

} // namespace tw::detail
