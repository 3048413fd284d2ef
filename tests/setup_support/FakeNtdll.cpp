// Stands in for Wine's ntdll in the installer support tests: a shared object
// named "ntdll.dll" that, built with TW_FAKE_WINE, exports
// wine_get_host_version answering from the environment (an unset variable
// leaves its output null).
#include <cstdlib>

#ifdef TW_FAKE_WINE
extern "C" __attribute__((visibility("default"))) void wine_get_host_version(const char** sysname,
                                                                               const char** release)
{
    *sysname = std::getenv("TW_FAKE_WINE_SYSNAME");
    *release = std::getenv("TW_FAKE_WINE_RELEASE");
}
#else
extern "C" __attribute__((visibility("default"))) int NtQueryPlainWindows()
{
    return 0;
}
#endif
