// The main window's place between runs for any top-level window: the
// display programs' frames and Diagnostics' dialog keep it the same way,
// in CWindowPlacementStore under the program's profile key.
#pragma once

#include <string>

class QWidget;

namespace tw {

// Gives the window (not shown yet) the place and state it had when it last
// closed; a place on no screen that exists now moves to the primary
// screen's top left. Nothing without a stored placement (or a profile).
void RestoreSavedPlacement(QWidget& window, const std::string& profile);

// Shows the window where it was when it last closed, maximised when it was;
// a place on no screen that exists now moves to the primary screen's top
// left. Without a stored placement (or a profile) the window is shown where
// it stands.
void ShowAtSavedPlacement(QWidget& window, const std::string& profile);

// Stores the window's restored rectangle (its current one when it was
// never shown restored) and whether it is maximised; a minimised window is
// stored as restored. Nothing without a profile.
void SaveWindowPlacement(const QWidget& window, const std::string& profile);

} // namespace tw
