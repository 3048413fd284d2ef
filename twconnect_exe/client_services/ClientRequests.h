// CClientRequests: what one Level1 client connection does for the requests
// its peer sends (the handlers of ILevel1Requests that the grammar in
// Level1Requests calls), and the switches those requests set.
//
// It promises:
// - Watch requests reach the client's manager only for a text that can be a
//   symbol ("E,!SYNTAX_ERROR!," otherwise), and the client is registered for
//   the symbol's texts before the manager is asked.
// - The feed commands (S,CONNECT and S,DISCONNECT) and S,SET LOG LEVELS are
//   done only for a peer that runs as the same user as this program; any
//   other peer gets an "E," line and the refusal is logged. The peer is asked
//   once per connection (the answer moves on with TakeOver).
// - The news and timestamp switches start off and on; the news switch holds
//   one request of news from the manager while it is on.
// - The handlers a protocol version changes (the system commands, the
//   protocol switch, the field selection, the refresh and the trades-only
//   watch, the field names and the plain line) go to the client's virtual
//   functions, so a version class overrides them there.
//
// Ownership: a member of the client object it serves, which outlives it.
// Without a manager the requests that need one do nothing. UI thread only.
#pragma once

#include "twconnect_exe/client_services/Level1Requests.h"

#include <string>
#include <string_view>
#include <vector>

namespace tw {

class CClientManager;
class CQuoteClientCurrent;

class CClientRequests final : public ILevel1Requests {
public:
    explicit CClientRequests(CQuoteClientCurrent& client) : m_client(client) {}
    CClientRequests(const CClientRequests&) = delete;
    CClientRequests& operator=(const CClientRequests&) = delete;

    // ---- the requests ----
    void Watch(std::string_view symbol) override;
    void WatchTradesOnly(std::string_view symbol) override;
    void Unwatch(std::string_view symbol) override;
    void RefreshSymbol(std::string_view symbol) override;
    void SendTime(std::string_view rest) override;
    bool ProcessSystemCommand(std::string_view line) override;
    void SetProtocol(std::string_view version) override;
    void SetZuvu(bool on) override;
    void SetTimestamps(bool on) override { m_timestampsOn = on; }
    void WatchRegional(std::string_view symbol) override;
    void UnwatchRegional(std::string_view symbol) override;
    void RequestDisconnect() override;
    void RequestConnect() override;
    void SendStats() override;
    void SendCurrentUpdateFieldNames() override;
    void SendAllUpdateFieldNames() override;
    void SendFundamentalFieldNames() override;
    void SelectUpdateFields(std::string_view list) override;
    void SendWatches() override;
    void UnwatchAll() override;
    void SetLogLevels(std::string_view line) override;
    void SetClientName(std::string_view name) override;
    void SendLine(std::string_view text) override;

    // ---- the switches ----
    bool IsZuvuOn() const { return m_zuvuOn; }
    bool IsTimestampsOn() const { return m_timestampsOn; }
    // Sends the line while the news (timestamp) switch is on.
    void SendIfZuvuOn(std::string_view line);
    void SendIfTimestampsOn(std::string_view line);

    // The common start of a watch request: nothing for an empty symbol, the
    // syntax error for a text that is no symbol, else the client is
    // registered for the symbol's texts. False when the request ends here.
    bool TakeWatchedSymbol(std::string_view symbol);
    // Every symbol the client watches, each once (the "S,WATCHES" list).
    std::vector<std::string> CollectWatchedSymbols() const;
    // Takes the switches and the same-user answer of the connection's
    // previous object (protocol switch).
    void TakeOver(const CClientRequests& old);

private:
    // Whether the peer runs as the same user as this program (asked once).
    bool PeerIsSameUser();
    // "E,..." for a command of a peer that is another user.
    void RefuseCommand(std::string_view command);
    // A feed command: the manager's request for a peer of the same user.
    void RequestFeed(std::string_view command, void (CClientManager::*request)());

    CQuoteClientCurrent& m_client;
    bool m_zuvuOn = false;
    bool m_timestampsOn = true;
    int m_sameUser = -1; // -1 not asked yet
};

} // namespace tw
