// CStartupReg: twconnect's own settings, the values of the registry key
// HKEY_CURRENT_USER "Software\Korvex\Tidewell\Startup" (the local ports of
// the same key are CKorvexPorts', the log values the log set-up's).
//
// Nothing is cached: every getter opens the key, reads, and closes it again,
// so a value changed from outside (Diagnostics, for example) counts at the
// next read. A text getter writes its default back when the value is missing
// or unusable (not REG_SZ/REG_EXPAND_SZ, not NUL-terminated, or longer than
// 254 characters) and then returns the default's meaning. Setters create the
// key when missing; none of them reports failure.
//
// Numbers are read as atoi does; 16-bit results keep the low 16 bits.
// The saved password is only ever stored and returned in its protected form;
// a clear-text password left by an older version is protected and replaced
// at the next read.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace tw {

class CStartupReg {
public:
    CStartupReg() = default;

    std::string GetLogin();
    void SetLogin(std::string_view login);

    // The protected password bytes; empty when none is saved.
    std::vector<uint8_t> GetPassword();
    // An empty block deletes the value.
    void SetPassword(const std::vector<uint8_t>& bytes);

    // True only for the exact text "true" (default "false").
    bool GetAutoConnect();
    void SetAutoConnect(bool on);

    // Non-zero low 16 bits of the number (default "0").
    bool GetSaveLoginPassword();
    // Writes the decimal text of on (0 or 1).
    void SetSaveLoginPassword(int on);

    uint16_t GetLoginPort();               // default "60020"
    uint16_t GetShutdownDelayStartup();    // seconds, default "30"
    uint16_t GetShutdownDelayLastClient(); // seconds, default "5"
    int32_t GetReconnection();             // seconds, default "5"

    // "%Y%m%d <count>" as last written; when missing or unusable, today's
    // "%Y%m%d 0" is written and the empty text returned.
    std::string GetRunCount();
    // Today's local date "%Y%m%d", a blank and count.
    void SetRunCount(int count);
    // Today's local date "%Y%m%d", as the run count begins.
    static std::string RunCountDay();

    // True when the value's text begins with "1"; no default is written.
    bool GetSubmitAnonymousStats();
    // "1", or the value deleted.
    void SetSubmitAnonymousStats(bool on);

    bool GetDataQueueMonitoring(); // exact "true", default "false"
    void SetDataQueueMonitoring(bool on);

    int32_t GetLightThreshold(); // KB, default "999999"
    int32_t GetHeavyThreshold(); // KB, default "999999"
    void SetLightThreshold(int32_t kb);
    void SetHeavyThreshold(int32_t kb);

private:
    // The value's text, or defaultText after writing it back (defaulted set).
    std::string GetText(std::string_view name, std::string_view defaultText, bool* defaulted = nullptr);
    void SetText(std::string_view name, std::string_view text);
    void DeleteValue(std::string_view name);
};

// The local port of twconnect by its name: "Admin", "Level1", "Level2",
// "Lookup" or "Derivative" (exact case), from CKorvexPorts with the default
// written back when missing; 0 for any other name.
uint16_t GetPortByName(std::string_view portName);

} // namespace tw
