// CTWDiagnosticsDlg: the one window of Diagnostics, "Tidewell Diagnostics
// Utility": a resizable dialog whose client area is a child property sheet
// of seven pages, in this order: "TWConnect", "PC Info", "Connectivity",
// "Net Stat", "Port Tester", "Client Stats", "Logging". A "&File" menu holds
// "E&xit"; "&Help" holds "&About Diagnostics...". It cannot be made smaller
// than 900 by 620. The pages are members: they live as long as the window.
// Exit and the close box end the program's loop; the window opens again
// where it was closed, maximised when it was. UI thread only.
#pragma once

#include "diagnostics/ui/ClientStatsPage.h"
#include "diagnostics/ui/ConnectivityPage.h"
#include "diagnostics/ui/DiagnosticPage.h"
#include "diagnostics/ui/LoggingPage.h"
#include "diagnostics/ui/NetStatPage.h"
#include "diagnostics/ui/PCInfoPage.h"
#include "diagnostics/ui/PortTesterPage.h"
#include "platform/ui/Dialog.h"

#include <functional>
#include <memory>

class QMenuBar;

namespace tw {
class CPropertySheet;
}

namespace tw::diagnostics {

class CTWDiagnosticsDlg : public CDialog {
public:
    static constexpr int kMinWidth = 900;
    static constexpr int kMinHeight = 620;
    static constexpr int kIdExit = 32771;
    static constexpr int kIdAbout = 16;

    explicit CTWDiagnosticsDlg(QWidget* parent = nullptr);
    ~CTWDiagnosticsDlg() override;

    CPropertySheet* Sheet() const { return m_sheet.get(); }
    QMenuBar* MenuBar() const { return m_menuBar; }
    // Shows the About box modally (the Help menu's command).
    void ShowAbout();
    // Brings the window to the front, restoring it when minimised (a second
    // start of the program asks for it).
    void BringToFront();
    // Runs when the window closes (Exit or the close box).
    void SetOnClose(std::function<void()> onClose) { m_onClose = std::move(onClose); }

    CTWDiagnostic m_testPage;
    CPCInfoPage m_pcInfoPage;
    CConnectivityPage m_connectivityPage;
    CNetStatPage m_netStatPage;
    CPortTesterPage m_portTesterPage;
    CClientStatsPage m_clientStatsPage;
    CLoggingPage m_loggingPage;

protected:
    bool OnInitDialog() override;
    void OnCommand(int id) override;
    void OnOK() override {}
    void OnCancel() override;

private:
    std::unique_ptr<CPropertySheet> m_sheet;
    QMenuBar* m_menuBar = nullptr;
    std::function<void()> m_onClose;
};

} // namespace tw::diagnostics
