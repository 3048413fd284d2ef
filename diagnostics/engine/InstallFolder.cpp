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
    if (result.registryResult == ERROR_SUCCESS) {
        std::string folder;
        result.registryResult = key.QueryStringValue(kInstallLocationValue, folder);
        std::error_code error;
        if (result.registryResult == ERROR_SUCCESS && folder.size() < 260 && !folder.empty() &&
            std::filesystem::is_directory(folder, error)) {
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

std::string RegistryErrorText(long code)
{
    switch (code) {
    case ERROR_SUCCESS: return "The operation completed successfully.";
    case ERROR_FILE_NOT_FOUND: return "The system cannot find the file specified.";
    case ERROR_ACCESS_DENIED: return "Access is denied.";
    case ERROR_INVALID_DATA: return "The data is invalid.";
    case ERROR_MORE_DATA: return "More data is available.";
    case ERROR_BUSY: return "The requested resource is in use.";
    default: return fmt::format("Registry error {}.", code);
    }
}

} // namespace tw::diagnostics
