// Opening the store: private files, the schema, a damaged store moved
// aside, a read-only store read from a copy; and each fault of the store
// told once per process, none lost for want of a handler. See RegStore.h.
#include "platform/RegStore.h"

#include "platform/Registry.h"
#include "platform/UserFile.h"
#include "platform/UserPaths.h"

#include <spdlog/spdlog.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <fcntl.h>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <sstream>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>
#include <utility>
#include <vector>

namespace tw {

using detail::LogOnce;
using detail::NoteOpenFailure;

namespace {

// 1: keys and values. 2: each value carries the time it was saved (ns since
// the epoch, at the user's OK), and keys and values deleted leave that time
// behind for a while, so that a save kept while the store could not be
// written never replaces what another program saved after it.
constexpr int kSchemaVersion = 2;

// AUTOINCREMENT keeps key ids from being reused, so a handle to a deleted key
// can never reach a key created later.
constexpr const char* kSchema = R"sql(
CREATE TABLE IF NOT EXISTS reg_keys(
    id INTEGER PRIMARY KEY AUTOINCREMENT,
    parent INTEGER REFERENCES reg_keys(id) ON DELETE CASCADE,
    name TEXT NOT NULL COLLATE NOCASE,
    UNIQUE(parent, name));
CREATE TABLE IF NOT EXISTS reg_values(
    key INTEGER NOT NULL REFERENCES reg_keys(id) ON DELETE CASCADE,
    name TEXT NOT NULL COLLATE NOCASE,
    type INTEGER NOT NULL,
    data BLOB NOT NULL,
    UNIQUE(key, name));
INSERT OR IGNORE INTO reg_keys(id, parent, name) VALUES (1, NULL, 'HKEY_CURRENT_USER');
INSERT OR IGNORE INTO reg_keys(id, parent, name) VALUES (2, NULL, 'HKEY_LOCAL_MACHINE');
)sql";

// From version 1 to 2. A deleted key is recorded with a NULL name.
constexpr const char* kSchemaStamps = R"sql(
ALTER TABLE reg_values ADD COLUMN stamp INTEGER NOT NULL DEFAULT 0;
CREATE TABLE IF NOT EXISTS reg_deleted(
    path TEXT NOT NULL COLLATE NOCASE,
    name TEXT COLLATE NOCASE,
    stamp INTEGER NOT NULL);
CREATE INDEX IF NOT EXISTS reg_deleted_path ON reg_deleted(path);
PRAGMA user_version = 2;
)sql";

constexpr const char* kStoreName = "registry.db";
// SQLite's own files beside the store, named by appending to its name.
constexpr const char* kWalSuffixes[] = {"-wal", "-shm"};
constexpr const char* kResetNoticeName = "registry-reset.txt";
// How a store on a read-only file system is opened to be read.
constexpr int kReadFile = SQLITE_OPEN_READONLY | SQLITE_OPEN_FULLMUTEX | SQLITE_OPEN_NOFOLLOW | SQLITE_OPEN_URI;
constexpr size_t kMaxNoticeBytes = 64 * 1024;

// This process moved a damaged store aside (TakeRegistryResetsMadeHere).
std::atomic<bool> g_resetHere{false};

// An flock on the store's folder (never on the store: see the header).
// Connections are opened and first read under the shared lock; a damaged
// store is moved aside under the exclusive one, so no connection opens the
// store by its name half-way through the move of its files.
class FolderLock {
public:
    FolderLock(const std::string& folder, int operation)
        : m_fd(::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC))
    {
        int rc = -1;
        while (m_fd >= 0 && (rc = ::flock(m_fd, operation)) != 0 && errno == EINTR) {
        }
        if (m_fd >= 0 && rc != 0) {
            ::close(m_fd);
            m_fd = -1;
        }
    }
    ~FolderLock()
    {
        if (m_fd >= 0) {
            ::close(m_fd);
        }
    }
    FolderLock(const FolderLock&) = delete;
    FolderLock& operator=(const FolderLock&) = delete;

    bool Held() const { return m_fd >= 0; }

private:
    int m_fd;
};

// A folder or file of this user that others could read or write is narrowed
// to mode; false for one that is not this user's or not of the kind wanted
// (a link, a device). A missing one is fine.
bool MakePrivate(const std::string& path, bool folder, mode_t mode)
{
    struct stat st {};
    if (::lstat(path.c_str(), &st) != 0) {
        return errno == ENOENT;
    }
    if ((folder ? !S_ISDIR(st.st_mode) : !S_ISREG(st.st_mode)) || st.st_uid != ::getuid()) {
        LogOnce(spdlog::level::err, "foreign:" + path, "Settings store: {} is not a {} of this user; not used", path,
                folder ? "folder" : "file");
        return false;
    }
    if ((st.st_mode & 077) != 0) {
        spdlog::warn("Settings store: other users could reach {} (mode {:04o}); made private ({:04o})", path,
                     st.st_mode & 07777, mode);
        if (::chmod(path.c_str(), mode) != 0) {
            LogOnce(spdlog::level::err, "chmod:" + path, "Settings store: {} could not be made private: {}", path,
                    std::strerror(errno));
            return false;
        }
    }
    return true;
}

// The store's folder, private and ours.
bool PrepareFolder(const std::string& folder)
{
    if (!MakePrivate(folder, true, 0700)) {
        return false;
    }
    if (!EnsurePrivateFolder(folder)) {
        LogOnce(spdlog::level::err, "folder:" + folder, "Settings store: the folder {} cannot be used", folder);
        return false;
    }
    return true;
}

// Makes the store file when it is missing, private from the start: mknod
// creates it with its mode and leaves no descriptor to close (a process-wide
// umask would narrow the files other threads create meanwhile). SQLite gives
// the WAL files it makes the store's own mode.
bool CreatePrivateFile(const std::string& path)
{
    if (::mknod(path.c_str(), S_IFREG | 0600, 0) != 0 && errno != EEXIST) {
        LogOnce(spdlog::level::err, "create:" + path, "Settings store: {} cannot be created: {}", path,
                std::strerror(errno));
        return false;
    }
    bool ok = MakePrivate(path, false, 0600);
    for (const char* suffix : kWalSuffixes) {
        ok = ok && MakePrivate(path + suffix, false, 0600);
    }
    return ok;
}

// "file:" URI of path for an unchanging file; the characters a URI gives a
// meaning to are escaped.
std::string ImmutableUri(const std::string& path)
{
    std::string uri = "file:";
    for (const char c : path) {
        const auto byte = static_cast<unsigned char>(c);
        if (c == '%' || c == '?' || c == '#' || byte < 0x21 || byte > 0x7e) {
            uri += fmt::format("%{:02X}", byte);
        } else {
            uri += c;
        }
    }
    return uri + "?immutable=1";
}

// The store on a read-only file system, with what its WAL holds, as a
// read-only database in memory that every connection of the process shares
// (one copy, taken when the first of them opens, freed with the last): a
// large store is not copied again for every thread's connection or every
// try of the writer. Nobody can change the store there, so the copy stays
// true until the file system can be written, when the connections go.
//
// A connection SQLite opens on the file for reading maps the store's
// shared-memory index read-only, and while it lives every other connection
// of this process to the store shares that index and cannot write either,
// also after the file system is writable again: so it lives only while the
// copy is taken. Without a WAL to read (the last program closed the store
// cleanly) or an index to read it with, no copy is made: the file is read as
// it stands, unchanging.
class ReadOnlyCopy {
public:
    // A connection to the process's copy of the store at path, made when
    // there is none; copy keeps the copy alive while the connection is used.
    static sqlite3* Connect(const std::string& path, std::shared_ptr<void>& copy, int& rc)
    {
        struct stat wal {};
        std::shared_ptr<ReadOnlyCopy> held;
        if (::lstat((path + kWalSuffixes[0]).c_str(), &wal) == 0 && wal.st_size > 0) {
            held = Live(path, rc);
        }
        sqlite3* db = nullptr;
        if (!held) {
            rc = sqlite3_open_v2(ImmutableUri(path).c_str(), &db, kReadFile, nullptr);
            return db;
        }
        rc = sqlite3_open_v2(held->m_uri.c_str(), &db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_URI | SQLITE_OPEN_FULLMUTEX,
                             nullptr);
        if (rc == SQLITE_OK) {
            rc = sqlite3_exec(db, "PRAGMA query_only=1", nullptr, nullptr, nullptr);
        }
        copy = std::move(held);
        return db;
    }

    ~ReadOnlyCopy() { sqlite3_close(m_holder); }
    ReadOnlyCopy(const ReadOnlyCopy&) = delete;
    ReadOnlyCopy& operator=(const ReadOnlyCopy&) = delete;

private:
    ReadOnlyCopy() = default;

    // The copy of path the process has, or a new one; null when the store
    // has no index to copy with (rc then tells nothing went wrong).
    static std::shared_ptr<ReadOnlyCopy> Live(const std::string& path, int& rc)
    {
        static auto* mutex = new std::mutex;
        static auto* copies = new std::map<std::string, std::weak_ptr<ReadOnlyCopy>>;
        std::lock_guard lock(*mutex);
        const std::string name = fmt::format("{}#{}", path, ::getpid());
        if (std::shared_ptr<ReadOnlyCopy> live = (*copies)[name].lock()) {
            rc = SQLITE_OK;
            return live;
        }
        static uint64_t counter = 0;
        std::shared_ptr<ReadOnlyCopy> made(new ReadOnlyCopy);
        made->m_uri = fmt::format("file:/tidewell-registry-copy-{}-{}?vfs=memdb", ::getpid(), ++counter);
        rc = sqlite3_open_v2(made->m_uri.c_str(), &made->m_holder,
                             SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_URI | SQLITE_OPEN_FULLMUTEX,
                             nullptr);
        if (rc != SQLITE_OK) {
            return nullptr;
        }
        sqlite3* file = nullptr;
        rc = sqlite3_open_v2(path.c_str(), &file, kReadFile, nullptr);
        if (rc == SQLITE_OK) {
            // VACUUM INTO writes a plain (not WAL) database, which a copy
            // in memory can use, and leaves the free pages behind.
            const std::string sql = "VACUUM INTO '" + made->m_uri + "'";
            rc = sqlite3_exec(file, sql.c_str(), nullptr, nullptr, nullptr);
        }
        sqlite3_close(file);
        if (rc != SQLITE_OK) {
            rc = SQLITE_OK;
            return nullptr;
        }
        (*copies)[name] = made;
        return made;
    }

    sqlite3* m_holder = nullptr;
    std::string m_uri;
};

// A connection to the existing file at path (never creating it: a store
// moved aside meanwhile must not come back with SQLite's default mode).
// A connection that only looks leaves the WAL as it found it when it
// closes: a damaged store is kept as it was, WAL files included.
//
// The WAL files stay beside the store when the last connection closes (the
// WAL emptied, the shared-memory index kept at its size). Opening a store
// in WAL mode needs that index at its full size, and a new one takes disk
// space: kept, the settings are still read when the disk is full. Only
// writes then fail, and they say so.
//
// On a read-only file system (copy given) the store is read as a copy in
// memory (ReadOnlyCopy), shared by the process's connections; *copy keeps
// it alive.
sqlite3* OpenConnection(const std::string& path, int& rc, bool onlyLooks = false,
                        std::shared_ptr<void>* copy = nullptr)
{
    sqlite3* db = nullptr;
    if (copy != nullptr) {
        db = ReadOnlyCopy::Connect(path, *copy, rc);
    } else {
        rc = sqlite3_open_v2(path.c_str(), &db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_FULLMUTEX | SQLITE_OPEN_NOFOLLOW,
                             nullptr);
    }
    if (rc != SQLITE_OK) {
        sqlite3_close(db);
        return nullptr;
    }
    sqlite3_busy_timeout(db, detail::kBusyTimeoutMs);
    sqlite3_extended_result_codes(db, 1);
    int persist = 1;
    sqlite3_file_control(db, "main", SQLITE_FCNTL_PERSIST_WAL, &persist);
    if (onlyLooks) {
        sqlite3_db_config(db, SQLITE_DBCONFIG_NO_CKPT_ON_CLOSE, 1, nullptr);
    }
    return db;
}

bool IsDamage(int rc)
{
    rc &= 0xff;
    return rc == SQLITE_CORRUPT || rc == SQLITE_NOTADB;
}

enum class Health { Sound, Damaged, Unknown };

// What a quick check of the store says; why holds SQLite's words when the
// answer is not Sound. Unknown: the check itself could not run (busy).
Health Check(const std::string& path, std::string& why)
{
    int rc = SQLITE_OK;
    sqlite3* db = OpenConnection(path, rc, true);
    if (db == nullptr) {
        why = sqlite3_errstr(rc);
        return IsDamage(rc) ? Health::Damaged : Health::Unknown;
    }
    Health health = Health::Unknown;
    sqlite3_stmt* stmt = nullptr;
    rc = sqlite3_prepare_v2(db, "PRAGMA quick_check", -1, &stmt, nullptr);
    if (rc == SQLITE_OK) {
        rc = sqlite3_step(stmt);
        if (rc == SQLITE_ROW) {
            const auto* first = reinterpret_cast<const char*>(sqlite3_column_text(stmt, 0));
            const bool ok = first != nullptr && std::strcmp(first, "ok") == 0;
            health = ok ? Health::Sound : Health::Damaged;
            why = first != nullptr ? first : "the quick check failed";
            // Its first finding, on one line.
            std::replace(why.begin(), why.end(), '\n', ' ');
        }
    }
    if (health == Health::Unknown) {
        health = IsDamage(rc) ? Health::Damaged : Health::Unknown;
        why = sqlite3_errmsg(db);
    }
    sqlite3_finalize(stmt);
    sqlite3_close(db);
    return health;
}

bool Exists(const std::string& path)
{
    struct stat st {};
    return ::lstat(path.c_str(), &st) == 0;
}

// Renames without ever replacing a file that is there.
bool MoveFile(const std::string& from, const std::string& to)
{
    if (::renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) == 0) {
        return true;
    }
    if (errno != EINVAL && errno != ENOSYS) {
        return false;
    }
    // A file system without the flag: a second name, then the first goes.
    return ::link(from.c_str(), to.c_str()) == 0 && ::unlink(from.c_str()) == 0;
}

std::string TimeStamp()
{
    const std::time_t now = std::time(nullptr);
    std::tm local {};
    ::localtime_r(&now, &local);
    char text[32] = {};
    std::strftime(text, sizeof text, "%Y%m%d-%H%M%S", &local);
    return text;
}

// Moves the store and its WAL files to a free "<store>.damaged-<date-time>"
// (its WAL files keep their suffixes, so the copy opens with them). The
// caller holds the store's exclusive lock. False when the store itself could
// not be moved.
bool MoveFiles(const std::string& path, std::string& movedTo)
{
    const std::string base = path + ".damaged-" + TimeStamp();
    for (int n = 1; n <= 100; ++n) {
        const std::string target = n == 1 ? base : base + "-" + std::to_string(n);
        if (Exists(target) || Exists(target + kWalSuffixes[0]) || Exists(target + kWalSuffixes[1])) {
            continue;
        }
        if (!MoveFile(path, target)) {
            if (errno == EEXIST) {
                continue;
            }
            spdlog::error("Settings store: {} could not be moved aside: {}", path, std::strerror(errno));
            return false;
        }
        movedTo = target;
        for (const char* suffix : kWalSuffixes) {
            if (Exists(path + suffix) && !MoveFile(path + suffix, target + suffix)) {
                spdlog::error("Settings store: {} could not be moved aside: {}", path + suffix, std::strerror(errno));
            }
        }
        return true;
    }
    spdlog::error("Settings store: no free name to move {} aside to", path);
    return false;
}

// Moves a damaged store aside, but only while no connection of any process
// has it open: each keeps a shared lock on the store for its life in WAL
// mode, so SQLite's own exclusive lock (taken through the connection's file,
// without reading the damaged content) is had only when nobody else is in.
bool MoveAsideWhenUnused(const std::string& path, std::string& movedTo)
{
    int rc = SQLITE_OK;
    sqlite3* db = OpenConnection(path, rc, true);
    if (db == nullptr) {
        return false;
    }
    bool moved = false;
    sqlite3_file* file = nullptr;
    if (sqlite3_file_control(db, "main", SQLITE_FCNTL_FILE_POINTER, &file) == SQLITE_OK && file != nullptr &&
        file->pMethods != nullptr) {
        if (file->pMethods->xLock(file, SQLITE_LOCK_SHARED) == SQLITE_OK) {
            if (file->pMethods->xLock(file, SQLITE_LOCK_EXCLUSIVE) == SQLITE_OK) {
                moved = MoveFiles(path, movedTo);
            }
            file->pMethods->xUnlock(file, SQLITE_LOCK_NONE);
        }
    }
    sqlite3_close(db);
    return moved;
}

void AddResetNotice(const std::string& folder, const std::string& movedTo)
{
    const std::string path = folder + "/" + kResetNoticeName;
    std::string why;
    const int fd = OpenUserFile(path, O_WRONLY | O_CREAT | O_APPEND, 0600, why, FolderLinks::Refuse);
    const std::string line = movedTo + "\n";
    if (fd < 0 || ::write(fd, line.data(), line.size()) != static_cast<ssize_t>(line.size())) {
        spdlog::error("Settings store: the notice of the reset could not be written to {}", path);
    }
    if (fd >= 0) {
        ::close(fd);
    }
}

// Under the folder's exclusive lock: checks again (another program may have
// replaced the store meanwhile) and moves a store still damaged aside. True
// when the store at path is sound or new now.
bool ReplaceDamaged(const std::string& folder, const std::string& path)
{
    FolderLock exclusive(folder, LOCK_EX);
    if (!exclusive.Held()) {
        return false;
    }
    std::string why;
    const Health health = Check(path, why);
    if (health != Health::Damaged) {
        return health == Health::Sound;
    }
    std::string movedTo;
    if (!MoveAsideWhenUnused(path, movedTo)) {
        LogOnce(spdlog::level::err, "in use:" + path,
                "Settings store: {} is damaged ({}) and still open in another program; used as it is until it ends",
                path, why);
        return false;
    }
    spdlog::error("Settings store: {} was damaged ({}); moved to {} and a new store was made; settings start afresh",
                  path, why, movedTo);
    AddResetNotice(folder, movedTo);
    g_resetHere = true;
    return CreatePrivateFile(path);
}

// The first connection of the process checks the store; a store found
// damaged but in use elsewhere is checked again by the next connection. The
// threads of the process wait for the check holding no lock of the folder,
// so the one checking can take it exclusively.
bool CheckOnce(const std::string& folder, const std::string& path)
{
    static auto* mutex = new std::mutex;
    static auto* checked = new std::set<std::string>;
    std::lock_guard lock(*mutex);
    if (checked->contains(path)) {
        return true;
    }
    Health health = Health::Unknown;
    {
        FolderLock shared(folder, LOCK_SH);
        if (!CreatePrivateFile(path)) {
            return false;
        }
        std::string why;
        health = Check(path, why);
    }
    if (health == Health::Damaged && ReplaceDamaged(folder, path)) {
        health = Health::Sound;
    }
    if (health == Health::Sound) {
        checked->insert(path);
    }
    return true;
}

} // namespace

namespace detail {

RegStore::~RegStore()
{
    for (auto& [sql, stmt] : m_statements) {
        sqlite3_finalize(stmt);
    }
    sqlite3_close(m_db);
}

sqlite3_stmt* RegStore::Prepare(const char* sql)
{
    auto it = m_statements.find(sql);
    if (it != m_statements.end()) {
        return it->second;
    }
    sqlite3_stmt* stmt = nullptr;
    if (sqlite3_prepare_v3(m_db, sql, -1, SQLITE_PREPARE_PERSISTENT, &stmt, nullptr) != SQLITE_OK) {
        return nullptr;
    }
    m_statements.emplace(sql, stmt);
    return stmt;
}

std::unique_ptr<RegStore> RegStore::Open(long& result)
{
    result = ERROR_CANTOPEN;
    const std::string folder = RegistryFolder();
    const std::string path = folder + "/" + kStoreName;
    // Whatever stops the store from opening is a fault the user hears of
    // (NoteOpenFailure); its words come from the log lines above or SQLite.
    auto fail = [&](long code, const std::string& why) -> std::unique_ptr<RegStore> {
        result = code;
        NoteOpenFailure(path, why);
        return nullptr;
    };
    if (!PrepareFolder(folder)) {
        return fail(ERROR_CANTOPEN, fmt::format("the folder {} is not private to this user or cannot be made", folder));
    }
    const std::string notOurs = fmt::format("{} is not a file of this user or cannot be made", path);
    if (!CheckOnce(folder, path)) {
        return fail(ERROR_CANTOPEN, notOurs);
    }
    FolderLock shared(folder, LOCK_SH);
    if (!CreatePrivateFile(path)) {
        return fail(ERROR_CANTOPEN, notOurs);
    }

    std::unique_ptr<RegStore> store(new RegStore);
    store->m_path = path;
    store->m_pid = ::getpid();
    int rc = SQLITE_OK;
    // A store moved aside by another program between the check and here is
    // made again once.
    const bool readOnly = FolderReadOnly(path);
    for (int attempt = 0; attempt < 2 && store->m_db == nullptr; ++attempt) {
        store->m_db = OpenConnection(path, rc, false, readOnly ? &store->m_copy : nullptr);
        if (store->m_db == nullptr && (rc & 0xff) == SQLITE_CANTOPEN && !CreatePrivateFile(path)) {
            return fail(ERROR_CANTOPEN, fmt::format("{} cannot be made", path));
        }
    }
    if (store->m_db == nullptr) {
        return fail(ERROR_CANTOPEN, sqlite3_errstr(rc));
    }
    rc = store->Configure(readOnly);
    if (rc == SQLITE_OK) {
        store->m_readOnly = readOnly;
        if (readOnly) {
            LogOnce(spdlog::level::warn, "readonly:" + path,
                    "Settings store: {} is on a read-only file system; it is read, and settings saved meanwhile are "
                    "kept until it can be written",
                    path);
        }
        result = ERROR_SUCCESS;
        return store;
    }
    return fail(IsBusy(rc) ? ERROR_BUSY : ERROR_CANTOPEN, sqlite3_errmsg(store->m_db));
}

int RegStore::BeginImmediate(int busyMs)
{
    sqlite3_busy_timeout(m_db, busyMs);
    const int rc = Exec("BEGIN IMMEDIATE");
    sqlite3_busy_timeout(m_db, kBusyTimeoutMs);
    return rc;
}

int RegStore::Refusal(std::string& why) const
{
    const int rc = sqlite3_extended_errcode(m_db);
    why = IsBusy(rc) ? "another program is writing to it" : sqlite3_errmsg(m_db);
    return rc;
}

bool RegStore::FolderReadOnly(const std::string& path)
{
    struct statvfs fs {};
    return ::statvfs(path.substr(0, path.rfind('/')).c_str(), &fs) == 0 && (fs.f_flag & ST_RDONLY) != 0;
}

int RegStore::UserVersion()
{
    int version = -1;
    sqlite3_stmt* stmt = nullptr;
    if (sqlite3_prepare_v2(m_db, "PRAGMA user_version", -1, &stmt, nullptr) == SQLITE_OK &&
        sqlite3_step(stmt) == SQLITE_ROW) {
        version = sqlite3_column_int(stmt, 0);
    }
    sqlite3_finalize(stmt);
    return version;
}

// WAL journal, foreign keys, and the schema when the store is new or older.
int RegStore::Configure(bool readOnly)
{
    const auto configure = [&] {
        int rc = Exec("PRAGMA journal_mode=WAL");
        if (rc == SQLITE_OK) {
            rc = Exec("PRAGMA synchronous=NORMAL; PRAGMA foreign_keys=ON; PRAGMA journal_size_limit=4194304");
        }
        int version = -1;
        if (rc == SQLITE_OK) {
            version = UserVersion();
            rc = version < 0 ? sqlite3_errcode(m_db) : SQLITE_OK;
        }
        // A copy of a read-only store is read as it is: nothing of what
        // an older schema lacks is read.
        if (rc == SQLITE_OK && version < kSchemaVersion && !readOnly) {
            rc = Exec("BEGIN IMMEDIATE");
            if (rc == SQLITE_OK) {
                rc = Exec(kSchema);
                // Read again inside the write lock: another program may
                // have moved the store on meanwhile.
                version = UserVersion();
                if (rc == SQLITE_OK && version < 2) {
                    rc = Exec(kSchemaStamps);
                }
                rc = rc == SQLITE_OK ? Exec("COMMIT") : rc;
                if (rc != SQLITE_OK) {
                    Exec("ROLLBACK");
                }
            }
        }
        return rc;
    };
    return Retry(configure, IsBusy);
}

void DropStale(std::unique_ptr<RegStore>& store)
{
    if (store && store->Pid() != ::getpid()) {
        // Reachable still, so leak checkers do not flag it.
        static auto* inherited = new std::vector<RegStore*>;
        inherited->push_back(store.release());
    }
    // A read-only one costs a statvfs a call.
    if (store && (store->Path() != RegistryDatabasePath() ||
                  (store->ReadOnly() && !RegStore::FolderReadOnly(store->Path())))) {
        store.reset();
    }
}

bool OpenIfNone(std::unique_ptr<RegStore>& store, long& result, int& rc, std::string& why)
{
    if (store) {
        return true;
    }
    store = RegStore::Open(result);
    if (!store) {
        rc = result == ERROR_BUSY ? SQLITE_BUSY : SQLITE_CANTOPEN;
        why = "the store cannot be opened";
        return false;
    }
    return true;
}

RegStore* ThreadStore(long& result)
{
    thread_local std::unique_ptr<RegStore> store;
    DropStale(store);
    if (!store) {
        store = RegStore::Open(result);
        if (!store) {
            return nullptr;
        }
    }
    result = ERROR_SUCCESS;
    return store.get();
}

} // namespace detail

std::vector<std::string> TakeRegistryResetNotices()
{
    std::vector<std::string> notices;
    const std::string path = RegistryFolder() + "/" + kResetNoticeName;
    // The rename claims the notices: of programs starting together, one
    // shows them.
    const std::string claimed = path + "." + std::to_string(::getpid());
    if (::rename(path.c_str(), claimed.c_str()) != 0) {
        return notices;
    }
    // Read only when it is a regular file of this user: a FIFO planted under
    // the name would hold a blocking open for ever.
    std::string text;
    std::string why;
    if (!ReadUserFile(claimed, kMaxNoticeBytes, text, why)) {
        text.clear();
    }
    ::unlink(claimed.c_str());
    std::istringstream lines(text);
    for (std::string line; std::getline(lines, line);) {
        if (!line.empty()) {
            notices.push_back(line);
        }
    }
    return notices;
}

std::vector<std::string> TakeRegistryResetsMadeHere()
{
    return g_resetHere.exchange(false) ? TakeRegistryResetNotices() : std::vector<std::string>{};
}

std::string RegistryResetNoticeText(const std::vector<std::string>& movedTo)
{
    std::string text = "The settings file was damaged and could not be read. Your settings were reset to their "
                       "defaults.\n\nThe damaged file was kept as:";
    for (const std::string& path : movedTo) {
        text += "\n" + path;
    }
    return text;
}

// ---- what the user hears ----

namespace {

// Faults the user must hear of, each kind told once per process: to the
// handler when one is set, else to the first one set later.
struct FaultState {
    std::mutex mutex;
    RegistryFaultHandler handler;
    bool seen[2] = {};
    bool told[2] = {};
    std::string text[2];
    // News of kept saves met while no handler was set: told to the next one
    // set while it still holds.
    std::optional<std::pair<RegistryFault, std::string>> progress;
};

FaultState& Faults()
{
    static auto* state = new FaultState;
    return *state;
}

void NoteFault(RegistryFault fault, const std::string& text)
{
    detail::LogOnce(spdlog::level::err, "fault:" + text, "Settings store: {}", text);
    FaultState& state = Faults();
    const auto kind = static_cast<size_t>(fault);
    RegistryFaultHandler handler;
    {
        std::lock_guard lock(state.mutex);
        if (state.seen[kind]) {
            return;
        }
        state.seen[kind] = true;
        state.text[kind] = text;
        if (state.handler) {
            state.told[kind] = true;
            handler = state.handler;
        }
    }
    if (handler) {
        handler(fault, text);
    }
}

// Settings are there when the store is anything but missing or the empty
// file a first start makes before it writes.
bool SettingsExist(const std::string& path)
{
    struct stat st {};
    if (::lstat(path.c_str(), &st) != 0) {
        return false;
    }
    return !(S_ISREG(st.st_mode) && st.st_size == 0 && st.st_uid == ::getuid());
}

} // namespace

namespace detail {

bool FirstTime(const std::string& key)
{
    static auto* mutex = new std::mutex;
    static auto* logged = new std::set<std::string>;
    std::lock_guard lock(*mutex);
    return logged->insert(key).second;
}

void NoteOpenFailure(const std::string& path, const std::string& why)
{
    if (SettingsExist(path)) {
        NoteFault(RegistryFault::Unreadable,
                  fmt::format("the settings in {} cannot be read ({}); default settings are in use and nothing "
                              "is saved until they can be read",
                              path, why));
    } else {
        NoteFault(RegistryFault::WriteFailed, fmt::format("the settings cannot be saved in {} ({})", path, why));
    }
}

long Failed(RegStore& store, long result, const std::string& why)
{
    if (result == ERROR_CANTWRITE || result == ERROR_BUSY) {
        NoteFault(RegistryFault::WriteFailed, fmt::format("settings could not be saved in {} ({})", store.Path(),
                                                          why.empty() ? sqlite3_errmsg(store.Db()) : why));
    }
    return result;
}

void TellSaveProgress(RegistryFault fault, const std::string& text)
{
    RegistryFaultHandler handler;
    {
        FaultState& state = Faults();
        std::lock_guard lock(state.mutex);
        handler = state.handler;
        if (!handler) {
            // Saves written before anyone heard they waited need no word.
            if (fault == RegistryFault::SavesWritten) {
                state.progress.reset();
            } else {
                state.progress.emplace(fault, text);
            }
        }
    }
    if (handler) {
        handler(fault, text);
    }
}

} // namespace detail

void SetRegistryFaultHandler(RegistryFaultHandler handler)
{
    FaultState& state = Faults();
    std::vector<std::pair<RegistryFault, std::string>> pending;
    {
        std::lock_guard lock(state.mutex);
        state.handler = handler;
        for (size_t kind = 0; handler && kind < 2; ++kind) {
            if (state.seen[kind] && !state.told[kind]) {
                state.told[kind] = true;
                pending.emplace_back(static_cast<RegistryFault>(kind), state.text[kind]);
            }
        }
        if (handler && state.progress) {
            pending.push_back(*state.progress);
            state.progress.reset();
        }
    }
    for (const auto& [fault, text] : pending) {
        handler(fault, text);
    }
}

bool CheckRegistryReadable(std::string& why)
{
    const std::string path = RegistryDatabasePath();
    long result = ERROR_CANTOPEN;
    std::unique_ptr<detail::RegStore> store = detail::RegStore::Open(result);
    if (store) {
        bool row = false;
        detail::Stmt(*store, "SELECT count(*) FROM reg_keys").Next(row, ERROR_CANTREAD);
        if (row) {
            return true;
        }
        detail::NoteOpenFailure(path, sqlite3_errmsg(store->Db()));
    }
    if (!SettingsExist(path)) {
        return true;
    }
    FaultState& state = Faults();
    std::lock_guard lock(state.mutex);
    why = state.text[static_cast<size_t>(RegistryFault::Unreadable)];
    return false;
}

} // namespace tw
