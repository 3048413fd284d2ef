#include "diagnostics/ui/ConnectivityPage.h"
#include "diagnostics/ui/ReportText.h"

#include <QHBoxLayout>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScrollBar>
#include <QVBoxLayout>

namespace tw::diagnostics {

CConnectivityPage::CConnectivityPage() : CPropertyPage("Connectivity")
{
    m_pingButton = MakeButton(kIdPing, "Ping Test");
    m_traceButton = MakeButton(kIdTrace, "Trace Route");
    m_reportBox = AddReportBox(this, MakePageLayout(this, {m_pingButton, m_traceButton}));
    // The trace's columns are tab-separated: a stop wider than its widest
    // heading keeps every column under its heading.
    m_reportBox->setTabStopDistance(m_reportBox->fontMetrics().horizontalAdvance("Max RTT   "));
}

CConnectivityPage::~CConnectivityPage()
{
    // Detaches the page from the worker and waits for it (bounded).
    m_worker.Stop();
}

void CConnectivityPage::OnCommand(int id)
{
    if (id == kIdPing || id == kIdTrace) {
        Begin(id == kIdTrace);
        return;
    }
    CPropertyPage::OnCommand(id);
}

void CConnectivityPage::Begin(bool trace)
{
    if (m_busy) {
        return;
    }
    m_report.clear();
    m_reportBox->clear();
    m_busy = true;
    m_pingButton->setEnabled(false);
    m_traceButton->setEnabled(false);
    const std::string host = LoginHostName();
    sNetProbes probes = m_probes;
    auto job = [probes, host, trace](const CProbeWorker::Post& post, const std::atomic<bool>& stop) {
        CConnectivityProbe probe(probes, post, stop);
        trace ? probe.Trace(host) : probe.Ping(host);
    };
    // Both run on the worker while the page is attached; they only queue
    // calls to the page's thread, which Qt drops if the page is gone.
    auto sink = [this](std::string text) {
        QMetaObject::invokeMethod(this, [this, text = std::move(text)] { AppendText(text); }, Qt::QueuedConnection);
    };
    auto done = [this] { QMetaObject::invokeMethod(this, [this] { OnDone(); }, Qt::QueuedConnection); };
    m_worker.Start(std::move(job), std::move(sink), std::move(done));
}

void CConnectivityPage::AppendText(const std::string& text)
{
    m_report += text;
    m_reportBox->moveCursor(QTextCursor::End);
    m_reportBox->insertPlainText(ShownReportText(text));
    m_reportBox->ensureCursorVisible();
    m_reportBox->repaint();
}

void CConnectivityPage::OnDone()
{
    m_worker.Reap();
    m_busy = false;
    m_pingButton->setEnabled(true);
    m_traceButton->setEnabled(true);
}

} // namespace tw::diagnostics
