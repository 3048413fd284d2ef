// SettingsStore: a display program's typed settings, one store per process.
// Each setting is registered once with its default while the main frame is
// created (then the store is sealed); from then on it is read and written by
// key, and every write goes straight to the profile (the current
// CConfigWriter). Values read back from the profile and values written are
// checked by type; what can be repaired is, anything else falls back to the
// default, and each repair is reported through the current CConfigLogger.
//
// An unregistered key reads as "Config Error" (-1, false, NaN or 0x060606 in
// the typed reads) and cannot be written. Without a current writer the
// store works on its defaults alone and persists nothing.
//
// The writer and logger are not owned; whoever makes them current clears
// them before they go. UI thread only.
#pragma once

#include <climits>
#include <cstdint>
#include <map>
#include <string>
#include <string_view>
#include <vector>

namespace tw {

class CConfigWriterMux;
class CTWLConfigureLogMux;

enum SettingType : int32_t {
    kSettingText = 1,
    kSettingInt = 2,
    kSettingBool = 3,
    kSettingDouble = 4,
    kSettingColor = 5,
    kSettingList = 6,
};

struct SettingEntry {
    std::string value;
    std::string defaultValue;
    bool persist = true;
    int32_t type = kSettingText;
    // What an integer setting's reads may give: a stored value outside is
    // read as the nearest end (the profile keeps what it holds).
    int intMin = INT_MIN;
    int intMax = INT_MAX;
};

class SettingsStore {
public:
    static constexpr std::string_view kConfigError = "Config Error";
    static constexpr uint32_t kColorError = 0x060606;
    // The point sizes a font setting may give (a size beyond makes pixel
    // heights that no integer holds).
    static constexpr int kMinFontPoints = 1;
    static constexpr int kMaxFontPoints = 400;

    // The process's store.
    static SettingsStore& Instance();

    SettingsStore() = default;
    SettingsStore(const SettingsStore&) = delete;
    SettingsStore& operator=(const SettingsStore&) = delete;

    void SetWriter(CConfigWriterMux* writer) { m_writer = writer; }
    void SetLogger(CTWLConfigureLogMux* logger) { m_logger = logger; }
    CConfigWriterMux* Writer() const { return m_writer; }
    void Seal() { m_sealed = true; }
    bool IsSealed() const { return m_sealed; }

    // Registration; refused (sealed, or key taken) gives the sentinel.
    std::string RegisterString(std::string_view key, std::string_view defaultText);
    int RegisterInt(std::string_view key, int defaultValue);
    bool RegisterBool(std::string_view key, bool defaultValue);
    double RegisterDouble(std::string_view key, double defaultValue);
    uint32_t RegisterColor(std::string_view key, uint32_t defaultValue);
    // A comma list that keeps the user's order, drops items the default no
    // longer has and appends new default items; a stored list that differs
    // from the default is kept under "BACKUP<n>-<key>".
    // With keep false the setting lives only in this run: the profile is
    // neither read at registration nor written by later changes, so it
    // starts from its default every time. With keep true, as above.
    std::string RegisterString(std::string_view key, std::string_view defaultText, bool keep);
    int RegisterInt(std::string_view key, int defaultValue, bool keep);
    // An integer setting whose reads stay within [min, max]; a stored value
    // outside is logged once here and read as the nearest end.
    int RegisterInt(std::string_view key, int defaultValue, int min, int max);
    std::string RegisterColumnList(std::string_view key, std::string_view defaultList);
    // A comma list of column widths in pixels, one for the column at the
    // same place of its column list: kept as stored, never merged as names
    // are (a width means nothing apart from its place). An entry that is no
    // whole number takes the default's width at its place and a short list
    // is completed from the default, with a log line.
    std::string RegisterWidthList(std::string_view key, std::string_view defaultList);

    bool Find(std::string_view key, SettingEntry& entry) const;
    std::string GetString(std::string_view key) const;
    int GetInt(std::string_view key) const;
    bool GetBool(std::string_view key) const;
    double GetDouble(std::string_view key) const;
    uint32_t GetColor(std::string_view key) const;
    std::vector<std::string> GetList(std::string_view key) const;

    bool SetString(std::string_view key, std::string_view text);
    bool SetInt(std::string_view key, int value);
    bool SetBool(std::string_view key, bool value);
    bool SetDouble(std::string_view key, double value);
    bool SetColor(std::string_view key, uint32_t value);
    void SetType(std::string_view key, int32_t type);
    // The entry's value becomes its default text as it stands (no type check
    // or repair) and is written through when it persists. False, and nothing
    // changes, for an unregistered key.
    bool ResetToDefault(std::string_view key);

    // For tests: forget every setting and unseal.
    void Reset();

    // Grows with every change the store's reads may show (a registration, a
    // write, a reset, a repaired type or a range), so that code reading
    // settings for every feed line can keep the values it read and read
    // again only when the count moved. Reads never change it.
    uint64_t GetChangeCount() const { return m_changes; }

private:
    void SetIntRange(std::string_view key, int min, int max);
    std::string Normalize(std::string_view key, std::string_view value, int32_t type, std::string_view defaultValue);
    void Message(const char* format, std::string_view value, std::string_view key);
    void Persist(std::string_view key, const SettingEntry& entry);

    std::map<std::string, SettingEntry, std::less<>> m_settings;
    CConfigWriterMux* m_writer = nullptr;
    CTWLConfigureLogMux* m_logger = nullptr;
    bool m_sealed = false;
    uint64_t m_changes = 0;
};

} // namespace tw
