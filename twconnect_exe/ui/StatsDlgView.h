// CStatsDlgView: the main window ("Tidewell Connection Manager"), a view of
// CStatsDlg's status texts. Groups "General", "Internet bandwidth" and
// "Local bandwidth" hold read-only boxes under the ids the dialog layout
// gives them, the "Authorizations" list (1034) and "Done" (1000), which
// hides the window through the dialog's command. Refresh copies the texts
// in; nothing here keeps state of its own.
//
// Hidden until the dialog's "&Feed Stats" shows it. On a desktop without a
// notification area the window is the program's only face: it then carries
// a "&Menu" button (IDC_MENU) that opens the tray's menu. The dialog must
// outlive the view. UI thread only.
#pragma once

#include "platform/ui/UiDialog.h"

#include <functional>

class QLabel;

namespace tw {

class CStatsDlg;

class CStatsDlgView : public CUiDialog {
public:
    enum : int {
        IDC_DONE = 1000,
        IDC_IP = 1001,
        IDC_PORT = 1003,
        IDC_CLIENTS = 1004,
        IDC_SYMBOLS = 1005,
        IDC_RECONNECTIONS = 1006,
        IDC_MAX_SYMBOLS = 1007,
        IDC_STATUS = 1008,
        IDC_START_TIME = 1009,
        IDC_MARKET_TIME = 1010,
        IDC_INTERNET_TOTAL = 1011,
        IDC_INTERNET_RATE = 1012,
        IDC_SECONDS_SINCE_UPDATE = 1013,
        IDC_LOGIN_ID = 1014,
        IDC_LOCAL_TOTAL = 1015,
        IDC_LOCAL_RATE = 1016,
        IDC_VERSION = 1017,
        IDC_ATTEMPTED_RECONNECTIONS = 1028,
        IDC_INTERNET_AVERAGE = 1029,
        IDC_LOCAL_AVERAGE = 1030,
        IDC_AUTHORIZATIONS = 1034,
        IDC_MENU = 1100,
    };
    static constexpr const char* kCaption = "Tidewell Connection Manager";

    explicit CStatsDlgView(CStatsDlg& dialog);
    ~CStatsDlgView() override;

    // The dialog's texts and authorisation list into the controls.
    void Refresh();
    // Shows the "&Menu" button; a click calls open with the button, under
    // which the menu goes.
    void ShowMenuButton(std::function<void(QWidget& button)> open);

    // Escape and the close box: as "Done".
    void reject() override;

private:
    CStatsDlg& m_dialog;
    std::function<void(QWidget& button)> m_openMenu;
    QLabel* m_portsMissing = nullptr; // owned by the dialog
};

} // namespace tw
