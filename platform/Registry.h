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
// CRegKey opens keys and reads and writes their values: a read gives the
// value or nothing with the fault (RegRead), every other call a RegResult,
// true when it worked, else carrying the fault; nothing throws.
// A key handle names a key row, not a path: a key deleted by anyone while it
// is open answers RegFault::KeyDeleted, and a key created again under the same
// path is a different key.
//
// Concurrency: any number of threads and processes may read and write at the
// same time, and start and end while others run; each write is atomic. A
// write never waits on another process for more than a moment: when the
// store is locked by another program (even one stopped with its save open),
// full or read-only, the write, or the whole save it belongs to, is kept
// by this process and written later, in order (see RegistryFault), and
// answers success; this process reads it back meanwhile. Each thread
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
#include <iosfwd>
#include <optional>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace tw {

// What a settings call ran into. The numbers are the store's own fault
// codes (the ones written to the log).
enum class RegFault : long {
    None = 0,
    NotFound = 2,       // no such key or value
    AccessDenied = 5,   // the key was not opened for this, or a key with subkeys
    BadKey = 6,         // no key open, or a bad parent
    BadData = 13,       // the value is not of the type asked for
    BadArgument = 87,   // a name or value too long, a path too deep, bad arguments
    Busy = 170,         // another program holds the store
    MoreData = 234,     // the value is longer than the reader takes
    NoMoreItems = 259,  // an enumeration past its end
    CantOpen = 1011,    // the store cannot be opened
    CantRead = 1012,
    CantWrite = 1013,
    KeyDeleted = 1018,  // the open key was deleted meanwhile
    Abandoned = 1223,   // a save given up by its caller
    NoTransaction = 6701,
};

// The result of a settings call that gives no value: true when it worked,
// else the fault.
class RegResult {
public:
    constexpr RegResult() = default;
    constexpr RegResult(RegFault fault) : m_fault(fault) {}

    constexpr bool Ok() const { return m_fault == RegFault::None; }
    constexpr explicit operator bool() const { return Ok(); }
    constexpr RegFault Fault() const { return m_fault; }
    // The fault's number, as logs and messages show it (0 when it worked).
    constexpr long Number() const { return static_cast<long>(m_fault); }
    constexpr bool operator==(const RegResult&) const = default;
    // The fault in words, for the log and the user.
    std::string Text() const;
    friend std::ostream& operator<<(std::ostream& out, const RegResult& result);

private:
    RegFault m_fault = RegFault::None;
};

// The result of a read: the value, or nothing with the fault.
template <typename T>
class RegRead : public std::optional<T> {
public:
    RegRead(T value) : std::optional<T>(std::move(value)) {}
    RegRead(RegFault fault) : m_fault(fault) {}
    RegRead(RegResult result) : m_fault(result.Fault()) {}

    RegFault Fault() const { return m_fault; }

private:
    RegFault m_fault = RegFault::None;
};

// A value as stored: its type and bytes.
struct sRegData {
    uint32_t type = 0;
    std::vector<uint8_t> bytes;
};

// Value types.
inline constexpr uint32_t REG_NONE = 0;
inline constexpr uint32_t REG_SZ = 1;
inline constexpr uint32_t REG_EXPAND_SZ = 2;
inline constexpr uint32_t REG_BINARY = 3;
inline constexpr uint32_t REG_DWORD = 4;

// Access rights asked for when opening a key. Queries and enumerating values
// need KEY_QUERY_VALUE, enumerating subkeys KEY_ENUMERATE_SUB_KEYS, setting
// and deleting values and subkeys KEY_SET_VALUE; otherwise AccessDenied.
inline constexpr uint32_t KEY_QUERY_VALUE = 0x0001;
inline constexpr uint32_t KEY_SET_VALUE = 0x0002;
inline constexpr uint32_t KEY_ENUMERATE_SUB_KEYS = 0x0008;
inline constexpr uint32_t KEY_READ = 0x20019;
inline constexpr uint32_t KEY_WRITE = 0x20006;
inline constexpr uint32_t KEY_ALL_ACCESS = 0xF003F;

// Limits: a longer name, a deeper path or a larger value is refused with
// RegFault::BadArgument.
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
// (RegFault::CantOpen).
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
// The same, but only when this process itself moved a store aside (else
// nothing, and the notices stay for another program): a program that
// cannot wait to have a window first (twconnect) tells of the reset it made,
// and leaves one made by another program to that one.
std::vector<std::string> TakeRegistryResetsMadeHere();
// What the user is told of the stores moved to movedTo (one path or more).
std::string RegistryResetNoticeText(const std::vector<std::string>& movedTo);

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
//
// A kept save never replaces what another program saved after the user's
// OK here (the later save wins, whichever is written first): such changes
// are left out, and SavesReplaced names them once per spell, before
// SavesWritten. Saves kept one after another are written as one.
enum class RegistryFault {
    Unreadable = 0,
    WriteFailed = 1,
    SavesKept = 2,
    SavesWritten = 3,
    SavesLost = 4,
    SavesReplaced = 5
};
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
}

class CRegTransaction {
public:
    CRegTransaction();
    // Rolls back when still active.
    ~CRegTransaction();
    CRegTransaction(const CRegTransaction&) = delete;
    CRegTransaction& operator=(const CRegTransaction&) = delete;

    // Opens the transaction's connection when needed and takes the write lock
    // (waiting up to the busy timeout). Busy when it stays locked.
    RegResult Begin();
    RegResult Commit();
    RegResult Rollback();
    bool IsActive() const { return m_active; }

private:
    friend class detail::RegAccess;
    std::unique_ptr<detail::RegStore> m_store;
    bool m_active = false;
};

// The thread's save under WriteSettings, which the UI stand-ins also use
// around a dialog's OK (Dialog.h); programs save with WriteSettings. While a
// CRegSave lives on a thread, every CRegKey used on that thread without a transaction of its own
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

    // Commits what the thread's save wrote so far; true when there was
    // nothing to commit.
    RegResult Commit();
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

// THE way a program saves settings: one save of settings that belong
// together, handed to the store as one batch, which answers with its status.
// writes makes the save's changes through CRegKey on this thread (keys
// without a transaction of their own); the store makes all of them or none
// (a reader, or the next start after a kill at any moment, finds all old or
// all new values). Answers Ok when the save was written, or kept to be
// written as soon as the store can take it (RegistrySavesKept tells which;
// the user is told, see RegistryFault); else the store's fault, and nothing
// of the save was made. writes answers false to give the save up: nothing
// of it is made, and the answer is RegFault::Abandoned. A save made inside
// another joins it: the outer one's answer is the answer for both, and one
// given up gives the outer one up with it. writes
// may show a dialog or a box: their loops hold no lock of the store.
[[nodiscard]] RegResult WriteSettings(const std::function<bool()>& writes);
// WriteSettings for a save whose caller has nothing to add when it fails:
// a write the store could not make has been told to the user (see
// RegistryFault), and a save writes gave up is the caller's own choice.
void WriteSettingsToldByStore(const std::function<bool()>& writes);

class CRegKey {
public:
    CRegKey() noexcept = default;
    // All operations of this key go through the transaction, which must
    // outlive the key's use; without an active transaction they answer
    // RegFault::NoTransaction.
    explicit CRegKey(CRegTransaction* transaction) noexcept : m_transaction(transaction) {}
    ~CRegKey() { Close(); }
    CRegKey(CRegKey&& other) noexcept;
    CRegKey& operator=(CRegKey&& other) noexcept;
    CRegKey(const CRegKey&) = delete;
    CRegKey& operator=(const CRegKey&) = delete;

    operator HKEY() const { return m_hKey; }
    bool IsOpen() const { return static_cast<bool>(m_hKey); }

    // Opens an existing key (parent: a root or an open key; an empty path
    // opens the parent itself). Closes whatever this object held first; the
    // key is open when the result is true.
    RegResult Open(HKEY parent, std::string_view keyPath, uint32_t access = KEY_READ | KEY_WRITE);
    // Opens the key, creating every missing key along the path atomically;
    // *created tells whether the key itself was new.
    RegResult Create(HKEY parent, std::string_view keyPath, uint32_t access = KEY_READ | KEY_WRITE,
                     bool* created = nullptr);
    void Close();

    // A value of any type as stored.
    RegRead<sRegData> ReadValue(std::string_view name);
    RegResult SetValue(std::string_view name, uint32_t type, const void* data, uint32_t bytes);

    // A REG_SZ or REG_EXPAND_SZ value ending in NUL (else BadData), without
    // its NUL. With maxChars, a value of more characters than that, its NUL
    // counted, is refused (MoreData).
    RegRead<std::string> ReadString(std::string_view name, uint32_t maxChars = 0);
    RegResult SetStringValue(std::string_view name, std::string_view value, uint32_t type = REG_SZ);

    // BadData unless the value is a 4-byte REG_DWORD.
    RegRead<uint32_t> ReadDword(std::string_view name);
    RegResult SetDWORDValue(std::string_view name, uint32_t value);

    // BadData unless the value is REG_BINARY.
    RegRead<std::vector<uint8_t>> ReadBinary(std::string_view name);
    RegResult SetBinaryValue(std::string_view name, const void* value, uint32_t bytes);

    // The name of the index-th subkey (in name order) or value (in order of
    // creation, its type in *type); NoMoreItems past the end.
    RegRead<std::string> SubkeyName(uint32_t index);
    RegRead<std::string> ValueName(uint32_t index, uint32_t* type = nullptr);

    RegResult DeleteValue(std::string_view name);
    // Deletes a subkey that has no subkeys of its own (AccessDenied
    // otherwise), with its values.
    RegResult DeleteSubKey(std::string_view subKeyPath);
    // Deletes a subkey with everything below it, atomically.
    RegResult RecurseDeleteKey(std::string_view subKeyPath);

private:
    // The connection a read uses: the key's transaction, the thread's open
    // save once it wrote, else the thread's own.
    detail::RegStore* Store(long& result) const;
    // The checks every value and enumeration call starts with, in order: an
    // open key, the access right, valid arguments, then (for a read) the
    // store.
    long BeginCall(uint32_t access, bool argumentsValid, detail::RegStore** store) const;
    long DeleteKey(std::string_view subKeyPath, bool recurse);
    // The value call in the store's codes: like the registry call it stands
    // in for, with data null the size is given in *bytes, and a buffer too
    // small answers that more data is there, with the size needed.
    long QueryRaw(std::string_view name, uint32_t* type, void* data, uint32_t* bytes);
    // Opens or creates (create) the key at path below parent.
    long OpenKey(HKEY parent, std::string_view keyPath, uint32_t access, bool create, bool* created);

    HKEY m_hKey{};
    uint32_t m_access = 0;
    CRegTransaction* m_transaction = nullptr;
};

} // namespace tw
