/*
 * Looks up the install folder in the registry, falls back to the running program's folder, and
 * turns registry results into readable text. The result of the lookup is kept beside the folder,
 * so a caller can report it even after the fallback.
 */
#include "diagnostics/engine/InstallFolder.h"

#include "platform/ProgramLauncher.h"
#include "platform/Registry.h"

#include <fmt/format.h>

#include <filesystem>
#include <system_error>

namespace tw::diagnostics {

sInstallFolder FindInstallFolder()
{
    sInstallFolder result;
    CRegKey key;
    result.registryResult = key.Open(HKEY_LOCAL_MACHINE, kUninstallKeyPath, KEY_READ);
    if (result.registryResult) {
        const RegRead<std::string> stored = key.ReadString(kInstallLocationValue);
        // Replaces the result of opening the key, so registryResult tells how the last registry
        // step went.
        result.registryResult = stored.Fault();
        std::string folder = stored.value_or(std::string());
        std::error_code error;
        // The error_code overload makes an unreadable path count as no directory instead of
        // throwing.
        if (stored && folder.size() < 260 && !folder.empty() &&
            std::filesystem::is_directory(folder, error)) {
            // "/opt/tw//" becomes "/opt/tw", while a lone "/" is kept.
            while (folder.size() > 1 && folder.back() == '/') {
                folder.pop_back();
            }
            result.folder = folder;
            result.fromRegistry = true;
            return result;
        }
    }
    result.folder = ExecutableFolder();
    return result;
}

std::string RegistryErrorText(RegResult result)
{
    switch (result.Fault()) {
    case RegFault::None: return "The operation completed successfully.";
    case RegFault::NotFound: return "The system cannot find the file specified.";
    case RegFault::AccessDenied: return "Access is denied.";
    case RegFault::BadData: return "The data is invalid.";
    case RegFault::MoreData: return "More data is available.";
    case RegFault::Busy: return "The requested resource is in use.";
    default: return fmt::format("Registry error {}.", result.Number());
    }
}

} // namespace tw::diagnostics
