/*
 * Passes the document template's new, open and save on to the frame, and turns a failed open or
 * save into an error box and a false result for the template.
 */
#include "watchlist/ui/WatchlistDocument.h"

#include "platform/ui/UiMessageBox.h"
#include "watchlist/engine/MainFrame.h"
#include "watchlist/ui/WatchlistView.h"

namespace tw {

bool CWatchlistDocument::OnNewDocument()
{
    CDocument::OnNewDocument();
    m_frame.NewWatchlist();
    return true;
}

bool CWatchlistDocument::OnOpenDocument(const std::string& path)
{
    std::string error;
    if (!m_frame.OpenWatchlist(path, error)) {
        UiMessageBox("Unable to open the watchlist.\n\n" + error, m_frame.BoxCaption(), mb::kOk | mb::kIconError);
        return false;
    }
    return true;
}

bool CWatchlistDocument::OnSaveDocument(const std::string& path)
{
    std::string error;
    if (!m_frame.SaveWatchlist(path, error)) {
        UiMessageBox("Unable to save the watchlist; the file on disk is unchanged.\n\n" + error, m_frame.BoxCaption(),
                     mb::kOk | mb::kIconError);
        return false;
    }
    return true;
}

// Copies the flag one way, from the engine document to this one, which is the one the template
// asks.
void CWatchlistDocument::SyncModified()
{
    SetModifiedFlag(m_frame.Document().IsModified());
}

} // namespace tw
