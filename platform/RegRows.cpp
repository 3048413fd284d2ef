// The store's rows, each change on the caller's connection and inside its
// transaction; see RegRows.h.
#include "platform/RegRows.h"

#include "platform/RegSave.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstring>

namespace tw::detail {

// A missing row is an answer, not a failed read. The caller picks what an existing row means:
// DeleteValueRow passes ERROR_FILE_NOT_FOUND, so a missing value in a live key is told apart from
// a key that is gone.
long CheckKey(RegStore& store, int64_t id, long present)
{
    bool row = false;
    const long result = Stmt(store, "SELECT 1 FROM reg_keys WHERE id = ?1", id).Next(row, ERROR_CANTREAD);
    return result != ERROR_SUCCESS ? result : (row ? present : ERROR_KEY_DELETED);
}

// id is written only when a child is found. parent is taken by value, so the callers that walk a
// path can pass one variable as both parent and id.
long FindChild(RegStore& store, int64_t parent, std::string_view name, int64_t& id, bool& found)
{
    Stmt st(store, "SELECT id FROM reg_keys WHERE parent = ?1 AND name = ?2", parent, name);
    const long result = st.Next(found, ERROR_CANTREAD);
    if (found) {
        id = st.Int(0);
    }
    return result;
}

// Walks down one name at a time, so id holds the deepest key reached and names the wanted key only
// on ERROR_SUCCESS. With A at row 7 and no B below it, resolving A, B leaves id at 7 and answers
// ERROR_FILE_NOT_FOUND.
long Resolve(RegStore& store, int64_t parent, const std::vector<std::string_view>& parts, int64_t& id)
{
    id = parent;
    for (std::string_view part : parts) {
        bool found = false;
        long result = FindChild(store, id, part, id, found);
        if (result != ERROR_SUCCESS) {
            return result;
        }
        if (!found) {
            // Tell a missing key from a parent that was deleted meanwhile.
            return CheckKey(store, parent, ERROR_FILE_NOT_FOUND);
        }
    }
    // With no names to follow, no lookup has touched the database yet, so the parent's own row is
    // checked here.
    return parts.empty() ? CheckKey(store, parent) : ERROR_SUCCESS;
}

// The views point into path's own strings: path must outlive them and stay unchanged while they
// are used.
std::vector<std::string_view> Parts(const sRegPath& path)
{
    return {path.names.begin(), path.names.end()};
}

long RowOf(RegStore& store, int64_t id, int64_t& row)
{
    row = id;
    // A positive id is passed through without a look at the store, so success here does not prove
    // that the row still exists.
    if (id > 0) {
        return ERROR_SUCCESS;
    }
    sRegPath path;
    if (!PathOfKey(id, path)) {
        return ERROR_KEY_DELETED;
    }
    const std::vector<std::string_view> parts = Parts(path);
    const long result = Read(store, [&] { return Resolve(store, path.root, parts, row); });
    // The caller holds an id it was given earlier, so a path that leads nowhere is reported as a
    // key that is gone, not as one that was never found.
    return result == ERROR_FILE_NOT_FOUND ? ERROR_KEY_DELETED : result;
}

// Rows made before a failure are not taken back here; the caller's transaction or savepoint has to
// undo them.
long EnsureKey(RegStore& store, int64_t start, const std::vector<std::string_view>& parts, int64_t& id,
               bool& created)
{
    created = false;
    id = start;
    if (const long state = CheckKey(store, id); state != ERROR_SUCCESS) {
        return state;
    }
    for (std::string_view part : parts) {
        bool found = false;
        if (const long r = FindChild(store, id, part, id, found); r != ERROR_SUCCESS) {
            return r;
        }
        if (found) {
            created = false;
            continue;
        }
        if (const long r = Write(store, "INSERT INTO reg_keys(parent, name) VALUES (?1, ?2)", id, part);
            r != ERROR_SUCCESS) {
            return r;
        }
        // The rowid belongs to this connection's latest insert, so it is taken before the next
        // part inserts another row.
        id = sqlite3_last_insert_rowid(store.Db());
        created = true;
    }
    return ERROR_SUCCESS;
}

long SetRow(RegStore& store, int64_t row, std::string_view name, uint32_t type, const void* data, uint32_t bytes,
            int64_t stamp)
{
    // The update raises the stamp by at least one even when the clock went back: over a stored
    // stamp of 500, a write at 400 is kept as 501 and one at 900 as 900. Updating in place also
    // keeps the rowid, by which ListValues orders.
    return Write(store,
                 "INSERT INTO reg_values(key, name, type, data, stamp) VALUES (?1, ?2, ?3, ?4, ?5) "
                 "ON CONFLICT(key, name) DO UPDATE SET type = excluded.type, data = excluded.data, "
                 "stamp = max(excluded.stamp, reg_values.stamp + 1)",
                 row, name, static_cast<int64_t>(type), sBlob{data, bytes}, stamp);
}

namespace {

// How long a deletion is remembered: a save kept longer than this (a home
// read-only for weeks) may bring a value deleted meanwhile back.
constexpr int64_t kRememberDeletedNs = int64_t{30} * 24 * 3600 * 1000 * 1000 * 1000;

// The path as the deletions table names it: the root's id, then the names.
std::string DeletedPathText(const sRegPath& key)
{
    // Root 1 with the names App and View gives 1\App\View. ChangedSince builds its lookups with
    // the same function, so a change to this form would make the records already stored
    // unfindable.
    std::string text = std::to_string(key.root);
    for (const std::string& name : key.names) {
        text += '\\';
        text += name;
    }
    return text;
}

// Records a deletion at stamp (name null: the key itself), replacing an
// older record of the same, and forgets the ones past remembering.
long NoteDeleted(RegStore& store, const sRegPath& key, const std::string* name, int64_t stamp)
{
    // Root 0 stands for a path that is not known. Nothing can be recorded then, and the deletion
    // itself still counts as done.
    if (key.root == 0) {
        return ERROR_SUCCESS;
    }
    const std::string path = DeletedPathText(key);
    // IS also matches a null name, which = would not, so an earlier record of the key itself is
    // replaced too.
    const long result = Write(store, "DELETE FROM reg_deleted WHERE (path = ?1 AND name IS ?2) OR stamp < ?3", path,
                              name, stamp - kRememberDeletedNs);
    if (result != ERROR_SUCCESS) {
        return result;
    }
    return Write(store, "INSERT INTO reg_deleted(path, name, stamp) VALUES (?1, ?2, ?3)", path, name, stamp);
}

// The rows sql gives for the key id (?1), each added to list by add, then
// list changed as the kept saves change it.
template <typename List, typename Add>
long ListRows(RegStore& store, int64_t id, const sRegPath& path, const char* sql, List& list, Add&& add)
{
    int64_t row = 0;
    long result = RowOf(store, id, row);
    if (result == ERROR_SUCCESS) {
        result = Read(store, [&]() -> long {
            // A busy read runs this body again; without the clear, rows gathered by the broken-off
            // try would be listed twice.
            list.clear();
            return Stmt(store, sql, row).Each(ERROR_CANTREAD, add);
        });
    } else if (id < 0 && result == ERROR_KEY_DELETED) {
        // The read did not run, so list is still as the caller passed it, and the kept changes are
        // merged onto that.
        result = ERROR_SUCCESS; // made by a kept save only
    }
    if (result == ERROR_SUCCESS) {
        MergeKept(path, list);
    }
    return result;
}

} // namespace

long DeleteValueRow(RegStore& store, int64_t row, const sRegPath& key, std::string_view name, int64_t stamp)
{
    if (const long result = Write(store, "DELETE FROM reg_values WHERE key = ?1 AND name = ?2", row, name);
        result != ERROR_SUCCESS) {
        return result;
    }
    // The count is that of the latest delete, so it is read before NoteDeleted runs its own. A
    // value that was not there leaves no deletion record.
    if (sqlite3_changes(store.Db()) > 0) {
        const std::string deleted(name);
        return NoteDeleted(store, key, &deleted, stamp);
    }
    return CheckKey(store, row, ERROR_FILE_NOT_FOUND);
}

// The whole subtree goes in one statement; the values follow by cascade.
long DeleteTree(RegStore& store, int64_t row, const sRegPath& key, int64_t stamp)
{
    const long result = Write(store,
                              "DELETE FROM reg_keys WHERE id IN (WITH RECURSIVE tree(id) AS ("
                              "SELECT ?1 UNION ALL SELECT k.id FROM reg_keys k JOIN tree ON k.parent = tree.id) "
                              "SELECT id FROM tree)",
                              row);
    // One record for the top key is enough: ChangedSince looks up each key on the way down, so it
    // covers everything that was below.
    return result == ERROR_SUCCESS ? NoteDeleted(store, key, nullptr, stamp) : result;
}

// Gathers the latest stamp of whatever could overrule op, then compares once at the end. It reads
// the store as it is now, including what earlier changes of the same transaction did.
long ChangedSince(RegStore& store, const sRegOp& op, bool& newer)
{
    newer = false;
    int64_t latest = 0;
    long result = ERROR_SUCCESS;
    // Raises latest to the stamp of the row sql gives, when it gives one.
    const auto raise = [&](const char* sql, const auto&... args) {
        // After a failed read the later calls do nothing, so the first error is the one returned.
        if (result == ERROR_SUCCESS) {
            Stmt st(store, sql, args...);
            bool row = false;
            result = st.Next(row, ERROR_CANTREAD);
            if (row) {
                // max() gives a row even when nothing matches; its NULL reads as 0 in SQLite and
                // leaves latest alone.
                latest = std::max(latest, st.Int(0));
            }
        }
    };
    // The key or a key above it deleted.
    sRegPath above{op.key.root, {}};
    // For the key A\B below root 1 this asks for 1\A, then 1\A\B.
    for (const std::string& name : op.key.names) {
        above.names.push_back(name);
        raise("SELECT max(stamp) FROM reg_deleted WHERE path = ?1 AND name IS NULL", DeletedPathText(above));
    }
    int64_t row = 0;
    const long found = result == ERROR_SUCCESS ? Resolve(store, op.key.root, Parts(op.key), row) : result;
    // A missing key is no failure here: its deletion record may be what decides. row is then not
    // usable, hence the checks of found below.
    if (found != ERROR_SUCCESS && found != ERROR_FILE_NOT_FOUND && found != ERROR_KEY_DELETED) {
        return found;
    }
    if (op.kind == sRegOp::Kind::SetValue || op.kind == sRegOp::Kind::DeleteValue) {
        raise("SELECT max(stamp) FROM reg_deleted WHERE path = ?1 AND name = ?2", DeletedPathText(op.key), op.name);
        if (found == ERROR_SUCCESS) {
            raise("SELECT stamp FROM reg_values WHERE key = ?1 AND name = ?2", row, op.name);
        }
    } else if (op.kind == sRegOp::Kind::DeleteKey && found == ERROR_SUCCESS) {
        raise("WITH RECURSIVE tree(id) AS (SELECT ?1 UNION ALL SELECT k.id FROM reg_keys k JOIN tree "
              "ON k.parent = tree.id) SELECT max(v.stamp) FROM reg_values v JOIN tree ON v.key = tree.id",
              row);
    }
    // Equal stamps do not count as newer. Within one save, a key deleted at 100 does not block a
    // value set below it at 101.
    newer = result == ERROR_SUCCESS && latest > op.stamp;
    return result;
}

int64_t NewStamp()
{
    static std::atomic<int64_t> last{0};
    const int64_t now = std::chrono::duration_cast<std::chrono::nanoseconds>(
                            std::chrono::system_clock::now().time_since_epoch())
                            .count();
    int64_t seen = last.load();
    // A failed exchange reloads seen, so the next try builds on the other thread's stamp. With a
    // last stamp of 1000 and a clock at 990, the new one is 1001.
    while (!last.compare_exchange_weak(seen, std::max(now, seen + 1))) {
    }
    // A successful exchange leaves seen at the replaced value, so this gives again exactly what
    // was stored.
    return std::max(now, seen + 1);
}

long CopyValue(uint32_t storedType, const void* blob, uint32_t size, uint32_t* type, void* data, uint32_t* bytes)
{
    if (type != nullptr) {
        *type = storedType;
    }
    if (bytes == nullptr) {
        return ERROR_SUCCESS;
    }
    // The room is saved first because *bytes is overwritten with the real size even when the copy
    // fails. With room for 4 and a value of 10, the caller gets 10 and ERROR_MORE_DATA, and data
    // is untouched.
    const uint32_t room = *bytes;
    *bytes = size;
    if (data == nullptr) {
        return ERROR_SUCCESS;
    }
    if (size > room) {
        return ERROR_MORE_DATA;
    }
    // An empty value may come with a null blob, which memcpy must not be given even for zero
    // bytes.
    if (size > 0) {
        std::memcpy(data, blob, size);
    }
    return ERROR_SUCCESS;
}

long ListSubkeys(RegStore& store, int64_t id, const sRegPath& path, std::vector<std::string>& names)
{
    return ListRows(
        store, id, path, "SELECT name FROM reg_keys WHERE parent = ?1 ORDER BY name, id", names,
        [&](Stmt& st) { names.push_back(st.Text(0)); });
}

long ListValues(RegStore& store, int64_t id, const sRegPath& path,
                std::vector<std::pair<std::string, uint32_t>>& values)
{
    return ListRows(
        store, id, path, "SELECT name, type FROM reg_values WHERE key = ?1 ORDER BY rowid", values,
        [&](Stmt& st) { values.emplace_back(st.Text(0), static_cast<uint32_t>(st.Int(1))); });
}

long KeyExists(RegStore& store, const sRegPath& path)
{
    if (const Kept kept = KeptKey(path); kept != Kept::Unknown) {
        return kept == Kept::Present ? ERROR_SUCCESS : ERROR_FILE_NOT_FOUND;
    }
    int64_t row = 0;
    const std::vector<std::string_view> parts = Parts(path);
    return Read(store, [&] { return Resolve(store, path.root, parts, row); });
}

std::string KeptChangeName(const sRegOp& op)
{
    std::string what = DeletedPathText(op.key);
    // Cuts the root's number and the first separator: 1\App\View becomes App\View, and with a
    // value Size the result is App\View\Size. The writer compares these names as text to find
    // settings that a later save wrote after all.
    what.erase(0, what.find('\\') == std::string::npos ? what.size() : what.find('\\') + 1);
    return op.kind == sRegOp::Kind::DeleteKey ? what : what + "\\" + op.name;
}

// Changes are made in order, each judged against the store as the ones before it left it. On
// failure, replaced may already hold names, and the caller must roll back and discard them.
long ApplyKept(RegStore& store, const std::vector<sRegOp>& ops, int& rc, std::vector<std::string>& replaced)
{
    rc = SQLITE_OK;
    for (const sRegOp& op : ops) {
        bool newer = false;
        long result = ChangedSince(store, op, newer);
        if (result == ERROR_SUCCESS && newer) {
            // Another program saved this after the user did here: its
            // value stays, and the user here hears that this one did not.
            if (op.kind != sRegOp::Kind::CreateKey) {
                // A skipped CreateKey is not named, since a key alone is no setting the user would
                // miss.
                replaced.push_back(KeptChangeName(op));
            }
            continue;
        }
        const std::vector<std::string_view> parts = Parts(op.key);
        int64_t row = 0;
        bool created = false;
        const bool makes = op.kind == sRegOp::Kind::CreateKey || op.kind == sRegOp::Kind::SetValue;
        if (result == ERROR_SUCCESS && makes) {
            result = EnsureKey(store, op.key.root, parts, row, created);
            if (result == ERROR_SUCCESS && op.kind == sRegOp::Kind::SetValue) {
                result = SetRow(store, row, op.name, op.type, op.data.data(), static_cast<uint32_t>(op.data.size()),
                                op.stamp);
            }
        } else if (result == ERROR_SUCCESS) {
            // Gone already (another program deleted it meanwhile): nothing to do.
            result = Resolve(store, op.key.root, parts, row);
            if (result == ERROR_SUCCESS) {
                result = op.kind == sRegOp::Kind::DeleteKey ? DeleteTree(store, row, op.key, op.stamp)
                                                            : DeleteValueRow(store, row, op.key, op.name, op.stamp);
            }
            if (result == ERROR_FILE_NOT_FOUND || result == ERROR_KEY_DELETED) {
                result = ERROR_SUCCESS;
            }
        }
        if (result != ERROR_SUCCESS) {
            // Read before the caller's ROLLBACK replaces the connection's error code; the writer
            // decides from it whether to try the save again or drop it.
            rc = sqlite3_extended_errcode(store.Db());
            return result;
        }
    }
    return ERROR_SUCCESS;
}

} // namespace tw::detail
