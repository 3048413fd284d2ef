// One ICMP echo to an IPv4 address, the stand-in for the platform's ICMP
// helper. Uses an unprivileged ICMP datagram socket where the system allows
// it (net.ipv4.ping_group_range), else a raw socket (root or CAP_NET_RAW),
// else answers "not permitted" without sending anything.
//
// Blocks the calling thread for at most the time-out.
#pragma once

#include <chrono>
#include <cstdint>
#include <string_view>

namespace tw {

enum class eEchoStatus {
    Success,      // a matching reply came back; rttMs is set
    TimedOut,     // nothing came back in time
    BadAddress,   // not a dotted IPv4 address
    NotPermitted, // no ICMP socket may be opened here
    Error,        // sending or receiving failed; error holds errno
};

struct sEchoResult {
    eEchoStatus status = eEchoStatus::Error;
    int rttMs = -1;
    int error = 0;
};

sEchoResult SendIcmpEcho(std::string_view dottedAddress, std::chrono::milliseconds timeout);

} // namespace tw
