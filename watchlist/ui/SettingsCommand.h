// The watchlist's "Settings" command: a sheet titled "Settings" without an
// Apply button, the "Cell" page (formatting of the selection) first and
// the "Grid" page second. The selection the page works on is the grid's:
// whole columns, whole rows, the whole grid or a block of cells. After OK
// the grid is rebuilt with the new formatting and shading; in every case
// the focus cell and the selection are put back.
// UI thread only.
#pragma once

#include <functional>
#include <memory>

namespace tw::watchlist {
class CWatchlistDoc;
}

namespace tw {

class CKorvexFrameWnd;
class CMainFrame;
class CPropertyPage;
class CPropertySheet;
class CWatchlistUi;

// Makes the "Grid" page for a document (null: the sheet has no such page).
using GridPageFactory = std::function<std::unique_ptr<CPropertyPage>(watchlist::CWatchlistDoc&)>;

void AddSettingsCommand(CWatchlistUi& ui, CMainFrame& frame, CKorvexFrameWnd& window, GridPageFactory gridPage);
// The command itself. run shows the sheet and returns its result (the
// sheet's DoModal when not given; tests answer it themselves).
void RunSettingsCommand(CWatchlistUi& ui, CMainFrame& frame, const GridPageFactory& gridPage,
                        const std::function<int(CPropertySheet&)>& run = {});

} // namespace tw
