// CWatchlistDocument: the watchlist document as the document template
// knows it. The template's file commands (new, open, save, recent and
// dropped files, the save-changes question) reach the frame's one engine
// document through it; a file that cannot be opened or saved is reported in
// a box and changes nothing. The frame must outlive it. UI thread only.
#pragma once

#include "platform/ui/DocView.h"

namespace tw {

class CMainFrame;

class CWatchlistDocument : public CDocument {
public:
    explicit CWatchlistDocument(CMainFrame& frame) : m_frame(frame) {}

    bool OnNewDocument() override;
    bool OnOpenDocument(const std::string& path) override;
    bool OnSaveDocument(const std::string& path) override;

    // The engine document's modified flag taken over (before the template
    // asks whether to save).
    void SyncModified();

private:
    CMainFrame& m_frame;
};

} // namespace tw
