/*
 * Builds a traffic record with named counters at zero and both times invalid; marking it connected
 * stamps the time and status but keeps the counts.
 */
#include "common/SocketStats.h"

namespace tw {

CSocketStats::CSocketStats()
    : BytesSent{0, "BytesSent"}
    , BytesReceived{0, "BytesReceived"}
    , MessagesSent{0, "MessagesSent"}
    , MessagesReceived{0, "MessagesReceived"}
    , Status{"Status", kNotConnected}
{
    ConnectTime.SetStatus(COleDateTime::invalid);
    LastActivityTime.SetStatus(COleDateTime::invalid);
}

void CSocketStats::SetConnected()
{
    ConnectTime = COleDateTime::GetCurrentTime();
    Status.Value = kConnected;
}

} // namespace tw
