// Each fault of the store is told once per process, and none is lost for
// want of a handler: see RegFaults.h.
#include "platform/RegFaults.h"

#include "platform/RegStore.h"

#include <sys/stat.h>
#include <unistd.h>

#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <vector>

namespace tw {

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

void NoteWriteFailure(const RegStore& store, const std::string& why)
{
    NoteFault(RegistryFault::WriteFailed, fmt::format("settings could not be saved in {} ({})", store.Path(), why));
}

long Failed(RegStore& store, long result, const std::string& why)
{
    if (result == ERROR_CANTWRITE || result == ERROR_BUSY) {
        NoteWriteFailure(store, why.empty() ? sqlite3_errmsg(store.Db()) : why);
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
