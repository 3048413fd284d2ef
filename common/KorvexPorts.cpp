/*
 * Reads a port number from the user's registry and writes the default text back when the key or
 * value can't be used. The key is opened for reading first and for writing only when a default
 * must be stored.
 */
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
    if (!key.Open(HKEY_CURRENT_USER, kStartupKeyPath, KEY_READ)) {
        if (key.Create(HKEY_CURRENT_USER, kStartupKeyPath, KEY_READ | KEY_WRITE) &&
            defaultText != nullptr) {
            key.SetStringValue(valueName, defaultText);
        }
        return defaultPort;
    }
    const RegRead<sRegData> data = key.ReadValue(valueName);
    const size_t size = data ? data->bytes.size() : 0;
    // The size counts the NUL, so the longest accepted text has 253 characters.
    bool usable = data && (data->type == REG_SZ || data->type == REG_EXPAND_SZ) && size < kPortBufferBytes &&
                  (size == 0 || data->bytes[size - 1] == '\0');
    if (usable) {
        const auto* text = reinterpret_cast<const char*>(data->bytes.data());
        // An empty value has no NUL to drop; size - 1 would wrap around there.
        return static_cast<uint16_t>(AtoiText(std::string_view(text, size == 0 ? 0 : size - 1)));
    }
    key.Close();
    if (key.Open(HKEY_CURRENT_USER, kStartupKeyPath, KEY_READ | KEY_WRITE) &&
        defaultText != nullptr) {
        key.SetStringValue(valueName, defaultText);
    }
    return defaultPort;
}

} // namespace tw
