// CSymbolLookupClient51: the symbol lookup service of protocols 4.9 to 5.1.
// It takes SBF, SBS and SBN as the newer protocols do, the table requests
// only without a request id (adding the market codes, SMC), and nine
// old-form searches by symbol or description whose replies use the old
// form: lines ended by "\n", "\r\n!ENDMSG!\r\n" at the end, and
// "!ERROR! !NONE!" for an empty answer. SSO and SSF follow their symbol
// search with a description search for the same text, on a new server
// connection, within the same reply.
#pragma once

#include "twconnect_exe/lookup/SymbolLookupClient.h"

namespace tw {

class CSymbolLookupClient51 : public CSymbolLookupClient61 {
public:
    using CSymbolLookupClient61::CSymbolLookupClient61;

    bool ProcessRequest(const std::string& request) override;
    void AddRequestIdPrefix(std::string& text, bool append) override;

    const std::string& GetPendingDescription() const { return m_pendingDescription; }

protected:
    void ProcessServerLine(const std::string& line) override;
    void SendEndMessage() override;
    void SendNoData() override;
    void AddLineEnd(std::string& text) override;
    void OnServerReplyEnd() override;

private:
    void HandleOldSearch(const std::string& request, const char* vendorFormat, int32_t state, bool keepText,
                         bool quoted);

    std::string m_pendingDescription;
};

} // namespace tw
