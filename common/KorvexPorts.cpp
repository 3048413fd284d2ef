#include "common/KorvexPorts.h"

#include "common/TextUtil.h"
#include "platform/Registry.h"

namespace tw {

namespace {

// A port text is read into a buffer of this size, its NUL included.
constexpr uint32_t kPortBufferBytes = 255;

} // namespace

uint16_t CKorvexPorts::GetPort(std::string_view valueName, const char* defaultText, uint16_t defaultPort)
{
    CRegKey key;
    if (key.Open(HKEY_CURRENT_USER, kStartupKeyPath, KEY_READ) != ERROR_SUCCESS) {
        if (key.Create(HKEY_CURRENT_USER, kStartupKeyPath, KEY_READ | KEY_WRITE) == ERROR_SUCCESS &&
            defaultText != nullptr) {
            key.SetStringValue(valueName, defaultText);
        }
        return defaultPort;
    }
    char buffer[kPortBufferBytes];
    uint32_t type = REG_NONE;
    uint32_t size = sizeof(buffer);
    long result = key.QueryValue(valueName, &type, buffer, &size);
    bool usable = result == ERROR_SUCCESS && (type == REG_SZ || type == REG_EXPAND_SZ) &&
                  size < kPortBufferBytes && (size == 0 || buffer[size - 1] == '\0');
    if (usable) {
        return static_cast<uint16_t>(AtoiText(std::string_view(buffer, size == 0 ? 0 : size - 1)));
    }
    key.Close();
    if (key.Open(HKEY_CURRENT_USER, kStartupKeyPath, KEY_READ | KEY_WRITE) == ERROR_SUCCESS &&
        defaultText != nullptr) {
        key.SetStringValue(valueName, defaultText);
    }
    return defaultPort;
}

} // namespace tw
