// CStatsDlg: the account verification runs and the usage statistics report.
#include "twconnect_exe/shell/StatsDlg.h"

#include "twconnect_exe/lookup/LookupServerListenSocket.h"
#include "twconnect_exe/shell/AccountVerification.h"
#include "twconnect_exe/shell/AuthServerThread.h"
#include "twconnect_exe/shell/TwconnectApp.h"
#include "twconnect_exe/shell/UsageReport.h"

namespace tw {

namespace {

constexpr int kServerUsageStats = 7;

} // namespace

// Makes the worker on first need, for the automatic run and the menu runs alike. The job copies
// the progress factory at that moment, so a factory set later does not reach it.
void CStatsDlg::EnsureVerificationWorker()
{
    if (m_verificationWorker) {
        return;
    }
    // The job touches nothing of the dialog: it gets copies of the texts.
    m_verificationWorker = std::make_unique<CAccountVerificationWorker>(
        [progress = m_verificationProgress](int mode, const std::string& loginId, const std::string& productId) {
            // Mode 0 is the automatic run and 1 the menu's; any other value does nothing.
            if (mode != 0 && mode != 1) {
                return;
            }
            // Each run gets a new object, so no state passes from one run to the next.
            CAccountVerification verification(CAccountVerification::DefaultSettings());
            verification.SetProgressFactory(progress);
            verification.RunAccountVerification(loginId, productId, mode == 1);
        });
}

void CStatsDlg::StartAccountVerification()
{
    // The automatic run is requested at most once per dialog. The flag is set before the request,
    // whose result is not looked at, so a refused one is not repeated.
    if (m_verificationStarted) {
        return;
    }
    m_verificationStarted = true;
    EnsureVerificationWorker();
    m_verificationWorker->Request(0, m_app.GetUserLogin(), std::string(m_app.GetLatestProduct().id));
}

void CStatsDlg::OnAccountVerification()
{
    EnsureVerificationWorker();
    // Unlike the automatic run this may be asked for again and again; a refusal is only logged.
    if (!m_verificationWorker->Request(1, m_app.GetUserLogin(), std::string(m_app.GetLatestProduct().id))) {
        m_log.LogInformation("Account verification is already running.");
    }
}

void CStatsDlg::SendUsageReport()
{
    const sClientStatsInfo info = m_app.GetClientStatsInfo();
    // Tested first, so a disabled report costs neither the ping nor the gathering of the figures.
    if (info.enabled == 0) {
        return;
    }
    const sServerAddress server = m_app.GetServerAddress(kServerUsageStats);
    sUsageReportInput in;
    in.anonymous = m_app.IsReportingAnonymously();
    in.diagnostics = info.clientQueueDetails != 0;
    in.startsToday = m_app.GetStartsToday();
    in.loginId = m_texts.loginId;
    // Measured against the same host that the report is then sent to.
    in.latencyMs = m_app.Ping(server.host);
    in.machineXml = m_app.GetMachineInfoXml();
    in.version = m_texts.version;
    in.durationSec = WholeSeconds(m_app.GetStartTime(), COleDateTime::GetCurrentTime());
    in.maxClients = m_app.MaxClients;
    in.productListXml = m_app.GetProductListXml();
    // All the client managers fill the one list, Level 1 first and Admin last. Level 1 is asked
    // through its closed-client call, the others through their general ones.
    m_level1Clients.GetClosedClientStats(in.clients);
    m_level2Clients.GetClientStats(in.clients);
    // Without a Lookup listener the report simply has no lookup clients.
    if (m_lookup) {
        m_lookup->CollectClientStats(&in.clients, true);
    }
    m_admin.GetClientStats(&in.clients, true);
    CUsageReport::Send(CUsageReport::Build(in), server.host, server.port, in.anonymous, m_log);
}

} // namespace tw
