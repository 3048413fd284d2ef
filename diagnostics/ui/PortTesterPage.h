// CPortTesterPage: the "Port Tester" page of the Diagnostics sheet. The
// radio buttons choose one of twconnect's ports (the registry's when "Load
// Ports from Registry" is set), the box takes any port; "Start Listening"
// listens on 127.0.0.1 and that port (CPortTester), logging each step and
// error in words, and locks the other controls until "Stop Listening".
// Needs the UI thread's event loop (the socket is asynchronous).
#pragma once

#include "diagnostics/engine/PortTester.h"
#include "platform/ui/PropertySheet.h"

#include <array>

class QCheckBox;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;
class QRadioButton;

namespace tw::diagnostics {

class CPortTesterPage : public CPropertyPage {
public:
    static constexpr int kIdStartStop = 1056;

    CPortTesterPage();
    ~CPortTesterPage() override;

    const CPortTester& Tester() const { return m_tester; }
    QLineEdit* PortBox() const { return m_portBox; }
    QPushButton* StartStopButton() const { return m_startStop; }
    QRadioButton* Radio(CPortTester::ePortKind kind) const { return m_radios[kind]; }
    QCheckBox* RegistryBox() const { return m_registryBox; }
    QPlainTextEdit* LogBox() const { return m_logBox; }

protected:
    bool OnInitDialog() override;
    void OnCommand(int id) override;

private:
    void ShowData();

    CPortTester m_tester;
    QLineEdit* m_portBox = nullptr;
    QPushButton* m_startStop = nullptr;
    std::array<QRadioButton*, CPortTester::PortKindCount> m_radios{};
    QCheckBox* m_registryBox = nullptr;
    QPlainTextEdit* m_logBox = nullptr;
};

} // namespace tw::diagnostics
