// Keyboard shortcuts of a frame window, the stand-in for an accelerator
// table. A key sequence in Qt's portable form ("Ctrl+S", "F1", "Delete")
// sends a command id through the frame's routing, exactly as choosing the
// menu item or pressing the ribbon button of that id does, and only while
// the frame's update handler has the command enabled. A shortcut belongs
// to its window: it works while the window or any widget in it has the
// focus, not in the window's dialogs, and a focused edit that takes the key
// for itself (Ctrl+C in a text box) keeps it. Binding a key again replaces
// its command. Ribbon buttons of a bound id name the key in their tooltip.
//
// Menus show their keys after a tab ("&Save\tCtrl+S"); AddMenuAccelerators
// binds every key a menu shows, so a menu never shows a key that does
// nothing. UI thread only; the shortcuts live as long as the frame.
#pragma once

#include "platform/ui/Menu.h"

#include <cstdint>
#include <functional>
#include <string>

class QWidget;

namespace tw {

class CFrameWndEx;

// Binds keys to the frame's command id; false when keys is no key sequence.
bool AddAccelerator(CFrameWndEx& frame, const std::string& keys, uint32_t id);
// Binds every key the menu's items show, popups included.
void AddMenuAccelerators(CFrameWndEx& frame, const CMenu& menu);
// Binds keys to an action of the window that is no command (closing it).
bool AddWindowShortcut(QWidget& window, const std::string& keys, std::function<void()> run);
// The command id keys send in the frame, 0 when none.
uint32_t FindAccelerator(const CFrameWndEx& frame, const std::string& keys);
// The key a menu item's text shows after its tab, or empty.
std::string MenuItemKeys(const std::string& text);

} // namespace tw
