/*
 * Splits a path once into key and value name, then opens the key afresh for each access. Read and
 * Write are the two places that touch the registry, and either sets m_read when it succeeds. Get
 * and Set decide from m_read, m_alwaysAccess and the cached value whether to call them. The
 * one-shot helpers use a temporary object whose SetPath turns always-access on, so they do not
 * depend on a cache.
 */
#include "common/RegValue.h"

#include <cstring>

namespace tw {

// Example: "\Software\\Level" loses its first "\", the last "\" then splits it into "Software\"
// and "Level", and trimming leaves the key "Software". "Level" alone gives an empty key path.
void SplitRegistryValuePath(std::string_view path, std::string& keyPath, std::string& valueName)
{
    while (!path.empty() && path.front() == '\\') {
        path.remove_prefix(1);
    }
    size_t last = path.rfind('\\');
    std::string_view key = last == std::string_view::npos ? std::string_view() : path.substr(0, last);
    std::string_view name = last == std::string_view::npos ? path : path.substr(last + 1);
    while (!key.empty() && key.back() == '\\') {
        key.remove_suffix(1);
    }
    while (!name.empty() && name.front() == '\\') {
        name.remove_prefix(1);
    }
    while (!name.empty() && name.back() == '\\') {
        name.remove_suffix(1);
    }
    keyPath.assign(key);
    valueName.assign(name);
}

// ---- CRegValuePlace ----

CRegValuePlace::CRegValuePlace(std::string_view path, bool alwaysAccess, HKEY root)
    : m_root(root), m_alwaysAccess(alwaysAccess)
{
    SplitRegistryValuePath(path, m_keyPath, m_valueName);
}

void CRegValuePlace::SetPlace(std::string_view path)
{
    // A root given to the constructor is replaced here as well.
    m_root = HKEY_CURRENT_USER;
    m_alwaysAccess = true;
    SplitRegistryValuePath(path, m_keyPath, m_valueName);
}

// ---- CRegDwordValue ----

CRegDwordValue::CRegDwordValue(std::string_view path, uint32_t defaultValue, bool alwaysAccess, HKEY root)
    : CRegValuePlace(path, alwaysAccess, root), m_default(defaultValue)
{
    // The result is not needed: a failed read leaves m_read false, so the first Get tries again.
    Read();
}

void CRegDwordValue::SetPath(std::string_view path, uint32_t defaultValue)
{
    m_default = defaultValue;
    SetPlace(path);
}

uint32_t CRegDwordValue::Read()
{
    CRegKey key;
    if (!key.Open(m_root, m_keyPath, KEY_READ)) {
        return m_default;
    }
    const RegRead<sRegData> data = key.ReadValue(m_valueName);
    uint32_t value = 0;
    // Only the size is checked, so a text of 3 characters and a NUL would pass as a number too. A
    // default returned here is not cached, and m_read stays as it was.
    if (!data || data->bytes.size() != sizeof(value)) {
        return m_default;
    }
    std::memcpy(&value, data->bytes.data(), sizeof(value));
    m_value = value;
    m_read = true;
    return m_value;
}

RegResult CRegDwordValue::Write()
{
    CRegKey key;
    RegResult result = key.Create(m_root, m_keyPath, KEY_READ | KEY_WRITE);
    if (result) {
        result = key.SetDWORDValue(m_valueName, m_value);
    }
    // The cache now matches the registry, so Get needs no read unless always-access is set.
    if (result) {
        m_read = true;
    }
    return result;
}

uint32_t CRegDwordValue::Get()
{
    if (!m_read || m_alwaysAccess) {
        return Read();
    }
    return m_value;
}

RegResult CRegDwordValue::Set(uint32_t value)
{
    // The comparison is with the cached value, not with what the registry holds now; always-access
    // bypasses it.
    if (value == m_value && !m_alwaysAccess) {
        return {};
    }
    // Write takes its number from the cache, so this must come first.
    m_value = value;
    return Write();
}

// ---- CRegStringValue ----

CRegStringValue::CRegStringValue(std::string_view path, std::string_view defaultText, bool alwaysAccess,
                                 HKEY root)
    : CRegValuePlace(path, alwaysAccess, root), m_default(defaultText)
{
    Read();
}

void CRegStringValue::SetPath(std::string_view path, std::string_view defaultText)
{
    m_default.assign(defaultText);
    m_read = false;
    SetPlace(path);
}

std::string CRegStringValue::Read()
{
    CRegKey key;
    if (!key.Open(m_root, m_keyPath, KEY_READ)) {
        return m_default;
    }
    const RegRead<sRegData> data = key.ReadValue(m_valueName);
    if (!data) {
        return m_default;
    }
    std::string bytes(data->bytes.begin(), data->bytes.end());
    // Bytes "a", "b", NUL, NUL give "ab". A value with no bytes is a successful read of an empty
    // text, not the default.
    size_t nul = bytes.find('\0');
    if (nul != std::string::npos) {
        bytes.resize(nul);
    }
    m_text = std::move(bytes);
    m_read = true;
    return m_text;
}

RegResult CRegStringValue::Write()
{
    CRegKey key;
    RegResult result = key.Create(m_root, m_keyPath, KEY_READ | KEY_WRITE);
    if (result) {
        result = key.SetStringValue(m_valueName, m_text);
    }
    if (result) {
        m_read = true;
    }
    return result;
}

std::string CRegStringValue::Get()
{
    if (!m_read || m_alwaysAccess) {
        return Read();
    }
    return m_text;
}

RegResult CRegStringValue::Set(std::string_view text)
{
    if (text == m_text && !m_alwaysAccess) {
        return {};
    }
    m_text.assign(text);
    return Write();
}

// ---- one-shot helpers ----

uint32_t ReadRegistryDword(std::string_view path, uint32_t defaultValue)
{
    CRegDwordValue value;
    value.SetPath(path, defaultValue);
    return value.Read();
}

RegResult WriteRegistryDword(std::string_view path, uint32_t newValue)
{
    // Always-access, set by SetPath, matters here: the fresh cache holds 0, and without the flag
    // Set(0) would return before writing.
    CRegDwordValue value;
    value.SetPath(path, 0);
    return value.Set(newValue);
}

std::string ReadRegistryString(std::string_view path, std::string_view defaultText)
{
    CRegStringValue value;
    value.SetPath(path, defaultText);
    return value.Read();
}

RegResult WriteRegistryString(std::string_view path, std::string_view text)
{
    // As with the number, an empty text equals the fresh cache and is written only because SetPath
    // set always-access.
    CRegStringValue value;
    value.SetPath(path, "");
    return value.Set(text);
}

} // namespace tw
