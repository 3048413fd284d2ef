/*
 * Links setting objects to the store in two phases. Constructing a setting only appends its
 * address to its table, and the store is first touched when the table's Register walks those
 * addresses and each override picks the store call for its type. After that, reads and writes go
 * by key through the table's store, so no value is cached here. Registration therefore has to come
 * before the first useful read.
 */
#include "client_framework/SettingsTable.h"

#include <algorithm>
#include <charconv>
#include <string>

namespace tw {

CSetting::CSetting(CSettingsTable& table, std::string key) : m_table(table), m_key(std::move(key))
{
    // Only the address is kept, because the derived part does not exist yet and its Register
    // override cannot be called from here. The setting must still be alive whenever the table's
    // Register runs.
    table.m_settings.push_back(this);
}

SettingsStore& CSetting::Store() const { return m_table.Store(); }

void CSettingsTable::Register(const ColorRegistrar& color) const
{
    SettingsStore& store = Store();
    for (const CSetting* setting : m_settings) {
        setting->Register(store, color);
    }
}

CTextSetting::CTextSetting(CSettingsTable& table, std::string key, std::string defaultText)
    : CSetting(table, std::move(key)), m_default(std::move(defaultText))
{
}

CTextSetting::CTextSetting(CSettingsTable& table, std::string key, DefaultMaker makeDefault)
    : CSetting(table, std::move(key)), m_makeDefault(makeDefault)
{
}

void CTextSetting::Register(SettingsStore& store, const ColorRegistrar&) const
{
    // A maker function wins over the fixed text and runs anew at each registration, so the default
    // reflects that moment and not the construction of the table.
    store.RegisterString(Key(), m_makeDefault != nullptr ? m_makeDefault() : m_default);
}

CColumnListSetting::CColumnListSetting(CSettingsTable& table, std::string key, std::string defaultList)
    : CSetting(table, std::move(key)), m_default(std::move(defaultList))
{
}

void CColumnListSetting::Register(SettingsStore& store, const ColorRegistrar&) const
{
    store.RegisterColumnList(Key(), m_default);
}

CWidthListSetting::CWidthListSetting(CSettingsTable& table, std::string key, std::string defaultList)
    : CSetting(table, std::move(key)), m_default(std::move(defaultList))
{
}

void CWidthListSetting::Register(SettingsStore& store, const ColorRegistrar&) const
{
    store.RegisterWidthList(Key(), m_default);
}

std::vector<int> CWidthListSetting::Widths() const
{
    std::vector<int> widths;
    for (const std::string& item : Store().GetList(Key())) {
        const char* end = item.data() + item.size();
        int width = -1;
        // The whole item must be consumed: "12px" stops at "p" and becomes -1. An empty or
        // overflowing item does reach the end, but leaves width at its initial -1.
        if (std::from_chars(item.data(), end, width).ptr != end) {
            width = -1;
        }
        widths.push_back(width);
    }
    return widths;
}

bool CWidthListSetting::SetLeading(const std::vector<int>& widths) const
{
    std::vector<int> all = Widths();
    if (all.size() < widths.size()) {
        // std::copy below writes widths.size() elements, so the target must be at least that long.
        // With "50,60,70" stored, {10,20} gives "10,20,70".
        all.resize(widths.size(), -1);
    }
    std::copy(widths.begin(), widths.end(), all.begin());
    std::string text;
    for (size_t i = 0; i < all.size(); ++i) {
        text += (i == 0 ? "" : ",") + std::to_string(all[i]);
    }
    // Text equal to the stored one counts as success without a write, which spares the profile and
    // leaves the store's change count alone.
    return Get() == text || Set(text);
}

CIntSetting::CIntSetting(CSettingsTable& table, std::string key, int defaultValue, sIntRange range)
    : CSetting(table, std::move(key)), m_default(defaultValue), m_range(range)
{
}

// std::clamp requires min <= max, so a range must be declared in that order.
int CIntSetting::Clamped() const { return std::clamp(Get(), m_range.min, m_range.max); }

void CIntSetting::Register(SettingsStore& store, const ColorRegistrar&) const
{
    store.RegisterInt(Key(), m_default, m_range.min, m_range.max);
}

CBoolSetting::CBoolSetting(CSettingsTable& table, std::string key, bool defaultValue)
    : CSetting(table, std::move(key)), m_default(defaultValue)
{
}

void CBoolSetting::Register(SettingsStore& store, const ColorRegistrar&) const
{
    store.RegisterBool(Key(), m_default);
}

CDoubleSetting::CDoubleSetting(CSettingsTable& table, std::string key, double defaultValue)
    : CSetting(table, std::move(key)), m_default(defaultValue)
{
}

void CDoubleSetting::Register(SettingsStore& store, const ColorRegistrar&) const
{
    store.RegisterDouble(Key(), m_default);
}

CColorSetting::CColorSetting(CSettingsTable& table, std::string key, uint32_t defaultColor)
    : CSetting(table, std::move(key)), m_default(defaultColor)
{
}

void CColorSetting::Register(SettingsStore& store, const ColorRegistrar& color) const
{
    // A given registrar replaces the store call, so it has to register the key itself.
    if (color) {
        color(Key(), m_default);
    } else {
        store.RegisterColor(Key(), m_default);
    }
}

} // namespace tw
