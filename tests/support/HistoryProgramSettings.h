// The history programs' (time and sales, charts) stored settings as a test
// writes and reads them in the test's own registry, and their ribbon's data
// type combo.
#pragma once

#include "client_framework/ConfigWriter.h"
#include "common/RegValue.h"

#include <QComboBox>
#include <QWidget>

#include <initializer_list>
#include <string>
#include <string_view>
#include <utility>

namespace twtest {

// The value path of a setting of a program's profile ("TimeAndSales", "Charts").
inline std::string StoredSettingPath(std::string_view profile, std::string_view name)
{
    return std::string(tw::kDisplayAppsKey) + "\\" + std::string(profile) + "\\ApplicationSettings\\" +
           std::string(name);
}

// Writes the texts as the profile's settings; false when one is refused.
inline bool WriteStoredSettings(std::string_view profile,
                                std::initializer_list<std::pair<const char*, const char*>> values)
{
    for (const auto& [name, text] : values) {
        if (!tw::WriteRegistryString(StoredSettingPath(profile, name), text)) {
            return false;
        }
    }
    return true;
}

inline std::string ReadStoredSetting(std::string_view profile, std::string_view name)
{
    return tw::ReadRegistryString(StoredSettingPath(profile, name), "(none)");
}

// The ribbon's data type combo (its first item is "Tick"); none when absent.
inline QComboBox* DataTypeCombo(QWidget& window)
{
    for (QComboBox* combo : window.findChildren<QComboBox*>()) {
        if (combo->count() > 0 && combo->itemText(0) == "Tick") {
            return combo;
        }
    }
    return nullptr;
}

} // namespace twtest
