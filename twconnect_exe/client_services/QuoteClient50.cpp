/*
 * Narrows 5.1 to 5.0 by replacing the version texts and the update field table and by refusing
 * trades-only watches; value formats are inherited.
 */
#include "twconnect_exe/client_services/QuoteClient50.h"

#include <fmt/format.h>

namespace tw {

CQuoteClient50::CQuoteClient50(CClientManager* manager) : CQuoteClient51(manager)
{
    m_version = "5.0";
    m_stats.ProtocolText = "5.0";
}

void CQuoteClient50::SetProtocol(std::string_view version)
{
    if (!IsInitialProtocol()) {
        SendLine("E,A valid protocol has already been set for this connection.,");
        return;
    }
    // A higher version goes on to the next class, so "5.2" passes through 5.1 before a client is
    // built.
    const int index = ProtocolIndex(version);
    if (index >= 0 && index <= ProtocolIndex("5.0")) {
        BuildReplacement(std::make_unique<CQuoteClient50>(m_manager));
        return;
    }
    CQuoteClient51::SetProtocol(version);
}

const CFieldTable& CQuoteClient50::GetUpdateFieldTable() const
{
    return tw::GetUpdateFieldTable(UpdateFieldTable::V50);
}

void CQuoteClient50::WatchTradesOnly(std::string_view)
{
    // The version is asked of the object because 4.9 inherits this refusal.
    SendLine(fmt::format("E,Trades Only watches are not valid for protocol {}.,", GetProtocolVersion()));
}

} // namespace tw
