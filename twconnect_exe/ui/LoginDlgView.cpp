/*
 * Shows the login form for a CLoginDlg, which keeps the decisions. User actions are passed on to
 * that dialog, and the dialog in turn fills fields, sets status and progress and reads the input
 * through the methods here. Closing runs in two steps: a close request from the user goes to
 * OnQuit, and the window really goes away once CloseWindow has set m_closing. That flag also keeps
 * AskUser from bringing the window back.
 */
#include "twconnect_exe/ui/LoginDlgView.h"

#include "platform/ui/UiApplication.h"
#include "twconnect_exe/ui/TWLSecureEditEx.h"

#include <QCheckBox>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QLinearGradient>
#include <QPainter>
#include <QPixmap>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QVBoxLayout>

namespace tw {

namespace {

// The window's picture: the product name on a sea-coloured band.
QPixmap Banner()
{
    // Pixmaps and fonts need a running QApplication, so this is drawn when the window is built and
    // not as a static object.
    QPixmap picture(360, 64);
    QPainter painter(&picture);
    QLinearGradient sea(0, 0, 360, 64);
    sea.setColorAt(0, QColor(12, 60, 110));
    sea.setColorAt(1, QColor(30, 140, 170));
    painter.fillRect(picture.rect(), sea);
    painter.setPen(Qt::white);
    QFont font = painter.font();
    font.setPointSize(20);
    font.setBold(true);
    painter.setFont(font);
    // The left edge moves in by 16 pixels, so the name does not touch the border.
    painter.drawText(picture.rect().adjusted(16, 0, 0, 0), Qt::AlignVCenter | Qt::AlignLeft, "Tidewell");
    return picture;
}

} // namespace

// The dialog is held by reference and used by the button handlers, so it must outlive this window.
CLoginDlgView::CLoginDlgView(CLoginDlg& dialog, bool inBackground) : m_dialog(dialog)
{
    SetCaption(CLoginDlg::kTitle);
    auto* picture = new QLabel(this);
    picture->setPixmap(Banner());
    auto* login = new QLineEdit(this);
    m_password = new CTWLSecureEditEx(this);
    auto* save = new QCheckBox("Save Login And Password / Pin", this);
    auto* autoConnect = new QCheckBox("Automatically Connect", this);
    auto* progress = new QProgressBar(this);
    // Twelve positions, 0 to 11. QProgressBar ignores a value outside its range, so
    // SetProgress(12) would leave the bar where it was.
    progress->setRange(0, 11);
    progress->setValue(0);
    progress->setTextVisible(false);
    auto* status = new QLineEdit(this);
    status->setReadOnly(true);
    auto* agreement = new QPlainTextEdit(this);
    agreement->setReadOnly(true);
    agreement->setMaximumHeight(48);
    auto* connect = new QPushButton("Connect", this);
    auto* quit = new QPushButton("Quit", this);
    connect->setDefault(true);
    // Without this, Quit would become the default button while it has the focus, and Enter would
    // then quit instead of connecting.
    quit->setAutoDefault(false);

    SetControl(IDC_PICTURE, picture);
    SetControl(IDC_LOGIN, login);
    SetControl(IDC_PASSWORD, m_password);
    SetControl(IDC_SAVE_LOGIN, save);
    SetControl(IDC_AUTO_CONNECT, autoConnect);
    SetControl(IDC_PROGRESS, progress);
    SetControl(IDC_STATUS, status);
    SetControl(IDC_AGREEMENT, agreement);
    SetControl(IDC_CONNECT, connect);
    SetControl(IDC_QUIT, quit);

    auto* fields = new QFormLayout;
    fields->addRow("Login ID", login);
    fields->addRow("Password / Pin", m_password);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(connect);
    buttons->addWidget(quit);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(picture);
    layout->addLayout(fields);
    layout->addWidget(save);
    layout->addWidget(autoConnect);
    layout->addWidget(progress);
    layout->addWidget(status);
    layout->addWidget(agreement);
    layout->addLayout(buttons);

    QObject::connect(connect, &QPushButton::clicked, this, [this] { m_dialog.OnConnect(); });
    QObject::connect(quit, &QPushButton::clicked, this, [this] { m_dialog.OnQuit(); });
    // The clicked signal comes from the user, not from setChecked as toggled would, so setting a
    // box by program does not report back to the dialog as a user's choice.
    QObject::connect(save, &QCheckBox::clicked, this, [this](bool on) { m_dialog.OnSaveLoginChanged(on); });
    QObject::connect(autoConnect, &QCheckBox::clicked, this, [this](bool on) { m_dialog.OnAutoConnectChanged(on); });
    // Shown last, when all controls and connections exist. In the background the window stays
    // hidden until AskUser needs the user.
    if (!inBackground) {
        show();
    }
}

void CLoginDlgView::AskUser()
{
    // A visible window is left as it is, so repeated calls do not disturb a user who is typing.
    if (!isVisible() && !m_closing) {
        ShowIconic(*this);
    }
}

CLoginDlgView::~CLoginDlgView() = default;

int CLoginDlgView::Progress() const
{
    auto* bar = ControlAs<QProgressBar>(IDC_PROGRESS);
    return bar != nullptr ? bar->value() : 0;
}

void CLoginDlgView::ShowFields(const std::string& loginId, bool passwordSaved, bool saveLogin, bool autoConnect)
{
    SetItemText(IDC_LOGIN, loginId);
    // The saved password itself is never shown: eight characters stand for it.
    if (passwordSaved) {
        m_password->SetSecureText("********");
    } else {
        m_password->Clear();
    }
    // Must follow the filling above: it makes the current content the unchanged state, so
    // PasswordChanged() tells whether the user has edited the box since, and the eight stars are
    // not taken for a new password.
    m_password->ResetChanged();
    SetCheck(IDC_SAVE_LOGIN, saveLogin);
    SetCheck(IDC_AUTO_CONNECT, autoConnect);
    SetItemText(IDC_AGREEMENT, "");
}

void CLoginDlgView::ShowStatus(const std::string& text)
{
    SetItemText(IDC_STATUS, text);
    // A text longer than the box shows its beginning, and all of it in the tooltip.
    if (auto* status = ControlAs<QLineEdit>(IDC_STATUS)) {
        // Setting a text leaves the cursor at its end, which scrolls a long message to its tail;
        // position 0 brings the start back into view.
        status->setCursorPosition(0);
        status->setToolTip(QString::fromStdString(text));
    }
}

void CLoginDlgView::SetProgress(int position)
{
    if (auto* bar = ControlAs<QProgressBar>(IDC_PROGRESS)) {
        bar->setValue(position);
    }
}

void CLoginDlgView::EnableConnect(bool enabled)
{
    EnableItem(IDC_CONNECT, enabled);
}

void CLoginDlgView::CloseWindow()
{
    // Set before hiding, so that from here on reject() takes the plain QDialog way and AskUser no
    // longer shows the window.
    m_closing = true;
    hide();
}

std::string CLoginDlgView::LoginId()
{
    return ItemText(IDC_LOGIN);
}

bool CLoginDlgView::PasswordEmpty()
{
    return m_password->IsEmpty();
}

bool CLoginDlgView::PasswordChanged()
{
    return m_password->IsChanged();
}

// Passes on the edit control's own result and bytes; no method of this view returns the password
// as text.
bool CLoginDlgView::GetProtectedPassword(std::vector<uint8_t>& bytes)
{
    return m_password->GetProtectedPassword(bytes);
}

void CLoginDlgView::accept()
{
    // OK of the dialog ends as Quit does (Enter presses Connect, the default
    // button, so this comes only from the window itself).
    reject();
}

// Escape and the title bar's close button arrive here as well. Until CloseWindow has run, the
// request is handed to the dialog and QDialog::reject is not called, so the window does not close
// by itself.
void CLoginDlgView::reject()
{
    if (m_closing) {
        QDialog::reject();
        return;
    }
    m_dialog.OnQuit();
}

} // namespace tw
