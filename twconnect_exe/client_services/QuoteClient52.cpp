/*
 * Gives the 6.0 behaviour its 5.2 version texts and its own step in choosing a protocol.
 */
#include "twconnect_exe/client_services/QuoteClient52.h"

namespace tw {

CQuoteClient52::CQuoteClient52(CClientManager* manager) : CQuoteClient60(manager)
{
    m_version = "5.2";
    m_stats.ProtocolText = "5.2";
}

void CQuoteClient52::SetProtocol(std::string_view version)
{
    if (!IsInitialProtocol()) {
        SendLine("E,A valid protocol has already been set for this connection.,");
        return;
    }
    const int index = ProtocolIndex(version);
    // Versions up to 5.2 end here with a replacement client; anything else is left to the 6.0
    // class.
    if (index >= 0 && index <= ProtocolIndex("5.2")) {
        BuildReplacement(std::make_unique<CQuoteClient52>(m_manager));
        return;
    }
    CQuoteClient60::SetProtocol(version);
}

} // namespace tw
