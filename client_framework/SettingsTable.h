// SettingsTable: a program's settings declared once, as a struct whose
// members are the settings. A member carries the setting's registry name,
// its default and, for a number, the values it may take; constructing it
// adds it to its table, so `Register` registers every member in the order
// the struct declares them, and code reads and writes a setting through its
// member, never by spelling its name again.
//
// What is stored is the SettingsStore's own: registering a table writes the
// same names and texts as registering each setting by hand, and a member's
// Get and Set are the store's typed reads and writes of its key. A range is
// what the program may use; the store keeps whatever the profile holds, and
// `Clamped` gives the nearest usable value.
//
// A table works on the process's store unless it is given another (tests).
// Tables and settings are neither copied nor moved: members refer to their
// table. UI thread only, like the store.
#pragma once

#include "client_framework/SettingsStore.h"

#include <climits>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>
#include <vector>

namespace tw {

class CSettingsTable;

// Registers a colour setting as the program's frame does (it snaps the value
// to a colour the screen shows). Without one the store registers it plainly.
using ColorRegistrar = std::function<void(const std::string& key, uint32_t defaultColor)>;

class CSetting {
public:
    CSetting(const CSetting&) = delete;
    CSetting& operator=(const CSetting&) = delete;
    virtual ~CSetting() = default;

    const std::string& Key() const { return m_key; }
    // Back to the registered default (written through to the profile).
    bool ResetToDefault() const { return Store().ResetToDefault(m_key); }
    // The store the setting lives in (its table's).
    SettingsStore& Store() const;

protected:
    CSetting(CSettingsTable& table, std::string key);

private:
    friend class CSettingsTable;
    virtual void Register(SettingsStore& store, const ColorRegistrar& color) const = 0;

    CSettingsTable& m_table;
    std::string m_key;
};

class CSettingsTable {
public:
    explicit CSettingsTable(SettingsStore* store = nullptr) : m_store(store) {}
    CSettingsTable(const CSettingsTable&) = delete;
    CSettingsTable& operator=(const CSettingsTable&) = delete;

    SettingsStore& Store() const { return m_store != nullptr ? *m_store : SettingsStore::Instance(); }
    // Every setting of the table, in declaration order.
    void Register(const ColorRegistrar& color = {}) const;

private:
    friend class CSetting;
    SettingsStore* m_store;
    std::vector<const CSetting*> m_settings;
};

class CTextSetting : public CSetting {
public:
    using DefaultMaker = std::string (*)();
    CTextSetting(CSettingsTable& table, std::string key, std::string defaultText);
    // A default that depends on the day, computed when the table registers.
    CTextSetting(CSettingsTable& table, std::string key, DefaultMaker makeDefault);

    std::string Get() const { return Store().GetString(Key()); }
    bool Set(std::string_view text) const { return Store().SetString(Key(), text); }

private:
    void Register(SettingsStore& store, const ColorRegistrar& color) const override;
    std::string m_default;
    DefaultMaker m_makeDefault = nullptr;
};

// A comma list of column names that follows the program's default list
// (SettingsStore::RegisterColumnList).
class CColumnListSetting : public CSetting {
public:
    CColumnListSetting(CSettingsTable& table, std::string key, std::string defaultList);

    std::string Get() const { return Store().GetString(Key()); }
    std::vector<std::string> Items() const { return Store().GetList(Key()); }
    bool Set(std::string_view text) const { return Store().SetString(Key(), text); }

private:
    void Register(SettingsStore& store, const ColorRegistrar& color) const override;
    std::string m_default;
};

// A comma list of column widths, one per place of a column list
// (SettingsStore::RegisterWidthList). A negative width is no width.
class CWidthListSetting : public CSetting {
public:
    CWidthListSetting(CSettingsTable& table, std::string key, std::string defaultList);

    std::string Get() const { return Store().GetString(Key()); }
    bool Set(std::string_view text) const { return Store().SetString(Key(), text); }
    const std::string& Default() const { return m_default; }
    // The widths by place (an entry that is no number reads as -1).
    std::vector<int> Widths() const;
    // Writes the widths of the first places, keeping the entries after them.
    bool SetLeading(const std::vector<int>& widths) const;

private:
    void Register(SettingsStore& store, const ColorRegistrar& color) const override;
    std::string m_default;
};

struct sIntRange {
    int min = INT_MIN;
    int max = INT_MAX;
};

class CIntSetting : public CSetting {
public:
    CIntSetting(CSettingsTable& table, std::string key, int defaultValue, sIntRange range = {});

    int Get() const { return Store().GetInt(Key()); }
    bool Set(int value) const { return Store().SetInt(Key(), value); }
    const sIntRange& Range() const { return m_range; }
    // The stored value brought into the range.
    int Clamped() const;

private:
    void Register(SettingsStore& store, const ColorRegistrar& color) const override;
    int m_default;
    sIntRange m_range;
};

class CBoolSetting : public CSetting {
public:
    CBoolSetting(CSettingsTable& table, std::string key, bool defaultValue);

    bool Get() const { return Store().GetBool(Key()); }
    bool Set(bool value) const { return Store().SetBool(Key(), value); }

private:
    void Register(SettingsStore& store, const ColorRegistrar& color) const override;
    bool m_default;
};

class CDoubleSetting : public CSetting {
public:
    CDoubleSetting(CSettingsTable& table, std::string key, double defaultValue);

    double Get() const { return Store().GetDouble(Key()); }
    bool Set(double value) const { return Store().SetDouble(Key(), value); }

private:
    void Register(SettingsStore& store, const ColorRegistrar& color) const override;
    double m_default;
};

class CColorSetting : public CSetting {
public:
    CColorSetting(CSettingsTable& table, std::string key, uint32_t defaultColor);

    uint32_t Get() const { return Store().GetColor(Key()); }
    bool Set(uint32_t color) const { return Store().SetColor(Key(), color); }

private:
    void Register(SettingsStore& store, const ColorRegistrar& color) const override;
    uint32_t m_default;
};

// Numbered settings of one kind (the study type of pane 0 ... 10): member
// n of the family is the setting of index first + n. An index outside the
// family reads as an unregistered key does (the store's error values) and
// cannot be written.
template <class Setting>
class CSettingFamily {
public:
    using Value = decltype(std::declval<const Setting&>().Get());

    template <class KeyOf, class DefaultOf>
    CSettingFamily(CSettingsTable& table, int first, int last, KeyOf keyOf, DefaultOf defaultOf)
        : m_table(table), m_first(first)
    {
        for (int index = first; index <= last; ++index) {
            m_settings.push_back(std::make_unique<Setting>(table, keyOf(index), defaultOf(index)));
        }
    }

    int First() const { return m_first; }
    int Last() const { return m_first + static_cast<int>(m_settings.size()) - 1; }
    bool Has(int index) const { return index >= First() && index <= Last(); }
    // The setting of an index the family has.
    const Setting& operator[](int index) const { return *m_settings.at(static_cast<size_t>(index - m_first)); }

    Value Get(int index) const
    {
        if (Has(index)) {
            return (*this)[index].Get();
        }
        return Missing();
    }
    template <class V>
    bool Set(int index, V&& value) const
    {
        return Has(index) && (*this)[index].Set(std::forward<V>(value));
    }

private:
    Value Missing() const
    {
        // An empty key is never registered: the store's own error values.
        const SettingsStore& store = m_table.Store();
        if constexpr (std::is_same_v<Setting, CIntSetting>) {
            return store.GetInt("");
        } else if constexpr (std::is_same_v<Setting, CBoolSetting>) {
            return store.GetBool("");
        } else if constexpr (std::is_same_v<Setting, CDoubleSetting>) {
            return store.GetDouble("");
        } else if constexpr (std::is_same_v<Setting, CColorSetting>) {
            return store.GetColor("");
        } else {
            return store.GetString("");
        }
    }

    CSettingsTable& m_table;
    int m_first;
    std::vector<std::unique_ptr<Setting>> m_settings;
};

using CIntFamily = CSettingFamily<CIntSetting>;
using CBoolFamily = CSettingFamily<CBoolSetting>;
using CDoubleFamily = CSettingFamily<CDoubleSetting>;
using CColorFamily = CSettingFamily<CColorSetting>;

} // namespace tw
