// The watchlist's "Export To File..." command: the shown columns and used
// rows of the grid, through the "Quote Data Options" dialog and a save
// dialog, into a comma- or tab-delimited file (values or link formulas).
// Cancel in either dialog writes nothing; a file that cannot be written is
// reported in a box. UI thread only.
#pragma once

namespace tw {

class CKorvexFrameWnd;
class CMainFrame;
class CWatchlistUi;

void AddExportCommand(CWatchlistUi& ui, CMainFrame& frame, CKorvexFrameWnd& window);
// The command itself; true when a file was written.
bool RunExportCommand(CWatchlistUi& ui, CMainFrame& frame);

} // namespace tw
