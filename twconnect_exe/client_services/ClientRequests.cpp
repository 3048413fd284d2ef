// CClientRequests: the handlers of one Level1 client's requests.
#include "twconnect_exe/client_services/ClientRequests.h"

#include "twconnect_exe/client_services/ClientManager.h"
#include "twconnect_exe/client_services/QuoteClientCurrent.h"
#include "twconnect_exe/core/VendorLine.h"

#include <fmt/format.h>

#include <algorithm>

namespace tw {

namespace {

constexpr std::string_view kSyntaxError = "E,!SYNTAX_ERROR!,";

// A symbol no vendor can know (longer than any vendor symbol) is refused
// before it reaches the watch maps or the server.
bool IsAcceptableSymbol(std::string_view symbol)
{
    // A symbol of exactly the limit's length still passes, and so does an empty one, which is why
    // TakeWatchedSymbol tests for empty before it asks here.
    return symbol.size() <= kMaxVendorSymbolLength;
}

} // namespace

// True means the client is now registered for the symbol's texts, so the caller goes on to place
// the watch. An empty symbol ends the request silently, while one that is too long is answered
// with the syntax error.
bool CClientRequests::TakeWatchedSymbol(std::string_view symbol)
{
    if (symbol.empty()) {
        return false;
    }
    if (!IsAcceptableSymbol(symbol)) {
        m_client.SendLine(kSyntaxError);
        return false;
    }
    m_client.TextRegistrations().Register(symbol);
    return true;
}

void CClientRequests::Watch(std::string_view symbol)
{
    // TakeWatchedSymbol stands first for its effects: the syntax error is sent and the texts are
    // registered even when there is no manager to place the watch with.
    if (TakeWatchedSymbol(symbol) && m_client.GetManager()) {
        m_client.GetManager()->Watch(&m_client, symbol, false);
    }
}

void CClientRequests::WatchTradesOnly(std::string_view symbol)
{
    m_client.WatchTradesOnly(symbol);
}

void CClientRequests::Unwatch(std::string_view symbol)
{
    if (symbol.empty()) {
        return;
    }
    if (CClientManager* manager = m_client.GetManager()) {
        manager->Unwatch(&m_client, symbol);
    }
    // Undoes the Register of TakeWatchedSymbol, in the reverse order of Watch: the manager drops
    // the watch first. It stands outside the manager test because the registration was made
    // without one too.
    m_client.TextRegistrations().Release(symbol);
}

void CClientRequests::RefreshSymbol(std::string_view symbol)
{
    m_client.RefreshSymbol(symbol);
}

void CClientRequests::SendTime(std::string_view rest)
{
    CClientManager* manager = m_client.GetManager();
    // Any text after the request, or a manager that has no timestamp yet, leaves the request
    // without an answer.
    if (rest.empty() && manager && !manager->GetLastTimestamp().empty()) {
        m_client.SendLine(manager->GetLastTimestamp());
    }
}

bool CClientRequests::ProcessSystemCommand(std::string_view line)
{
    return m_client.ProcessSystemCommand(line);
}

void CClientRequests::SetProtocol(std::string_view version)
{
    m_client.SetProtocol(version);
}

void CClientRequests::SetZuvu(bool on)
{
    CClientManager* manager = m_client.GetManager();
    // The switch stays as it is without a manager, so m_zuvuOn is set here only together with a
    // request the manager has received.
    if (!manager) {
        return;
    }
    // Only a change of the switch reaches the manager, so its requests and releases stay paired:
    // on, on, off makes one RequestZuvuOn and one ReleaseZuvu, and an off while already off makes
    // none.
    if (on && !m_zuvuOn) {
        manager->RequestZuvuOn();
        m_zuvuOn = true;
    } else if (!on && m_zuvuOn) {
        // Cleared before the manager is called, so a line that reaches SendIfZuvuOn during the
        // release is no longer passed on.
        m_zuvuOn = false;
        manager->ReleaseZuvu();
    }
}

void CClientRequests::WatchRegional(std::string_view symbol)
{
    if (!IsAcceptableSymbol(symbol)) {
        m_client.SendLine(kSyntaxError);
        return;
    }
    m_client.TextRegistrations().Register(symbol);
    if (CClientManager* manager = m_client.GetManager()) {
        manager->WatchRegional(&m_client, symbol, false);
    }
}

void CClientRequests::UnwatchRegional(std::string_view symbol)
{
    if (CClientManager* manager = m_client.GetManager()) {
        manager->UnwatchRegional(&m_client, symbol);
    }
}

bool CClientRequests::PeerIsSameUser()
{
    // Negative means not asked yet; 0 and 1 are final for the connection. With no manager at the
    // first question the answer is 0, and that is kept as well.
    if (m_sameUser < 0) {
        CClientManager* manager = m_client.GetManager();
        m_sameUser = (manager && manager->IsPeerSameUser(m_client.GetSocketHandle())) ? 1 : 0;
    }
    return m_sameUser == 1;
}

void CClientRequests::RefuseCommand(std::string_view command)
{
    // The log names the client by the name it gave itself through SetClientName, so the entry
    // shows what the peer claims to be.
    m_client.Log().Log(m_client.GetLogCategories().error, LOG_STATUS,
                       "Refused {} from client {}: it runs as another user.", command, m_client.GetStats().ClientName);
    // The command stands in the answer as passed in: S,CONNECT gives "E,S,CONNECT refused - the
    // client does not run as the same user.,".
    m_client.SendLine(fmt::format("E,{} refused - the client does not run as the same user.,", command));
}

// Both feed commands pass through here with the manager's method as a parameter, so the same-user
// test stands in one place and comes before any call of the manager.
void CClientRequests::RequestFeed(std::string_view command, void (CClientManager::*request)())
{
    if (!PeerIsSameUser()) {
        RefuseCommand(command);
        return;
    }
    if (CClientManager* manager = m_client.GetManager()) {
        (manager->*request)();
    }
}

void CClientRequests::RequestDisconnect()
{
    RequestFeed("S,DISCONNECT", &CClientManager::RequestFeedDisconnect);
}

void CClientRequests::RequestConnect()
{
    RequestFeed("S,CONNECT", &CClientManager::RequestFeedConnect);
}

void CClientRequests::SendStats()
{
    CClientManager* manager = m_client.GetManager();
    // Before the manager has a status line the request gets no answer, rather than an empty line.
    if (manager && !manager->GetStatusLine().empty()) {
        m_client.SendLine(manager->GetStatusLine());
    }
}

void CClientRequests::SendCurrentUpdateFieldNames()
{
    m_client.SendCurrentUpdateFieldNames();
}

void CClientRequests::SendAllUpdateFieldNames()
{
    m_client.SendLine("S,UPDATE FIELDNAMES," + m_client.GetUpdateFieldTable().NameList());
}

void CClientRequests::SendFundamentalFieldNames()
{
    m_client.SendLine("S,FUNDAMENTAL FIELDNAMES," + m_client.GetFundamentalFieldTable().NameList());
}

void CClientRequests::SelectUpdateFields(std::string_view list)
{
    m_client.SelectUpdateFields(list);
}

std::vector<std::string> CClientRequests::CollectWatchedSymbols() const
{
    std::vector<std::string> all;
    if (CClientManager* manager = m_client.GetManager()) {
        manager->CollectWatches(&m_client, all);
    }
    // A symbol that occurs again later is dropped at its earlier place.
    std::vector<std::string> unique;
    // Each symbol is compared with those after it, so the last occurrence decides the order: A, B,
    // A becomes B, A. The work grows with the square of the list's length.
    for (size_t i = 0; i < all.size(); ++i) {
        if (std::find(all.begin() + static_cast<std::ptrdiff_t>(i) + 1, all.end(), all[i]) == all.end()) {
            unique.push_back(all[i]);
        }
    }
    return unique;
}

void CClientRequests::SendWatches()
{
    // A client without watches, or without a manager, still gets an answer: the bare "S,WATCHES".
    std::string text = "S,WATCHES";
    for (const std::string& symbol : CollectWatchedSymbols()) {
        text += ',';
        text += symbol;
    }
    m_client.SendLine(text);
}

void CClientRequests::UnwatchAll()
{
    if (CClientManager* manager = m_client.GetManager()) {
        manager->UnwatchAll(&m_client);
    }
}

void CClientRequests::SetLogLevels(std::string_view line)
{
    // The log is shared by every user's clients: only the same user's
    // programs may change what it records.
    if (!PeerIsSameUser()) {
        RefuseCommand("S,SET LOG LEVELS");
        return;
    }
    const sLogLevelsAnswer result = ApplyLogLevels(line, m_client.Log());
    // The errors go out ahead of the answer, so the client can take the answer line as the end of
    // the reply.
    for (const std::string& error : result.errorLines) {
        m_client.SendErrorLine(error);
    }
    m_client.SendLine(result.answer);
}

void CClientRequests::SetClientName(std::string_view name)
{
    m_client.Stats().ClientName = std::string(name);
}

void CClientRequests::SendLine(std::string_view text)
{
    m_client.SendLine(text);
}

void CClientRequests::SendIfZuvuOn(std::string_view line)
{
    if (m_zuvuOn) {
        m_client.SendLine(line);
    }
}

void CClientRequests::SendIfTimestampsOn(std::string_view line)
{
    if (m_timestampsOn) {
        m_client.SendLine(line);
    }
}

void CClientRequests::TakeOver(const CClientRequests& old)
{
    // The manager's news request moves with the switch and no new one is made. The old object
    // keeps its switch set, so only one of the two may still release that request.
    m_zuvuOn = old.m_zuvuOn;
    m_timestampsOn = old.m_timestampsOn;
    m_sameUser = old.m_sameUser;
}

} // namespace tw
