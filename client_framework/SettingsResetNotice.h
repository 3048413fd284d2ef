// The settings store tells of a store it found damaged, moved aside and
// replaced by a new one (TakeRegistryResetNotices); the first program with a
// window after that tells the user, once, that the settings were reset and
// where the old file is kept, and writes the same in its log.
#pragma once

#include <functional>
#include <string>
#include <vector>

namespace tw {

class CProgramLog;

// A fault of the store (RegistryFault's text) as a sentence for a box.
std::string SettingsFaultText(const std::string& fault);

// Takes the notices waiting, if any, and shows their text through show (a
// message box); log may be null. False when there was nothing to tell.
bool TellSettingsReset(const std::function<void(const std::string& text)>& show, CProgramLog* log);

} // namespace tw
