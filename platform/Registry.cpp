#include "platform/Registry.h"

#include "platform/RegStore.h"
#include "platform/UserPaths.h"

#include <spdlog/spdlog.h>
#include <sqlite3.h>

#include <cstring>
#include <exception>
#include <thread>
#include <unistd.h>

namespace tw {

using detail::IsBusy;
using detail::kAttempts;
using detail::kRetryPause;

namespace {

long Map(int rc, long otherwise)
{
    if (IsBusy(rc)) {
        return ERROR_BUSY;
    }
    if (rc == SQLITE_CONSTRAINT_FOREIGNKEY) {
        return ERROR_KEY_DELETED;
    }
    return otherwise;
}

// Splits a key path at "\", skipping empty parts, and checks the limits.
long SplitPath(std::string_view path, std::vector<std::string_view>& parts)
{
    parts.clear();
    size_t pos = 0;
    while (pos < path.size()) {
        size_t next = path.find('\\', pos);
        if (next == std::string_view::npos) {
            next = path.size();
        }
        if (next > pos) {
            std::string_view part = path.substr(pos, next - pos);
            if (part.size() > kRegMaxKeyNameLength || parts.size() >= kRegMaxKeyDepth) {
                return ERROR_INVALID_PARAMETER;
            }
            parts.push_back(part);
        }
        pos = next + 1;
    }
    return ERROR_SUCCESS;
}

bool ValidValueName(std::string_view name)
{
    return name.size() <= kRegMaxValueNameLength;
}

} // namespace

std::string RegistryFolder()
{
    return TidewellHomeFolder();
}

std::string RegistryDatabasePath()
{
    return RegistryFolder() + "/registry.db";
}

namespace detail {

namespace {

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
long CheckKey(RegStore& store, int64_t id)
{
    Stmt st(store, "SELECT 1 FROM reg_keys WHERE id = ?1");
    if (!st.Ok()) {
        return ERROR_CANTREAD;
    }
    st.Bind(1, id);
    int rc = st.Step();
    if (rc == SQLITE_ROW) {
        return ERROR_SUCCESS;
    }
    return rc == SQLITE_DONE ? ERROR_KEY_DELETED : Map(rc, ERROR_CANTREAD);
}

// Looks up one child; found = false when there is none.
long FindChild(RegStore& store, int64_t parent, std::string_view name, int64_t& id, bool& found)
{
    Stmt st(store, "SELECT id FROM reg_keys WHERE parent = ?1 AND name = ?2");
    if (!st.Ok()) {
        return ERROR_CANTREAD;
    }
    st.Bind(1, parent);
    st.Bind(2, name);
    int rc = st.Step();
    found = rc == SQLITE_ROW;
    if (found) {
        id = st.Int(0);
        return ERROR_SUCCESS;
    }
    return rc == SQLITE_DONE ? ERROR_SUCCESS : Map(rc, ERROR_CANTREAD);
}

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
            long parentState = CheckKey(store, parent);
            return parentState == ERROR_SUCCESS ? ERROR_FILE_NOT_FOUND : parentState;
        }
    }
    return parts.empty() ? CheckKey(store, parent) : ERROR_SUCCESS;
}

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

// A write that failed for good (not a key deleted meanwhile, not bad
// arguments) is a fault the user hears of.
long Failed(RegStore& store, long result, const char* why = nullptr)
{
    if (result == ERROR_CANTWRITE || result == ERROR_BUSY) {
        detail::NoteWriteFailure(store, why != nullptr ? why : sqlite3_errmsg(store.Db()));
    }
    return result;
}

// Runs a write atomically: in its own immediate transaction, or as a
// savepoint inside the caller's CRegTransaction. Tried again while busy.
template <typename F>
long Write(RegStore& store, F&& body)
{
    if (store.explicitTransaction) {
        if (store.Exec("SAVEPOINT reg_op") != SQLITE_OK) {
            return Failed(store, ERROR_CANTWRITE);
        }
        long result = body();
        if (result != ERROR_SUCCESS) {
            store.Exec("ROLLBACK TO reg_op");
        }
        store.Exec("RELEASE reg_op");
        return result;
    }
    long result = ERROR_BUSY;
    for (int attempt = 0; attempt < kAttempts; ++attempt) {
        if (attempt > 0) {
            std::this_thread::sleep_for(kRetryPause);
        }
        int rc = store.Exec("BEGIN IMMEDIATE");
        if (rc != SQLITE_OK) {
            result = Map(rc, ERROR_CANTWRITE);
            if (result == ERROR_BUSY) {
                continue;
            }
            return Failed(store, result);
        }
        result = body();
        if (result == ERROR_SUCCESS) {
            rc = store.Exec("COMMIT");
            if (rc == SQLITE_OK) {
                return ERROR_SUCCESS;
            }
            result = Map(rc, ERROR_CANTWRITE);
        }
        const std::string why = sqlite3_errmsg(store.Db());
        store.Exec("ROLLBACK");
        if (result != ERROR_BUSY) {
            return Failed(store, result, why.c_str());
        }
    }
    return Failed(store, result);
}

} // namespace

// Drops a connection that came through fork() from the parent without
// touching it; it stays reachable so leak checkers do not flag it.
void AbandonInherited(std::unique_ptr<RegStore>& store)
{
    static auto* inherited = new std::vector<RegStore*>;
    inherited->push_back(store.release());
}

namespace {

// The connection of the calling thread, opened on first use and again when
// the store's folder changed. A connection inherited through fork() belongs
// to the parent and is left alone (SQLite forbids using it in the child).
RegStore* ThreadStore(long& result)
{
    thread_local std::unique_ptr<RegStore> store;
    if (store && store->Pid() != ::getpid()) {
        AbandonInherited(store);
    }
    if (store && store->Path() != RegistryDatabasePath()) {
        store.reset();
    }
    if (!store) {
        store = RegStore::Open(result);
        if (!store) {
            return nullptr;
        }
    }
    result = ERROR_SUCCESS;
    return store.get();
}

} // namespace
} // namespace detail

using detail::RegStore;

// ---- CRegTransaction ----

CRegTransaction::CRegTransaction() = default;

CRegTransaction::~CRegTransaction()
{
    if (m_active) {
        Rollback();
    }
}

long CRegTransaction::Begin()
{
    if (m_active) {
        return ERROR_INVALID_HANDLE;
    }
    if (m_store && m_store->Pid() != ::getpid()) {
        detail::AbandonInherited(m_store);
    }
    // A transaction kept for the next save follows the store's folder, as
    // the thread's own connection does.
    if (m_store && m_store->Path() != RegistryDatabasePath()) {
        m_store.reset();
    }
    if (!m_store) {
        long result = ERROR_CANTOPEN;
        m_store = RegStore::Open(result);
        if (!m_store) {
            return result;
        }
    }
    long result = ERROR_BUSY;
    for (int attempt = 0; attempt < kAttempts; ++attempt) {
        if (attempt > 0) {
            std::this_thread::sleep_for(kRetryPause);
        }
        int rc = m_store->Exec("BEGIN IMMEDIATE");
        if (rc == SQLITE_OK) {
            m_active = true;
            m_store->explicitTransaction = true;
            return ERROR_SUCCESS;
        }
        result = Map(rc, ERROR_CANTWRITE);
        if (result != ERROR_BUSY) {
            break;
        }
    }
    return detail::Failed(*m_store, result);
}

long CRegTransaction::Commit()
{
    if (!m_active) {
        return ERROR_TRANSACTION_NOT_ACTIVE;
    }
    int rc = m_store->Exec("COMMIT");
    if (rc != SQLITE_OK) {
        detail::Failed(*m_store, Map(rc, ERROR_CANTWRITE), sqlite3_errstr(rc));
        // A failed commit leaves nothing half-written: roll back explicitly
        // so the connection is usable again.
        m_store->Exec("ROLLBACK");
    }
    m_active = false;
    m_store->explicitTransaction = false;
    return rc == SQLITE_OK ? ERROR_SUCCESS : Map(rc, ERROR_CANTWRITE);
}

long CRegTransaction::Rollback()
{
    if (!m_active) {
        return ERROR_TRANSACTION_NOT_ACTIVE;
    }
    m_store->Exec("ROLLBACK");
    m_active = false;
    m_store->explicitTransaction = false;
    return ERROR_SUCCESS;
}

// ---- CRegSave ----

namespace {

// The saves of a thread: its transaction, how many CRegSave objects live
// since the innermost Pause began, and for each open Pause how many lived
// around it.
struct sThreadSave {
    CRegTransaction transaction;
    int depth = 0;
    std::vector<int> paused;
    // Beginning failed: the rest of this save is written one by one.
    bool unavailable = false;
};

sThreadSave& ThreadSave()
{
    thread_local sThreadSave save;
    return save;
}

long CommitThreadSave(sThreadSave& save)
{
    if (!save.transaction.IsActive()) {
        return ERROR_SUCCESS;
    }
    long result = save.transaction.Commit();
    if (result != ERROR_SUCCESS) {
        spdlog::error("Settings store: a save could not be written (error {}); the values stay as they were", result);
    }
    return result;
}

} // namespace

CRegSave::CRegSave() : m_outermost(ThreadSave().depth == 0)
{
    ++ThreadSave().depth;
}

CRegSave::~CRegSave()
{
    sThreadSave& save = ThreadSave();
    --save.depth;
    if (!m_outermost) {
        return;
    }
    if (std::uncaught_exceptions() > 0) {
        Rollback();
    } else if (!(m_handOver && !save.paused.empty() && save.paused.back() > 0)) {
        CommitThreadSave(save);
    }
    save.unavailable = false;
}

long CRegSave::Commit()
{
    return CommitThreadSave(ThreadSave());
}

void CRegSave::Rollback()
{
    sThreadSave& save = ThreadSave();
    if (save.transaction.IsActive()) {
        save.transaction.Rollback();
    }
}

CRegSave::Pause::Pause()
{
    sThreadSave& save = ThreadSave();
    CommitThreadSave(save);
    save.paused.push_back(save.depth);
    save.depth = 0;
}

CRegSave::Pause::~Pause()
{
    sThreadSave& save = ThreadSave();
    save.depth = save.paused.back();
    save.paused.pop_back();
    if (save.depth == 0) {
        CommitThreadSave(save); // handed over to nobody
    }
}

CRegTransaction* CRegSave::Current(bool write)
{
    sThreadSave& save = ThreadSave();
    // A transaction handed over stays in use until its save ends.
    if (save.transaction.IsActive()) {
        return &save.transaction;
    }
    // Reads before the first write need no lock: the transaction, and with
    // it the store's write lock, begins with the first write.
    if (save.depth == 0 || save.unavailable || !write) {
        return nullptr;
    }
    if (const long result = save.transaction.Begin(); result != ERROR_SUCCESS) {
        // Once is enough: every later key would wait the busy timeout again.
        save.unavailable = true;
        spdlog::warn("Settings store: a save could not begin as one (error {}); its values are written one by one",
                     result);
        return nullptr;
    }
    return &save.transaction;
}

// ---- CRegKey ----

CRegKey::CRegKey(CRegKey&& other) noexcept
    : m_hKey(other.m_hKey), m_access(other.m_access), m_transaction(other.m_transaction)
{
    other.m_hKey = {};
    other.m_access = 0;
}

CRegKey& CRegKey::operator=(CRegKey&& other) noexcept
{
    if (this != &other) {
        Close();
        m_hKey = other.m_hKey;
        m_access = other.m_access;
        m_transaction = other.m_transaction;
        other.m_hKey = {};
        other.m_access = 0;
    }
    return *this;
}

RegStore* CRegKey::Store(long& result, bool write) const
{
    if (m_transaction != nullptr) {
        if (!m_transaction->m_active) {
            result = ERROR_TRANSACTION_NOT_ACTIVE;
            return nullptr;
        }
        result = ERROR_SUCCESS;
        return m_transaction->m_store.get();
    }
    if (CRegTransaction* save = CRegSave::Current(write)) {
        result = ERROR_SUCCESS;
        return save->m_store.get();
    }
    return detail::ThreadStore(result);
}

long CRegKey::BeginCall(uint32_t access, bool argumentsValid, RegStore*& store) const
{
    if (!m_hKey) {
        return ERROR_INVALID_HANDLE;
    }
    if ((m_access & access) == 0) {
        return ERROR_ACCESS_DENIED;
    }
    if (!argumentsValid) {
        return ERROR_INVALID_PARAMETER;
    }
    long result = ERROR_CANTOPEN;
    store = Store(result, access == KEY_SET_VALUE);
    return store != nullptr ? ERROR_SUCCESS : result;
}

long CRegKey::Close()
{
    m_hKey = {};
    m_access = 0;
    return ERROR_SUCCESS;
}

long CRegKey::Open(HKEY parent, std::string_view keyPath, uint32_t access)
{
    Close();
    if (!parent) {
        return ERROR_INVALID_HANDLE;
    }
    std::vector<std::string_view> parts;
    if (long result = SplitPath(keyPath, parts); result != ERROR_SUCCESS) {
        return result;
    }
    long result = ERROR_CANTOPEN;
    RegStore* store = Store(result, false);
    if (store == nullptr) {
        return result;
    }
    int64_t id = 0;
    result = detail::Read(*store, [&] { return detail::Resolve(*store, parent.id, parts, id); });
    if (result == ERROR_SUCCESS) {
        m_hKey = HKEY{id};
        m_access = access;
    }
    return result;
}

long CRegKey::Create(HKEY parent, std::string_view keyPath, uint32_t access, uint32_t* disposition)
{
    Close();
    if (!parent) {
        return ERROR_INVALID_HANDLE;
    }
    std::vector<std::string_view> parts;
    if (long result = SplitPath(keyPath, parts); result != ERROR_SUCCESS) {
        return result;
    }
    long result = ERROR_CANTOPEN;
    RegStore* store = Store(result);
    if (store == nullptr) {
        return result;
    }
    int64_t id = 0;
    bool created = false;
    result = detail::Write(*store, [&]() -> long {
        created = false;
        id = parent.id;
        long state = detail::CheckKey(*store, id);
        if (state != ERROR_SUCCESS) {
            return state;
        }
        for (std::string_view part : parts) {
            bool found = false;
            if (long r = detail::FindChild(*store, id, part, id, found); r != ERROR_SUCCESS) {
                return r;
            }
            if (found) {
                created = false;
                continue;
            }
            detail::Stmt st(*store, "INSERT INTO reg_keys(parent, name) VALUES (?1, ?2)");
            if (!st.Ok()) {
                return ERROR_CANTWRITE;
            }
            st.Bind(1, id);
            st.Bind(2, part);
            int rc = st.Step();
            if (rc != SQLITE_DONE) {
                return Map(rc, ERROR_CANTWRITE);
            }
            id = sqlite3_last_insert_rowid(store->Db());
            created = true;
        }
        return ERROR_SUCCESS;
    });
    if (result == ERROR_SUCCESS) {
        m_hKey = HKEY{id};
        m_access = access;
        if (disposition != nullptr) {
            *disposition = created ? REG_CREATED_NEW_KEY : REG_OPENED_EXISTING_KEY;
        }
    }
    return result;
}

long CRegKey::QueryValue(std::string_view name, uint32_t* type, void* data, uint32_t* bytes)
{
    RegStore* store = nullptr;
    const bool valid = (data == nullptr || bytes != nullptr) && ValidValueName(name);
    if (const long state = BeginCall(KEY_QUERY_VALUE, valid, store); state != ERROR_SUCCESS) {
        return state;
    }
    return detail::Read(*store, [&]() -> long {
        detail::Stmt st(*store, "SELECT type, data FROM reg_values WHERE key = ?1 AND name = ?2");
        if (!st.Ok()) {
            return ERROR_CANTREAD;
        }
        st.Bind(1, m_hKey.id);
        st.Bind(2, name);
        int rc = st.Step();
        if (rc == SQLITE_DONE) {
            long state = detail::CheckKey(*store, m_hKey.id);
            return state == ERROR_SUCCESS ? ERROR_FILE_NOT_FOUND : state;
        }
        if (rc != SQLITE_ROW) {
            return Map(rc, ERROR_CANTREAD);
        }
        if (type != nullptr) {
            *type = static_cast<uint32_t>(st.Int(0));
        }
        uint32_t size = st.Bytes(1);
        const void* blob = st.Blob(1);
        if (bytes == nullptr) {
            return ERROR_SUCCESS;
        }
        uint32_t room = *bytes;
        *bytes = size;
        if (data == nullptr) {
            return ERROR_SUCCESS;
        }
        if (size > room) {
            return ERROR_MORE_DATA;
        }
        if (size > 0) {
            std::memcpy(data, blob, size);
        }
        return ERROR_SUCCESS;
    });
}

long CRegKey::SetValue(std::string_view name, uint32_t type, const void* data, uint32_t bytes)
{
    RegStore* store = nullptr;
    const bool valid = (data != nullptr || bytes == 0) && bytes <= kRegMaxValueBytes && ValidValueName(name);
    if (const long state = BeginCall(KEY_SET_VALUE, valid, store); state != ERROR_SUCCESS) {
        return state;
    }
    return detail::Write(*store, [&]() -> long {
        detail::Stmt st(*store,
                        "INSERT INTO reg_values(key, name, type, data) VALUES (?1, ?2, ?3, ?4) "
                        "ON CONFLICT(key, name) DO UPDATE SET type = excluded.type, data = excluded.data");
        if (!st.Ok()) {
            return ERROR_CANTWRITE;
        }
        st.Bind(1, m_hKey.id);
        st.Bind(2, name);
        st.Bind(3, static_cast<int64_t>(type));
        st.BindBlob(4, data, bytes);
        int rc = st.Step();
        return rc == SQLITE_DONE ? ERROR_SUCCESS : Map(rc, ERROR_CANTWRITE);
    });
}

long CRegKey::QueryStringValue(std::string_view name, char* value, uint32_t* chars)
{
    if (chars == nullptr) {
        return ERROR_INVALID_PARAMETER;
    }
    uint32_t type = REG_NONE;
    uint32_t size = *chars;
    long result = QueryValue(name, &type, value, &size);
    if (result != ERROR_SUCCESS && result != ERROR_MORE_DATA) {
        return result;
    }
    if (type != REG_SZ && type != REG_EXPAND_SZ) {
        return ERROR_INVALID_DATA;
    }
    *chars = size;
    if (result == ERROR_SUCCESS && value != nullptr && size > 0 && value[size - 1] != '\0') {
        return ERROR_INVALID_DATA;
    }
    return result;
}

long CRegKey::QueryStringValue(std::string_view name, std::string& value)
{
    uint32_t type = REG_NONE;
    uint32_t size = 0;
    long result = QueryValue(name, &type, nullptr, &size);
    if (result != ERROR_SUCCESS) {
        return result;
    }
    if (type != REG_SZ && type != REG_EXPAND_SZ) {
        return ERROR_INVALID_DATA;
    }
    // The value may change between the two reads; try again a few times.
    for (int attempt = 0; attempt < kAttempts; ++attempt) {
        std::string buffer(size, '\0');
        uint32_t got = size;
        result = QueryValue(name, &type, buffer.data(), &got);
        if (result == ERROR_MORE_DATA) {
            size = got;
            continue;
        }
        if (result != ERROR_SUCCESS) {
            return result;
        }
        if (type != REG_SZ && type != REG_EXPAND_SZ) {
            return ERROR_INVALID_DATA;
        }
        if (got > 0 && buffer[got - 1] != '\0') {
            return ERROR_INVALID_DATA;
        }
        buffer.resize(got > 0 ? got - 1 : 0);
        value = std::move(buffer);
        return ERROR_SUCCESS;
    }
    return result;
}

long CRegKey::SetStringValue(std::string_view name, std::string_view value, uint32_t type)
{
    if (type != REG_SZ && type != REG_EXPAND_SZ) {
        return ERROR_INVALID_PARAMETER;
    }
    if (value.size() >= kRegMaxValueBytes) {
        return ERROR_INVALID_PARAMETER;
    }
    std::string stored(value);
    stored.push_back('\0');
    return SetValue(name, type, stored.data(), static_cast<uint32_t>(stored.size()));
}

long CRegKey::QueryDWORDValue(std::string_view name, uint32_t& value)
{
    uint32_t type = REG_NONE;
    uint32_t data = 0;
    uint32_t size = sizeof(data);
    long result = QueryValue(name, &type, &data, &size);
    if (result == ERROR_MORE_DATA) {
        return ERROR_INVALID_DATA;
    }
    if (result != ERROR_SUCCESS) {
        return result;
    }
    if (type != REG_DWORD || size != sizeof(data)) {
        return ERROR_INVALID_DATA;
    }
    value = data;
    return ERROR_SUCCESS;
}

long CRegKey::SetDWORDValue(std::string_view name, uint32_t value)
{
    return SetValue(name, REG_DWORD, &value, sizeof(value));
}

long CRegKey::QueryBinaryValue(std::string_view name, void* value, uint32_t* bytes)
{
    if (bytes == nullptr) {
        return ERROR_INVALID_PARAMETER;
    }
    uint32_t type = REG_NONE;
    long result = QueryValue(name, &type, value, bytes);
    if (result != ERROR_SUCCESS && result != ERROR_MORE_DATA) {
        return result;
    }
    return type == REG_BINARY ? result : ERROR_INVALID_DATA;
}

long CRegKey::QueryBinaryValue(std::string_view name, std::vector<uint8_t>& value)
{
    uint32_t size = 0;
    long result = QueryBinaryValue(name, nullptr, &size);
    for (int attempt = 0; result == ERROR_SUCCESS && attempt < kAttempts; ++attempt) {
        std::vector<uint8_t> buffer(size);
        uint32_t got = size;
        result = QueryBinaryValue(name, buffer.data(), &got);
        if (result == ERROR_MORE_DATA) {
            size = got;
            result = ERROR_SUCCESS;
            continue;
        }
        if (result == ERROR_SUCCESS) {
            buffer.resize(got);
            value = std::move(buffer);
        }
        return result;
    }
    return result == ERROR_SUCCESS ? ERROR_MORE_DATA : result;
}

long CRegKey::SetBinaryValue(std::string_view name, const void* value, uint32_t bytes)
{
    return SetValue(name, REG_BINARY, value, bytes);
}

long CRegKey::EnumKey(uint32_t index, std::string& name)
{
    RegStore* store = nullptr;
    if (const long state = BeginCall(KEY_ENUMERATE_SUB_KEYS, true, store); state != ERROR_SUCCESS) {
        return state;
    }
    return detail::Read(*store, [&]() -> long {
        detail::Stmt st(*store, "SELECT name FROM reg_keys WHERE parent = ?1 ORDER BY name, id LIMIT 1 OFFSET ?2");
        if (!st.Ok()) {
            return ERROR_CANTREAD;
        }
        st.Bind(1, m_hKey.id);
        st.Bind(2, static_cast<int64_t>(index));
        int rc = st.Step();
        if (rc == SQLITE_ROW) {
            name = st.Text(0);
            return ERROR_SUCCESS;
        }
        if (rc != SQLITE_DONE) {
            return Map(rc, ERROR_CANTREAD);
        }
        long state = detail::CheckKey(*store, m_hKey.id);
        return state == ERROR_SUCCESS ? ERROR_NO_MORE_ITEMS : state;
    });
}

long CRegKey::EnumValue(uint32_t index, std::string& name, uint32_t* type)
{
    RegStore* store = nullptr;
    if (const long state = BeginCall(KEY_QUERY_VALUE, true, store); state != ERROR_SUCCESS) {
        return state;
    }
    return detail::Read(*store, [&]() -> long {
        detail::Stmt st(*store,
                        "SELECT name, type FROM reg_values WHERE key = ?1 ORDER BY rowid LIMIT 1 OFFSET ?2");
        if (!st.Ok()) {
            return ERROR_CANTREAD;
        }
        st.Bind(1, m_hKey.id);
        st.Bind(2, static_cast<int64_t>(index));
        int rc = st.Step();
        if (rc == SQLITE_ROW) {
            name = st.Text(0);
            if (type != nullptr) {
                *type = static_cast<uint32_t>(st.Int(1));
            }
            return ERROR_SUCCESS;
        }
        if (rc != SQLITE_DONE) {
            return Map(rc, ERROR_CANTREAD);
        }
        long state = detail::CheckKey(*store, m_hKey.id);
        return state == ERROR_SUCCESS ? ERROR_NO_MORE_ITEMS : state;
    });
}

long CRegKey::DeleteValue(std::string_view name)
{
    RegStore* store = nullptr;
    if (const long state = BeginCall(KEY_SET_VALUE, ValidValueName(name), store); state != ERROR_SUCCESS) {
        return state;
    }
    return detail::Write(*store, [&]() -> long {
        detail::Stmt st(*store, "DELETE FROM reg_values WHERE key = ?1 AND name = ?2");
        if (!st.Ok()) {
            return ERROR_CANTWRITE;
        }
        st.Bind(1, m_hKey.id);
        st.Bind(2, name);
        int rc = st.Step();
        if (rc != SQLITE_DONE) {
            return Map(rc, ERROR_CANTWRITE);
        }
        if (sqlite3_changes(store->Db()) > 0) {
            return ERROR_SUCCESS;
        }
        long state = detail::CheckKey(*store, m_hKey.id);
        return state == ERROR_SUCCESS ? ERROR_FILE_NOT_FOUND : state;
    });
}

namespace {

long DeleteKey(HKEY key, uint32_t access, std::string_view path, bool recurse,
               detail::RegStore* store)
{
    if (!key) {
        return ERROR_INVALID_HANDLE;
    }
    if ((access & KEY_SET_VALUE) == 0) {
        return ERROR_ACCESS_DENIED;
    }
    std::vector<std::string_view> parts;
    if (long result = SplitPath(path, parts); result != ERROR_SUCCESS) {
        return result;
    }
    // Deleting the key itself (or a root) through an empty path is refused.
    if (parts.empty()) {
        return ERROR_INVALID_PARAMETER;
    }
    return detail::Write(*store, [&]() -> long {
        int64_t id = 0;
        if (long r = detail::Resolve(*store, key.id, parts, id); r != ERROR_SUCCESS) {
            return r;
        }
        if (!recurse) {
            detail::Stmt children(*store, "SELECT 1 FROM reg_keys WHERE parent = ?1 LIMIT 1");
            if (!children.Ok()) {
                return ERROR_CANTWRITE;
            }
            children.Bind(1, id);
            int rc = children.Step();
            if (rc == SQLITE_ROW) {
                return ERROR_ACCESS_DENIED;
            }
            if (rc != SQLITE_DONE) {
                return Map(rc, ERROR_CANTWRITE);
            }
        }
        // The whole subtree goes in one statement; the values follow by
        // cascade.
        detail::Stmt st(*store,
                        "DELETE FROM reg_keys WHERE id IN (WITH RECURSIVE tree(id) AS ("
                        "SELECT ?1 UNION ALL SELECT k.id FROM reg_keys k JOIN tree ON k.parent = tree.id) "
                        "SELECT id FROM tree)");
        if (!st.Ok()) {
            return ERROR_CANTWRITE;
        }
        st.Bind(1, id);
        int rc = st.Step();
        return rc == SQLITE_DONE ? ERROR_SUCCESS : Map(rc, ERROR_CANTWRITE);
    });
}

} // namespace

long CRegKey::DeleteSubKey(std::string_view subKeyPath)
{
    long result = ERROR_CANTOPEN;
    RegStore* store = m_hKey ? Store(result) : nullptr;
    if (m_hKey && store == nullptr) {
        return result;
    }
    return DeleteKey(m_hKey, m_access, subKeyPath, false, store);
}

long CRegKey::RecurseDeleteKey(std::string_view subKeyPath)
{
    long result = ERROR_CANTOPEN;
    RegStore* store = m_hKey ? Store(result) : nullptr;
    if (m_hKey && store == nullptr) {
        return result;
    }
    return DeleteKey(m_hKey, m_access, subKeyPath, true, store);
}

} // namespace tw
