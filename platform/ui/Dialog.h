// CDialog: a dialog with the life of the programs' dialogs: OnInitDialog
// when it opens, OnOK/OnCancel for the default and cancel buttons (ids 1
// and 2, and Enter/Escape), EndDialog with a result, window timers by id
// (OnTimer), and data exchange between the controls and the dialog's
// fields (DoDataExchange, run by UpdateData).
//
// DoModal runs the dialog in its own loop and returns the EndDialog code
// (kIdOk, kIdCancel or the caller's); without a face (no CUiApplication,
// or a headless one) it is not shown, logged, and returns kIdCancel. Create shows it modeless
// (optionally without taking the activation). Tests may instead call
// InitDialog and press buttons by id, then read Result.
//
// UpdateData(true) reads and checks the controls; the first check that
// fails stops the exchange, shows its message in a box, puts the focus on
// the control and returns false. UI thread only.
//
// Everything OnOK writes to the settings store (a sheet's OK: every page's
// OnApply and OnPageOK) is one save: after a crash at any moment the store
// holds all old or all new values. A caller that writes settings from the
// dialog after DoModal runs DoModal and those writes in one WriteSettings:
// the OK that ended the dialog and the caller's writes are then one save.
// The modal loop itself holds no lock of the store (CRegSave::Pause), and
// what other handlers save meanwhile are saves of their own.
#pragma once

#include "platform/ui/UiDialog.h"

#include <QPushButton>
#include <QTimer>

#include <map>
#include <memory>
#include <string>

namespace tw {

class CDataExchange;

class CDialog : public CUiDialog {
public:
    static constexpr int kIdOk = 1;
    static constexpr int kIdCancel = 2;

    explicit CDialog(QWidget* parent = nullptr);
    ~CDialog() override;

    int DoModal();
    // Modeless: OnInitDialog, then shown; activate false keeps the active
    // window active.
    void Create(bool activate = true);
    // Runs OnInitDialog once (DoModal and Create call it).
    bool InitDialog();
    void EndDialog(int result);
    int Result() const { return m_result; }
    bool IsEnded() const { return m_ended; }

    bool UpdateData(bool saveAndValidate = true);

    // A repeating timer; setting an id again restarts it.
    void SetTimer(uintptr_t id, int milliseconds);
    void KillTimer(uintptr_t id);
    bool HasTimer(uintptr_t id) const { return m_timers.count(id) != 0; }

    // A push button registered under id whose click runs OnCommand(id).
    QPushButton* MakeButton(int id, const std::string& text, bool isDefault = false);
    // As a click on the button of that id (a disabled button does nothing);
    // without such a control, OnCommand(id) runs directly.
    void PressButton(int id);

protected:
    virtual bool OnInitDialog() { return true; }
    virtual void OnOK();
    virtual void OnCancel();
    virtual void OnTimer(uintptr_t id) { (void)id; }
    virtual void DoDataExchange(CDataExchange& dx) { (void)dx; }
    // Buttons made by MakeButton: 1 runs OnOK, 2 OnCancel, others nothing.
    virtual void OnCommand(int id);

    // Qt: Enter and Escape, the close box.
    void accept() override { RunOK(); }
    void reject() override { OnCancel(); }
    void done(int result) override;

private:
    friend class CDataExchange;
    // OnOK as one settings save (CRegSave): all or nothing of what it writes.
    void RunOK();
    bool m_initialised = false;
    bool m_ended = false;
    bool m_inLoop = false;
    int m_result = kIdCancel;
    std::map<uintptr_t, std::unique_ptr<QTimer>> m_timers;
};

} // namespace tw
