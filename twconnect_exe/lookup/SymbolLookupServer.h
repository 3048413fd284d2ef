// CSymbolLookupServer: base of the symbol lookup service family (symbol
// searches and the reference tables). For each request it opens one
// connection to the vendor's symbol lookup server (server kind 5), sends one
// line, turns every line of the answer into a client data line according to
// the request state, and ends the reply when the server closes.
//
// Table requests are served from SymbolReferenceCache once a complete answer
// filled the table; the answer of the server is gathered per request and
// published only when the server ended it normally. Every failure (no
// connection, a request that cannot be sent, an answer that cannot be read)
// ends the reply with an error reply.
//
// The protocol classes (CSymbolLookupClientCurrent, CSymbolLookupClient61,
// CSymbolLookupClient51) choose the request codes and reply forms.
#pragma once

#include "twconnect_exe/lookup/BaseLookup.h"
#include "twconnect_exe/lookup/SymbolReferenceCache.h"

#include <memory>
#include <optional>
#include <string>

namespace tw {

class CSymbolLookupServer : public CBaseLookup {
public:
    // How the server's lines of the current request are converted.
    enum eRequestState : int32_t {
        kStateOldSymbolEquity = 0, // SSE
        kStateOldEquities = 1,     // SES
        kStateOldOptions = 2,      // SSO, SOS
        kStateOldFutures = 3,      // SSF, SFS
        kStateOldDescEquities = 4, // SED
        kStateOldDescOptions = 5,  // SOD
        kStateOldDescFutures = 6,  // SFD
        kStateSearch = 7,
        kStateListedMarkets = 8,
        kStateSecurityTypes = 9,
        kStateMarketCodes = 10,
        kStateSicCodes = 11,
        kStateNaicsCodes = 12,
        kStateSicSearch = 13,
        kStateNaicsSearch = 14,
        kStateTradeConditions = 15,
    };

    // No answer line is longer; a server that sends one is cut off.
    static constexpr size_t kMaxAnswerLine = 1024 * 1024;

    CSymbolLookupServer(CTWConnectThreadMux* thread, const CSocketStats& stats);

    int32_t GetRequestState() const { return m_state; }

protected:
    virtual void ProcessServerLine(const std::string& line);
    virtual void SendEndMessage();
    virtual void SendNoData();
    virtual void AddLineEnd(std::string& text);
    virtual void OnServerReplyEnd();

    // The request codes of protocols 5.2 to 6.2 (SBF, SBS, SBN and the table
    // requests with an optional request id). False for any other code.
    bool DispatchCurrentRequest(const std::string& code, const std::string& request);
    void HandleSBF(const std::string& request);
    void HandleSIC(const std::string& request, const char* searchField, int32_t state);
    // A table request: from the cache when filled, else from the server.
    void HandleTable(SymbolReferenceCache::eTable table, const char* vendorLine, int32_t state,
                     SymbolReferenceCache::eLineForm form);

    void SendRequest(const std::string& vendorLine);
    void ReadReplies();
    void SendLine(std::string text);
    void FinishReply();
    // "E,!SYNTAX_ERROR!,\r\n" and "!ENDMSG!,\r\n", never with a request id.
    void SendSyntaxError();
    // Puts a complete table answer into the shared cache.
    void PublishTableAnswer();

    int32_t m_state = 1;

private:
    static std::optional<SymbolReferenceCache::eTable> TableOfState(int32_t state);

    std::unique_ptr<SymbolReferenceCache::CTableAnswer> m_tableAnswer;
};

} // namespace tw
