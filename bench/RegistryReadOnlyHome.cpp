// Memory of a program on a read-only home with a large settings store: four
// threads read settings (each with its own connection), the user presses OK
// once (the save is kept), and the store's writer tries again for a few
// seconds. Prints the program's peak and current resident memory beside the
// store's size. The home is a tmpfs in a mount namespace of this process
// (root only), made read-only after the store was filled.
//
//   RegistryReadOnlyHome [store MB, default 210]
#include "platform/Registry.h"

#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <sched.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

using namespace tw;
using namespace std::chrono_literals;

namespace {

// kB of a line of /proc/self/status ("VmHWM:", "VmRSS:").
long StatusKb(const char* field)
{
    std::ifstream status("/proc/self/status");
    for (std::string line; std::getline(status, line);) {
        if (line.rfind(field, 0) == 0) {
            return std::atol(line.c_str() + std::strlen(field));
        }
    }
    return -1;
}

int InChild(int (*body)(int), int arg)
{
    std::fflush(nullptr);
    const pid_t pid = ::fork();
    if (pid == 0) {
        int code = 0;
        std::thread([&] { code = body(arg); }).join();
        ::_exit(code);
    }
    int status = 0;
    ::waitpid(pid, &status, 0);
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

int Fill(int megabytes)
{
    const std::string block(1024, 'v');
    // The thread's own connection stays open to the end, so that no close
    // checkpoints the WAL.
    CRegKey bench;
    bench.Create(HKEY_CURRENT_USER, "Software\\Bench");
    for (int k = 0; k < megabytes; ++k) {
        CRegTransaction transaction;
        CRegKey key(&transaction);
        if (!transaction.Begin() || !key.Create(HKEY_CURRENT_USER, "Software\\Bench\\Sheet" + std::to_string(k))) {
            return 1;
        }
        for (int v = 0; v < 1000; ++v) {
            key.SetStringValue("Value" + std::to_string(v), block);
        }
        if (!transaction.Commit()) {
            return 1;
        }
    }
    // Ends as if killed: the store's WAL keeps what it held, its index
    // beside it.
    ::_exit(0);
}

// Opens and closes the store, as a program's clean end leaves it.
int Touch(int)
{
    CRegKey key;
    return key.Open(HKEY_CURRENT_USER, "Software\\Bench\\Sheet0", KEY_READ) ? 0 : 1;
}

int Program(int)
{
    std::vector<std::thread> readers;
    for (int t = 0; t < 4; ++t) {
        readers.emplace_back([t] {
            CRegKey key;
            if (key.Open(HKEY_CURRENT_USER, "Software\\Bench\\Sheet" + std::to_string(t), KEY_READ)) {
                (void)key.ReadString("Value1");
            }
        });
    }
    for (std::thread& reader : readers) {
        reader.join();
    }
    // On a read-only home the save is kept and answered as made.
    const RegResult saved = WriteSettings([&] {
        CRegKey key;
        key.Create(HKEY_CURRENT_USER, "Software\\Bench\\Chains");
        key.SetDWORDValue("Generation", 2);
        return true;
    });
    if (!saved) {
        std::fprintf(stderr, "the save was refused: %s\n", saved.Text().c_str());
        return 1;
    }
    const bool kept = RegistrySavesKept();
    std::this_thread::sleep_for(3500ms);
    std::printf("  save kept: %s; peak resident %ld MB, resident after 3.5 s of the writer's retries %ld MB\n",
                kept ? "yes" : "no", StatusKb("VmHWM:") / 1024, StatusKb("VmRSS:") / 1024);
    FinishRegistrySaves(0ms);
    return 0;
}

} // namespace

int main(int argc, char** argv)
{
    const int megabytes = argc > 1 ? std::atoi(argv[1]) : 210;
    char folder[] = "/tmp/twbench-regro-XXXXXX";
    if (::mkdtemp(folder) == nullptr || ::unshare(CLONE_NEWNS) != 0 ||
        ::mount("none", "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0 ||
        ::mount("tmpfs", folder, "tmpfs", 0, ("size=" + std::to_string(megabytes * 3 + 64) + "m,mode=0700").c_str()) !=
            0) {
        std::perror("a tmpfs of this process (root only)");
        return 1;
    }
    ::setenv("TIDEWELL_HOME", folder, 1);
    if (InChild(Fill, megabytes) != 0) {
        std::fprintf(stderr, "the store could not be filled\n");
        return 1;
    }
    struct stat st {};
    ::stat((std::string(folder) + "/registry.db").c_str(), &st);
    std::printf("store: %lld MB\n", static_cast<long long>(st.st_size) / (1 << 20));
    const auto readOnly = [&](bool on) { return ::mount(nullptr, folder, nullptr, MS_REMOUNT | (on ? MS_RDONLY : 0), nullptr) == 0; };
    const auto walBytes = [&] {
        struct stat wal {};
        return ::stat((std::string(folder) + "/registry.db-wal").c_str(), &wal) == 0 ? static_cast<long long>(wal.st_size) : -1LL;
    };
    std::printf("store left by a program that was killed (WAL %lld bytes):\n", walBytes());
    if (!readOnly(true) || InChild(Program, 0) != 0 || !readOnly(false)) {
        std::perror("read-only remount");
        return 1;
    }
    InChild(Touch, 0);
    std::printf("store closed cleanly (WAL %lld bytes):\n", walBytes());
    int code = 1;
    if (readOnly(true)) {
        code = InChild(Program, 0);
        readOnly(false);
    }
    ::umount(folder);
    ::rmdir(folder);
    return code;
}
