// One SQLite connection to the registry store, with its prepared statements;
// used by one thread at a time. Internal to the registry stand-in.
//
// Open is the only way to the store file, and SQLite the only code that
// holds a descriptor of it or of its WAL files: closing any descriptor of a
// file drops every POSIX lock the process holds on it, which would let
// another process delete the WAL under this one's live connections. The
// file is created private without a descriptor (mknod), and a folder or
// file that is not private is logged and narrowed.
//
// The first connection of a process checks the store (PRAGMA quick_check).
// A damaged store is moved aside with its WAL files as
// "registry.db.damaged-<date-time>", never deleted, once no connection of
// any process has it open; a new store takes its place and the move is
// noted for TakeRegistryResetNotices. While another program still has the
// damaged store open it is used as it is and checked again by the next
// connection opened.
#pragma once

#include "platform/Registry.h"

#include <sqlite3.h>
#include <sys/types.h>

#include <chrono>
#include <memory>
#include <string>
#include <unordered_map>

namespace tw {

// The store's fault codes as the key class works with them inside; the
// programs see them as RegFault (Registry.h), whose numbers they are.
inline constexpr long ERROR_SUCCESS = 0;
inline constexpr long ERROR_FILE_NOT_FOUND = 2;
inline constexpr long ERROR_ACCESS_DENIED = 5;
inline constexpr long ERROR_INVALID_HANDLE = 6;
inline constexpr long ERROR_INVALID_DATA = 13;
inline constexpr long ERROR_INVALID_PARAMETER = 87;
inline constexpr long ERROR_BUSY = 170;
inline constexpr long ERROR_MORE_DATA = 234;
inline constexpr long ERROR_NO_MORE_ITEMS = 259;
inline constexpr long ERROR_CANTOPEN = 1011;
inline constexpr long ERROR_CANTREAD = 1012;
inline constexpr long ERROR_CANTWRITE = 1013;
inline constexpr long ERROR_KEY_DELETED = 1018;
inline constexpr long ERROR_TRANSACTION_NOT_ACTIVE = 6701;

inline RegFault FaultOf(long code)
{
    return static_cast<RegFault>(code);
}

inline RegResult ResultOf(long code)
{
    return RegResult(FaultOf(code));
}

} // namespace tw

namespace tw::detail {

// A writer waits this long for another connection's lock; the whole operation
// is tried this many times, because SQLite answers some conflicts (a read
// snapshot that went stale, WAL recovery) at once instead of calling the busy
// handler.
inline constexpr int kBusyTimeoutMs = 5000;
inline constexpr int kAttempts = 3;
inline constexpr auto kRetryPause = std::chrono::milliseconds(20);

class RegStore;

// A write the store could not make (a full disk, a read-only home): logged
// and told to the program's fault handler (SetRegistryFaultHandler).
void NoteWriteFailure(const RegStore& store, const std::string& why);
// What became of kept saves (RegPending.h), told to the fault handler each
// time, on the calling thread; logged by the caller.
void TellSaveProgress(RegistryFault fault, const std::string& text);

inline bool IsBusy(int rc)
{
    rc &= 0xff;
    return rc == SQLITE_BUSY || rc == SQLITE_LOCKED;
}

class RegStore {
public:
    // result: ERROR_SUCCESS, ERROR_CANTOPEN or ERROR_BUSY.
    static std::unique_ptr<RegStore> Open(long& result);
    ~RegStore();
    RegStore(const RegStore&) = delete;
    RegStore& operator=(const RegStore&) = delete;

    // A statement kept for the connection's life; null when it does not
    // compile.
    sqlite3_stmt* Prepare(const char* sql);
    int Exec(const char* sql) { return sqlite3_exec(m_db, sql, nullptr, nullptr, nullptr); }
    sqlite3* Db() const { return m_db; }
    pid_t Pid() const { return m_pid; }
    const std::string& Path() const { return m_path; }

    // True while a CRegTransaction holds this connection's transaction.
    bool explicitTransaction = false;

    // The store's folder is on a read-only file system: the connection reads
    // a copy of the store taken when it opened (nobody can change the store
    // there). Writes fail and are kept.
    bool ReadOnly() const { return m_readOnly; }
    // False for a read-only connection whose folder can be written now: the
    // holder opens a new connection, which writes and sees what others
    // wrote. One statvfs per call, and only while read-only.
    bool Reusable() const;
    // True when the folder of the store at path is on a file system mounted
    // read-only: nothing can be written there.
    static bool FolderReadOnly(const std::string& path);

private:
    RegStore() = default;
    int Configure(bool readOnly);
    // PRAGMA user_version, -1 when it cannot be read.
    int UserVersion();

    sqlite3* m_db = nullptr;
    bool m_readOnly = false;
    pid_t m_pid = 0;
    std::string m_path;
    // The process's copy of a read-only store, while this connection reads it.
    std::shared_ptr<void> m_copy;
    std::unordered_map<const char*, sqlite3_stmt*> m_statements;
};

} // namespace tw::detail
