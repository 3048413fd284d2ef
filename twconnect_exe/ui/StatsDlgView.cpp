/*
 * Lays out the status window from tables of ids and labels, and copies the dialog's texts into the
 * boxes on demand. The constructor registers the controls under their ids with SetControl and ends
 * in a first Refresh, which finds them again by those ids. Input goes the other way as a posted
 * command: Done, Escape and the close box post ID_DONE and leave it to the dialog to act on the
 * window.
 */
#include "twconnect_exe/ui/StatsDlgView.h"

#include "twconnect_exe/shell/StatsDlg.h"

#include <QComboBox>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

namespace tw {

namespace {

// One row of a group: the control id of the box and the label before it. A new row also needs an
// entry in the table of Refresh, or its box stays empty.
struct sField {
    int id;
    const char* label;
};

const sField kGeneral[] = {
    {CStatsDlgView::IDC_STATUS, "Status"},
    {CStatsDlgView::IDC_IP, "IP"},
    {CStatsDlgView::IDC_PORT, "Port"},
    {CStatsDlgView::IDC_LOGIN_ID, "Login ID"},
    {CStatsDlgView::IDC_VERSION, "Version"},
    {CStatsDlgView::IDC_START_TIME, "Start time"},
    {CStatsDlgView::IDC_MARKET_TIME, "Market time"},
    {CStatsDlgView::IDC_SECONDS_SINCE_UPDATE, "Seconds since last update"},
    {CStatsDlgView::IDC_SYMBOLS, "Number of symbols"},
    {CStatsDlgView::IDC_MAX_SYMBOLS, "Maximum Symbols"},
    {CStatsDlgView::IDC_CLIENTS, "Clients connected"},
    {CStatsDlgView::IDC_RECONNECTIONS, "Reconnections"},
    {CStatsDlgView::IDC_ATTEMPTED_RECONNECTIONS, "Attempted Reconnections"},
};
// The labels are the same as in kLocal; only the ids keep the two groups' boxes apart.
const sField kInternet[] = {
    {CStatsDlgView::IDC_INTERNET_TOTAL, "Total KB"},
    {CStatsDlgView::IDC_INTERNET_RATE, "KB/sec"},
    {CStatsDlgView::IDC_INTERNET_AVERAGE, "Average KB/sec"},
};
const sField kLocal[] = {
    {CStatsDlgView::IDC_LOCAL_TOTAL, "Total KB"},
    {CStatsDlgView::IDC_LOCAL_RATE, "KB/sec"},
    {CStatsDlgView::IDC_LOCAL_AVERAGE, "Average KB/sec"},
};

} // namespace

CStatsDlgView::CStatsDlgView(CStatsDlg& dialog) : m_dialog(dialog)
{
    SetCaption(kCaption);
    // An application window rather than a dialog: window managers offer to
    // minimise and restore it and list it among the open windows, so a
    // minimised one can be found again where there is no tray icon.
    setWindowFlags(Qt::Window | Qt::WindowTitleHint | Qt::WindowSystemMenuHint | Qt::WindowMinimizeButtonHint |
                   Qt::WindowCloseButtonHint);
    // The three tables differ in length, so fields is a generic reference to the array, which
    // keeps its size for the range loop. The form is returned with the group because General gets
    // one more row below.
    auto makeGroup = [this](const char* title, const auto& fields) {
        auto* group = new QGroupBox(title, this);
        auto* form = new QFormLayout(group);
        for (const sField& field : fields) {
            auto* box = new QLineEdit(group);
            box->setReadOnly(true);
            box->setMinimumWidth(160);
            form->addRow(field.label, box);
            SetControl(field.id, box);
        }
        return std::pair{group, form};
    };
    auto [general, generalForm] = makeGroup("General", kGeneral);
    // A list of codes does not fit the read-only text boxes of the tables, so this row is added by
    // hand and filled separately in Refresh.
    auto* authorizations = new QComboBox(general);
    generalForm->addRow("Authorizations", authorizations);
    SetControl(IDC_AUTHORIZATIONS, authorizations);
    auto [internet, internetForm] = makeGroup("Internet bandwidth", kInternet);
    auto [local, localForm] = makeGroup("Local bandwidth", kLocal);
    (void)internetForm;
    (void)localForm;

    auto* done = new QPushButton("Done", this);
    done->setDefault(true);
    SetControl(IDC_DONE, done);
    QObject::connect(done, &QPushButton::clicked, this,
                     [this] { m_dialog.Post(CStatsDlg::WM_COMMAND, CStatsDlg::ID_DONE); });

    auto* right = new QVBoxLayout;
    right->addWidget(internet);
    right->addWidget(local);
    right->addStretch();
    auto* columns = new QHBoxLayout;
    columns->addWidget(general);
    columns->addLayout(right);
    auto* menu = new QPushButton("&Menu", this);
    menu->setVisible(false);
    SetControl(IDC_MENU, menu);
    QObject::connect(menu, &QPushButton::clicked, this, [this, menu] {
        // Empty until ShowMenuButton sets it, and calling an empty std::function would throw.
        if (m_openMenu) {
            m_openMenu(*menu);
        }
    });

    // Said while a local port cannot listen: which, and who holds it.
    m_portsMissing = new QLabel(this);
    m_portsMissing->setObjectName("portsMissing");
    m_portsMissing->setWordWrap(true);
    m_portsMissing->setStyleSheet("color: #b00000;");
    m_portsMissing->setVisible(false);

    auto* buttons = new QHBoxLayout;
    buttons->addWidget(menu);
    buttons->addStretch();
    buttons->addWidget(done);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(columns);
    layout->addWidget(m_portsMissing);
    layout->addLayout(buttons);
    // Must stay last: it fills the controls registered above and the ports label.
    Refresh();
}

CStatsDlgView::~CStatsDlgView() = default;

void CStatsDlgView::ShowMenuButton(std::function<void(QWidget& button)> open)
{
    // Stored before the button becomes visible, so a click finds the function in place. A later
    // call replaces it.
    m_openMenu = std::move(open);
    if (QWidget* button = Control(IDC_MENU)) {
        button->setVisible(true);
    }
}

void CStatsDlgView::Refresh()
{
    const sStatusTexts& t = m_dialog.Texts();
    // The count is -1 until the first connect (which is no reconnection);
    // it reads 0 here as in the status line.
    const std::string reconnections = t.reconnections == "-1" ? std::string("0") : t.reconnections;
    // Holds pointers so that no string is copied. They point into the dialog's texts and to the
    // local reconnections, which both live past the loop.
    const std::pair<int, const std::string*> texts[] = {
        {IDC_ATTEMPTED_RECONNECTIONS, &t.attemptedReconnections},
        {IDC_CLIENTS, &t.clientsConnected},
        {IDC_MARKET_TIME, &t.marketTime},
        {IDC_SYMBOLS, &t.numberOfSymbols},
        {IDC_RECONNECTIONS, &reconnections},
        {IDC_START_TIME, &t.startTime},
        {IDC_STATUS, &t.status},
        {IDC_SECONDS_SINCE_UPDATE, &t.secondsSinceUpdate},
        {IDC_IP, &t.ip},
        {IDC_PORT, &t.port},
        {IDC_MAX_SYMBOLS, &t.maximumSymbols},
        {IDC_VERSION, &t.version},
        {IDC_LOGIN_ID, &t.loginId},
        {IDC_INTERNET_AVERAGE, &t.internetAverage},
        {IDC_INTERNET_RATE, &t.internetRate},
        {IDC_INTERNET_TOTAL, &t.internetTotal},
        {IDC_LOCAL_AVERAGE, &t.localAverage},
        {IDC_LOCAL_RATE, &t.localRate},
        {IDC_LOCAL_TOTAL, &t.localTotal},
    };
    for (const auto& [id, text] : texts) {
        SetItemText(id, *text);
    }
    if (m_portsMissing != nullptr) {
        m_portsMissing->setText(QString::fromStdString(t.portsMissing));
        // With no port missing the text is empty and the label is hidden, so it takes no room in
        // the layout.
        m_portsMissing->setVisible(!t.portsMissing.empty());
    }
    if (auto* list = ControlAs<QComboBox>(IDC_AUTHORIZATIONS)) {
        const std::vector<std::string>& codes = m_dialog.Authorizations();
        // Refresh can run often, and clear() would drop the user's selection each time, so the
        // list is rebuilt only when the codes or their order changed. The count is compared first,
        // which keeps the index in range: with 3 items and 2 codes same is false and the loop body
        // never runs.
        bool same = list->count() == static_cast<int>(codes.size());
        for (int i = 0; same && i < list->count(); ++i) {
            same = list->itemText(i).toStdString() == codes[static_cast<size_t>(i)];
        }
        if (!same) {
            list->clear();
            for (const std::string& code : codes) {
                list->addItem(QString::fromStdString(code));
            }
        }
    }
}

void CStatsDlgView::reject()
{
    // Escape and the close box hide the window as "Done" does.
    m_dialog.Post(CStatsDlg::WM_COMMAND, CStatsDlg::ID_DONE);
}

} // namespace tw
