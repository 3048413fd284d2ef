// What a benchmark's child process does before it runs a display program's
// frame in its offscreen window, the benchmark playing twconnect: settings
// from their defaults, message boxes answered and recorded in the
// program's folder (TIDEWELL_HOME), and an empty install folder, so the
// program starts no twconnect of its own.
#pragma once

#include "client_framework/KorvexWinAppEx.h"
#include "client_framework/SettingsStore.h"
#include "platform/ui/UiMessageBox.h"

#include <cstdlib>
#include <filesystem>
#include <string>

namespace twbench {

inline void PrepareProgramChild()
{
    tw::SettingsStore::Instance().Reset();
    tw::SetMessageBoxRecordFile(std::string(std::getenv("TIDEWELL_HOME")) + "/boxes.txt");
}

inline void UseEmptyInstallFolder(tw::CKorvexWinAppEx& app)
{
    const std::filesystem::path install = std::filesystem::path(std::getenv("TIDEWELL_HOME")) / "install";
    std::filesystem::create_directories(install);
    app.SetInstallFolder(install.string());
}

} // namespace twbench
