// The option chains program's 58 settings with their defaults, registered
// in the settings store before it is sealed. Colours go through the given
// registration (the frame's, which snaps them to the screen's colours).
#pragma once

#include <cstdint>
#include <functional>
#include <string>

namespace tw {

class SettingsStore;

using ColorRegistration = std::function<void(const std::string& key, uint32_t defaultColor)>;

void RegisterChainSettings(SettingsStore& settings, const ColorRegistration& registerColor);

// "CallsPutsColumnWidths": 50 for each catalogue column, then 0 three times.
std::string DefaultChainColumnWidths();

} // namespace tw
