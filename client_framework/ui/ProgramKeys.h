// The keys every display program's window answers besides those its menus
// show: F1 runs the help command (the about box, as the menus' "Help..."
// does) and Ctrl+Q closes the window as its close box does. Alt+F4 is the
// window manager's. Bound once, when the program's window is made.
#pragma once

namespace tw {

class CKorvexFrameWnd;

void AddProgramKeys(CKorvexFrameWnd& window);

} // namespace tw
