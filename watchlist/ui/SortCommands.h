// The watchlist's sort commands on the main window: "AutoSort..." (ribbon
// and menu) runs the "Auto Sort" dialog and, when auto sort was turned on,
// sorts at once and arms the auto-sort timer; "Sort Selection" (ribbon,
// menu, a double click on a column header) sorts the selected column's rows
// once, flipping the direction when it is the column sorted last. Both
// leave the focus cell and the selection as they were.
// UI thread only.
#pragma once

namespace tw {

class CKorvexFrameWnd;
class CMainFrame;
class CWatchlistUi;

// Registers the commands and their enabling with the window; the parts
// must outlive the window's commands.
void AddSortCommands(CWatchlistUi& ui, CMainFrame& frame, CKorvexFrameWnd& window);

// The two commands themselves (tests call them directly).
void RunAutoSortCommand(CWatchlistUi& ui, CMainFrame& frame);
void RunSortSelectionCommand(CWatchlistUi& ui, CMainFrame& frame);

} // namespace tw
