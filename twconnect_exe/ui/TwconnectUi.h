// CTwconnectUi: twconnect's face. It owns the Qt application (made only when
// a display is there, or forced offscreen), the main window, the tray icon,
// the thresholds dialogs and the message-box presenter, and is the
// IStatsDlgUi of the main dialog: the headless CStatsDlg decides, this shows.
// The login window it gives to each CLoginDlg is owned by that dialog.
// The tray's actions go to the main dialog: its program launcher (only the
// suite's programs, from the install folder), its download page, and the
// saved workspaces of the registry. Work that other threads hand to the
// face (the account verification's progress window, a message box raised
// on a worker thread) is queued to the UI thread; such a box does not wait,
// the worker takes the box's default answer.
//
// On a desktop without a notification area the main window stands in for
// the tray icon: it is shown after the first login, "Done" and its close box
// minimise it instead of hiding it, and its "&Menu" button opens the tray's
// menu with the same commands. With or without a tray, a person's second
// start of the program brings the window to the front (CStatsDlg).
//
// Create returns null when there is no display, so twconnect then runs
// exactly as without a face. One object per process, made and used on the
// UI thread after the program's signal mask is set (Qt may start threads);
// it must outlive the main dialog's run.
#pragma once

#include "platform/ui/UiApplication.h"
#include "twconnect_exe/shell/StatsDlgUi.h"
#include "twconnect_exe/ui/DownloadDlg.h"
#include "twconnect_exe/ui/KorvexSystemTray.h"

#include <QPointer>

#include <chrono>
#include <memory>
#include <vector>

namespace tw {

class CDataQueueDlg;
class CStatsDlgView;

class CTwconnectUi : public IStatsDlgUi {
public:
    // The tray's callback number until a balloon replaces it (the stand-in
    // for the registered "TWConnect tray notification" message).
    static constexpr uint32_t kTrayNotification = 0xC0DE;

    // Null without a display (Mode::Auto).
    static std::unique_ptr<CTwconnectUi> Create(CUiApplication::Mode mode = CUiApplication::Mode::Auto);
    ~CTwconnectUi() override;
    CTwconnectUi(const CTwconnectUi&) = delete;
    CTwconnectUi& operator=(const CTwconnectUi&) = delete;

    CUiApplication& Application() { return m_application; }
    CStatsDlgView* MainWindow() const { return m_view.get(); }
    CKorvexSystemTray* Tray() const { return m_tray.get(); }
    // The thresholds dialogs still open.
    std::vector<CDataQueueDlg*> DataQueueDialogs() const;
    // The tray's actions (tests replace the launcher); taken by the tray
    // at the main dialog's initialisation.
    CKorvexSystemTray::sActions& TrayActions() { return m_actions; }
    // The account verification's progress window while a run from the
    // menu shows it; null otherwise.
    CDownloadDlg* DownloadDialog() const { return m_download.data(); }
    // The second of the fatal login failure's countdown (tests shorten it).
    void SetMessageDialogTick(std::chrono::milliseconds tick) { m_messageTick = tick; }
    // A start in the background (a program started twconnect again after
    // losing it): without a tray the window comes up minimised and not
    // active after the first login, out of the user's way. Set before the
    // main dialog runs.
    void SetStartInBackground(bool background) { m_startInBackground = background; }

    // IStatsDlgUi
    void OnInitDialog(CStatsDlg& dialog) override;
    int RunLoop(CEventLoop& loop) override;
    void OnLoginDialogCreated(CLoginDlg& login) override;
    void OnStatusRefreshed() override;
    void ShowWindow(bool bringToFront) override;
    void HideWindow() override;
    void OnLoggedIn() override;
    void SetTrayIcon(uint32_t resourceId) override;
    void ShowBalloon(uint32_t callbackMessage, const std::string& text, const std::string& title,
                     std::chrono::seconds shownFor) override;
    void ShowDataQueueDialog() override;
    void ShowMessageDialog(const std::string& text) override;
    bool AskWorkspaceName(std::string& name) override;
    void OnDestroyWindow() override;

private:
    explicit CTwconnectUi(CUiApplication::Mode mode);
    // True when the tray icon is really in a notification area.
    bool HasTray() const;
    void PostCommand(uint32_t id);
    void OpenMenuUnder(QWidget& button);

    CUiApplication m_application;
    // Lives on the UI thread: other threads queue their calls to it.
    std::unique_ptr<QObject> m_uiThread;
    QPointer<CDownloadDlg> m_download;
    CStatsDlg* m_dialog = nullptr;
    CKorvexSystemTray::sActions m_actions;
    std::unique_ptr<CStatsDlgView> m_view;
    std::unique_ptr<CKorvexSystemTray> m_tray;
    std::vector<QPointer<CDataQueueDlg>> m_queueDialogs;
    bool m_shownWithoutTray = false;
    bool m_startInBackground = false;
    std::chrono::milliseconds m_messageTick{1000};
};

} // namespace tw
