// Replacing a file whole: the new text with the old file's permissions (or
// the ones asked for), never through a link at the name; and on any failure
// (a full disk, a write refused, a read-only file system, a folder others
// can write, a file that must not be replaced) the old file stays whole, the
// reason is told, and no temporary is left beside it.
#include "platform/UserFile.h"
#include "tests/support/FullDisk.h"
#include "tests/support/Process.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <set>
#include <string>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

using namespace tw;
namespace fs = std::filesystem;

// The names in folder (besides the filler files of a full disk).
std::set<std::string> Names(const std::string& folder)
{
    std::set<std::string> names;
    for (const auto& entry : fs::directory_iterator(folder)) {
        const std::string name = entry.path().filename().string();
        if (name.rfind("filler.", 0) != 0) {
            names.insert(name);
        }
    }
    return names;
}

mode_t ModeOf(const std::string& path)
{
    struct stat st {};
    return ::lstat(path.c_str(), &st) == 0 ? st.st_mode : 0;
}

std::string Folder(const std::string& name)
{
    const std::string folder = twtest::Home() + "/" + name;
    fs::create_directories(folder);
    fs::permissions(folder, fs::perms::owner_all);
    return folder;
}

TEST(ReplaceUserFile, WritesWholeWithTheRightPermissionsAndNeverThroughALink)
{
    const std::string folder = Folder("replace");
    const std::string path = folder + "/list.txt";
    std::string why;

    // New: the permissions asked for, whatever the umask.
    ReplaceOptions shared;
    shared.permissions = 0644;
    const mode_t mask = ::umask(077);
    ASSERT_TRUE(ReplaceUserFile(path, "first\n", why, shared)) << why;
    ::umask(mask);
    EXPECT_EQ(twtest::ReadFile(path), "first\n");
    EXPECT_EQ(ModeOf(path) & 07777, 0644u);

    // Replaced: the file keeps the permissions its user gave it.
    ASSERT_EQ(::chmod(path.c_str(), 0640), 0);
    ASSERT_TRUE(ReplaceUserFile(path, std::string(100000, 'x'), why, shared)) << why;
    EXPECT_EQ(twtest::ReadFile(path), std::string(100000, 'x'));
    EXPECT_EQ(ModeOf(path) & 07777, 0640u);

    // Forced: the permissions asked for, over the old ones.
    ReplaceOptions forced;
    forced.permissions = 0600;
    forced.forcePermissions = true;
    ASSERT_TRUE(ReplaceUserFile(path, "", why, forced)) << why;
    EXPECT_EQ(twtest::ReadFile(path), "");
    EXPECT_EQ(ModeOf(path) & 07777, 0600u);

    // A link at the name is replaced, not written through; the default
    // permissions are this user's alone.
    const std::string outside = twtest::Home() + "/outside.txt";
    std::ofstream(outside) << "not to be touched";
    ASSERT_EQ(::chmod(outside.c_str(), 0666), 0);
    const std::string linked = folder + "/linked.txt";
    fs::create_symlink(outside, linked);
    ASSERT_TRUE(ReplaceUserFile(linked, "mine", why)) << why;
    EXPECT_TRUE(S_ISREG(ModeOf(linked)));
    EXPECT_EQ(ModeOf(linked) & 07777, 0600u);
    EXPECT_EQ(twtest::ReadFile(linked), "mine");
    EXPECT_EQ(twtest::ReadFile(outside), "not to be touched");

    EXPECT_EQ(Names(folder), (std::set<std::string>{"list.txt", "linked.txt"}));
}

TEST(ReplaceUserFile, RefusalsKeepTheOldFileAndSayWhy)
{
    const std::string folder = Folder("refusals");
    const std::string path = folder + "/kept.txt";
    std::string why;
    ASSERT_TRUE(ReplaceUserFile(path, "old", why)) << why;

    // A file that is to be made once is not replaced.
    ReplaceOptions once;
    once.keepExisting = true;
    EXPECT_FALSE(ReplaceUserFile(path, "new", why, once));
    EXPECT_EQ(errno, EEXIST);
    EXPECT_NE(why.find(path), std::string::npos) << why;
    EXPECT_EQ(twtest::ReadFile(path), "old");
    ASSERT_TRUE(ReplaceUserFile(folder + "/made.txt", "made once", why, once)) << why;
    EXPECT_EQ(twtest::ReadFile(folder + "/made.txt"), "made once");

    // A folder others may write is refused where the program asks for a
    // private one.
    ReplaceOptions privately;
    privately.privateFolder = true;
    ASSERT_EQ(::chmod(folder.c_str(), 0777), 0);
    EXPECT_FALSE(ReplaceUserFile(path, "new", why, privately));
    EXPECT_EQ(errno, EPERM);
    EXPECT_NE(why.find("others may write"), std::string::npos) << why;
    ASSERT_EQ(::chmod(folder.c_str(), 0700), 0);
    EXPECT_EQ(twtest::ReadFile(path), "old");

    // A write that fails part way (the file size limit stands in for a
    // full disk without privileges).
    {
        twtest::FileSizeLimit limit(4096);
        EXPECT_FALSE(ReplaceUserFile(path, std::string(64 * 1024, 'n'), why));
    }
    EXPECT_NE(why.find(path), std::string::npos) << why;
    EXPECT_NE(why.find(std::strerror(EFBIG)), std::string::npos) << why;
    EXPECT_EQ(twtest::ReadFile(path), "old");

    // A name that is a folder.
    EXPECT_FALSE(ReplaceUserFile(folder + "/", "new", why));
    EXPECT_EQ(Names(folder), (std::set<std::string>{"kept.txt", "made.txt"}));
}

// In a child with a small file system of its own (root only): a full disk,
// then the same file system read-only. The exit code names the first check
// that failed; 77 when no such file system can be mounted here.
int FullAndReadOnlyDisk(const std::string& folder)
{
    std::string why;
    if (!twtest::MountSmallDisk(folder, 256 * 1024, why)) {
        return 77;
    }
    const std::string path = folder + "/saved.txt";
    if (!ReplaceUserFile(path, "old", why) || !twtest::FillDisk(folder)) {
        return 1;
    }
    if (ReplaceUserFile(path, std::string(64 * 1024, 'f'), why)) {
        return 2; // a write that cannot fit reported as done
    }
    if (why.find(std::strerror(ENOSPC)) == std::string::npos || why.find(path) == std::string::npos) {
        std::fprintf(stderr, "unclear: %s\n", why.c_str());
        return 3;
    }
    if (twtest::ReadFile(path) != "old" || Names(folder) != std::set<std::string>{"saved.txt"}) {
        return 4;
    }
    if (::mount(nullptr, folder.c_str(), nullptr, MS_REMOUNT | MS_RDONLY, nullptr) != 0) {
        return 5;
    }
    if (ReplaceUserFile(path, "new", why) || why.find(std::strerror(EROFS)) == std::string::npos) {
        std::fprintf(stderr, "read-only: %s\n", why.c_str());
        return 6;
    }
    return twtest::ReadFile(path) == "old" ? 0 : 7;
}

TEST(ReplaceUserFile, AFullOrReadOnlyDiskKeepsTheOldFile)
{
    const std::string folder = twtest::Home() + "/small";
    std::fflush(nullptr);
    const pid_t child = ::fork();
    if (child == 0) {
        ::_exit(FullAndReadOnlyDisk(folder));
    }
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status));
    if (WEXITSTATUS(status) == 77) {
        GTEST_SKIP() << "no small file system can be mounted here";
    }
    EXPECT_EQ(WEXITSTATUS(status), 0);
}

} // namespace
