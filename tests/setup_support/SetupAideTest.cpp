// The installer support library: what it exports, and its answer in a plain
// process and beside a stand-in "ntdll.dll" of each kind. Each case runs in
// a child process of its own, since a loaded "ntdll.dll" stays loaded.
#include <cstdio>
#include <cstdlib>
#include <dlfcn.h>
#include <gtest/gtest.h>
#include <optional>
#include <string>
#include <sys/wait.h>
#include <unistd.h>

namespace {

// The library's answer in a fresh child, after loading ntdll (when given)
// with that environment (a null value unsets the variable).
int AnswerInChild(const char* ntdll, const char* sysname, const char* release)
{
    const pid_t child = fork();
    if (child == 0) {
        auto set = [](const char* name, const char* value) {
            value != nullptr ? setenv(name, value, 1) : unsetenv(name);
        };
        set("TW_FAKE_WINE_SYSNAME", sysname);
        set("TW_FAKE_WINE_RELEASE", release);
        if (ntdll != nullptr && dlopen(ntdll, RTLD_NOW) == nullptr) {
            _exit(200);
        }
        void* aide = dlopen(TW_SETUPAIDE_PATH, RTLD_NOW);
        auto fn = aide != nullptr ? reinterpret_cast<int (*)()>(dlsym(aide, "GetMacOSXMajorVersionFromWine")) : nullptr;
        if (fn == nullptr) {
            _exit(201);
        }
        _exit(fn() + 100); // the answers -3 .. 99 fit an exit status
    }
    int status = 0;
    waitpid(child, &status, 0);
    return WIFEXITED(status) ? WEXITSTATUS(status) - 100 : -1000;
}

TEST(SetupAide, ExportsOnlyItsOneFunction)
{
    FILE* nm = popen("nm -D --defined-only " TW_SETUPAIDE_PATH, "r");
    ASSERT_NE(nm, nullptr);
    std::string names;
    char line[512];
    while (fgets(line, sizeof line, nm) != nullptr) {
        std::string text(line);
        names += text.substr(text.rfind(' ') + 1);
    }
    ASSERT_EQ(pclose(nm), 0);
    EXPECT_EQ(names, "GetMacOSXMajorVersionFromWine\n");
}

TEST(SetupAide, AnswersByTheLoadedNtdllAndItsHost)
{
    struct Case {
        const char* name;
        const char* ntdll;
        const char* sysname;
        const char* release;
        int answer;
    };
    const Case cases[] = {
        {"plain process", nullptr, "Darwin", "23.1.0", -1},
        {"ntdll without Wine", TW_FAKE_NTDLL_NOWINE, "Darwin", "23.1.0", -2},
        {"Wine on Linux", TW_FAKE_NTDLL_WINE, "Linux", "6.1.0", -3},
        {"Wine on macOS", TW_FAKE_NTDLL_WINE, "Darwin", "23.1.0", 23},
        {"longer name", TW_FAKE_NTDLL_WINE, "Darwin2", "23.1.0", -3},
        {"other case", TW_FAKE_NTDLL_WINE, "darwin", "23.1.0", -3},
        {"release without digits", TW_FAKE_NTDLL_WINE, "Darwin", "abc", 0},
        {"no release", TW_FAKE_NTDLL_WINE, "Darwin", nullptr, 0},
        {"no system name", TW_FAKE_NTDLL_WINE, nullptr, "23.1.0", -3},
        {"no outputs at all", TW_FAKE_NTDLL_WINE, nullptr, nullptr, -3},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(AnswerInChild(c.ntdll, c.sysname, c.release), c.answer) << c.name;
    }
}

} // namespace
