// Where window tests save the pictures they take: beside the programs in
// the build folder, where a person looks for them.
#pragma once

#include <cstdlib>
#include <filesystem>
#include <string>

namespace twtest {

inline std::string ScreenshotPath(const std::string& name)
{
    const char* bin = std::getenv("TW_BIN_DIR");
    const char* home = std::getenv("TIDEWELL_HOME");
    const std::filesystem::path base = bin != nullptr ? bin : (home != nullptr ? home : ".");
    const std::filesystem::path folder = base / ".." / "screenshots";
    std::filesystem::create_directories(folder);
    return (folder / name).string();
}

} // namespace twtest
