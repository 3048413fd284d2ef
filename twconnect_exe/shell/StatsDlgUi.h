// IStatsDlgUi: the window side of the main dialog, as the headless
// CStatsDlg sees it. CStatsDlg is the model: it keeps the status texts, the
// tray's picture and balloons, and decides when a window shows or hides;
// an IStatsDlgUi, when one is attached, shows them. Without one (no display)
// CStatsDlg logs what it would have shown and runs its loop alone.
//
// Every call comes on the UI thread. The attached object must outlive the
// dialog's run (DoModal) and is detached before either goes.
#pragma once

#include "platform/EventLoop.h"

#include <chrono>
#include <cstdint>
#include <string>

namespace tw {

class CLoginDlg;
class CStatsDlg;

class IStatsDlgUi {
public:
    virtual ~IStatsDlgUi() = default;

    // Dialog initialisation: create the tray icon (picture 149, default item
    // "&Feed Stats").
    virtual void OnInitDialog(CStatsDlg& dialog) = 0;
    // The program's main loop; returns the exit code of WM_QUIT.
    virtual int RunLoop(CEventLoop& loop) = 0;
    // The login dialog was made (before its initialisation): give it a face.
    virtual void OnLoginDialogCreated(CLoginDlg& login) = 0;
    // The status texts (CStatsDlg::Texts) changed.
    virtual void OnStatusRefreshed() = 0;
    // "&Feed Stats" and "Done".
    virtual void ShowWindow(bool bringToFront) = 0;
    virtual void HideWindow() = 0;
    // A login succeeded. A face without a tray icon shows the main window
    // then, so the program stays within the user's reach.
    virtual void OnLoggedIn() {}
    // The tray icon's picture (149 normal, 150 light, 151 heavy queueing).
    virtual void SetTrayIcon(uint32_t resourceId) = 0;
    // A balloon; callbackMessage names it for a later click.
    virtual void ShowBalloon(uint32_t callbackMessage, const std::string& text, const std::string& title,
                             std::chrono::seconds shownFor) = 0;
    // The data-queue thresholds dialog, modeless.
    virtual void ShowDataQueueDialog() = 0;
    // The self-closing message dialog, modal; returns when it closed.
    virtual void ShowMessageDialog(const std::string& text) = 0;
    // The "Add New Workspace" name dialog, modal: true with the name typed
    // when it ended with OK.
    virtual bool AskWorkspaceName(std::string& name) = 0;
    // The window goes: the tray icon is removed.
    virtual void OnDestroyWindow() = 0;
};

} // namespace tw
