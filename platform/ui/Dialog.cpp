/*
 * Runs a dialog from initialisation to its result, modal or modeless. Buttons and Enter or Escape
 * lead to OnOK or OnCancel, and these end in EndDialog, which stores the result that DoModal
 * returns. The OK path goes through RunOK, so that its settings writes form one save.
 */
#include "platform/ui/Dialog.h"

#include "platform/ui/DataExchange.h"
#include "platform/Registry.h"
#include "platform/ui/UiApplication.h"
#include "platform/ui/UiMessageBox.h"

#include <spdlog/spdlog.h>

namespace tw {

CDialog::CDialog(QWidget* parent) : CUiDialog(parent)
{
}

CDialog::~CDialog() = default;

bool CDialog::InitDialog()
{
    if (m_initialised) {
        return true;
    }
    // Set before OnInitDialog runs, so a nested call from there returns at once instead of
    // initialising again.
    m_initialised = true;
    m_ended = false;
    return OnInitDialog();
}

int CDialog::DoModal()
{
    if (!CUiApplication::Active() || CUiApplication::Headless()) {
        spdlog::info("Dialog '{}' not shown (no display), cancelled", Caption());
        return kIdCancel;
    }
    // Cleared so that each modal run initialises afresh, even on a dialog object used before.
    m_initialised = false;
    m_result = kIdCancel;
    InitDialog();
    // Entering the loop now would show a dialog that has already been ended.
    if (m_ended) {
        return m_result; // ended during initialisation
    }
    // A save in progress must not keep the settings store locked while the
    // dialog waits for the user.
    CRegSave::Pause pause;
    m_inLoop = true;
    QDialog::exec();
    m_inLoop = false;
    return m_result;
}

void CDialog::Create(bool activate)
{
    InitDialog();
    setAttribute(Qt::WA_ShowWithoutActivating, !activate);
    show();
}

void CDialog::EndDialog(int result)
{
    m_result = result;
    m_ended = true;
    for (auto& [id, timer] : m_timers) {
        timer->stop();
    }
    m_timers.clear();
    // The base version is named because the override of done calls EndDialog, which would recurse
    // without end.
    QDialog::done(result);
}

void CDialog::done(int result)
{
    EndDialog(result);
}

void CDialog::OnOK()
{
    if (UpdateData(true)) {
        EndDialog(kIdOk);
    }
}

void CDialog::OnCancel()
{
    EndDialog(kIdCancel);
}

bool CDialog::UpdateData(bool saveAndValidate)
{
    CDataExchange dx(*this, saveAndValidate);
    DoDataExchange(dx);
    if (!dx.Failed()) {
        return true;
    }
    UiMessageBox(dx.FailureMessage(), Caption(), mb::kOk | mb::kIconWarning);
    if (QWidget* control = Control(dx.FailedControl())) {
        control->setFocus();
    }
    return false;
}

void CDialog::SetTimer(uintptr_t id, int milliseconds)
{
    auto& timer = m_timers[id];
    // The map lookup creates an empty entry for a new id. The signal is connected only then, so
    // restarting a timer does not make OnTimer run twice per tick.
    if (!timer) {
        timer = std::make_unique<QTimer>();
        QObject::connect(timer.get(), &QTimer::timeout, this, [this, id] { OnTimer(id); });
    }
    timer->start(milliseconds);
}

void CDialog::KillTimer(uintptr_t id)
{
    m_timers.erase(id);
}

QPushButton* CDialog::MakeButton(int id, const std::string& text, bool isDefault)
{
    auto* button = new QPushButton(QString::fromStdString(text), this);
    button->setDefault(isDefault);
    // Qt makes push buttons in a dialog auto-default, so without this a focused plain button would
    // take Enter from the default one.
    button->setAutoDefault(isDefault);
    QObject::connect(button, &QPushButton::clicked, this, [this, id] { OnCommand(id); });
    SetControl(id, button);
    return button;
}

void CDialog::PressButton(int id)
{
    if (!ClickItem(id)) {
        OnCommand(id);
    }
}

void CDialog::RunOK()
{
    // Whatever the dialog (or every page of a sheet) saves on OK is one save,
    // together with what the caller of DoModal writes from it when it runs
    // DoModal inside a WriteSettings.
    CRegSave save;
    OnOK();
    // A failed check leaves the dialog open, and then there is no finished OK to join to the
    // caller's writes.
    if (m_ended && m_result == kIdOk) {
        save.HandOver();
    }
}

void CDialog::OnCommand(int id)
{
    if (id == kIdOk) {
        RunOK();
    } else if (id == kIdCancel) {
        OnCancel();
    }
}

} // namespace tw
