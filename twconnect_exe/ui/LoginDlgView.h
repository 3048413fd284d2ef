// CLoginDlgView: the login window ("ZE Doredoz Login") over CLoginDlg: the
// picture, the login id (1015) and password / PIN (1017) boxes, the "Save
// Login And Password / Pin" (1018) and "Automatically Connect" (1019) check
// boxes, the progress bar (1016, 0 to 11), the status box (1022), the
// agreement box (1024), Connect (1020, the default button) and Quit (1021).
// Buttons and check boxes call the dialog; the dialog drives the controls
// through ILoginDlgUi. Escape and the window's close box are "Quit".
//
// Shown when made, as a person's start of the program expects; in a start
// in the background (a program started twconnect again) it stays out of
// sight while the login runs by itself and comes up iconic, not active,
// only when the login needs the user (AskUser).
//
// Owned by its CLoginDlg (which must outlive nothing of it: the dialog
// deletes the view in its own destructor). A top-level window, no parent.
#pragma once

#include "platform/ui/UiDialog.h"
#include "twconnect_exe/shell/LoginDlg.h"

namespace tw {

class CTWLSecureEditEx;

class CLoginDlgView : public CUiDialog, public ILoginDlgUi {
public:
    enum : int {
        IDC_LOGIN = 1015,
        IDC_PROGRESS = 1016,
        IDC_PASSWORD = 1017,
        IDC_SAVE_LOGIN = 1018,
        IDC_AUTO_CONNECT = 1019,
        IDC_CONNECT = 1020,
        IDC_QUIT = 1021,
        IDC_STATUS = 1022,
        IDC_AGREEMENT = 1024,
        IDC_PICTURE = 1026,
    };

    explicit CLoginDlgView(CLoginDlg& dialog, bool inBackground = false);
    ~CLoginDlgView() override;

    CTWLSecureEditEx& PasswordBox() { return *m_password; }
    int Progress() const;

    // ILoginDlgUi
    void ShowFields(const std::string& loginId, bool passwordSaved, bool saveLogin, bool autoConnect) override;
    void ShowStatus(const std::string& text) override;
    void SetProgress(int position) override;
    void EnableConnect(bool enabled) override;
    void CloseWindow() override;
    void AskUser() override;
    std::string LoginId() override;
    bool PasswordEmpty() override;
    bool PasswordChanged() override;
    bool GetProtectedPassword(std::vector<uint8_t>& bytes) override;

    // OK and Cancel of the window (Escape, the close box): both are "Quit".
    void accept() override;
    void reject() override;

private:
    CLoginDlg& m_dialog;
    CTWLSecureEditEx* m_password = nullptr;
    bool m_closing = false;
};

} // namespace tw
