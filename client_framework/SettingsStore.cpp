/*
 * Keeps the settings in memory as text, each with its default, type and limits, and passes changes
 * on to a config writer when there is one. A key must be registered before it can be read or set:
 * registering takes the stored text or the default, then SetType checks it against the type and
 * repairs it. Later changes go through SetString, which applies the same check by way of
 * Normalize, and the typed getters parse the text on each call. m_changes goes up whenever the map
 * or an entry is touched, even if the text ends up the same.
 */
#include "client_framework/SettingsStore.h"

#include "client_framework/ConfigWriter.h"
#include "client_framework/PriceText.h"

#include <fmt/format.h>
#include <spdlog/spdlog.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <limits>

namespace tw {

namespace {

constexpr const char* kMessageOlderFormat =
    "Settings: The value \"{}\" for \"{}\" was stored in an older format and has been updated automatically.";
constexpr const char* kMessageNotNumber =
    "Settings: The value \"{}\" for \"{}\" is not a valid number and has been reset to the default.";
constexpr const char* kMessageNotValid =
    "Settings: The value \"{}\" for \"{}\" is not valid and has been reset to the default.";
constexpr const char* kMessageBadColor =
    "Settings: The color value \"{}\" for \"{}\" is not valid and has been reset to the default.";

// Takes an optional minus and then digits only: "-5" passes, while "", "-" and "+5" fail. Length
// is not limited here; GetInt clamps numbers that are too large for an int.
bool IsInteger(std::string_view text)
{
    size_t i = (!text.empty() && text[0] == '-') ? 1 : 0;
    if (i == text.size()) {
        return false;
    }
    for (; i < text.size(); ++i) {
        if (text[i] < '0' || text[i] > '9') {
            return false;
        }
    }
    return true;
}

// Whole means that the entire text is used up, not that the number is integral: "1.5" passes,
// "1.5x" does not.
bool IsWholeDouble(const std::string& text)
{
    char* end = nullptr;
    errno = 0;
    std::strtod(text.c_str(), &end);
    return end != text.c_str() && *end == '\0';
}

bool IsColor(const std::string& text)
{
    // Signs are refused up front because strtoull accepts them and would wrap "-1" into a huge
    // number.
    if (text.empty() || text[0] == '-' || text[0] == '+' || text[0] == ' ') {
        return false;
    }
    char* end = nullptr;
    errno = 0;
    // Base 0 takes "255" and "0xFF" alike, and reads a leading 0 as octal, so "010" is 8. The
    // limit leaves 24 bits for the color.
    const unsigned long long value = std::strtoull(text.c_str(), &end, 0);
    return end != text.c_str() && *end == '\0' && errno == 0 && value < 0x1000000ull;
}

std::string FormatDouble(double value)
{
    // Writes six decimals, so 0.5 is kept as "0.500000" and anything finer is rounded away.
    return fmt::format("{:f}", value);
}

} // namespace

SettingsStore& SettingsStore::Instance()
{
    static SettingsStore store;
    return store;
}

// Forgets the registrations and lifts the seal, so keys can be registered anew. The writer and the
// logger stay, and nothing the writer has stored is erased.
void SettingsStore::Reset()
{
    m_settings.clear();
    m_sealed = false;
    ++m_changes;
}

void SettingsStore::Message(const char* format, std::string_view value, std::string_view key)
{
    if (m_logger) {
        m_logger->Log(fmt::format(fmt::runtime(format), value, key));
    }
}

void SettingsStore::Persist(std::string_view key, const SettingEntry& entry)
{
    if (m_writer && entry.persist) {
        m_writer->WriteString(key, entry.value);
    }
}

// Returns the text to keep for a value of the given type: the value itself, its modern spelling,
// or the default, with a message for the last two. The default is returned unchecked, so callers
// must register one that suits the type. It changes no entry; storing the result is up to the
// caller.
std::string SettingsStore::Normalize(std::string_view key, std::string_view value, int32_t type,
                                     std::string_view defaultValue)
{
    // Empty text and the error marker pass for every type without a message, so a setting can be
    // emptied through SetString.
    if (value.empty() || value == kConfigError) {
        return std::string(value);
    }
    const std::string text(value);
    switch (type) {
    case kSettingInt:
        // Booleans and integers convert into each other's spelling, so a setting whose type
        // changed keeps its meaning: "true" becomes "1" for an integer, and "1" becomes "true" for
        // a boolean.
        if (text == "true" || text == "false") {
            Message(kMessageOlderFormat, text, key);
            return text == "true" ? "1" : "0";
        }
        if (IsInteger(text)) {
            return text;
        }
        Message(kMessageNotNumber, text, key);
        return std::string(defaultValue);
    case kSettingBool:
        if (text == "true" || text == "false") {
            return text;
        }
        if (text == "1" || text == "0") {
            Message(kMessageOlderFormat, text, key);
            return text == "1" ? "true" : "false";
        }
        Message(kMessageNotValid, text, key);
        return std::string(defaultValue);
    case kSettingDouble:
        if (IsWholeDouble(text)) {
            return text;
        }
        Message(kMessageNotNumber, text, key);
        return std::string(defaultValue);
    case kSettingColor:
        if (IsColor(text)) {
            return text;
        }
        Message(kMessageBadColor, text, key);
        return std::string(defaultValue);
    default:
        return text;
    }
}

std::string SettingsStore::RegisterString(std::string_view key, std::string_view defaultText)
{
    // A sealed store or a key already present is refused with the error marker, which the typed
    // Register methods test for. The existing entry is left as it was.
    if (m_sealed || m_settings.count(key) != 0) {
        return std::string(kConfigError);
    }
    std::string stored(kConfigError);
    if (m_writer) {
        stored = m_writer->GetString(key, "");
    }
    SettingEntry entry;
    entry.defaultValue = std::string(defaultText);
    // Stored empty text counts as missing: the default takes its place and is written back, so a
    // setting emptied earlier returns to its default at the next registration.
    if (stored.empty() || stored == kConfigError) {
        entry.value = entry.defaultValue;
        if (m_writer) {
            m_writer->WriteString(key, entry.defaultValue);
        }
    } else {
        entry.value = stored;
    }
    m_settings.emplace(std::string(key), std::move(entry));
    ++m_changes;
    return GetString(key);
}

// With keep false the setting lives in memory only: the writer is not asked for a stored value,
// and the cleared persist flag stops later changes from being written.
std::string SettingsStore::RegisterString(std::string_view key, std::string_view defaultText, bool keep)
{
    if (keep) {
        return RegisterString(key, defaultText);
    }
    if (m_sealed || m_settings.count(key) != 0) {
        return std::string(kConfigError);
    }
    SettingEntry entry;
    entry.defaultValue = std::string(defaultText);
    entry.value = entry.defaultValue;
    entry.persist = false;
    m_settings.emplace(std::string(key), std::move(entry));
    ++m_changes;
    return GetString(key);
}

int SettingsStore::RegisterInt(std::string_view key, int defaultValue, bool keep)
{
    // The value is registered as text first; SetType then needs the entry to exist, and may
    // rewrite it before GetInt reads it.
    if (RegisterString(key, std::to_string(defaultValue), keep) == kConfigError) {
        return -1;
    }
    SetType(key, kSettingInt);
    return GetInt(key);
}

int SettingsStore::RegisterInt(std::string_view key, int defaultValue)
{
    return RegisterInt(key, defaultValue, true);
}

int SettingsStore::RegisterInt(std::string_view key, int defaultValue, int min, int max)
{
    // -1 can be a genuine value as well as a refusal, so the lookup decides. A key that was
    // registered before therefore still gets the new range, and its current value is returned.
    if (RegisterInt(key, defaultValue, true) == -1 && m_settings.find(key) == m_settings.end()) {
        return -1;
    }
    SetIntRange(key, min, max);
    return GetInt(key);
}

void SettingsStore::SetIntRange(std::string_view key, int min, int max)
{
    const auto it = m_settings.find(key);
    if (it == m_settings.end() || min > max) {
        return;
    }
    SettingEntry& entry = it->second;
    // The limits are opened first because GetInt clamps to them: with an older range still in
    // place, the warning would report the clamped number instead of the stored one. The text
    // itself is not changed: with "500" stored and a range of 1 to 100, GetInt gives 100.
    entry.intMin = INT_MIN;
    entry.intMax = INT_MAX;
    const int stored = GetInt(key);
    entry.intMin = min;
    entry.intMax = max;
    ++m_changes;
    if (stored < min || stored > max) {
        spdlog::warn("Settings: \"{}\" holds {}, outside {} to {}; {} is used", key, stored, min, max,
                     std::clamp(stored, min, max));
    }
}

bool SettingsStore::RegisterBool(std::string_view key, bool defaultValue)
{
    if (RegisterString(key, defaultValue ? "true" : "false") == kConfigError) {
        return false;
    }
    SetType(key, kSettingBool);
    return GetBool(key);
}

double SettingsStore::RegisterDouble(std::string_view key, double defaultValue)
{
    if (RegisterString(key, FormatDouble(defaultValue)) == kConfigError) {
        // NaN marks the refusal, and it compares unequal even to itself, so callers have to test
        // for it with isnan.
        return std::numeric_limits<double>::quiet_NaN();
    }
    SetType(key, kSettingDouble);
    return GetDouble(key);
}

uint32_t SettingsStore::RegisterColor(std::string_view key, uint32_t defaultValue)
{
    if (RegisterString(key, std::to_string(defaultValue)) == kConfigError) {
        return kColorError;
    }
    SetType(key, kSettingColor);
    return GetColor(key);
}

// Brings a stored column list into line with the current defaults, keeping the user's order: with
// defaults "A,B,C" and "C,X,A" stored, the result is "C,A,B". X is dropped as unknown and B is
// added at the end. The list as it was is first saved under a backup key.
std::string SettingsStore::RegisterColumnList(std::string_view key, std::string_view defaultList)
{
    const std::string stored = RegisterString(key, defaultList);
    if (stored == kConfigError) {
        return stored;
    }
    SetType(key, kSettingList);
    if (stored == defaultList) {
        return GetString(key);
    }
    // Keep the user's list under the first backup name that is free or
    // already holds it. Bounded: a profile cannot make this loop for ever.
    for (int n = 0; n < 1000; ++n) {
        // A free name takes the list and returns it, and a name already holding the same list
        // returns it too; both end the search. Another list, or a key already registered in this
        // run, gives different text, so the next number is tried. Needs an unsealed store, as the
        // backup is a registration of its own.
        if (RegisterString(fmt::format("BACKUP{}-{}", n, key), stored) == stored) {
            break;
        }
    }
    std::vector<std::string> items;
    std::vector<std::string> defaults;
    SplitByCommaStd(stored, items);
    SplitByCommaStd(std::string(defaultList), defaults);
    std::vector<std::string> merged;
    for (const auto& item : items) {
        if (std::find(defaults.begin(), defaults.end(), item) != defaults.end()) {
            merged.push_back(item);
        }
    }
    for (const auto& item : defaults) {
        if (std::find(items.begin(), items.end(), item) == items.end()) {
            merged.push_back(item);
        }
    }
    std::string joined;
    for (size_t i = 0; i < merged.size(); ++i) {
        if (i) {
            joined += ',';
        }
        joined += merged[i];
    }
    SetString(key, joined);
    return GetString(key);
}

// Widths go by position, so a bad one is replaced in place rather than removed, which would shift
// those after it. With defaults "50,60,70" and "80,x" stored, the result is "80,60,70". Valid
// widths beyond the defaults are kept, and bad ones there become "-1".
std::string SettingsStore::RegisterWidthList(std::string_view key, std::string_view defaultList)
{
    const std::string stored = RegisterString(key, defaultList);
    if (stored == kConfigError) {
        return stored;
    }
    SetType(key, kSettingList);
    std::vector<std::string> items;
    std::vector<std::string> defaults;
    SplitByCommaStd(stored, items);
    SplitByCommaStd(std::string(defaultList), defaults);
    bool repaired = false;
    for (size_t i = 0; i < items.size(); ++i) {
        // Five digits are wider than any screen; more would overflow a read.
        if (!IsInteger(items[i]) || items[i].size() > 6) {
            items[i] = i < defaults.size() ? defaults[i] : "-1";
            repaired = true;
        }
    }
    for (size_t i = items.size(); i < defaults.size(); ++i) {
        items.push_back(defaults[i]);
        repaired = true;
    }
    // A list that needed no repair is not written again.
    if (!repaired) {
        return GetString(key);
    }
    Message(kMessageNotValid, stored, key);
    std::string joined;
    for (size_t i = 0; i < items.size(); ++i) {
        joined += (i == 0 ? "" : ",") + items[i];
    }
    SetString(key, joined);
    return GetString(key);
}

bool SettingsStore::Find(std::string_view key, SettingEntry& entry) const
{
    const auto it = m_settings.find(key);
    if (it == m_settings.end()) {
        return false;
    }
    // Hands out a copy, so later changes to the store do not show in it.
    entry = it->second;
    return true;
}

std::string SettingsStore::GetString(std::string_view key) const
{
    const auto it = m_settings.find(key);
    return it == m_settings.end() ? std::string(kConfigError) : it->second.value;
}

int SettingsStore::GetInt(std::string_view key) const
{
    const auto it = m_settings.find(key);
    if (it == m_settings.end()) {
        return -1;
    }
    const std::string& value = it->second.value;
    // The words are tested first because strtoll would read both as 0.
    if (value == "true") {
        return 1;
    }
    if (value == "false") {
        return 0;
    }
    errno = 0;
    const long long number = std::strtoll(value.c_str(), nullptr, 10);
    // strtoll stops at its own limits on overflow, and the clamp then brings the number into the
    // setting's range. Text without a number reads as 0 before the clamp.
    return static_cast<int>(std::clamp<long long>(number, it->second.intMin, it->second.intMax));
}

bool SettingsStore::GetBool(std::string_view key) const
{
    const auto it = m_settings.find(key);
    // Only the exact word "true" counts; an unknown key reads as false, just like a setting that
    // is off.
    return it != m_settings.end() && it->second.value == "true";
}

double SettingsStore::GetDouble(std::string_view key) const
{
    const auto it = m_settings.find(key);
    if (it == m_settings.end()) {
        return std::numeric_limits<double>::quiet_NaN();
    }
    return std::strtod(it->second.value.c_str(), nullptr);
}

uint32_t SettingsStore::GetColor(std::string_view key) const
{
    const auto it = m_settings.find(key);
    if (it == m_settings.end()) {
        return kColorError;
    }
    // Uses base 0 as IsColor does, so a text that passed the check is read as the same number.
    return static_cast<uint32_t>(std::strtoul(it->second.value.c_str(), nullptr, 0));
}

std::vector<std::string> SettingsStore::GetList(std::string_view key) const
{
    std::vector<std::string> items;
    SplitByCommaStd(GetString(key), items);
    return items;
}

bool SettingsStore::ResetToDefault(std::string_view key)
{
    const auto it = m_settings.find(key);
    if (it == m_settings.end()) {
        return false;
    }
    // The default is copied without Normalize, so no message is logged, and then saved like any
    // other change.
    it->second.value = it->second.defaultValue;
    ++m_changes;
    Persist(key, it->second);
    return true;
}

bool SettingsStore::SetString(std::string_view key, std::string_view text)
{
    const auto it = m_settings.find(key);
    if (it == m_settings.end()) {
        return false;
    }
    // A value that does not fit the type is not a failure: the default is stored in its place and
    // the result is still true. False means only that the key is not registered.
    it->second.value = Normalize(key, text, it->second.type, it->second.defaultValue);
    ++m_changes;
    Persist(key, it->second);
    return true;
}

bool SettingsStore::SetInt(std::string_view key, int value)
{
    // The text still goes through the check for the key's own type, so 1 set on a boolean key is
    // stored as "true". Integer limits are not applied here; they act when GetInt reads.
    return SetString(key, std::to_string(value));
}

bool SettingsStore::SetBool(std::string_view key, bool value)
{
    return SetString(key, value ? "true" : "false");
}

bool SettingsStore::SetDouble(std::string_view key, double value)
{
    return SetString(key, FormatDouble(value));
}

bool SettingsStore::SetColor(std::string_view key, uint32_t value)
{
    return SetString(key, std::to_string(value));
}

void SettingsStore::SetType(std::string_view key, int32_t type)
{
    const auto it = m_settings.find(key);
    if (it == m_settings.end()) {
        return;
    }
    it->second.type = type;
    ++m_changes;
    const std::string normalized = Normalize(key, it->second.value, type, it->second.defaultValue);
    // Written back only when the check changed something, so an older spelling is converted once
    // and later registrations find the new one.
    if (normalized != it->second.value) {
        it->second.value = normalized;
        Persist(key, it->second);
    }
}

} // namespace tw
