// The rows of the registry store: statements and the key, value and
// transaction steps the key class and the writer of kept saves share.
// Internal to the registry stand-in; every function works on the caller's
// connection, used by one thread at a time.
#pragma once

#include "platform/RegSaves.h"
#include "platform/RegStore.h"
#include "platform/Registry.h"

#include <sqlite3.h>

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <thread>
#include <utility>
#include <vector>

namespace tw::detail {

// Resets a cached statement when the scope ends.
class Stmt {
public:
    Stmt(RegStore& store, const char* sql) : m_stmt(store.Prepare(sql)) {}
    ~Stmt()
    {
        if (m_stmt != nullptr) {
            sqlite3_reset(m_stmt);
            sqlite3_clear_bindings(m_stmt);
        }
    }
    Stmt(const Stmt&) = delete;
    Stmt& operator=(const Stmt&) = delete;

    bool Ok() const { return m_stmt != nullptr; }
    void Bind(int i, int64_t v) { sqlite3_bind_int64(m_stmt, i, v); }
    void Bind(int i, std::string_view v)
    {
        sqlite3_bind_text(m_stmt, i, v.data(), static_cast<int>(v.size()), SQLITE_TRANSIENT);
    }
    void BindBlob(int i, const void* data, uint32_t bytes)
    {
        // A zero-length blob must still be a blob, not NULL.
        static const char kEmpty = 0;
        sqlite3_bind_blob(m_stmt, i, bytes == 0 ? &kEmpty : data, static_cast<int>(bytes), SQLITE_TRANSIENT);
    }
    int Step() { return sqlite3_step(m_stmt); }
    int64_t Int(int col) const { return sqlite3_column_int64(m_stmt, col); }
    std::string Text(int col) const
    {
        const auto* p = reinterpret_cast<const char*>(sqlite3_column_text(m_stmt, col));
        return p == nullptr ? std::string() : std::string(p, static_cast<size_t>(sqlite3_column_bytes(m_stmt, col)));
    }
    const void* Blob(int col) const { return sqlite3_column_blob(m_stmt, col); }
    uint32_t Bytes(int col) const { return static_cast<uint32_t>(sqlite3_column_bytes(m_stmt, col)); }

private:
    sqlite3_stmt* m_stmt;
};


// ERROR_SUCCESS when the key row exists, ERROR_KEY_DELETED when not.
long CheckKey(RegStore& store, int64_t id);
// Looks up one child; found = false when there is none.
long FindChild(RegStore& store, int64_t parent, std::string_view name, int64_t& id, bool& found);
// The key at parts below parent: ERROR_FILE_NOT_FOUND when missing,
// ERROR_KEY_DELETED when parent itself is gone.
long Resolve(RegStore& store, int64_t parent, const std::vector<std::string_view>& parts, int64_t& id);

// Runs a read, trying again while the database is busy.
template <typename F>
long Read(RegStore& store, F&& body)
{
    long result = ERROR_BUSY;
    for (int attempt = 0; attempt < kAttempts; ++attempt) {
        if (attempt > 0) {
            std::this_thread::sleep_for(kRetryPause);
        }
        result = body();
        if (result != ERROR_BUSY || store.explicitTransaction) {
            break;
        }
    }
    return result;
}

// Makes one change atomically: in its own immediate transaction, waiting
// for another program's lock only a moment (kPromptBusyMs), or as a
// savepoint inside the transaction the store has open. rc and why say what
// SQLite answered when the store refused the change (rc stays SQLITE_OK when
// the change was refused for what it asked).
long WriteNow(RegStore& store, const std::function<long(RegStore&)>& body, int& rc, std::string& why);

std::vector<std::string_view> Parts(const sRegPath& path);
// The row of a key: its own id, or for a key made by a kept save (a
// negative id) the row its path names now, none until the save is written.
long RowOf(RegStore& store, int64_t id, int64_t& row);
// The key at parts below start, made where missing; created tells whether
// the last one was new.
long EnsureKey(RegStore& store, int64_t start, const std::vector<std::string_view>& parts, int64_t& id,
               bool& created);
// Sets a value saved at stamp; the value keeps a later stamp than any it
// replaces, so a write made now always counts as the newest.
long SetRow(RegStore& store, int64_t row, std::string_view name, uint32_t type, const void* data, uint32_t bytes,
            int64_t stamp);
// Deletes a value, or a key with everything below it, and records that it
// was deleted at stamp under its path (when the path is known: root != 0).
long DeleteValueRow(RegStore& store, int64_t row, const sRegPath& key, std::string_view name, int64_t stamp);
long DeleteTree(RegStore& store, int64_t row, const sRegPath& key, int64_t stamp);
// True when the store holds a change made after op was (by its stamp) to
// what op changes: a value set or deleted later, the key or a key above it
// deleted later, or, for a key op deletes, a value below it saved later.
long ChangedSince(RegStore& store, const sRegOp& op, bool& newer);
// Copies a value out as CRegKey::QueryValue answers it.
long CopyValue(uint32_t storedType, const void* blob, uint32_t size, uint32_t* type, void* data, uint32_t* bytes);
// The subkey names (by name) or value names and types (in order of
// creation) of a key, as the store has them and kept saves change them.
long ListSubkeys(RegStore& store, int64_t id, const sRegPath& path, std::vector<std::string>& names);
long ListValues(RegStore& store, int64_t id, const sRegPath& path,
                std::vector<std::pair<std::string, uint32_t>>& values);
// Whether a key exists, kept saves first: ERROR_SUCCESS or ERROR_FILE_NOT_FOUND.
long KeyExists(RegStore& store, const sRegPath& path);

} // namespace tw::detail
