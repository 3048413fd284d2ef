// One registry value with a default, addressed by a single path text made of
// the key path, "\" and the value name (for example
// "Software\Korvex\Tidewell\Startup\LogLevel"). CRegDwordValue holds a
// 32-bit number, CRegStringValue a text. Used by twconnect, the display
// programs and Diagnostics alike.
//
// Nothing here reports failure by exception or to the user: a read that
// cannot open the key or read the value gives the default, a write returns
// its RegResult. No key stays open between calls.
//
// Each object caches the last value read or written. With the always-access
// flag (set by SetPath) every Get reads the registry and every Set writes it;
// without it Get reads only once and Set writes only a changed value.
#pragma once

#include "platform/Registry.h"

#include <cstdint>
#include <string>
#include <string_view>

namespace tw {

// Splits a value path: leading "\" removed; the key path is everything before
// the last "\" with trailing "\" removed; the value name everything after it
// with "\" removed at both ends. A path without "\" names a value of the root
// itself; a path ending in "\" names the key's default (empty-named) value.
void SplitRegistryValuePath(std::string_view path, std::string& keyPath, std::string& valueName);

// What both kinds of value hold besides the value itself: where it lives
// (root, key path, value name), whether it was read or written, and the
// always-access flag.
class CRegValuePlace {
public:
    bool WasRead() const { return m_read; }
    const std::string& KeyPath() const { return m_keyPath; }
    const std::string& ValueName() const { return m_valueName; }

protected:
    CRegValuePlace() = default;
    CRegValuePlace(std::string_view path, bool alwaysAccess, HKEY root);
    // Root HKEY_CURRENT_USER, always-access set, the path split.
    void SetPlace(std::string_view path);

    HKEY m_root = HKEY_CURRENT_USER;
    std::string m_valueName;
    std::string m_keyPath;
    bool m_read = false;
    bool m_alwaysAccess = false;
};

class CRegDwordValue : public CRegValuePlace {
public:
    // Root HKEY_CURRENT_USER, empty names, value and default 0, flags clear.
    CRegDwordValue() = default;
    // Splits the path and reads the value once.
    CRegDwordValue(std::string_view path, uint32_t defaultValue, bool alwaysAccess = false,
                   HKEY root = HKEY_CURRENT_USER);

    // Root HKEY_CURRENT_USER, always-access set, the default stored; no read.
    void SetPath(std::string_view path, uint32_t defaultValue);

    // Reads any value of exactly 4 bytes whatever its type; on success caches
    // it and sets the read flag, else returns the default and keeps the cache.
    uint32_t Read();
    // Creates the key when missing and writes the cached value as REG_DWORD.
    RegResult Write();
    uint32_t Get();
    // Writes when the value changed or always-access is set.
    RegResult Set(uint32_t value);

private:
    uint32_t m_value = 0;
    uint32_t m_default = 0;
};

class CRegStringValue : public CRegValuePlace {
public:
    CRegStringValue() = default;
    CRegStringValue(std::string_view path, std::string_view defaultText, bool alwaysAccess = false,
                    HKEY root = HKEY_CURRENT_USER);

    // Root HKEY_CURRENT_USER, read flag cleared, always-access set; no read.
    void SetPath(std::string_view path, std::string_view defaultText);

    // The stored bytes up to the first NUL, whatever the value's type; on
    // success caches the text and sets the read flag. The default when the
    // key cannot be opened or the value cannot be read.
    std::string Read();
    // Creates the key when missing and writes the cached text as REG_SZ.
    RegResult Write();
    std::string Get();
    RegResult Set(std::string_view text);

private:
    std::string m_text;
    std::string m_default;
};

// One-shot helpers on a value path under HKEY_CURRENT_USER; the writes create
// the key when missing and always write.
uint32_t ReadRegistryDword(std::string_view path, uint32_t defaultValue);
RegResult WriteRegistryDword(std::string_view path, uint32_t value);
std::string ReadRegistryString(std::string_view path, std::string_view defaultText);
RegResult WriteRegistryString(std::string_view path, std::string_view text);

} // namespace tw
