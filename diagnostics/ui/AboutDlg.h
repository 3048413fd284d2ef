// CAboutDlg: "About Tidewell Diagnostics Utility", the program's icon, its
// name with its own version ("Diagnostics 6.2.4.2") and "OK".
#pragma once

#include "platform/ui/Dialog.h"

#include <string>

namespace tw::diagnostics {

class CAboutDlg : public CDialog {
public:
    static constexpr int kIdVersionText = 1006;

    // versionText: the program's own version text (OwnVersionText).
    explicit CAboutDlg(std::string versionText, QWidget* parent = nullptr);

protected:
    bool OnInitDialog() override;

private:
    std::string m_versionText;
};

} // namespace tw::diagnostics
