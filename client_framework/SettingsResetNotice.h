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

// The store's news waits here between the thread that met it and the box
// the window shows of it, so that a box of the program's own about the same
// save can say it instead (one box, not two stacked): Post from any thread,
// Take on the window's thread; Take gives the sentence once, empty when
// nothing waits or another box took it.
void PostSettingsFaultNews(int fault, const std::string& text);
std::string TakeSettingsFaultNews(int fault);

// Takes the notices waiting, if any, and shows their text through show (a
// message box); log may be null. False when there was nothing to tell.
bool TellSettingsReset(const std::function<void(const std::string& text)>& show, CProgramLog* log);

} // namespace tw
