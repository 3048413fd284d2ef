/*
 * Adapts the 6.2 client to protocol 6.1: its own version text, a fixed text for invalid times, and
 * its own protocol switch.
 */
#include "twconnect_exe/client_services/QuoteClient61.h"

namespace tw {

CQuoteClient61::CQuoteClient61(CClientManager* manager) : CQuoteClientCurrent(manager)
{
    m_version = "6.1";
    m_stats.ProtocolText = "6.1";
}

void CQuoteClient61::SetProtocol(std::string_view version)
{
    if (!IsInitialProtocol()) {
        SendLine("E,A valid protocol has already been set for this connection.,");
        return;
    }
    // Listed versions up to 6.1 become this class; newer or unknown texts go to the base.
    const int index = ProtocolIndex(version);
    if (index >= 0 && index <= ProtocolIndex("6.1")) {
        BuildReplacement(std::make_unique<CQuoteClient61>(m_manager));
        return;
    }
    CQuoteClientCurrent::SetProtocol(version);
}

std::string CQuoteClient61::FormatTime(const CTWTimeSubsecond& time) const
{
    return time.IsValid() ? CQuoteClientCurrent::FormatTime(time) : std::string("99:99:99.000000");
}

} // namespace tw
