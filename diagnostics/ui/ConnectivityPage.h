// CConnectivityPage: the "Connectivity" page of the Diagnostics sheet.
// "Ping Test" and "Trace Route" run their procedure (CConnectivityProbe)
// for the login host on a worker (CProbeWorker) and append its texts to the
// report as they come; both buttons stay disabled until it ends. Its
// destruction stops and joins the worker, after which nothing reaches it.
// UI thread only.
#pragma once

#include "diagnostics/engine/ConnectivityProbe.h"
#include "diagnostics/engine/ProbeWorker.h"
#include "platform/ui/PropertySheet.h"

class QPlainTextEdit;
class QPushButton;

namespace tw::diagnostics {

class CConnectivityPage : public CPropertyPage {
public:
    static constexpr int kIdPing = 1007;
    static constexpr int kIdTrace = 1006;

    CConnectivityPage();
    ~CConnectivityPage() override;

    // The report as written ("\r\n" line ends).
    const std::string& Report() const { return m_report; }
    bool Busy() const { return m_busy; }
    QPlainTextEdit* ReportBox() const { return m_reportBox; }
    QPushButton* PingButton() const { return m_pingButton; }
    QPushButton* TraceButton() const { return m_traceButton; }
    // Tests: other probes in place of the network's.
    void SetProbes(sNetProbes probes) { m_probes = std::move(probes); }

protected:
    void OnCommand(int id) override;

private:
    void Begin(bool trace);
    void AppendText(const std::string& text);
    void OnDone();

    QPushButton* m_pingButton = nullptr;
    QPushButton* m_traceButton = nullptr;
    QPlainTextEdit* m_reportBox = nullptr;
    std::string m_report;
    bool m_busy = false;
    sNetProbes m_probes;
    CProbeWorker m_worker;
};

} // namespace tw::diagnostics
