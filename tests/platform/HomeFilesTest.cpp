// Files in the user's home: opened only as regular files of this user in
// folders nobody else can write, never through a link, never waiting on a
// FIFO; the settings store still read on a full disk, and what it cannot do
// told instead of passed over.
#include "platform/DataProtection.h"
#include "tests/support/RegReadInto.h"
#include "platform/Registry.h"
#include "platform/UserFile.h"
#include "tests/support/FullDisk.h"
#include "tests/support/PlantedFiles.h"
#include "tests/support/Process.h"

#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <functional>
#include <mutex>
#include <sys/stat.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

namespace {

using namespace tw;
namespace fs = std::filesystem;

// Runs body in a child process; its exit code, or -1 when it has not ended
// within the limit (it hangs) and was killed.
int InChild(const std::function<int()>& body)
{
    const pid_t child = ::fork();
    if (child == 0) {
        ::_exit(body());
    }
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    int status = 0;
    while (::waitpid(child, &status, WNOHANG) == 0) {
        if (std::chrono::steady_clock::now() > deadline) {
            ::kill(child, SIGKILL);
            ::waitpid(child, &status, 0);
            return -1;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// Runs body on a thread of its own: its settings connection is closed when
// it ends, as when a program ends.
void OnOwnThread(const std::function<void()>& body)
{
    std::thread(body).join();
}

TEST(HomeFiles, OnlyRegularFilesOfThisUserInPrivateFoldersAreOpened)
{
    const std::string base = twtest::Home() + "/files";
    fs::create_directories(base + "/private");
    ::chmod((base + "/private").c_str(), 0700);
    std::ofstream(base + "/private/plain.txt") << "plain\n";
    ASSERT_EQ(::mkfifo((base + "/private/pipe.txt").c_str(), 0600), 0);
    fs::create_symlink(base + "/private/plain.txt", base + "/private/link.txt");
    fs::create_directories(base + "/open");
    ::chmod((base + "/open").c_str(), 0777);
    std::ofstream(base + "/open/plain.txt") << "plain\n";

    struct Case {
        std::string path;
        int flags;
        bool opens;
    };
    std::vector<Case> cases = {
        {base + "/private/plain.txt", O_RDONLY, true},
        {base + "/private/plain.txt", O_WRONLY | O_APPEND, true},
        {base + "/private/new.txt", O_WRONLY | O_CREAT | O_TRUNC, true},
        {base + "/private/pipe.txt", O_RDONLY, false},
        {base + "/private/pipe.txt", O_WRONLY | O_CREAT | O_APPEND, false},
        {base + "/private/link.txt", O_RDONLY, false},
        {base + "/private/link.txt", O_WRONLY | O_CREAT | O_TRUNC, false},
        {base + "/open/plain.txt", O_RDONLY, false},
        {base + "/open/new.txt", O_WRONLY | O_CREAT, false},
    };
    if (::geteuid() == 0) {
        fs::create_directories(base + "/foreign");
        std::ofstream(base + "/foreign/plain.txt") << "plain\n";
        ASSERT_EQ(::chown((base + "/foreign").c_str(), twtest::kNobody, twtest::kNobody), 0);
        std::ofstream(base + "/private/theirs.txt") << "theirs\n";
        ASSERT_EQ(::chown((base + "/private/theirs.txt").c_str(), twtest::kNobody, twtest::kNobody), 0);
        cases.push_back({base + "/foreign/plain.txt", O_RDONLY, false});
        cases.push_back({base + "/foreign/new.txt", O_WRONLY | O_CREAT, false});
        cases.push_back({base + "/private/theirs.txt", O_RDONLY, false});
        cases.push_back({base + "/private/theirs.txt", O_WRONLY | O_TRUNC, false});
    }
    twtest::DefaultLogLines lines;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path + " flags " + std::to_string(c.flags));
        std::string why;
        const int code = InChild([&] {
            const int fd = OpenUserFile(c.path, c.flags, 0600, why);
            return fd >= 0 ? 0 : 1;
        });
        ASSERT_NE(code, -1) << "the open waited";
        EXPECT_EQ(code == 0, c.opens);
        // Here too, for the log line.
        const int fd = OpenUserFile(c.path, c.flags, 0600, why);
        EXPECT_EQ(fd >= 0, c.opens) << why;
        if (fd >= 0) {
            ::close(fd);
        }
    }
    // One line for each file refused, however often it was tried.
    for (const Case& c : cases) {
        EXPECT_EQ(lines.With("\"" + c.path + "\"").size(), c.opens ? 0u : 1u) << c.path;
    }
    // Nothing refused was changed.
    EXPECT_EQ(twtest::ReadFile(base + "/open/plain.txt"), "plain\n");
    EXPECT_FALSE(fs::exists(base + "/open/new.txt"));
    if (::geteuid() == 0) {
        EXPECT_EQ(twtest::ReadFile(base + "/private/theirs.txt"), "theirs\n");
        EXPECT_FALSE(fs::exists(base + "/foreign/new.txt"));
    }
}

// Making a folder: the missing levels are made private to this user; what
// stands there already is checked, as a folder a file would be opened in.
TEST(HomeFiles, FoldersAreMadePrivateAndWhatIsThereIsChecked)
{
    const std::string base = twtest::Home() + "/made";
    fs::create_directories(base + "/open/inside");
    ::chmod((base + "/open").c_str(), 0777);
    ::chmod((base + "/open/inside").c_str(), 0700);
    fs::create_directories(base + "/group");
    ::chmod((base + "/group").c_str(), 0770);
    fs::create_directories(base + "/mine");
    ::chmod((base + "/mine").c_str(), 0700);
    fs::create_directory_symlink(base + "/mine", base + "/link");
    std::ofstream(base + "/file") << "not a folder\n";

    struct Case {
        std::string folder;
        FolderLinks links;
        FolderState state;
        std::string why; // a part of the reason, when not private
    };
    std::vector<Case> cases = {
        {base + "/new/a/b", FolderLinks::Refuse, FolderState::Private, ""},
        {base + "/mine", FolderLinks::Refuse, FolderState::Private, ""},
        {base + "/link", FolderLinks::Follow, FolderState::Private, ""},
        {base + "/link", FolderLinks::Refuse, FolderState::Shared, "is a link"},
        {base + "/group", FolderLinks::Follow, FolderState::Shared, "others may write"},
        {base + "/open/inside", FolderLinks::Follow, FolderState::Shared, "another user can change"},
        {base + "/file", FolderLinks::Follow, FolderState::Missing, "is not a folder"},
        {base + "/file/sub", FolderLinks::Follow, FolderState::Missing, "cannot be made"},
        {"", FolderLinks::Follow, FolderState::Missing, "no folder"},
    };
    if (::geteuid() != 0) {
        fs::create_directories(base + "/closed");
        ::chmod((base + "/closed").c_str(), 0500);
        cases.push_back({base + "/closed/new", FolderLinks::Follow, FolderState::Missing, "cannot be made"});
    }
    for (const Case& c : cases) {
        SCOPED_TRACE(c.folder);
        std::string why;
        EXPECT_EQ(MakeFolder(c.folder, why, c.links), c.state) << why;
        if (c.state != FolderState::Private) {
            EXPECT_NE(why.find(c.why), std::string::npos) << why;
        }
    }
    // Every level made is this user's alone.
    for (const std::string level : {"/new", "/new/a", "/new/a/b"}) {
        struct stat st {};
        ASSERT_EQ(::stat((base + level).c_str(), &st), 0) << level;
        EXPECT_EQ(st.st_mode & 07777, 0700u) << level;
        EXPECT_EQ(st.st_uid, ::getuid()) << level;
    }
    // What was there is left as it was.
    EXPECT_EQ(twtest::ReadFile(base + "/file"), "not a folder\n");
    EXPECT_TRUE(fs::is_symlink(base + "/link"));
    ::chmod((base + "/closed").c_str(), 0700);
}

// A FIFO at a fixed name in the home: where the store notes a reset, where
// its notes are taken from, where the data protection key is kept. Nothing
// waits on it.
TEST(HomeFiles, AFifoAtAFixedNameHangsNothing)
{
    ASSERT_EQ(::mkfifo(DataProtectionKeyPath().c_str(), 0600), 0);
    EXPECT_EQ(InChild([] {
                  const std::vector<uint8_t> plain = {1, 2, 3};
                  std::vector<uint8_t> block;
                  return ProtectData(plain, "test", block) ? 1 : 0;
              }),
              0);

    const std::string notice = twtest::Home() + "/registry-reset.txt";
    ASSERT_EQ(::mkfifo(notice.c_str(), 0600), 0);
    EXPECT_EQ(InChild([] { return TakeRegistryResetNotices().empty() ? 0 : 1; }), 0);

    // A damaged store is replaced, and its note cannot be written.
    ASSERT_EQ(::mkfifo(notice.c_str(), 0600), 0);
    {
        std::ofstream store(twtest::Home() + "/registry.db", std::ios::binary);
        for (int i = 0; i < 8192; ++i) {
            store.put(static_cast<char>(i * 37));
        }
    }
    EXPECT_EQ(InChild([] {
                  CRegKey key;
                  return key.Create(HKEY_CURRENT_USER, "Software\\Test").Ok() ? 0 : 1;
              }),
              0);
}

// The home on a full disk: settings written before are read; a write that
// fails is kept, told, and written when space returns; a store that cannot be opened on this disk (its index gone,
// as a crash of the last program can leave it) is told as unreadable, never
// read as defaults.
TEST(HomeFiles, OnAFullDiskSettingsAreReadAndFailuresTold)
{
    const std::string home = twtest::Home() + "/small";
    std::string why;
    if (!twtest::MountSmallDisk(home, 1 << 20, why)) {
        GTEST_SKIP() << why;
    }
    ::setenv("TIDEWELL_HOME", home.c_str(), 1);
    std::mutex mutex;
    std::vector<std::pair<RegistryFault, std::string>> told;
    SetRegistryFaultHandler([&](RegistryFault fault, const std::string& text) {
        std::lock_guard lock(mutex);
        told.emplace_back(fault, text);
    });
    OnOwnThread([] {
        CRegKey key;
        ASSERT_EQ(key.Create(HKEY_CURRENT_USER, "Software\\Test"), RegFault::None);
        ASSERT_EQ(key.SetStringValue("Port", "7001"), RegFault::None);
    });
    ASSERT_TRUE(twtest::FillDisk(home));

    OnOwnThread([] {
        CRegKey key;
        ASSERT_EQ(key.Open(HKEY_CURRENT_USER, "Software\\Test"), RegFault::None);
        std::string port;
        EXPECT_EQ(tw::test::ReadInto(key.ReadString("Port"), port), RegFault::None);
        EXPECT_EQ(port, "7001");
        // Kept by the program, read back, and said.
        EXPECT_EQ(key.SetStringValue("Other", std::string(64 * 1024, 'x')), RegFault::None);
        std::string other;
        EXPECT_EQ(tw::test::ReadInto(key.ReadString("Other"), other), RegFault::None);
        EXPECT_EQ(other.size(), 64u * 1024);
    });
    EXPECT_TRUE(CheckRegistryReadable(why)) << why;
    {
        std::lock_guard lock(mutex);
        ASSERT_EQ(told.size(), 1u);
        EXPECT_EQ(told[0].first, RegistryFault::SavesKept);
        EXPECT_NE(told[0].second.find("full"), std::string::npos) << told[0].second;
    }
    // Written when space returns, and said.
    for (const auto& entry : fs::directory_iterator(home)) {
        if (entry.path().filename().string().rfind("filler.", 0) == 0) {
            fs::remove(entry.path());
        }
    }
    ASSERT_TRUE(WaitForRegistrySaves(std::chrono::seconds(30)));
    {
        std::lock_guard lock(mutex);
        ASSERT_EQ(told.size(), 2u);
        EXPECT_EQ(told[1].first, RegistryFault::SavesWritten);
    }

    ASSERT_EQ(::unlink((home + "/registry.db-shm").c_str()), 0);
    ASSERT_TRUE(twtest::FillDisk(home));
    EXPECT_FALSE(CheckRegistryReadable(why));
    EXPECT_NE(why.find("cannot be read"), std::string::npos) << why;
    {
        std::lock_guard lock(mutex);
        ASSERT_EQ(told.size(), 3u);
        EXPECT_EQ(told[2].first, RegistryFault::Unreadable);
    }
    SetRegistryFaultHandler({});
}

} // namespace
