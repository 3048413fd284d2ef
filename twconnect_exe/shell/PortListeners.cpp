#include "twconnect_exe/shell/PortListeners.h"

#include "common/PortOwner.h"
#include "twconnect_exe/client_services/StreamingBarClient.h"
#include "twconnect_exe/core/QuoteServer.h"
#include "twconnect_exe/lookup/LookupServerInfo.h"
#include "twconnect_exe/lookup/LookupServerListenSocket.h"
#include "twconnect_exe/shell/TwconnectApp.h"

#include <fmt/format.h>

namespace tw {

namespace {

// The application's answers for the Lookup port's connection threads.
class CAppLookupServerInfo : public CLookupServerInfo {
public:
    explicit CAppLookupServerInfo(CTwconnectApp& app) : m_app(app) {}
    sServerAddress GetServerAddress(int kind) const override { return m_app.GetServerAddress(kind); }
    std::string GetServerLoginString(int kind) const override { return m_app.GetServerLoginString(kind); }
    std::string GetUserLogin() const override { return m_app.GetUserLogin(); }

private:
    CTwconnectApp& m_app;
};

} // namespace

CPortListeners::CPortListeners(CTwconnectApp& app, CEventLoop& loop, intptr_t mainWindow, IAdminHost& adminHost,
                               CQuoteServer& level1, CQuoteServer& level2, std::function<bool()> loginWindowOpen,
                               AlertSink alert)
    : m_app(app), m_level1(level1), m_level2(level2), m_alert(std::move(alert)), m_admin(adminHost)
{
    sClientManagerHooks hooks;
    hooks.GetSymbolLimit = [this] { return m_app.GetSymbolLimit(); };
    hooks.GetClientGreeting = [this] { return m_app.GetClientGreeting(); };
    hooks.PostToMainWindow = [&loop, mainWindow](uint32_t message, uintptr_t wParam) {
        loop.Post(message, wParam, mainWindow);
    };
    hooks.IsLoginWindowOpen = std::move(loginWindowOpen);
    m_level1Clients.SetHooks(hooks);
    m_level1Clients.SetLink(&m_level1);
    m_level1.AddObserver(&m_level1Clients);
    m_level2Clients.SetHooks(hooks);
    m_level2Clients.SetLink(&m_level2);
    m_level2.AddObserver(&m_level2Clients);
}

CPortListeners::~CPortListeners()
{
    Close();
    m_level1.RemoveObserver(&m_level1Clients);
    m_level1Clients.SetLink(nullptr);
    m_level2.RemoveObserver(&m_level2Clients);
    m_level2Clients.SetLink(nullptr);
}

std::string CPortListeners::ListenFailureText(const char* what, const char* port, unsigned number, int error) const
{
    std::string text = fmt::format("Unable to {} {} port ({}).  Error Code:{}", what, port, number, error);
    const std::string owner = GetLocalPortOwnerName(static_cast<uint16_t>(number));
    if (owner != "Unknown") {
        text += fmt::format(".  Port is in use by process name: {}", owner);
    }
    return text;
}

void CPortListeners::ReportListenFailure(const std::string& text)
{
    m_log.LogText(LOG_CONNECTIVITY, LOG_STATUS, text);
    if (m_alert) {
        m_alert(text);
    }
}

void CPortListeners::ListenOnAdminPort()
{
    const unsigned port = m_app.GetPort("Admin");
    bool createFailed = false;
    if (m_admin.ListenLocal(port, &createFailed)) {
        m_log.Log(LOG_CONNECTIVITY, LOG_STATUS, "Listening on Admin port ({}).", port);
        return;
    }
    const int error = CAsyncSocket::GetLastError();
    ReportListenFailure(createFailed ? ListenFailureText("create listening socket for", "Admin", port, error)
                                     : ListenFailureText("Listen on", "Admin", port, error));
}

void CPortListeners::ListenOnClientPorts()
{
    const unsigned derivative = m_app.GetPort("Derivative");
    if (m_derivativeListener.ListenLocal(derivative, StreamingBarClient::ThreadStarter())) {
        m_log.Log(LOG_CONNECTIVITY, LOG_STATUS, "Listening on Derivative port ({}).", derivative);
    } else {
        ReportListenFailure(ListenFailureText("Listen on", "Derivative", derivative, CAsyncSocket::GetLastError()));
    }
    struct sQuotePort {
        const char* name;
        CTWLStreamSocket& listener;
        CClientMux* clients;
    };
    for (const sQuotePort& quote : {sQuotePort{"Level1", m_level1Listener, &m_level1Clients},
                                    sQuotePort{"Level2", m_level2Listener, &m_level2Clients}}) {
        const unsigned port = m_app.GetPort(quote.name);
        if (quote.listener.ListenLocal(port, quote.clients)) {
            m_log.Log(LOG_CONNECTIVITY, LOG_STATUS, "Listening on {} port ({}).", quote.name, port);
        } else {
            ReportListenFailure(ListenFailureText("Listen on", quote.name, port, quote.listener.GetLastSocketError()));
        }
    }
}

void CPortListeners::ListenOnLookupPort()
{
    if (m_lookup) {
        return;
    }
    const unsigned port = m_app.GetPort("Lookup");
    auto listener = std::make_unique<CLookupServerListenSocket>(std::make_shared<CAppLookupServerInfo>(m_app));
    if (listener->ListenLocal(port)) {
        m_log.Log(LOG_CONNECTIVITY, LOG_STATUS, "Listening on Lookup port ({}).", port);
    } else {
        ReportListenFailure(ListenFailureText("Listen on", "Lookup", port, CAsyncSocket::GetLastError()));
    }
    // The listener stays even when it could not listen: the port is not
    // tried again, and its statistics are still asked for.
    m_lookup = std::move(listener);
}

void CPortListeners::SendWaiting()
{
    m_level1Clients.FlushClients();
    m_level2Clients.FlushClients();
    m_admin.FlushClients();
}

void CPortListeners::PurgeClosedClients()
{
    m_level1Clients.PurgeClients();
    m_level2Clients.PurgeClients();
}

void CPortListeners::Close()
{
    if (m_closed) {
        return;
    }
    m_closed = true;
    // Deleting the Lookup listener ends its connection threads.
    m_lookup.reset();
    // No new bar threads from here on; the running ones are stopped and
    // waited for (they own their connections and need nothing of this thread).
    m_derivativeListener.Close();
    if (!StreamingBarClient::WaitForAllToExit()) {
        m_log.Log(LOG_CONNECTIVITY, LOG_STATUS, "Streaming bars threads still running at shutdown: {}",
                  StreamingBarClient::GetRunningCount());
    }
}

} // namespace tw
