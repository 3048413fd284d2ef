// COptionChainsServer: base of the option chains service family. Each
// request fills the request fields, opens one connection to the vendor's
// option chains server (server kind 3), sends one line with the user's login
// id and passes every answer line on as its own reply, each followed by an
// end marker. The lines "0" and ":," carry nothing; an answer without any
// other line gives the no-data reply.
//
// The include-non-standard mark of the request fields persists from one
// request to the next (only the handlers that name it change it); every
// other field is set by each request. Client fields copied into the vendor
// line must be free of control characters and "|", and the symbol must pass
// IsValidSymbol; otherwise the syntax-error reply, with no server contact.
// Every failure after the connect ends the reply with an error reply.
#pragma once

#include "twconnect_exe/lookup/BaseLookup.h"
#include "twconnect_exe/lookup/OptionChainsRequest.h"

#include <string>

namespace tw {

class COptionChainsServer : public CBaseLookup {
public:
    static constexpr size_t kMaxAnswerLine = 4 * 1024 * 1024;

    COptionChainsServer(CTWConnectThreadMux* thread, const CSocketStats& stats);

    // The per-request reset; the years text becomes the last digit of the
    // current year ("1" when the date cannot be read).
    void Reset() override;

    const sOptionChainsRequest& GetRequestFields() const { return m_request; }

protected:
    // One answer line (already carrying tag and request id) and its end marker.
    virtual void SendChainReply(std::string line);
    virtual std::string NoDataText() const;
    virtual void HandleCFO(const std::string& request);
    virtual void HandleCEO(const std::string& request);
    // CFU ("f") and CFS ("fs").
    void HandleFutures(const std::string& request, const char* chainKind);

    // The reply to a bad comma count, symbol or field.
    void SendSyntaxError();
    // Checks the symbol and the text fields, then runs the vendor exchange.
    void CheckAndSend();
    // Fills the request of an equity option chain (CEO) from its fields and
    // sends it when it checks out.
    void SendEquityChain(const std::string& symbol, const std::string& sides, const std::string& months,
                         const std::string& nearMonths, const std::string& filterKind, const std::string& first,
                         const std::string& second, bool includeNonStandard);
    // The same for a chain without filters (futures and their options): kind
    // "fo", "f" or "fs"; sides empty for futures.
    void SendUnfilteredChain(const char* chainKind, const std::string& symbol, const std::string& sides,
                             const std::string& months, const std::string& years, const std::string& nearMonths);
    void SendRequest();

    sOptionChainsRequest m_request;

private:
    void ReadReplies();
    void PassLine(std::string line);
};

} // namespace tw
