// Transactions of the registry stand-in: CRegTransaction, and CRegSave's
// per-thread save, which is kept for later (RegPending.h) when the store
// will not take it now.
#include "platform/RegCodes.h"
#include "platform/RegPending.h"
#include "platform/RegStore.h"
#include "platform/Registry.h"

#include <spdlog/spdlog.h>

#include <exception>
#include <thread>
#include <unistd.h>

namespace tw {

using detail::IsBusy;
using detail::RegAccess;
using detail::RegStore;

namespace detail {

void AbandonInherited(std::unique_ptr<RegStore>& store);

long RegAccess::Begin(CRegTransaction& transaction, int busyMs, int& rc, std::string& why)
{
    rc = SQLITE_OK;
    if (transaction.m_active) {
        return ERROR_INVALID_HANDLE;
    }
    std::unique_ptr<RegStore>& store = transaction.m_store;
    if (store && store->Pid() != ::getpid()) {
        AbandonInherited(store);
    }
    // A transaction kept for the next save follows the store's folder, as
    // the thread's own connection does.
    if (store && (store->Path() != RegistryDatabasePath() || !store->Reusable())) {
        store.reset();
    }
    if (!store) {
        long result = ERROR_CANTOPEN;
        store = RegStore::Open(result);
        if (!store) {
            rc = result == ERROR_BUSY ? SQLITE_BUSY : SQLITE_CANTOPEN;
            why = "the store cannot be opened";
            return result;
        }
    }
    sqlite3_busy_timeout(store->Db(), busyMs);
    rc = store->Exec("BEGIN IMMEDIATE");
    sqlite3_busy_timeout(store->Db(), kBusyTimeoutMs);
    if (rc == SQLITE_OK) {
        transaction.m_active = true;
        store->explicitTransaction = true;
        return ERROR_SUCCESS;
    }
    rc = sqlite3_extended_errcode(store->Db());
    why = IsBusy(rc) ? "another program is writing to it" : sqlite3_errmsg(store->Db());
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
        rc = sqlite3_extended_errcode(store.Db());
        why = IsBusy(rc) ? "another program is writing to it" : sqlite3_errmsg(store.Db());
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

bool SaveAsOne(const std::function<bool()>& writes)
{
    CRegSave save;
    if (!writes()) {
        save.Rollback();
        return false;
    }
    // Inside another save, that one commits.
    return detail::ThreadSave().depth > 1 || save.Commit().Ok();
}

} // namespace tw
