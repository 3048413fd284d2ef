// Dialog data exchange: moves values between a dialog's controls (by id)
// and its fields in either direction, and checks them on the way in. A
// failed read or check records its message and the control; everything
// after the first failure is skipped. The dialog (CDialog::UpdateData)
// shows the message. UI thread only.
#pragma once

#include "platform/ui/DateTimeCtrl.h"

#include <initializer_list>
#include <string>

namespace tw {

class CUiDialog;

class CDataExchange {
public:
    CDataExchange(CUiDialog& dialog, bool saveAndValidate) : m_dialog(dialog), m_save(saveAndValidate) {}

    bool Saving() const { return m_save; }
    bool Failed() const { return m_failed; }
    const std::string& FailureMessage() const { return m_message; }
    int FailedControl() const { return m_failedId; }
    CUiDialog& Dialog() { return m_dialog; }
    int LastControl() const { return m_lastId; }

    // Records the failure of the last control exchanged (the first counts).
    void Fail(const std::string& message);
    void SetLastControl(int id) { m_lastId = id; }

private:
    CUiDialog& m_dialog;
    bool m_save;
    bool m_failed = false;
    std::string m_message;
    int m_failedId = 0;
    int m_lastId = 0;
};

// Edit, label or combo text.
void DDX_Text(CDataExchange& dx, int id, std::string& value);
// A whole number in an edit: "Please enter an integer." when it is none.
void DDX_Text(CDataExchange& dx, int id, int& value);
// A number in an edit: "Please enter a number." when it is none.
void DDX_Text(CDataExchange& dx, int id, double& value);
// Check box: 0 unchecked, 1 checked.
void DDX_Check(CDataExchange& dx, int id, int& value);
// Radio group: the index of the checked radio of ids (-1 none).
void DDX_Radio(CDataExchange& dx, std::initializer_list<int> ids, int& value);
// Combo box or list box selection index (-1 none).
void DDX_CBIndex(CDataExchange& dx, int id, int& value);
// Date or time picker.
void DDX_DateTimeCtrl(CDataExchange& dx, int id, sSystemTime& value);

// Range checks of the value just read, on the last control exchanged:
// "Please enter an integer between %d and %d.", "Please enter a number
// between %g and %g.", "Please enter no more than %d characters.".
void DDV_MinMaxInt(CDataExchange& dx, int value, int minimum, int maximum);
void DDV_MinMaxDouble(CDataExchange& dx, double value, double minimum, double maximum);
void DDV_MaxChars(CDataExchange& dx, const std::string& value, int count);

} // namespace tw
