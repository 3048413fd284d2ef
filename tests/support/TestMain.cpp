// Runs the GoogleTest suite with a private TIDEWELL_HOME, so the registry
// database, logs and lock files of one test process never meet another's.
// Programs the tests start may start others in turn (a display program starts
// twconnect when it finds none); whatever still runs with this home when the
// suite ends is named on stderr and stopped, so no test leaves a process
// behind to load the machine or hold ctest's output pipe open.
#include "tests/support/StrayProcesses.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <string>

int main(int argc, char** argv)
{
    ::testing::InitGoogleTest(&argc, argv);
    std::string tmpl = (std::filesystem::temp_directory_path() / "twtest.XXXXXX").string();
    const char* home = ::mkdtemp(tmpl.data());
    if (home == nullptr) {
        return 2;
    }
    ::setenv("TIDEWELL_HOME", home, 1);
    ::setenv("XDG_RUNTIME_DIR", home, 1);
    int rc = RUN_ALL_TESTS();
    twtest::StopProcessesOfHome(home, 0, {}, std::chrono::seconds(3), true);
    std::error_code ec;
    if (std::getenv("TW_KEEP_TEST_HOME") == nullptr) {
        std::filesystem::remove_all(home, ec);
    }
    return rc;
}
