/*
 * Connects the main dialog to the Qt windows and the tray. OnInitDialog binds the dialog and
 * builds the window and tray; before it, and again after OnDestroyWindow, those pointers are null,
 * so the methods that use them test first or pass null on as a parent. Commands from the tray and
 * the menu button meet in PostCommand, which posts them to the dialog, and the dialog calls back
 * to show, hide or refresh. HasTray decides whether hiding really hides or only minimises.
 */
#include "twconnect_exe/ui/TwconnectUi.h"

#include "platform/ui/UiApplication.h"
#include "platform/ui/UiMessageBox.h"
#include "twconnect_exe/shell/LoginDlg.h"
#include "twconnect_exe/shell/MessageBox.h"
#include "twconnect_exe/shell/StatsDlg.h"
#include "twconnect_exe/shell/TwconnectApp.h"
#include "common/WorkspaceRegistry.h"
#include "twconnect_exe/ui/AddNewWorkspace.h"
#include "twconnect_exe/ui/DataQueueDlg.h"
#include "twconnect_exe/ui/DownloadDlg.h"
#include "twconnect_exe/ui/LoginDlgView.h"
#include "twconnect_exe/ui/MessageDlg.h"
#include "twconnect_exe/ui/StatsDlgView.h"

#include <QMenu>
#include <QMetaObject>
#include <QPoint>
#include <QThread>

#include <cerrno>

namespace tw {

std::unique_ptr<CTwconnectUi> CTwconnectUi::Create(CUiApplication::Mode mode)
{
    // Uses new because the constructor is private, which make_unique cannot reach.
    std::unique_ptr<CTwconnectUi> ui(new CTwconnectUi(mode));
    if (!ui->m_application.IsActive()) {
        return nullptr;
    }
    return ui;
}

CTwconnectUi::CTwconnectUi(CUiApplication::Mode mode) : m_application(mode)
{
    if (!m_application.IsActive()) {
        return;
    }
    m_uiThread = std::make_unique<QObject>();
    SetMessageBoxPresenter([context = m_uiThread.get()](std::string_view text, unsigned type) {
        // Qt widgets may be used only on the UI thread. A call from another thread queues the box
        // with its own copy of the text, since the string_view may be dangling by the time it
        // runs.
        if (QThread::currentThread() != context->thread()) {
            QMetaObject::invokeMethod(
                context, [text = std::string(text), type] { UiMessageBox(text, "TWConnect", type); },
                Qt::QueuedConnection);
            return DefaultMessageBoxAnswer(type);
        }
        return UiMessageBox(text, "TWConnect", type);
    });
    m_actions.launch = [this](const std::string& program, const std::vector<std::string>& args) {
        // m_dialog is read at each call, not when the action is stored, because OnInitDialog sets
        // it only later. Without a dialog the result is the error code ENOENT.
        return m_dialog != nullptr ? m_dialog->Desktop().ProgramLauncher().Launch(program, args) : ENOENT;
    };
    m_actions.openDownloadPage = [this] { return m_dialog != nullptr ? m_dialog->Desktop().OpenDownloadPage() : ENOENT; };
    m_actions.workspaceNames = [] { return CWorkspaceRegistry().GetNames(); };
    m_actions.reportsAnonymously = [] {
        CTwconnectApp* app = CTwconnectApp::Current();
        return app != nullptr && app->ReportAnonymously;
    };
}

CTwconnectUi::~CTwconnectUi()
{
    if (!m_application.IsActive()) {
        return;
    }
    // Comes first because the presenter holds a raw pointer to the object in m_uiThread, which is
    // destroyed below.
    SetMessageBoxPresenter({});
    for (const QPointer<CDataQueueDlg>& dialog : m_queueDialogs) {
        // A dialog that closed has deleted itself and left its QPointer null, and deleting null
        // does nothing.
        delete dialog.data();
    }
    // Calls still queued to the UI thread are dropped with their target.
    m_uiThread.reset();
    delete m_download.data();
    m_tray.reset();
    m_view.reset();
}

std::vector<CDataQueueDlg*> CTwconnectUi::DataQueueDialogs() const
{
    std::vector<CDataQueueDlg*> open;
    for (const QPointer<CDataQueueDlg>& dialog : m_queueDialogs) {
        // Entries of closed dialogs stay in the list as null and are left out here.
        if (!dialog.isNull()) {
            open.push_back(dialog.data());
        }
    }
    return open;
}

void CTwconnectUi::OnInitDialog(CStatsDlg& dialog)
{
    m_dialog = &dialog;
    m_view = std::make_unique<CStatsDlgView>(dialog);
    dialog.SetVerificationProgressFactory([context = m_uiThread.get(), current = &m_download] {
        return std::make_unique<CDownloadProgress>(context, current);
    });
    if (m_tray) {
        return; // the tray icon is made once
    }
    m_tray = std::make_unique<CKorvexSystemTray>(m_actions);
    CSystemTray::sHandlers handlers;
    handlers.loadIcon = &CKorvexSystemTray::LoadTrayIcon;
    handlers.buildMenu = [this] { return CKorvexSystemTray::BuildTrayMenu(m_actions.webSiteName); };
    handlers.onCommand = [this](uint32_t id) { PostCommand(id); };
    handlers.onBalloonClick = [this](uint32_t message) { m_tray->OnBalloonClick(message); };
    m_tray->Create(CKorvexSystemTray::kTooltip, CStatsDlg::kNormalIcon, CKorvexSystemTray::kIconId,
                   kTrayNotification, std::chrono::seconds(10), std::move(handlers));
    m_tray->SetMenuDefaultItem(CStatsDlg::ID_FEED_STATS);
    // Asked only after Create, since the answer depends on whether the icon is shown.
    if (!HasTray()) {
        m_view->ShowMenuButton([this](QWidget& button) { OpenMenuUnder(button); });
    }
}

bool CTwconnectUi::HasTray() const
{
    return m_tray && m_tray->IsShown();
}

void CTwconnectUi::PostCommand(uint32_t id)
{
    if (m_dialog != nullptr) {
        m_dialog->Post(CStatsDlg::WM_COMMAND, id);
    }
}

void CTwconnectUi::OpenMenuUnder(QWidget& button)
{
    if (!m_tray) {
        return;
    }
    // Built afresh each time, as the tray does: check marks and workspaces
    // are those of the moment.
    QMenu* popup = BuildQMenu(m_tray->PrepareMenu(), m_view.get(), [this](uint32_t id) { PostCommand(id); },
                              m_tray->MenuDefaultItem());
    popup->setAttribute(Qt::WA_DeleteOnClose);
    // popup() returns at once, unlike exec(), so the menu has to live on the heap until its close
    // deletes it.
    popup->popup(button.mapToGlobal(QPoint(0, button.height())));
}

int CTwconnectUi::RunLoop(CEventLoop& loop)
{
    return m_application.Run(loop);
}

void CTwconnectUi::OnLoginDialogCreated(CLoginDlg& login)
{
    login.SetUi(std::make_unique<CLoginDlgView>(login, m_startInBackground));
}

void CTwconnectUi::OnStatusRefreshed()
{
    if (m_view) {
        m_view->Refresh();
    }
}

void CTwconnectUi::ShowWindow(bool bringToFront)
{
    if (!m_view) {
        return;
    }
    // Refreshed before showing, so the window does not first appear with old texts.
    m_view->Refresh();
    m_view->showNormal();
    if (bringToFront) {
        m_view->raise();
        m_view->activateWindow();
    }
}

void CTwconnectUi::HideWindow()
{
    if (!m_view) {
        return;
    }
    if (!HasTray()) {
        // Hidden, it could not be found again: there is no icon to open it.
        ShowIconic(*m_view);
        return;
    }
    m_view->hide();
}

void CTwconnectUi::OnLoggedIn()
{
    // Acts once in this object's life: the flag stays set, so a later login leaves a window alone
    // that the user has minimised since.
    if (!HasTray() && m_view && !m_shownWithoutTray) {
        m_shownWithoutTray = true;
        if (m_startInBackground) {
            // Where the user can find it, without taking their desk or focus.
            m_view->Refresh();
            ShowIconic(*m_view);
            return;
        }
        ShowWindow(true);
    }
}

void CTwconnectUi::SetTrayIcon(uint32_t resourceId)
{
    if (m_tray) {
        m_tray->SetIcon(resourceId);
    }
}

void CTwconnectUi::ShowBalloon(uint32_t callbackMessage, const std::string& text, const std::string& title,
                               std::chrono::seconds shownFor)
{
    if (m_tray) {
        // Set before the balloon shows, so the number in force belongs to this balloon and not to
        // the one before.
        m_tray->SetCallbackMessage(callbackMessage);
        m_tray->ShowBalloon(text, title, shownFor);
    }
}

void CTwconnectUi::ShowDataQueueDialog()
{
    auto* dialog = new CDataQueueDlg();
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    m_queueDialogs.emplace_back(dialog);
    dialog->show();
}

void CTwconnectUi::ShowMessageDialog(const std::string& text)
{
    CMessageDlg dialog(m_view.get(), text, m_messageTick);
    // Blocks the caller in a nested event loop until the window closes; the countdown's timer runs
    // in that loop.
    dialog.exec();
}

bool CTwconnectUi::AskWorkspaceName(std::string& name)
{
    CAddNewWorkspace dialog(m_view.get());
    if (dialog.exec() != QDialog::Accepted) {
        // On cancel the caller's name is left as it was.
        return false;
    }
    name = dialog.Name();
    return true;
}

void CTwconnectUi::OnDestroyWindow()
{
    m_tray.reset();
    m_view.reset();
    // From here PostCommand does nothing and the tray actions that need the dialog return ENOENT.
    // The message-box presenter stays in place until the destructor.
    m_dialog = nullptr;
}

} // namespace tw
