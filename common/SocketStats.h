// CSocketStats: the traffic record of one connection (or of one service's
// link to a vendor server). A plain value: copying copies the two times,
// the four counters (values and names) and the Status pair. Not guarded:
// it belongs to the thread of the socket that counts in it.
//
// Counters are 32 bits as the statistics lines show them; they wrap around
// (modulo 2^32) rather than overflow on a long-lived busy connection.
#pragma once

#include <cstdint>
#include <string>

#include "platform/OleDateTime.h"

namespace tw {

struct ConnectionStat {
    int32_t Value = 0;
    std::string Name;

    void Add(int64_t count)
    {
        Value = static_cast<int32_t>(static_cast<uint32_t>(Value) + static_cast<uint32_t>(count));
    }
    void Increment() { Add(1); }
};

struct sNameValuePair {
    std::string Name;
    std::string Value;
};

class CSocketStats {
public:
    static constexpr const char* kConnected = "Connected";
    static constexpr const char* kNotConnected = "Not Connected";

    CSocketStats();

    // Connect time now, Status "Connected".
    void SetConnected();
    void SetStatus(std::string text) { Status.Value = std::move(text); }

    COleDateTime ConnectTime;      // invalid until connected, and after a close
    COleDateTime LastActivityTime; // invalid until the first line, and after Close
    ConnectionStat BytesSent;
    ConnectionStat BytesReceived;
    ConnectionStat MessagesSent;
    ConnectionStat MessagesReceived;
    sNameValuePair Status;
};

} // namespace tw
