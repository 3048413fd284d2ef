/*
 * Reads and writes the program's per-user settings as registry values under one key. Most getters
 * go through GetText, which returns the stored text or writes the default back and returns that,
 * and then convert the text to a bool or a number; most setters format a text and hand it to
 * SetText. The password and the anonymous-statistics switch read the key directly, because a
 * missing value there must not be filled with a default. No state is kept between calls, so each
 * call opens its own key.
 */
#include "twconnect_exe/shell/StartupReg.h"

#include "common/KorvexPorts.h"
#include "common/TextUtil.h"
#include "platform/Registry.h"
#include "common/PasswordProtection.h"

#include <ctime>
#include <fmt/format.h>

namespace tw {

namespace {

// Text values are read into a buffer of this many characters, NUL included.
constexpr uint32_t kTextBufferChars = 255;

// Reads a text value the way every getter does; false when missing or
// unusable. The buffer is wiped before it goes, it may hold a password.
bool ReadText(CRegKey& key, std::string_view name, std::string& text)
{
    // On false the caller's text is left as it was; a value that is present but empty still counts
    // as read.
    RegRead<std::string> value = key.ReadString(name, kTextBufferChars);
    if (!value) {
        return false;
    }
    text.swap(*value);
    WipeBytes(value->data(), value->size());
    return true;
}

} // namespace

std::string CStartupReg::GetText(std::string_view name, std::string_view defaultText, bool* defaulted)
{
    if (defaulted != nullptr) {
        *defaulted = false;
    }
    CRegKey key;
    // Read access is tried first, so a normal read needs no write permission. If the key cannot be
    // opened, it is created and given the default at once.
    if (!key.Open(HKEY_CURRENT_USER, kStartupKeyPath, KEY_READ)) {
        if (key.Create(HKEY_CURRENT_USER, kStartupKeyPath, KEY_READ | KEY_WRITE).Ok()) {
            key.SetStringValue(name, defaultText);
        }
        if (defaulted != nullptr) {
            *defaulted = true;
        }
        return std::string(defaultText);
    }
    std::string text;
    if (ReadText(key, name, text)) {
        return text;
    }
    // The key was opened for reading only, so it is closed and opened again with write access to
    // store the default. If that fails the default is still returned, and defaulted is still set.
    key.Close();
    if (key.Open(HKEY_CURRENT_USER, kStartupKeyPath, KEY_READ | KEY_WRITE).Ok()) {
        key.SetStringValue(name, defaultText);
    }
    if (defaulted != nullptr) {
        *defaulted = true;
    }
    return std::string(defaultText);
}

void CStartupReg::SetText(std::string_view name, std::string_view text)
{
    CRegKey key;
    if (key.Create(HKEY_CURRENT_USER, kStartupKeyPath, KEY_READ | KEY_WRITE).Ok()) {
        key.SetStringValue(name, text);
    }
}

void CStartupReg::DeleteValue(std::string_view name)
{
    CRegKey key;
    // Create is used here as well, so deleting from a missing key makes the key first.
    if (key.Create(HKEY_CURRENT_USER, kStartupKeyPath, KEY_READ | KEY_WRITE).Ok()) {
        key.DeleteValue(name);
    }
}

std::string CStartupReg::GetLogin()
{
    return GetText("Login", "");
}

void CStartupReg::SetLogin(std::string_view login)
{
    SetText("Login", login);
}

// Handles two stored forms: a non-empty binary value is returned as it is, while a text value is
// protected, written back as binary and then returned. Anything else yields an empty vector.
std::vector<uint8_t> CStartupReg::GetPassword()
{
    CRegKey key;
    if (!key.Open(HKEY_CURRENT_USER, kStartupKeyPath, KEY_READ)) {
        return {};
    }
    // ReadValue shows the type without assuming one. The bytes it fetched are wiped as soon as
    // ReadBinary has made the copy to return.
    if (RegRead<sRegData> stored = key.ReadValue("Password");
        stored && stored->type == REG_BINARY && !stored->bytes.empty()) {
        RegRead<std::vector<uint8_t>> bytes = key.ReadBinary("Password");
        WipeBytes(stored->bytes.data(), stored->bytes.size());
        if (!bytes) {
            return {};
        }
        return std::move(*bytes);
    }
    std::string text;
    if (!ReadText(key, "Password", text) || text.empty()) {
        return {};
    }
    // A password saved in the clear by an earlier version: protect it and
    // replace the text, so it is never read in the clear again.
    key.Close();
    std::vector<uint8_t> block;
    bool protectedOk = ProtectPassword(text.c_str(), block);
    // Wiped before the result is tested, so the clear text is cleared from this string on both
    // paths. If protection fails, the registry value stays unchanged and the next read tries
    // again.
    WipeString(text);
    if (!protectedOk) {
        WipeBlock(block);
        return {};
    }
    SetPassword(block);
    return block;
}

void CStartupReg::SetPassword(const std::vector<uint8_t>& bytes)
{
    CRegKey key;
    if (!key.Create(HKEY_CURRENT_USER, kStartupKeyPath, KEY_READ | KEY_WRITE)) {
        return;
    }
    if (bytes.empty()) {
        key.DeleteValue("Password");
    } else {
        key.SetBinaryValue("Password", bytes.data(), static_cast<uint32_t>(bytes.size()));
    }
}

bool CStartupReg::GetAutoConnect()
{
    // The comparison is exact: "True" or "1" reads as off. SetAutoConnect writes precisely the two
    // texts expected here.
    return GetText("AutoConnect", "false") == "true";
}

void CStartupReg::SetAutoConnect(bool on)
{
    SetText("AutoConnect", on ? "true" : "false");
}

bool CStartupReg::GetSaveLoginPassword()
{
    // The cast comes before the test, so "65536" reads as false, its low 16 bits being 0, while
    // "65537" reads as true.
    return static_cast<uint16_t>(AtoiText(GetText("SaveLoginPassword", "0"))) != 0;
}

void CStartupReg::SetSaveLoginPassword(int on)
{
    SetText("SaveLoginPassword", fmt::format("{}", on));
}

uint16_t CStartupReg::GetLoginPort()
{
    // A number beyond 65535 wraps: "70000" gives 4464. Text that does not start with a number
    // gives 0, not the default, because the default replaces only a missing or unusable value.
    return static_cast<uint16_t>(AtoiText(GetText("LoginPort", "60020")));
}

uint16_t CStartupReg::GetShutdownDelayStartup()
{
    return static_cast<uint16_t>(AtoiText(GetText("ShutdownDelayStartup", "30")));
}

uint16_t CStartupReg::GetShutdownDelayLastClient()
{
    return static_cast<uint16_t>(AtoiText(GetText("ShutdownDelayLastClient", "5")));
}

int32_t CStartupReg::GetReconnection()
{
    return AtoiText(GetText("Reconnection", "5"));
}

// The empty result tells the caller that no count was stored, although today's date with 0 has
// just been written; the next call returns that text.
std::string CStartupReg::GetRunCount()
{
    bool defaulted = false;
    std::string text = GetText("RunCount", RunCountDay() + " 0", &defaulted);
    return defaulted ? std::string() : text;
}

void CStartupReg::SetRunCount(int count)
{
    SetText("RunCount", fmt::format("{} {}", RunCountDay(), count));
}

bool CStartupReg::GetSubmitAnonymousStats()
{
    // Goes round GetText so that asking never creates the value: absence is the off state, which
    // is also why the setter deletes it.
    CRegKey key;
    if (!key.Open(HKEY_CURRENT_USER, kStartupKeyPath, KEY_READ)) {
        return false;
    }
    std::string text;
    return ReadText(key, "SubmitAnonymousStats", text) && !text.empty() && text[0] == '1';
}

void CStartupReg::SetSubmitAnonymousStats(bool on)
{
    if (on) {
        SetText("SubmitAnonymousStats", "1");
    } else {
        DeleteValue("SubmitAnonymousStats");
    }
}

bool CStartupReg::GetDataQueueMonitoring()
{
    return GetText("DataQueueMonitoring", "false") == "true";
}

void CStartupReg::SetDataQueueMonitoring(bool on)
{
    SetText("DataQueueMonitoring", on ? "true" : "false");
}

int32_t CStartupReg::GetLightThreshold()
{
    return AtoiText(GetText("LightThreshold", "999999"));
}

int32_t CStartupReg::GetHeavyThreshold()
{
    return AtoiText(GetText("HeavyThreshold", "999999"));
}

void CStartupReg::SetLightThreshold(int32_t kb)
{
    SetText("LightThreshold", fmt::format("{}", kb));
}

void CStartupReg::SetHeavyThreshold(int32_t kb)
{
    SetText("HeavyThreshold", fmt::format("{}", kb));
}

// The names are matched in exact case, so "level1" gives 0, as any unknown name does.
uint16_t GetPortByName(std::string_view portName)
{
    CKorvexPorts ports;
    if (portName == "Admin") {
        return ports.GetAdminPort();
    }
    if (portName == "Level1") {
        return ports.GetLevel1Port();
    }
    if (portName == "Level2") {
        return ports.GetLevel2Port();
    }
    if (portName == "Lookup") {
        return ports.GetLookupPort();
    }
    if (portName == "Derivative") {
        return ports.GetDerivativePort();
    }
    return 0;
}

std::string CStartupReg::RunCountDay()
{
    std::time_t now = std::time(nullptr);
    std::tm local{};
    ::localtime_r(&now, &local);
    // Eight digits and the NUL need 9 of the 16 characters. The date is local, so the day changes
    // at local midnight.
    char text[16] = {};
    std::strftime(text, sizeof(text), "%Y%m%d", &local);
    return text;
}

} // namespace tw
