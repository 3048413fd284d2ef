#include "zuvu/engine/ZuvuRegistry.h"

namespace tw::zuvu {

namespace {

// The news program's settings are the user's.
constexpr HKEY kRoot = HKEY_CURRENT_USER;

} // namespace

RegResult CZuvuKey::Open()
{
    return m_key.Open(kRoot, m_path, KEY_READ);
}

RegResult CZuvuKey::OpenToWrite()
{
    return m_key.Open(kRoot, m_path, KEY_READ | KEY_WRITE);
}

RegResult CZuvuKey::Create(bool* created)
{
    return m_key.Create(kRoot, m_path, KEY_READ | KEY_WRITE, created);
}

RegResult CZuvuKey::Read(const sTextValue& value, std::string& text, uint32_t bufferBytes)
{
    const RegRead<std::string> stored =
        m_key.ReadString(value.name, bufferBytes != 0 ? bufferBytes : value.bufferBytes);
    if (!stored) {
        return stored.Fault();
    }
    // The text up to its first zero, as a reader's buffer holds it.
    text.assign(stored->c_str());
    return {};
}

RegResult CZuvuKey::Read(const sNumberValue& value, uint32_t& number)
{
    const RegRead<uint32_t> stored = m_key.ReadDword(value.name);
    if (!stored) {
        return stored.Fault();
    }
    number = *stored;
    return {};
}

RegResult CZuvuKey::Write(const sTextValue& value, std::string_view text)
{
    // The stored form holds no zero inside; a longer text than a reader's
    // buffer takes is refused rather than written so that it cannot load.
    if (text.size() >= value.bufferBytes || text.find('\0') != std::string_view::npos) {
        return RegFault::BadArgument;
    }
    return m_key.SetStringValue(value.name, text);
}

std::vector<std::string> CZuvuKey::ChildNames()
{
    std::vector<std::string> names;
    for (uint32_t i = 0;; ++i) {
        RegRead<std::string> name = m_key.SubkeyName(i);
        if (!name) {
            return names;
        }
        names.push_back(std::move(*name));
    }
}

} // namespace tw::zuvu
