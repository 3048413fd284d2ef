// The registry stand-in: a hierarchical key/value store shared by every
// process of the user, kept in one SQLite database (WAL mode) in the folder
// RegistryFolder() names. Two roots, HKEY_CURRENT_USER and HKEY_LOCAL_MACHINE,
// live in the same store.
//
// Keys are addressed by paths of names separated by "\"; empty parts of a path
// are skipped. Key and value names compare without regard to ASCII case and
// keep the case they were created with. The empty value name is the key's
// default value. Values are typed byte blocks (REG_SZ, REG_DWORD, REG_BINARY,
// or any other type number stored as it is); REG_SZ is stored with its
// terminating NUL, as the original platform does.
//
// CRegKey has the shape of the familiar registry key class: every operation
// returns a Win32-style code (ERROR_SUCCESS on success) and nothing throws.
// A key handle names a key row, not a path: a key deleted by anyone while it
// is open answers ERROR_KEY_DELETED, and a key created again under the same
// path is a different key.
//
// Concurrency: any number of threads and processes may read and write at the
// same time, and start and end while others run; each write is atomic. A
// write never waits on another process for more than a moment: when the
// store is locked by another program (even one stopped with its save open),
// full or read-only, the write, or the whole save it belongs to, is kept
// by this process and written later, in order (see RegistryFault), and
// answers ERROR_SUCCESS; this process reads it back meanwhile. Each thread
// uses its own database connection. A CRegKey may move between threads but
// must not be used by two at once.
//
// A change is refused at once (and not kept) when it is wrong in itself: a
// key deleted, a missing value to delete, bad arguments, no access.
//
// CRegTransaction groups writes: a CRegKey constructed with a transaction does
// all its work on the transaction's own connection, seen by nobody else until
// Commit; it is never kept. Begin waits for the write lock up to the busy
// timeout. While a transaction is active it holds the store's write lock,
// so the same thread must not write through a key without that transaction
// meanwhile (it would find the store busy and keep the write for later).
//
// CRegSave makes one save of settings that belong together atomic without
// handing a transaction to every key: see below.
#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace tw {

// Result codes.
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

// Value types.
inline constexpr uint32_t REG_NONE = 0;
inline constexpr uint32_t REG_SZ = 1;
inline constexpr uint32_t REG_EXPAND_SZ = 2;
inline constexpr uint32_t REG_BINARY = 3;
inline constexpr uint32_t REG_DWORD = 4;

// Access rights asked for when opening a key. Queries and enumerating values
// need KEY_QUERY_VALUE, enumerating subkeys KEY_ENUMERATE_SUB_KEYS, setting
// and deleting values and subkeys KEY_SET_VALUE; otherwise ERROR_ACCESS_DENIED.
inline constexpr uint32_t KEY_QUERY_VALUE = 0x0001;
inline constexpr uint32_t KEY_SET_VALUE = 0x0002;
inline constexpr uint32_t KEY_CREATE_SUB_KEY = 0x0004;
inline constexpr uint32_t KEY_ENUMERATE_SUB_KEYS = 0x0008;
inline constexpr uint32_t KEY_NOTIFY = 0x0010;
inline constexpr uint32_t KEY_READ = 0x20019;
inline constexpr uint32_t KEY_WRITE = 0x20006;
inline constexpr uint32_t KEY_ALL_ACCESS = 0xF003F;

// Create's disposition.
inline constexpr uint32_t REG_CREATED_NEW_KEY = 1;
inline constexpr uint32_t REG_OPENED_EXISTING_KEY = 2;

// Limits: a longer name, a deeper path or a larger value is refused with
// ERROR_INVALID_PARAMETER.
inline constexpr size_t kRegMaxKeyNameLength = 255;
inline constexpr size_t kRegMaxValueNameLength = 16383;
inline constexpr size_t kRegMaxKeyDepth = 512;
inline constexpr size_t kRegMaxValueBytes = 1 << 20;

// A key handle: one of the roots or a key opened by a CRegKey. Only meaningful
// while that CRegKey stays open.
struct HKEY {
    int64_t id = 0;
    constexpr bool operator==(const HKEY&) const = default;
    constexpr explicit operator bool() const { return id != 0; }
};
inline constexpr HKEY HKEY_CURRENT_USER{1};
inline constexpr HKEY HKEY_LOCAL_MACHINE{2};

// Folder of the store: TidewellHomeFolder() ($TIDEWELL_HOME, else
// $XDG_CONFIG_HOME/tidewell, else ~/.config/tidewell), read on every new
// connection. A folder that another user owns or may write to is refused
// (ERROR_CANTOPEN).
std::string RegistryFolder();
// The database file in that folder; the folder (0700) and file (0600) are
// created on first use, and narrowed to those modes (with a line in the log)
// where others could reach them.
std::string RegistryDatabasePath();

// A store found damaged when a process first opened it is moved aside as
// "registry.db.damaged-<date-time>" (with its WAL files; never deleted) and
// a new, empty one is made. This answers where each store was moved since
// the last call, to one caller of one process only, so that the first
// program able to tell the user does so once.
std::vector<std::string> TakeRegistryResetNotices();

// What the user must be told of the store, because a program would
// otherwise run on defaults without a word or lose changes without one:
// settings that exist but cannot be read (a store of another user, one that
// cannot be opened on a full disk), and a write that failed (a full disk, a
// read-only home). Both are logged as well.
//
// A save the store cannot take at once (another program holds it, a full
// disk, a read-only home) is kept whole by the program and written when it
// can, in order, each in one transaction; the program's own reads see it
// meanwhile. SavesKept is told when one waits (at once for a failure, after
// a moment for a busy store), SavesWritten when all kept ones are written,
// SavesLost when the program ends before they could be: each once per spell.
enum class RegistryFault { Unreadable = 0, WriteFailed = 1, SavesKept = 2, SavesWritten = 3, SavesLost = 4 };
using RegistryFaultHandler = std::function<void(RegistryFault fault, const std::string& text)>;

// Unreadable and WriteFailed are told once per process, on the thread that
// met them; one met before a handler was set is told to the first handler
// set, at once, on the setting thread. The news of kept saves goes to the
// handler on any thread (the writer's among them), and is logged as well;
// news met with no handler set is told to the next one set, unless the
// saves were written meanwhile. An empty function removes the handler.
void SetRegistryFaultHandler(RegistryFaultHandler handler);

// True while a save of this process is kept, not yet written.
bool RegistrySavesKept();
// Waits up to wait for kept saves to be written; true when none is left.
bool WaitForRegistrySaves(std::chrono::milliseconds wait);
// At a program's end: waits up to wait, then gives up whatever is still
// kept (dropped, logged and told as SavesLost) and stops the writer after
// its current try. True when nothing was lost.
bool FinishRegistrySaves(std::chrono::milliseconds wait);

// Opens the store and reads from it. True when that works or when there are
// no settings yet (a first start, whose defaults are then written); false,
// with why, when settings exist but cannot be read.
bool CheckRegistryReadable(std::string& why);

namespace detail {
class RegStore;
class RegAccess;
struct sRegOp;
}

class CRegTransaction {
public:
    CRegTransaction();
    // Rolls back when still active.
    ~CRegTransaction();
    CRegTransaction(const CRegTransaction&) = delete;
    CRegTransaction& operator=(const CRegTransaction&) = delete;

    // Opens the transaction's connection when needed and takes the write lock
    // (waiting up to the busy timeout). ERROR_BUSY when it stays locked.
    long Begin();
    long Commit();
    long Rollback();
    bool IsActive() const { return m_active; }

private:
    friend class detail::RegAccess;
    std::unique_ptr<detail::RegStore> m_store;
    bool m_active = false;
};

// One save of settings that belong together. While a CRegSave lives on a
// thread, every CRegKey used on that thread without a transaction of its own
// works inside one transaction, so that a reader (or the next start after a
// kill at any moment) finds all old or all new values. The transaction begins
// with the first write and is committed when the outermost CRegSave of the
// thread ends; an inner one joins it. A thread with a save open must
// not use a CRegTransaction of its own meanwhile.
//
// The transaction holds the store's write lock, so nothing may wait for the
// user inside it: a modal box or dialog runs inside a Pause, which commits
// what is pending; until the Pause ends, the handlers that run in its loop
// make saves of their own and the save around it goes on afterwards in a new
// transaction. One exception joins the two: a save inside the Pause that
// calls HandOver (a dialog's OK that ended the dialog) leaves its writes open
// for the save around the Pause, so that "OK" and what the caller then
// writes from the dialog are one save.
//
// When the store will not take the save (locked by another program, full,
// read-only), at its first write or at any write or the commit after, the
// whole save is kept and written later as one. When the store cannot be
// opened at all, the writes go on one by one, as without a save. A write or
// commit that fails otherwise is told to the fault handler and answered.
class CRegSave {
public:
    CRegSave();
    // The outermost commits (or hands over); rolls back when an exception
    // unwinds it.
    ~CRegSave();
    CRegSave(const CRegSave&) = delete;
    CRegSave& operator=(const CRegSave&) = delete;

    // Commits what the thread's save wrote so far; ERROR_SUCCESS when there
    // was nothing to commit.
    long Commit();
    // Drops what the thread's save wrote since it was last committed (a save
    // that failed half-way), the writes of the saves it joined included.
    void Rollback();
    // At its end, leave the writes to the save around the Pause this save
    // runs in, when there is one (else commit as usual).
    void HandOver() { m_handOver = true; }

    // While one lives, the thread waits for the user: see above.
    class Pause {
    public:
        Pause();
        ~Pause();
        Pause(const Pause&) = delete;
        Pause& operator=(const Pause&) = delete;
    };

private:
    bool m_outermost;
    bool m_handOver = false;
};

// Runs writes as one save (a CRegSave around them): when writes answers
// false, everything the save wrote is rolled back. True when writes answered
// true and, for the outermost save, its commit went through or was kept for
// later (RegistrySavesKept tells which); false when anything failed.
bool SaveAsOne(const std::function<bool()>& writes);

class CRegKey {
public:
    CRegKey() noexcept = default;
    // All operations of this key go through the transaction, which must
    // outlive the key's use; without an active transaction they answer
    // ERROR_TRANSACTION_NOT_ACTIVE.
    explicit CRegKey(CRegTransaction* transaction) noexcept : m_transaction(transaction) {}
    ~CRegKey() { Close(); }
    CRegKey(CRegKey&& other) noexcept;
    CRegKey& operator=(CRegKey&& other) noexcept;
    CRegKey(const CRegKey&) = delete;
    CRegKey& operator=(const CRegKey&) = delete;

    operator HKEY() const { return m_hKey; }
    bool IsOpen() const { return static_cast<bool>(m_hKey); }

    // Opens an existing key (parent: a root or an open key; an empty path
    // opens the parent itself). Closes whatever this object held first.
    long Open(HKEY parent, std::string_view keyPath, uint32_t access = KEY_READ | KEY_WRITE);
    // Opens the key, creating every missing key along the path atomically.
    long Create(HKEY parent, std::string_view keyPath, uint32_t access = KEY_READ | KEY_WRITE,
                uint32_t* disposition = nullptr);
    long Close();

    // Raw value access like RegQueryValueEx/RegSetValueEx. With data null the
    // size is returned in *bytes; a buffer too small gives ERROR_MORE_DATA
    // with the size needed in *bytes. type may be null.
    long QueryValue(std::string_view name, uint32_t* type, void* data, uint32_t* bytes);
    long SetValue(std::string_view name, uint32_t type, const void* data, uint32_t bytes);

    // *chars: buffer size in characters on entry, characters stored including
    // the NUL on return. ERROR_INVALID_DATA unless the value is REG_SZ or
    // REG_EXPAND_SZ ending in NUL; ERROR_MORE_DATA when it does not fit.
    long QueryStringValue(std::string_view name, char* value, uint32_t* chars);
    // Same checks; the text without its terminating NUL.
    long QueryStringValue(std::string_view name, std::string& value);
    long SetStringValue(std::string_view name, std::string_view value, uint32_t type = REG_SZ);

    // ERROR_INVALID_DATA unless the value is a 4-byte REG_DWORD.
    long QueryDWORDValue(std::string_view name, uint32_t& value);
    long SetDWORDValue(std::string_view name, uint32_t value);

    // ERROR_INVALID_DATA unless the value is REG_BINARY.
    long QueryBinaryValue(std::string_view name, void* value, uint32_t* bytes);
    long QueryBinaryValue(std::string_view name, std::vector<uint8_t>& value);
    long SetBinaryValue(std::string_view name, const void* value, uint32_t bytes);

    // The index-th subkey (in name order) or value (in order of creation);
    // ERROR_NO_MORE_ITEMS past the end.
    long EnumKey(uint32_t index, std::string& name);
    long EnumValue(uint32_t index, std::string& name, uint32_t* type = nullptr);

    long DeleteValue(std::string_view name);
    // Deletes a subkey that has no subkeys of its own (ERROR_ACCESS_DENIED
    // otherwise), with its values.
    long DeleteSubKey(std::string_view subKeyPath);
    // Deletes a subkey with everything below it, atomically.
    long RecurseDeleteKey(std::string_view subKeyPath);

private:
    // The connection a read uses: the key's transaction, the thread's open
    // save once it wrote, else the thread's own.
    detail::RegStore* Store(long& result) const;
    // The checks every value and enumeration call starts with, in order: an
    // open key, the access right, valid arguments, then (for a read) the
    // store.
    long BeginCall(uint32_t access, bool argumentsValid, detail::RegStore** store) const;
    // Makes one change: in the key's transaction, in the thread's open save,
    // or on its own; kept for later when the store cannot take it now
    // (*kept tells). body makes it on a store inside a transaction.
    // check, when given, answers for a change that is kept what the store
    // would (a value or key to delete must be there).
    long Change(detail::sRegOp op, const std::function<long(detail::RegStore&)>& body,
                const std::function<long()>& check = {}, bool* kept = nullptr) const;
    long DeleteKey(std::string_view subKeyPath, bool recurse);
    // Opens or creates (create) the key at path below parent.
    long OpenKey(HKEY parent, std::string_view keyPath, uint32_t access, bool create, uint32_t* disposition);

    HKEY m_hKey{};
    uint32_t m_access = 0;
    CRegTransaction* m_transaction = nullptr;
};

} // namespace tw
