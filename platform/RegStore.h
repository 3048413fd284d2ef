// One SQLite connection to the registry store, with its prepared statements,
// and what the user hears of the store's faults; a connection is used by
// one thread at a time. Internal to the registry stand-in.
//
// Open gives a connection, or none and the user is told why (below).
// A writable store is brought to the current schema as it opens; a store on
// a read-only file system is read as it stands (from a copy in memory when
// its WAL holds changes). Every thread has a connection of its own
// (ThreadStore), opened again when the store's folder changed or a
// read-only store became writable.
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
//
// What the user hears: a fault that leaves a program on defaults or loses a
// change (settings that cannot be read, a write that failed) is logged and
// told once per process, and none is lost for want of a handler; the news
// of kept saves is told each time it comes (SetRegistryFaultHandler says
// when and on which thread).
#pragma once

#include "platform/Registry.h"

#include <spdlog/spdlog.h>
#include <sqlite3.h>
#include <sys/types.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <thread>
#include <unordered_map>
#include <utility>
#include <vector>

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

// Runs body, and again after a pause while again holds for its answer, up
// to kAttempts runs; answers the last run's answer.
template <typename Body, typename Again>
auto Retry(Body&& body, Again&& again)
{
    auto result = body();
    for (int attempt = 1; attempt < kAttempts && again(result); ++attempt) {
        std::this_thread::sleep_for(kRetryPause);
        result = body();
    }
    return result;
}

// Reads a value of any size with query (a value call: data, then its room
// in and size out) into bytes (a vector of bytes or a string): its size
// first, then the value, again while it grew meanwhile, up to kAttempts
// reads; ERROR_MORE_DATA when it kept growing. The value is always read
// into a buffer, even an empty one: a null buffer would ask for the size
// again, and a value that grew from nothing between the two reads would
// come back as zeros.
template <typename Query, typename Bytes>
long ReadGrowing(Query&& query, Bytes& bytes)
{
    uint32_t size = 0;
    long result = query(nullptr, &size);
    for (int attempt = 0; result == ERROR_SUCCESS && attempt < kAttempts; ++attempt) {
        bytes.assign(std::max<uint32_t>(size, 1), typename Bytes::value_type{});
        uint32_t got = size;
        result = query(bytes.data(), &got);
        if (result == ERROR_MORE_DATA) {
            size = got;
            result = ERROR_SUCCESS;
            continue;
        }
        if (result == ERROR_SUCCESS) {
            bytes.resize(got);
            return result;
        }
    }
    return result == ERROR_SUCCESS ? ERROR_MORE_DATA : result;
}

inline bool IsBusy(int rc)
{
    rc &= 0xff;
    return rc == SQLITE_BUSY || rc == SQLITE_LOCKED;
}

// The store's code for SQLite's answer: a busy store, a key deleted
// meanwhile (a row that refers to it), else otherwise.
inline long Map(int rc, long otherwise)
{
    if (IsBusy(rc)) {
        return ERROR_BUSY;
    }
    if (rc == SQLITE_CONSTRAINT_FOREIGNKEY) {
        return ERROR_KEY_DELETED;
    }
    return otherwise;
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
    // BEGIN IMMEDIATE, waiting at most busyMs for another connection's
    // write lock (the connection's own wait stays kBusyTimeoutMs).
    int BeginImmediate(int busyMs);
    sqlite3* Db() const { return m_db; }
    pid_t Pid() const { return m_pid; }
    const std::string& Path() const { return m_path; }
    // SQLite's last answer on this connection (extended), with why in words
    // for the log and the user.
    int Refusal(std::string& why) const;

    // True while a CRegTransaction holds this connection's transaction.
    bool explicitTransaction = false;

    // The store's folder is on a read-only file system: the connection reads
    // a copy of the store taken when it opened (nobody can change the store
    // there). Writes fail and are kept.
    bool ReadOnly() const { return m_readOnly; }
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

// Forgets a connection that no longer serves: one that came through fork()
// from the parent (left alone: SQLite forbids using it in the child), one
// to a store in another folder than the settings' now, or one that could
// only read a store that can be written again.
void DropStale(std::unique_ptr<RegStore>& store);
// Opens the store when none is held; false with rc, why and result (the
// open's own answer) when it cannot be opened.
bool OpenIfNone(std::unique_ptr<RegStore>& store, long& result, int& rc, std::string& why);
// The connection of the calling thread, opened on first use and again when
// DropStale drops it; null with result when it cannot be opened.
RegStore* ThreadStore(long& result);

// A bytes value bound as a blob; a zero-length one is still a blob, not NULL.
struct sBlob {
    const void* data;
    uint32_t bytes;
};

// One use of a statement the connection keeps: prepared (once per
// connection), its parameters ?1, ?2, ... bound from the arguments, stepped,
// and reset when the scope ends. A statement that does not compile answers
// the fault its caller names, as does a step SQLite fails (through Map).
class Stmt {
public:
    // Arguments: an integer, a text (string_view), an sBlob, or a text by
    // pointer that stays NULL when null.
    template <typename... Args>
    Stmt(RegStore& store, const char* sql, const Args&... args) : m_stmt(store.Prepare(sql))
    {
        if (m_stmt != nullptr) {
            int index = 0;
            (Bind(++index, args), ...);
        }
    }
    ~Stmt()
    {
        if (m_stmt != nullptr) {
            sqlite3_reset(m_stmt);
            sqlite3_clear_bindings(m_stmt);
        }
    }
    Stmt(const Stmt&) = delete;
    Stmt& operator=(const Stmt&) = delete;

    // One step of a statement that gives no rows: ERROR_SUCCESS when it ran.
    long Run(long fault)
    {
        bool row = false;
        const long result = Next(row, fault);
        return row ? fault : result;
    }
    // The next row: ERROR_SUCCESS with row telling whether one came.
    long Next(bool& row, long fault)
    {
        row = false;
        if (m_stmt == nullptr) {
            return fault;
        }
        const int rc = sqlite3_step(m_stmt);
        row = rc == SQLITE_ROW;
        return row || rc == SQLITE_DONE ? ERROR_SUCCESS : Map(rc, fault);
    }
    // Every row, each given to visit.
    template <typename F>
    long Each(long fault, F&& visit)
    {
        for (bool row = false;;) {
            if (const long result = Next(row, fault); result != ERROR_SUCCESS || !row) {
                return result;
            }
            visit(*this);
        }
    }

    int64_t Int(int col) const { return sqlite3_column_int64(m_stmt, col); }
    std::string Text(int col) const
    {
        const auto* p = reinterpret_cast<const char*>(sqlite3_column_text(m_stmt, col));
        return p == nullptr ? std::string() : std::string(p, static_cast<size_t>(sqlite3_column_bytes(m_stmt, col)));
    }
    const void* Blob(int col) const { return sqlite3_column_blob(m_stmt, col); }
    uint32_t Bytes(int col) const { return static_cast<uint32_t>(sqlite3_column_bytes(m_stmt, col)); }

private:
    void Bind(int i, int64_t v) { sqlite3_bind_int64(m_stmt, i, v); }
    void Bind(int i, std::string_view v)
    {
        sqlite3_bind_text(m_stmt, i, v.data(), static_cast<int>(v.size()), SQLITE_TRANSIENT);
    }
    void Bind(int i, const std::string* v)
    {
        if (v != nullptr) {
            Bind(i, std::string_view(*v));
        }
    }
    void Bind(int i, sBlob v)
    {
        static const char kEmpty = 0;
        sqlite3_bind_blob(m_stmt, i, v.bytes == 0 ? &kEmpty : v.data, static_cast<int>(v.bytes), SQLITE_TRANSIENT);
    }

    sqlite3_stmt* m_stmt;
};

// Runs a statement that gives no rows once: ERROR_SUCCESS or, failing,
// ERROR_CANTWRITE (or what Map makes of SQLite's answer).
template <typename... Args>
long Write(RegStore& store, const char* sql, const Args&... args)
{
    return Stmt(store, sql, args...).Run(ERROR_CANTWRITE);
}

// ---- what the user hears ----

// True the first time key comes up in this process.
bool FirstTime(const std::string& key);

// Logs a message the first time its key comes up in this process: a store
// that cannot be used is tried again on every call, the log says so once.
template <typename... Args>
void LogOnce(spdlog::level::level_enum level, const std::string& key, fmt::format_string<Args...> format,
             Args&&... args)
{
    if (FirstTime(key)) {
        spdlog::log(level, format, std::forward<Args>(args)...);
    }
}

// A store at path that cannot be opened: its settings cannot be read when
// there are any; else a first start cannot write its defaults.
void NoteOpenFailure(const std::string& path, const std::string& why);
// A write that failed for good (not a key deleted meanwhile, not bad
// arguments: a full disk, a read-only home) is a fault the user hears of;
// answers result.
long Failed(RegStore& store, long result, const std::string& why);
// What became of kept saves (RegSave.h); logged by the caller.
void TellSaveProgress(RegistryFault fault, const std::string& text);

} // namespace tw::detail
