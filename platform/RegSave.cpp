// Each change is atomic and a save lands whole or not at all, written now
// or kept whole for later; kept saves are written whole, in order, never
// over a newer value, and never dropped without a line in the log. See
// RegSave.h.
#include "platform/RegSave.h"

#include <spdlog/spdlog.h>

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <deque>
#include <exception>
#include <map>
#include <mutex>
#include <thread>
#include <unistd.h>
#include <unordered_map>
#include <utility>

namespace tw {

using detail::IsBusy;
using detail::RegAccess;
using detail::RegStore;

namespace detail {

long RegAccess::Begin(CRegTransaction& transaction, int busyMs, int& rc, std::string& why)
{
    rc = SQLITE_OK;
    if (transaction.m_active) {
        return ERROR_INVALID_HANDLE;
    }
    // A transaction kept for the next save follows the store's folder, as
    // the thread's own connection does.
    std::unique_ptr<RegStore>& store = transaction.m_store;
    DropStale(store);
    if (long result = ERROR_CANTOPEN; !OpenIfNone(store, result, rc, why)) {
        return result;
    }
    rc = store->BeginImmediate(busyMs);
    if (rc == SQLITE_OK) {
        transaction.m_active = true;
        store->explicitTransaction = true;
        return ERROR_SUCCESS;
    }
    rc = store->Refusal(why);
    return Map(rc, ERROR_CANTWRITE);
}

long RegAccess::Commit(CRegTransaction& transaction, int& rc, std::string& why)
{
    rc = SQLITE_OK;
    if (!transaction.m_active) {
        return ERROR_TRANSACTION_NOT_ACTIVE;
    }
    RegStore& store = *transaction.m_store;
    if (store.Exec("COMMIT") != SQLITE_OK) {
        rc = store.Refusal(why);
        // A failed commit leaves nothing half-written: roll back explicitly
        // so the connection is usable again.
        store.Exec("ROLLBACK");
    }
    transaction.m_active = false;
    store.explicitTransaction = false;
    return rc == SQLITE_OK ? ERROR_SUCCESS : Map(rc, ERROR_CANTWRITE);
}

sThreadSave& ThreadSave()
{
    thread_local sThreadSave save;
    return save;
}

// ---- where a change goes ----

namespace {

// ChangeInSave's answer for a change the thread's save does not take: it is
// made on its own.
constexpr long kNotInSave = -1;

// Makes one change atomically: in its own immediate transaction, waiting
// for another program's lock only a moment (kPromptBusyMs), or as a
// savepoint inside the transaction the store has open. rc and why say what
// SQLite answered when the store refused the change (rc stays SQLITE_OK when
// the change was refused for what it asked).
long WriteNow(RegStore& store, const ChangeBody& body, int& rc, std::string& why)
{
    rc = SQLITE_OK;
    const auto refused = [&](long result) {
        if (result == ERROR_CANTWRITE || result == ERROR_BUSY) {
            rc = store.Refusal(why);
        }
        return result;
    };
    if (store.explicitTransaction) {
        if (store.Exec("SAVEPOINT reg_op") != SQLITE_OK) {
            return refused(ERROR_CANTWRITE);
        }
        const long result = refused(body(store));
        if (result != ERROR_SUCCESS) {
            store.Exec("ROLLBACK TO reg_op");
        }
        store.Exec("RELEASE reg_op");
        return result;
    }
    if (const int begun = store.BeginImmediate(kPromptBusyMs); begun != SQLITE_OK) {
        return refused(Map(begun, ERROR_CANTWRITE));
    }
    long result = body(store);
    if (result == ERROR_SUCCESS) {
        const int committed = store.Exec("COMMIT");
        if (committed == SQLITE_OK) {
            return ERROR_SUCCESS;
        }
        result = Map(committed, ERROR_CANTWRITE);
    }
    refused(result);
    store.Exec("ROLLBACK");
    return result;
}

// What a change to be kept answers: what the store would (check), or
// success when nothing needs to be there; kept tells it is to be kept.
long KeptAnswer(const KeptCheck& check, bool& kept)
{
    const long result = check ? check() : ERROR_SUCCESS;
    kept = result == ERROR_SUCCESS;
    return result;
}

// Keeps a change the store would not take: why it would not, and whether it
// was only busy.
using Keep = std::function<void(const std::string& why, bool busy)>;

// Makes a change now; when the store refuses it, keep (when given, and the
// refusal is one a save is kept through) keeps it instead, and it answers
// as made. Any other refusal by the store is a fault the user hears of.
long WriteOrKeep(RegStore& store, const ChangeBody& body, const Keep& keep, bool& kept)
{
    int rc = SQLITE_OK;
    std::string why;
    const long result = WriteNow(store, body, rc, why);
    if (result == ERROR_SUCCESS || rc == SQLITE_OK) {
        return result; // made, or refused for what it asked, not by the store
    }
    if (!keep || !Keepable(rc)) {
        return Failed(store, result, why);
    }
    keep(why, IsBusy(rc));
    kept = true;
    return ERROR_SUCCESS;
}

// A change in the caller's own transaction: it holds the lock, and hears of
// a failure from the result as well as the fault report. Never kept.
long ChangeInTransaction(CRegTransaction& transaction, const ChangeBody& body)
{
    if (!transaction.IsActive()) {
        return ERROR_TRANSACTION_NOT_ACTIVE;
    }
    RegStore& store = *RegAccess::Store(transaction);
    int rc = SQLITE_OK;
    std::string why;
    const long result = WriteNow(store, body, rc, why);
    return result == ERROR_SUCCESS ? result : Failed(store, result, why);
}

// The save's first change: its transaction begins, or, behind saves kept
// before it or when the store will not take it, it becomes a kept save.
// False when the store cannot begin one at all: the rest of the save is
// then written one by one.
bool OpenSave(sThreadSave& save)
{
    if (RegistrySavesKept()) {
        save.kept = KeepOpenSave({}, {}, true); // behind the saves kept before it, in order
        return true;
    }
    int rc = SQLITE_OK;
    std::string why;
    if (RegAccess::Begin(save.transaction, kPromptBusyMs, rc, why) == ERROR_SUCCESS) {
        return true;
    }
    if (Keepable(rc)) {
        save.kept = KeepOpenSave({}, why, IsBusy(rc));
        return true;
    }
    // Once is enough: the rest of the save is written one by one.
    save.unavailable = true;
    spdlog::warn("Settings store: a save could not begin as one ({}); its values are written one by one", why);
    return false;
}

// A change made while the thread has a save open (CRegSave); kNotInSave
// when the save does not take it (op is then left as it was).
long ChangeInSave(sThreadSave& save, sRegOp& op, const ChangeBody& body, bool keepable, const KeptCheck& check,
                  bool& kept)
{
    const bool first = save.kept == 0 && !save.transaction.IsActive() && !save.unavailable && keepable;
    if (first && !OpenSave(save)) {
        return kNotInSave;
    }
    if (save.kept != 0) {
        // It joins the kept save when the store would take it; a change that
        // cannot be kept answers as for a key deleted.
        const long result = keepable ? KeptAnswer(check, kept) : ERROR_KEY_DELETED;
        if (kept) {
            AddToKeptSave(save.kept, std::move(op));
        }
        return result;
    }
    if (!save.transaction.IsActive()) {
        return kNotInSave; // written one by one
    }
    // In the save's transaction, recorded should its commit fail. When the
    // store will not take it, the whole save so far is kept instead and
    // written when the store takes it: a savepoint alone would leave the
    // save half-made.
    const auto keepSave = [&](const std::string& why, bool busy) {
        save.transaction.Rollback();
        std::vector<sRegOp> ops = std::exchange(save.recorded, {});
        ops.push_back(std::move(op));
        save.kept = KeepOpenSave(std::move(ops), why, busy);
    };
    const long result = WriteOrKeep(*RegAccess::Store(save.transaction), body,
                                    keepable ? Keep(keepSave) : Keep(), kept);
    if (result == ERROR_SUCCESS && !kept) {
        save.recorded.push_back(std::move(op));
    }
    return result;
}

// A change on its own: behind saves kept before it, or at once, kept when
// the store will not take it now.
long ChangeAlone(sRegOp op, const ChangeBody& body, bool keepable, const KeptCheck& check, bool& kept)
{
    if (keepable && RegistrySavesKept()) {
        const long result = KeptAnswer(check, kept);
        if (kept) {
            KeepSave({std::move(op)}, {}, true);
        }
        return result;
    }
    long result = ERROR_CANTOPEN;
    RegStore* store = ThreadStore(result);
    if (store == nullptr) {
        return result;
    }
    const auto keepAlone = [&](const std::string& why, bool busy) { KeepSave({std::move(op)}, why, busy); };
    return WriteOrKeep(*store, body, keepable ? Keep(keepAlone) : Keep(), kept);
}

// Ends the thread's save: a kept one is closed (the writer may take it), a
// transaction is committed, and one whose commit the store refused for
// want of space or a lock is kept whole instead.
long CommitThreadSave(sThreadSave& save)
{
    std::vector<sRegOp> recorded = std::exchange(save.recorded, {});
    if (save.kept != 0) {
        CloseKeptSave(std::exchange(save.kept, 0));
        return ERROR_SUCCESS;
    }
    if (!save.transaction.IsActive()) {
        return ERROR_SUCCESS;
    }
    int rc = SQLITE_OK;
    std::string why;
    const long result = RegAccess::Commit(save.transaction, rc, why);
    if (result == ERROR_SUCCESS) {
        return result;
    }
    if (Keepable(rc)) {
        KeepSave(std::move(recorded), why, IsBusy(rc));
        return ERROR_SUCCESS;
    }
    Failed(*RegAccess::Store(save.transaction), result, why);
    spdlog::error("Settings store: a save could not be written (error {}); the values stay as they were", result);
    return result;
}

} // namespace

long MakeChange(CRegTransaction* transaction, sRegOp op, const ChangeBody& body, const KeptCheck& check, bool* kept)
{
    // A change that cannot be kept (a key whose path is not known here)
    // answers the store's refusal.
    const bool keepable = op.key.root != 0;
    bool keptNow = false;
    long result = kNotInSave;
    sThreadSave& save = ThreadSave();
    if (transaction != nullptr) {
        result = ChangeInTransaction(*transaction, body);
    } else if (save.depth > 0 || save.transaction.IsActive() || save.kept != 0) {
        result = ChangeInSave(save, op, body, keepable, check, keptNow);
    }
    if (result == kNotInSave) {
        result = ChangeAlone(std::move(op), body, keepable, check, keptNow);
    }
    if (kept != nullptr) {
        *kept = keptNow;
    }
    return result;
}

} // namespace detail

// ---- CRegTransaction ----

CRegTransaction::CRegTransaction() = default;

CRegTransaction::~CRegTransaction()
{
    Rollback();
}

RegResult CRegTransaction::Begin()
{
    int rc = SQLITE_OK;
    std::string why;
    // Tried again: SQLite answers some conflicts (WAL recovery) at once
    // instead of calling the busy handler.
    const long result = detail::Retry([&] { return RegAccess::Begin(*this, detail::kBusyTimeoutMs, rc, why); },
                                      [&](long answer) { return answer == ERROR_BUSY && m_store; });
    if (result == ERROR_SUCCESS || !m_store || result == ERROR_INVALID_HANDLE) {
        return ResultOf(result);
    }
    return ResultOf(detail::Failed(*m_store, result, why));
}

RegResult CRegTransaction::Commit()
{
    int rc = SQLITE_OK;
    std::string why;
    const long result = RegAccess::Commit(*this, rc, why);
    if (rc != SQLITE_OK) {
        detail::Failed(*m_store, result, why);
    }
    return ResultOf(result);
}

RegResult CRegTransaction::Rollback()
{
    if (!m_active) {
        return RegFault::NoTransaction;
    }
    m_store->Exec("ROLLBACK");
    m_active = false;
    m_store->explicitTransaction = false;
    return {};
}

// ---- CRegSave ----

CRegSave::CRegSave() : m_outermost(detail::ThreadSave().depth == 0)
{
    ++detail::ThreadSave().depth;
}

CRegSave::~CRegSave()
{
    detail::sThreadSave& save = detail::ThreadSave();
    --save.depth;
    if (!m_outermost) {
        return;
    }
    if (std::uncaught_exceptions() > 0 || save.givenUp) {
        Rollback();
    } else if (!(m_handOver && !save.paused.empty() && save.paused.back().depth > 0)) {
        detail::CommitThreadSave(save);
    }
    save.unavailable = false;
    save.givenUp = false;
}

RegResult CRegSave::Commit()
{
    detail::sThreadSave& save = detail::ThreadSave();
    if (save.givenUp) {
        Rollback();
        return RegFault::Abandoned;
    }
    return ResultOf(detail::CommitThreadSave(save));
}

void CRegSave::Rollback()
{
    detail::sThreadSave& save = detail::ThreadSave();
    if (save.kept != 0) {
        detail::DropKeptSave(std::exchange(save.kept, 0));
    }
    save.transaction.Rollback(); // when it is active
    save.recorded.clear();
    // A joined save that gives up gives up the one it joined.
    if (!m_outermost) {
        save.givenUp = true;
    }
}

CRegSave::Pause::Pause()
{
    detail::sThreadSave& save = detail::ThreadSave();
    if (!save.givenUp) {
        detail::CommitThreadSave(save);
    }
    save.paused.push_back({save.depth, save.givenUp});
    save.depth = 0;
    save.givenUp = false;
}

CRegSave::Pause::~Pause()
{
    detail::sThreadSave& save = detail::ThreadSave();
    save.depth = save.paused.back().depth;
    save.givenUp = save.paused.back().givenUp;
    save.paused.pop_back();
    if (save.depth == 0) {
        detail::CommitThreadSave(save); // handed over to nobody
    }
}

RegResult WriteSettings(const std::function<bool()>& writes)
{
    CRegSave save;
    if (!writes()) {
        save.Rollback();
        return RegFault::Abandoned;
    }
    // Inside another save, that one commits.
    if (detail::ThreadSave().depth > 1) {
        return detail::ThreadSave().givenUp ? RegResult(RegFault::Abandoned) : RegResult();
    }
    return save.Commit();
}

void WriteSettingsToldByStore(const std::function<bool()>& writes)
{
    // The store told the user of a fault; nothing more is done with it here.
    static_cast<void>(WriteSettings(writes));
}

// ---- kept saves ----

namespace detail {

namespace {

// How long the writer waits for a busy store before it tells the user that
// saves wait (a store busy for a moment is normal and not worth a word), and
// between tries of a store that failed otherwise (a full disk).
constexpr auto kTellAfter = std::chrono::seconds(1);
constexpr auto kRetryFailed = std::chrono::seconds(1);
constexpr int kWriterBusyMs = 500;
// How long a program's end waits for the writer's current try.
constexpr auto kWriterStops = std::chrono::seconds(2);

struct sKeptSave {
    uint64_t id = 0;
    std::string store;
    std::vector<sRegOp> ops;
    bool open = true;
    // The writer is trying it: nothing joins it meanwhile.
    bool writing = false;
};

struct sState {
    std::mutex mutex;
    std::condition_variable changed;
    std::deque<sKeptSave> saves;
    uint64_t nextSave = 1;
    bool writerRunning = false;
    // The program ends and gave the kept saves up: the writer stops.
    bool abandoned = false;
    // The spell of kept saves was told to the user (so its end is told).
    bool told = false;
    // Kept changes left unwritten because another program saved the same
    // later, this spell: told once, at its end.
    std::vector<std::string> replaced;
    pid_t pid = 0;
    // Key paths, for the store they were opened in.
    std::string pathsStore;
    std::unordered_map<int64_t, sRegPath> paths;
    std::map<std::string, int64_t> keptIds;
    int64_t nextKeptId = -1;
};

std::atomic<size_t> g_kept{0};

// One state per process: a child made by fork() starts with its own, empty
// (the parent's writer thread did not come with it).
sState& State()
{
    static std::atomic<sState*> state{nullptr};
    static std::mutex* creating = new std::mutex;
    sState* s = state.load();
    if (s != nullptr && s->pid == ::getpid()) {
        return *s;
    }
    std::lock_guard lock(*creating);
    s = state.load();
    if (s == nullptr || s->pid != ::getpid()) {
        s = new sState; // the parent's, if any, stays reachable from nowhere it may be used
        s->pid = ::getpid();
        state.store(s);
        g_kept = 0;
    }
    return *s;
}

char Lower(char c)
{
    return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
}

bool SameName(std::string_view a, std::string_view b)
{
    return std::equal(a.begin(), a.end(), b.begin(), b.end(), [](char x, char y) { return Lower(x) == Lower(y); });
}

// prefix is key itself or one of the keys above it.
bool Within(const sRegPath& prefix, const sRegPath& key)
{
    return prefix.root == key.root && prefix.names.size() <= key.names.size() &&
           std::equal(prefix.names.begin(), prefix.names.end(), key.names.begin(), SameName);
}

bool SameKey(const sRegPath& a, const sRegPath& b)
{
    return a.names.size() == b.names.size() && Within(a, b);
}

std::string PathText(const sRegPath& path)
{
    std::string text = std::to_string(path.root);
    for (const std::string& name : path.names) {
        text += '\\';
        std::transform(name.begin(), name.end(), std::back_inserter(text), Lower);
    }
    return text;
}

// Every change of every kept save, oldest first (or newest first, until
// visit answers true), under the state's mutex.
template <typename F>
void EachOp(F&& visit)
{
    sState& s = State();
    std::lock_guard lock(s.mutex);
    for (const sKeptSave& save : s.saves) {
        for (const sRegOp& op : save.ops) {
            visit(op);
        }
    }
}

template <typename F>
void EachOpBackwards(F&& visit)
{
    sState& s = State();
    std::lock_guard lock(s.mutex);
    for (auto save = s.saves.rbegin(); save != s.saves.rend(); ++save) {
        for (auto op = save->ops.rbegin(); op != save->ops.rend(); ++op) {
            if (visit(*op)) {
                return;
            }
        }
    }
}

// Logs that a save waits, and tells the user (once a spell: the caller
// marks it told).
void TellSavesWait(const std::string& store, const std::string& why)
{
    spdlog::warn("Settings store: a save waits ({})", why);
    TellSaveProgress(RegistryFault::SavesKept,
                     fmt::format("settings could not be saved in {} ({}); they are kept and saved as soon as the "
                                 "store can be written",
                                 store, why));
}

// Adds a later change to a kept save's changes: what it makes the earlier
// ones of the same value or key pointless for goes (the later stamp is the
// one that counts), so that many saves of the same settings stay one.
void Join(std::vector<sRegOp>& ops, sRegOp op)
{
    const auto superseded = [&](const sRegOp& earlier) {
        switch (op.kind) {
        case sRegOp::Kind::SetValue:
        case sRegOp::Kind::DeleteValue:
            return (earlier.kind == sRegOp::Kind::SetValue || earlier.kind == sRegOp::Kind::DeleteValue) &&
                   SameKey(earlier.key, op.key) && SameName(earlier.name, op.name);
        case sRegOp::Kind::DeleteKey:
            return Within(op.key, earlier.key);
        case sRegOp::Kind::CreateKey:
            return earlier.kind == sRegOp::Kind::CreateKey && SameKey(earlier.key, op.key);
        }
        return false;
    };
    std::erase_if(ops, superseded);
    ops.push_back(std::move(op));
}

// Joins each closed save that waits to the closed one before it (neither
// being written): written as one, they leave the store as the two would
// one after the other, and a program that saves often while the store is
// out of reach keeps one save, not a queue of them. Caller holds the mutex.
void Fold(sState& s)
{
    for (size_t i = 1; i < s.saves.size();) {
        sKeptSave& earlier = s.saves[i - 1];
        sKeptSave& later = s.saves[i];
        if (earlier.open || earlier.writing || later.open || later.writing || earlier.store != later.store) {
            ++i;
            continue;
        }
        for (sRegOp& op : later.ops) {
            Join(earlier.ops, std::move(op));
        }
        s.saves.erase(s.saves.begin() + static_cast<std::ptrdiff_t>(i));
    }
    g_kept = s.saves.size();
}

std::string ReplacedText(const std::string& store, const std::vector<std::string>& replaced)
{
    constexpr size_t kNamed = 5;
    std::string names;
    for (size_t i = 0; i < replaced.size() && i < kNamed; ++i) {
        names += (i > 0 ? ", " : "") + replaced[i];
    }
    if (replaced.size() > kNamed) {
        names += fmt::format(" and {} more", replaced.size() - kNamed);
    }
    return fmt::format("{} settings kept meanwhile were not saved in {}: another program saved newer values of "
                       "them since ({})",
                       replaced.size(), store, names);
}

// Writes the first kept save; false with why (and rc) when the store would
// not take it. replaced (empty on the way in) names the changes left out of
// a save written.
bool WriteFirst(std::unique_ptr<RegStore>& store, const sKeptSave& save, int& rc, std::string& why,
                std::vector<std::string>& replaced)
{
    // While the store's file system is read-only a try would only read the
    // store: none is made (one look at the file system). A connection
    // that could only read is not kept for the try after it became
    // writable.
    if (RegStore::FolderReadOnly(save.store)) {
        store.reset();
        rc = SQLITE_READONLY;
        why = "its file system is read-only";
        return false;
    }
    if (store && (store->Path() != save.store || store->ReadOnly())) {
        store.reset();
    }
    if (long result = ERROR_CANTOPEN; !OpenIfNone(store, result, rc, why)) {
        return false;
    }
    sqlite3_busy_timeout(store->Db(), kWriterBusyMs);
    rc = store->Exec("BEGIN IMMEDIATE");
    if (rc != SQLITE_OK) {
        why = sqlite3_errmsg(store->Db());
        return false;
    }
    if (ApplyKept(*store, save.ops, rc, replaced) == ERROR_SUCCESS) {
        rc = store->Exec("COMMIT");
        if (rc == SQLITE_OK) {
            return true;
        }
    }
    replaced.clear();
    why = sqlite3_errmsg(store->Db());
    if (rc == SQLITE_OK) {
        rc = SQLITE_ERROR;
    }
    store->Exec("ROLLBACK");
    return false;
}

// With no save left to write: tells what the spell has left to tell (kept
// changes left out, then that the saves were written) and lets the
// connection go, one step a call, the mutex let go meanwhile (the caller
// looks at the saves again after each). True when nothing was left: the
// writer may stop.
bool FinishSpell(sState& s, std::unique_lock<std::mutex>& lock, std::unique_ptr<RegStore>& store)
{
    // Where the saves went: named only when something is told.
    const auto storePath = [&] { return store ? store->Path() : RegistryDatabasePath(); };
    const auto outside = [&](auto&& step) {
        lock.unlock();
        step();
        lock.lock();
        return false;
    };
    if (!s.replaced.empty()) {
        return outside([&, replaced = std::exchange(s.replaced, {})] {
            const std::string text = ReplacedText(storePath(), replaced);
            spdlog::warn("Settings store: {}", text);
            TellSaveProgress(RegistryFault::SavesReplaced, text);
        });
    }
    if (std::exchange(s.told, false)) {
        return outside([&] {
            spdlog::info("Settings store: the settings kept meanwhile were saved");
            TellSaveProgress(RegistryFault::SavesWritten,
                             fmt::format("the settings kept meanwhile were saved in {}", storePath()));
        });
    }
    // The connection goes before the writer says it stopped: a process that
    // forks then has no connection of it in the child.
    return store ? outside([&] { store.reset(); }) : true;
}

// The store would not take the save tried (rc, why): saves made meanwhile
// join it for the next try, which comes at once for a busy store and after
// kRetryFailed otherwise; the user hears that saves wait (of a busy store
// only once it was busy for kTellAfter). Takes the mutex.
void AwaitNextTry(sState& s, std::unique_lock<std::mutex>& lock, const sKeptSave& save, int rc,
                  const std::string& why, std::chrono::steady_clock::time_point waitingSince)
{
    const bool busy = IsBusy(rc);
    lock.lock();
    if (!s.saves.empty() && s.saves.front().id == save.id) {
        s.saves.front().writing = false;
        Fold(s);
    }
    if (!busy) {
        s.changed.wait_for(lock, kRetryFailed, [&] { return s.abandoned; });
    }
    if (s.abandoned) {
        return; // the program ends: nothing more is said
    }
    if (!s.told && (!busy || std::chrono::steady_clock::now() - waitingSince >= kTellAfter)) {
        s.told = true;
        lock.unlock();
        TellSavesWait(save.store, why);
        lock.lock();
    }
}

// The writer: the first kept save, once it is closed, is tried until the
// store takes it or the program ends; then the next one.
void WriterLoop(sState& s)
{
    std::unique_ptr<RegStore> store;
    auto waitingSince = std::chrono::steady_clock::now();
    std::unique_lock lock(s.mutex);
    for (;;) {
        if (!s.abandoned && s.saves.empty() && !FinishSpell(s, lock, store)) {
            continue;
        }
        if (s.abandoned || s.saves.empty()) {
            // The end of the spell was told before the writer stops, so a
            // caller waiting for the saves hears it first.
            s.writerRunning = false;
            s.changed.notify_all();
            return;
        }
        if (s.saves.front().open) {
            s.changed.wait(lock);
            continue;
        }
        s.saves.front().writing = true;
        const sKeptSave save = s.saves.front();
        lock.unlock();
        std::vector<std::string> replaced;
        bool written = false;
        if (save.store != RegistryDatabasePath()) {
            spdlog::error("Settings store: a save kept for {} is dropped: the store is now elsewhere", save.store);
        } else {
            int rc = SQLITE_OK;
            std::string why;
            written = WriteFirst(store, save, rc, why, replaced);
            if (!written && !Keepable(rc) && rc != SQLITE_CANTOPEN) {
                // Refused for what it asks, not for want of the store: it
                // never will be written.
                spdlog::error("Settings store: a kept save could not be written and is dropped ({})", why);
            } else if (rc != SQLITE_OK) {
                AwaitNextTry(s, lock, save, rc, why, waitingSince);
                continue;
            }
        }
        waitingSince = std::chrono::steady_clock::now();
        lock.lock();
        // A setting this save wrote was not lost by an earlier kept save of
        // this program that was left out for another program's newer value:
        // the user's own later save decided it (a save being tried when
        // later ones were kept is not joined with them). The names it wrote
        // are made only when such names wait to be told, which is rare.
        if (written && !s.replaced.empty()) {
            std::vector<std::string> saved;
            for (const sRegOp& op : save.ops) {
                if (op.kind == sRegOp::Kind::CreateKey) {
                    continue;
                }
                std::string name = KeptChangeName(op);
                if (std::find(replaced.begin(), replaced.end(), name) == replaced.end()) {
                    saved.push_back(std::move(name));
                }
            }
            std::erase_if(s.replaced, [&](const std::string& name) {
                return std::find(saved.begin(), saved.end(), name) != saved.end();
            });
        }
        s.replaced.insert(s.replaced.end(), replaced.begin(), replaced.end());
        if (!s.saves.empty() && s.saves.front().id == save.id) {
            s.saves.pop_front();
            g_kept = s.saves.size();
        }
    }
}

// Gives visit the state and its key paths under the mutex; they are
// emptied first when the store is another one now (ids name rows of one
// store only).
template <typename F>
auto WithPaths(F&& visit)
{
    sState& s = State();
    const std::string store = RegistryDatabasePath();
    std::lock_guard lock(s.mutex);
    if (s.pathsStore != store) {
        s.pathsStore = store;
        s.paths.clear();
        s.keptIds.clear();
    }
    return visit(s, s.paths);
}

} // namespace

void RememberKey(int64_t id, const sRegPath& path)
{
    WithPaths([&](sState&, auto& paths) { paths[id] = path; });
}

bool PathOfKey(int64_t id, sRegPath& path)
{
    if (id == HKEY_CURRENT_USER.id || id == HKEY_LOCAL_MACHINE.id) {
        path = sRegPath{id, {}};
        return true;
    }
    return WithPaths([&](sState&, const auto& paths) {
        const auto it = paths.find(id);
        if (it == paths.end()) {
            return false;
        }
        path = it->second;
        return true;
    });
}

int64_t KeptKeyId(const sRegPath& path)
{
    return WithPaths([&](sState& s, auto& paths) {
        const auto [it, added] = s.keptIds.emplace(PathText(path), s.nextKeptId);
        if (added) {
            --s.nextKeptId;
            paths[it->second] = path;
        }
        return it->second;
    });
}

Kept KeptKey(const sRegPath& key)
{
    Kept state = Kept::Unknown;
    EachOpBackwards([&](const sRegOp& op) {
        if (op.kind == sRegOp::Kind::DeleteKey && Within(op.key, key)) {
            state = Kept::Absent;
        } else if ((op.kind == sRegOp::Kind::CreateKey || op.kind == sRegOp::Kind::SetValue) && Within(key, op.key)) {
            state = Kept::Present;
        }
        return state != Kept::Unknown;
    });
    return state;
}

Kept KeptValue(const sRegPath& key, std::string_view name, uint32_t& type, std::vector<uint8_t>& data)
{
    Kept state = Kept::Unknown;
    EachOpBackwards([&](const sRegOp& op) {
        if (op.kind == sRegOp::Kind::DeleteKey && Within(op.key, key)) {
            state = Kept::Absent;
        } else if (op.kind == sRegOp::Kind::DeleteValue && SameKey(op.key, key) && SameName(op.name, name)) {
            state = Kept::Absent;
        } else if (op.kind == sRegOp::Kind::SetValue && SameKey(op.key, key) && SameName(op.name, name)) {
            state = Kept::Present;
            type = op.type;
            data = op.data;
        }
        return state != Kept::Unknown;
    });
    return state;
}

void MergeKept(const sRegPath& key, std::vector<std::pair<std::string, uint32_t>>& values)
{
    EachOp([&](const sRegOp& op) {
        if (op.kind == sRegOp::Kind::DeleteKey && Within(op.key, key)) {
            values.clear();
            return;
        }
        if ((op.kind != sRegOp::Kind::SetValue && op.kind != sRegOp::Kind::DeleteValue) || !SameKey(op.key, key)) {
            return;
        }
        const auto it = std::find_if(values.begin(), values.end(),
                                     [&](const auto& value) { return SameName(value.first, op.name); });
        if (op.kind == sRegOp::Kind::DeleteValue) {
            if (it != values.end()) {
                values.erase(it);
            }
        } else if (it != values.end()) {
            it->second = op.type;
        } else {
            values.emplace_back(op.name, op.type);
        }
    });
}

void MergeKept(const sRegPath& key, std::vector<std::string>& names)
{
    const size_t depth = key.names.size();
    EachOp([&](const sRegOp& op) {
        if (op.kind == sRegOp::Kind::DeleteKey && Within(op.key, key)) {
            names.clear();
            return;
        }
        if (op.key.names.size() <= depth || !Within(key, op.key)) {
            return;
        }
        const std::string& child = op.key.names[depth];
        const auto it =
            std::find_if(names.begin(), names.end(), [&](const std::string& name) { return SameName(name, child); });
        if (op.kind == sRegOp::Kind::DeleteKey) {
            if (op.key.names.size() == depth + 1 && it != names.end()) {
                names.erase(it);
            }
        } else if (op.kind != sRegOp::Kind::DeleteValue && it == names.end()) {
            names.push_back(child);
        }
    });
    std::stable_sort(names.begin(), names.end(), [](const std::string& a, const std::string& b) {
        return std::lexicographical_compare(a.begin(), a.end(), b.begin(), b.end(),
                                            [](char x, char y) { return Lower(x) < Lower(y); });
    });
}

uint64_t KeepOpenSave(std::vector<sRegOp> ops, const std::string& why, bool busy)
{
    sState& s = State();
    const std::string store = RegistryDatabasePath();
    std::unique_lock lock(s.mutex);
    const uint64_t id = s.nextSave++;
    s.saves.push_back(sKeptSave{.id = id, .store = store, .ops = std::move(ops)});
    g_kept = s.saves.size();
    s.abandoned = false;
    if (!s.writerRunning) {
        s.writerRunning = true;
        std::thread([&s] { WriterLoop(s); }).detach();
    }
    if (!busy && !s.told) {
        s.told = true;
        lock.unlock();
        TellSavesWait(store, why);
    }
    return id;
}

void AddToKeptSave(uint64_t save, sRegOp op)
{
    sState& s = State();
    std::lock_guard lock(s.mutex);
    for (sKeptSave& kept : s.saves) {
        if (kept.id == save) {
            Join(kept.ops, std::move(op));
            return;
        }
    }
}

void CloseKeptSave(uint64_t save)
{
    sState& s = State();
    std::lock_guard lock(s.mutex);
    for (sKeptSave& kept : s.saves) {
        if (kept.id == save) {
            kept.open = false;
        }
    }
    Fold(s);
    s.changed.notify_all();
}

void DropKeptSave(uint64_t save)
{
    sState& s = State();
    std::lock_guard lock(s.mutex);
    std::erase_if(s.saves, [&](const sKeptSave& kept) { return kept.id == save; });
    g_kept = s.saves.size();
    s.changed.notify_all();
}

bool Keepable(int rc)
{
    const int primary = rc & 0xff;
    return IsBusy(rc) || primary == SQLITE_FULL || primary == SQLITE_READONLY || primary == SQLITE_IOERR;
}

} // namespace detail

bool RegistrySavesKept()
{
    // One atomic read: every read of a setting asks.
    return detail::g_kept.load(std::memory_order_relaxed) > 0;
}

bool WaitForRegistrySaves(std::chrono::milliseconds wait)
{
    detail::sState& s = detail::State();
    std::unique_lock lock(s.mutex);
    // The writer's last word (the spell's end told) comes before it stops.
    return s.changed.wait_for(lock, wait, [&] { return s.saves.empty() && !s.writerRunning; });
}

bool FinishRegistrySaves(std::chrono::milliseconds wait)
{
    if (WaitForRegistrySaves(wait)) {
        return true;
    }
    detail::sState& s = detail::State();
    size_t lost = 0;
    std::string store;
    {
        std::unique_lock lock(s.mutex);
        // The writer still runs (it may hold the store); what it has not
        // written when the process ends is lost, and said so.
        for (const detail::sKeptSave& save : s.saves) {
            // Keys made on the way are no setting of their own.
            lost += static_cast<size_t>(std::count_if(save.ops.begin(), save.ops.end(), [](const detail::sRegOp& op) {
                return op.kind != detail::sRegOp::Kind::CreateKey;
            }));
            store = save.store;
        }
        s.saves.clear();
        detail::g_kept = 0;
        s.abandoned = true;
        s.told = false;
        s.replaced.clear();
        s.changed.notify_all();
        // The writer ends its current try (bounded by its busy wait) before
        // the program goes on to end: it must not log or touch the store
        // while the process is torn down.
        s.changed.wait_for(lock, detail::kWriterStops, [&] { return !s.writerRunning; });
    }
    if (lost == 0) {
        return true;
    }
    spdlog::error("Settings store: {} settings kept for {} could not be saved before the program ended", lost, store);
    detail::TellSaveProgress(RegistryFault::SavesLost,
                             fmt::format("{} settings could not be saved in {} before the program ended", lost, store));
    return false;
}

} // namespace tw
