// Each change is atomic and a save lands whole or not at all, written now
// or kept whole for later: see RegSave.h.
#include "platform/RegSave.h"

#include "platform/RegFaults.h"

#include <spdlog/spdlog.h>

#include <exception>
#include <thread>
#include <utility>

namespace tw {

using detail::IsBusy;
using detail::RegAccess;
using detail::RegStore;

namespace detail {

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

// What a change that is kept answers: what the store would (check), or
// success when nothing needs to be there.
long KeptAnswer(const KeptCheck& check)
{
    return check ? check() : ERROR_SUCCESS;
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
    if (SavesKept()) {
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

// A change of a save that is kept: it joins the kept save when the store
// would take it. A change that cannot be kept answers as for a key deleted.
long AddToKept(sThreadSave& save, sRegOp& op, bool keepable, const KeptCheck& check, bool& kept)
{
    const long result = keepable ? KeptAnswer(check) : ERROR_KEY_DELETED;
    kept = result == ERROR_SUCCESS;
    if (kept) {
        AddToKeptSave(save.kept, std::move(op));
    }
    return result;
}

// A change in the save's transaction, recorded should its commit fail.
// When the store will not take it, the whole save so far is kept instead
// and written when the store takes it: a savepoint alone would leave the
// save half-made.
long WriteInSave(sThreadSave& save, sRegOp& op, const ChangeBody& body, bool keepable, bool& kept)
{
    RegStore& store = *RegAccess::Store(save.transaction);
    int rc = SQLITE_OK;
    std::string why;
    const long result = WriteNow(store, body, rc, why);
    if (result == ERROR_SUCCESS) {
        save.recorded.push_back(std::move(op));
        return result;
    }
    if (rc == SQLITE_OK) {
        return result; // refused for what it asked, not by the store
    }
    if (!keepable || !Keepable(rc)) {
        return Failed(store, result, why);
    }
    save.transaction.Rollback();
    std::vector<sRegOp> ops = std::move(save.recorded);
    save.recorded.clear();
    ops.push_back(std::move(op));
    save.kept = KeepOpenSave(std::move(ops), why, IsBusy(rc));
    kept = true;
    return ERROR_SUCCESS;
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
        return AddToKept(save, op, keepable, check, kept);
    }
    if (!save.transaction.IsActive()) {
        return kNotInSave; // written one by one
    }
    return WriteInSave(save, op, body, keepable, kept);
}

// A change on its own: behind saves kept before it, or at once, kept when
// the store will not take it now.
long ChangeAlone(sRegOp op, const ChangeBody& body, bool keepable, const KeptCheck& check, bool& kept)
{
    if (keepable && SavesKept()) {
        const long result = KeptAnswer(check);
        kept = result == ERROR_SUCCESS;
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
    int rc = SQLITE_OK;
    std::string why;
    result = WriteNow(*store, body, rc, why);
    if (result == ERROR_SUCCESS || rc == SQLITE_OK) {
        return result;
    }
    if (!keepable || !Keepable(rc)) {
        return Failed(*store, result, why);
    }
    KeepSave({std::move(op)}, why, IsBusy(rc));
    kept = true;
    return ERROR_SUCCESS;
}

} // namespace

long MakeChange(CRegTransaction* transaction, sRegOp op, const ChangeBody& body, const KeptCheck& check, bool& kept)
{
    kept = false;
    if (transaction != nullptr) {
        return ChangeInTransaction(*transaction, body);
    }
    // A change that cannot be kept (a key whose path is not known here)
    // answers the store's refusal.
    const bool keepable = op.key.root != 0;
    long result = kNotInSave;
    sThreadSave& save = ThreadSave();
    if (save.depth > 0 || save.transaction.IsActive() || save.kept != 0) {
        result = ChangeInSave(save, op, body, keepable, check, kept);
    }
    if (result == kNotInSave) {
        result = ChangeAlone(std::move(op), body, keepable, check, kept);
    }
    return result;
}

} // namespace detail

// ---- CRegTransaction ----

CRegTransaction::CRegTransaction() = default;

CRegTransaction::~CRegTransaction()
{
    if (m_active) {
        Rollback();
    }
}

RegResult CRegTransaction::Begin()
{
    int rc = SQLITE_OK;
    std::string why;
    long result = ERROR_BUSY;
    // Tried again: SQLite answers some conflicts (WAL recovery) at once
    // instead of calling the busy handler.
    for (int attempt = 0; attempt < detail::kAttempts; ++attempt) {
        if (attempt > 0) {
            std::this_thread::sleep_for(detail::kRetryPause);
        }
        result = RegAccess::Begin(*this, detail::kBusyTimeoutMs, rc, why);
        if (result != ERROR_BUSY || !m_store) {
            break;
        }
    }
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

namespace {

// Ends the thread's save: a kept one is closed (the writer may take it), a
// transaction is committed, and one whose commit the store refused for
// want of space or a lock is kept whole instead.
long CommitThreadSave(detail::sThreadSave& save)
{
    if (save.kept != 0) {
        detail::CloseKeptSave(std::exchange(save.kept, 0));
        save.recorded.clear();
        return ERROR_SUCCESS;
    }
    if (!save.transaction.IsActive()) {
        save.recorded.clear();
        return ERROR_SUCCESS;
    }
    int rc = SQLITE_OK;
    std::string why;
    const long result = RegAccess::Commit(save.transaction, rc, why);
    std::vector<detail::sRegOp> recorded = std::move(save.recorded);
    save.recorded.clear();
    if (result == ERROR_SUCCESS) {
        return result;
    }
    if (detail::Keepable(rc)) {
        detail::KeepSave(std::move(recorded), why, IsBusy(rc));
        return ERROR_SUCCESS;
    }
    detail::Failed(*RegAccess::Store(save.transaction), result, why);
    spdlog::error("Settings store: a save could not be written (error {}); the values stay as they were", result);
    return result;
}

} // namespace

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
    if (std::uncaught_exceptions() > 0) {
        Rollback();
    } else if (!(m_handOver && !save.paused.empty() && save.paused.back() > 0)) {
        CommitThreadSave(save);
    }
    save.unavailable = false;
}

RegResult CRegSave::Commit()
{
    return ResultOf(CommitThreadSave(detail::ThreadSave()));
}

void CRegSave::Rollback()
{
    detail::sThreadSave& save = detail::ThreadSave();
    if (save.kept != 0) {
        detail::DropKeptSave(std::exchange(save.kept, 0));
    }
    if (save.transaction.IsActive()) {
        save.transaction.Rollback();
    }
    save.recorded.clear();
}

CRegSave::Pause::Pause()
{
    detail::sThreadSave& save = detail::ThreadSave();
    CommitThreadSave(save);
    save.paused.push_back(save.depth);
    save.depth = 0;
}

CRegSave::Pause::~Pause()
{
    detail::sThreadSave& save = detail::ThreadSave();
    save.depth = save.paused.back();
    save.paused.pop_back();
    if (save.depth == 0) {
        CommitThreadSave(save); // handed over to nobody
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
        return {};
    }
    return save.Commit();
}

void WriteSettingsToldByStore(const std::function<bool()>& writes)
{
    // The store told the user of a fault; nothing more is done with it here.
    static_cast<void>(WriteSettings(writes));
}

} // namespace tw
