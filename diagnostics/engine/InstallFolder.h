// Where the suite is installed: the folder twconnect is started from. The
// uninstall entry's "InstallLocation" (HKEY_LOCAL_MACHINE
// "SOFTWARE\Microsoft\Windows\CurrentVersion\Uninstall\Tidewell") when it
// names a folder, else the running program's own folder, where the suite's
// programs are built and installed side by side.
#pragma once

#include "platform/Registry.h"

#include <string>
#include <string_view>

namespace tw::diagnostics {

inline constexpr std::string_view kUninstallKeyPath = "SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\Tidewell";
inline constexpr std::string_view kInstallLocationValue = "InstallLocation";

struct sInstallFolder {
    std::string folder;       // empty only when neither source has one
    bool fromRegistry = false;
    RegResult registryResult;  // what reading the uninstall entry met
};

sInstallFolder FindInstallFolder();

// A short text for a registry result, as the test log shows it.
std::string RegistryErrorText(RegResult result);

} // namespace tw::diagnostics
