// The installer's question: is it running under Wine on a macOS host, and
// which Darwin major version is that host? Wine's ntdll answers it through
// wine_get_host_version; outside Wine there is no such module or export.
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <dlfcn.h>

namespace {

using HostVersionFn = void (*)(const char** sysname, const char** release);

// The leading decimal number of a release text as the C run time reads it
// ("21.6.0" is 21, "abc" is 0), held to the range of the result.
int LeadingNumber(const char* text)
{
    errno = 0;
    const long value = std::strtol(text, nullptr, 10);
    if (value > INT_MAX) {
        return INT_MAX;
    }
    if (value < INT_MIN) {
        return INT_MIN;
    }
    return static_cast<int>(value);
}

} // namespace

// -1: no "ntdll.dll" is loaded in the process (none is ever loaded here);
// -2: it has no wine_get_host_version (not Wine);
// -3: Wine on a host other than exactly "Darwin" (or one that names none);
// else the release's leading number, 0 when the release is missing.
extern "C" __attribute__((visibility("default"))) int GetMacOSXMajorVersionFromWine()
{
    void* ntdll = ::dlopen("ntdll.dll", RTLD_LAZY | RTLD_NOLOAD);
    if (ntdll == nullptr) {
        return -1;
    }
    int result = -2;
    if (auto hostVersion = reinterpret_cast<HostVersionFn>(::dlsym(ntdll, "wine_get_host_version"))) {
        const char* sysname = nullptr;
        const char* release = nullptr;
        hostVersion(&sysname, &release);
        if (sysname == nullptr || std::strcmp(sysname, "Darwin") != 0) {
            result = -3;
        } else {
            result = release == nullptr ? 0 : LeadingNumber(release);
        }
    }
    ::dlclose(ntdll); // NOLOAD took a reference all the same
    return result;
}
