// CPCInfoPage: the "PC Info" page of the Diagnostics sheet. "Machine Info"
// writes the machine report (PCInfo) with the version blocks of the suite's
// files in the install folder. UI thread only.
#pragma once

#include "platform/ui/PropertySheet.h"

#include <string>

class QPlainTextEdit;

namespace tw::diagnostics {

class CPCInfoPage : public CPropertyPage {
public:
    static constexpr int kIdMachineInfo = 1003;

    CPCInfoPage();
    ~CPCInfoPage() override;

    const std::string& Report() const { return m_report; }
    QPlainTextEdit* ReportBox() const { return m_reportBox; }

protected:
    void OnCommand(int id) override;

private:
    void WriteReport();

    QPlainTextEdit* m_reportBox = nullptr;
    std::string m_report;
};

} // namespace tw::diagnostics
