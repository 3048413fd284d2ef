// What the user hears of the settings store. Internal to the registry
// stand-in.
//
// Faults that leave a program on defaults or lose a change (settings that
// cannot be read, a write that failed) are logged and told to the program's
// handler (SetRegistryFaultHandler) once per process each; one met before a
// handler was set is told to the first handler set. The news of kept saves
// is told each time it comes, on the calling thread; news met while no
// handler is set waits for the next one, unless the saves were written
// meanwhile.
#pragma once

#include "platform/Registry.h"

#include <spdlog/spdlog.h>

#include <string>
#include <utility>

namespace tw::detail {

class RegStore;

// True the first time key comes up in this process.
bool FirstTime(const std::string& key);

// Logs a message the first time its key comes up in this process: a store
// that cannot be used is tried again on every call, the log says so once.
template <typename... Args>
void LogOnce(spdlog::level::level_enum level, const std::string& key, fmt::format_string<Args...> format,
             Args&&... args)
{
    if (FirstTime(key)) {
        spdlog::log(level, format, std::forward<Args>(args)...);
    }
}

// A store at path that cannot be opened: its settings cannot be read when
// there are any; else a first start cannot write its defaults.
void NoteOpenFailure(const std::string& path, const std::string& why);
// A write the store could not make (a full disk, a read-only home).
void NoteWriteFailure(const RegStore& store, const std::string& why);
// A write that failed for good (not a key deleted meanwhile, not bad
// arguments) is a fault the user hears of; answers result.
long Failed(RegStore& store, long result, const std::string& why);
// What became of kept saves (RegKeptSaves.h); logged by the caller.
void TellSaveProgress(RegistryFault fault, const std::string& text);

} // namespace tw::detail
