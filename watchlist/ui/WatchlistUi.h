// CWatchlistUi: the watchlist's parts of the main window. It places the
// view (through the single-document template that runs the file commands)
// in the framework's frame window, adds the watchlist's ribbon panels and
// commands, keeps the commands whose work comes later disabled, opens
// dropped ".wat" files and applies a file's window placement when it meets
// a screen. The recent files are kept between runs, and closing the window
// with unsaved changes asks to save them first (Cancel keeps it open). The
// alerts and regional rows have their own part (CAlertsAndRegionals).
// It belongs to the window (a child object) and registers with the frame
// while it lives. UI thread only.
#pragma once

#include "platform/ui/DocView.h"
#include "watchlist/engine/MainFrame.h"

#include <QObject>

#include <memory>

namespace tw {

class CAlertsAndRegionals;
class CKorvexFrameWnd;
class CWatchlistDocument;
class CWatchlistView;

class CWatchlistUi : public QObject, public IWatchlistUi {
public:
    CWatchlistUi(CMainFrame& frame, CKorvexFrameWnd& window);
    ~CWatchlistUi() override;

    CSingleDocTemplate& Template() { return *m_template; }
    CWatchlistView* View() const;
    CAlertsAndRegionals& AlertsAndRegionals() { return *m_alerts; }

    void Refresh() override;
    void EnsureGridRows(int rows) override;
    int GetGridRowCount() const override;
    int GetFocusRow() const override;
    void GetSelectedRows(int& first, int& last) const override;
    void ReplaceRowWithCurrentSymbol() override;
    bool OpenDocumentFile(const std::string& path) override;
    bool NewDocument() override;
    void ApplyFilePlacement(const watchlist::WindowPlacement& placement) override;
    void SetAlwaysOnTop(bool onTop) override;

    // Prints the grid: the print dialog's choice, or straight to the
    // default printer (direct).
    bool OnPrint(bool direct);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void AddCommands();
    void AddRibbonPanels();
    CWatchlistDocument* Document() const;
    void SyncModified();

    CMainFrame& m_frame;
    CKorvexFrameWnd& m_window;
    std::unique_ptr<CSingleDocTemplate> m_template;
    CAlertsAndRegionals* m_alerts = nullptr; // a child of the window
};

} // namespace tw
