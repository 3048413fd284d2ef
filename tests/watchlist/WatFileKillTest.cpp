// A watchlist file saved by a program that is killed at any moment: the
// file stays whole (the old text or the new one), and no temporary outlives
// the next save. Temporaries another save still holds, links and files that
// only look alike are left alone. On a full disk the old file stays, with a
// clear error, and nothing is left beside it.
#include "tests/support/KilledSaver.h"
#include "watchlist/engine/WatchlistFileManager.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sched.h>
#include <sys/file.h>
#include <sys/mount.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <random>
#include <set>
#include <sstream>
#include <string>

namespace {

namespace fs = std::filesystem;
using tw::watchlist::CWatchlistFileManager;

std::string Contents(const fs::path& path)
{
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

// A big watchlist text, so that a save takes a while.
std::string BigText(char mark)
{
    std::string text;
    for (int row = 0; text.size() < 3u * 1024 * 1024; ++row) {
        text += "Symbols=" + std::string(60, mark) + std::to_string(row) + ";\r\n";
    }
    return text;
}

std::set<std::string> Temporaries(const fs::path& folder, const std::string& base)
{
    std::set<std::string> names;
    for (const auto& entry : fs::directory_iterator(folder)) {
        const std::string name = entry.path().filename().string();
        if (name.rfind(base + ".", 0) == 0) {
            names.insert(name);
        }
    }
    return names;
}

TEST(WatFileKills, KilledSavesLeaveTheFileWholeAndNoTemporaryAfterTheNextSave)
{
    const fs::path folder = fs::path(std::getenv("TIDEWELL_HOME")) / "lists";
    fs::create_directories(folder);
    const std::string path = (folder / "big.wat").string();
    const std::string first = BigText('A');
    const std::string second = BigText('B');
    std::string error;
    ASSERT_TRUE(CWatchlistFileManager::WriteFileReplacing(path, first, error)) << error;

    std::mt19937 random(std::random_device{}());
    for (int round = 0; round < 25; ++round) {
        ASSERT_TRUE(twtest::RunAndKill(
            [&](const std::function<void()>& ready) {
                std::string failure;
                for (int n = 0;; ++n) {
                    CWatchlistFileManager::WriteFileReplacing(path, n % 2 == 0 ? second : first, failure);
                    if (n == 1) {
                        ready();
                    }
                }
            },
            random, std::chrono::milliseconds(30)))
            << "round " << round;
        const std::string now = Contents(path);
        ASSERT_TRUE(now == first || now == second) << "round " << round << ": a torn file of " << now.size() << " bytes";
    }

    // Beside them: a leftover nobody holds, one a save in progress holds
    // (locked), a link and a folder named like temporaries, and a file of
    // another name.
    const fs::path outside = fs::path(std::getenv("TIDEWELL_HOME")) / "outside.txt";
    std::ofstream(outside) << "not ours to remove";
    std::ofstream(folder / "big.wat.Left01") << "left by a kill";
    std::ofstream(folder / "big.wat.Held01") << "a save in progress";
    const int held = ::open((folder / "big.wat.Held01").c_str(), O_RDONLY | O_CLOEXEC);
    ASSERT_GE(held, 0);
    ASSERT_EQ(::flock(held, LOCK_EX), 0);
    fs::create_symlink(outside, folder / "big.wat.Link01");
    fs::create_directory(folder / "big.wat.Dir001");
    std::ofstream(folder / "big.wat.bak") << "another name";

    ASSERT_TRUE(CWatchlistFileManager::WriteFileReplacing(path, first, error)) << error;
    EXPECT_EQ(Contents(path), first);
    EXPECT_EQ(Temporaries(folder, "big.wat"),
              (std::set<std::string>{"big.wat.Held01", "big.wat.Link01", "big.wat.Dir001", "big.wat.bak"}));
    EXPECT_EQ(Contents(outside), "not ours to remove");
    ::close(held);
}

// Writes text to an already open file; false on a short write.
bool WriteAll(const char* path, const std::string& text)
{
    const int fd = ::open(path, O_WRONLY | O_CLOEXEC);
    const bool ok = fd >= 0 && ::write(fd, text.data(), text.size()) == static_cast<ssize_t>(text.size());
    if (fd >= 0) {
        ::close(fd);
    }
    return ok;
}

// In a child of its own (a user and mount namespace, so no privilege is
// needed): a 256 KiB file system, a small watchlist on it, then a save that
// does not fit. The exit code says what went wrong; 77 when this machine
// allows no such namespace.
int SaveOnAFullDisk(const std::string& folder)
{
    const uid_t uid = ::geteuid();
    const gid_t gid = ::getegid();
    if (::unshare(CLONE_NEWUSER | CLONE_NEWNS) != 0 || !WriteAll("/proc/self/setgroups", "deny") ||
        !WriteAll("/proc/self/uid_map", "0 " + std::to_string(uid) + " 1") ||
        !WriteAll("/proc/self/gid_map", "0 " + std::to_string(gid) + " 1") ||
        ::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0 ||
        ::mount("tmpfs", folder.c_str(), "tmpfs", 0, "size=256k") != 0) {
        return 77;
    }
    const std::string path = folder + "/small.wat";
    const std::string old = "Symbols=IBM;\r\n";
    std::string error;
    if (!CWatchlistFileManager::WriteFileReplacing(path, old, error)) {
        return 1;
    }
    if (CWatchlistFileManager::WriteFileReplacing(path, BigText('F'), error)) {
        return 2; // a save that cannot fit reported as done
    }
    if (error.find("No space left on device") == std::string::npos || error.find(path) == std::string::npos) {
        std::fprintf(stderr, "unclear error: %s\n", error.c_str());
        return 3;
    }
    if (Contents(path) != old) {
        return 4;
    }
    return Temporaries(folder, "small.wat").empty() ? 0 : 5;
}

TEST(WatFileKills, AFullDiskKeepsTheOldFileWithAClearError)
{
    const fs::path folder = fs::path(std::getenv("TIDEWELL_HOME")) / "full";
    fs::create_directories(folder);
    std::fflush(nullptr);
    const pid_t child = ::fork();
    if (child == 0) {
        ::_exit(SaveOnAFullDisk(folder.string()));
    }
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status));
    if (WEXITSTATUS(status) == 77) {
        GTEST_SKIP() << "no user namespace for a small file system here";
    }
    EXPECT_EQ(WEXITSTATUS(status), 0);
}

} // namespace
