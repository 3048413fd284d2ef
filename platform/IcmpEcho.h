// ICMP echo to an IPv4 address, the stand-in for the platform's ICMP helper:
// one request, or a burst of requests sent at once and matched to their
// answers by sequence number. Uses an unprivileged ICMP datagram socket
// where the system allows it (net.ipv4.ping_group_range), else a raw socket
// (root or CAP_NET_RAW), else answers "not permitted" without sending.
//
// Besides echo replies, the answers a router or the destination's network
// gives instead are reported: time-to-live exceeded in transit (ICMP type
// 11) and network or host unreachable (type 3). A datagram socket learns of
// them through its error queue (IP_RECVERR), a raw socket reads them as they
// come.
//
// Plain functions without state (but for the socket kind setting below),
// safe on any thread; each call opens and closes its own socket and blocks
// the calling thread for at most its wait.
#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace tw {

enum class eEchoStatus {
    Success,         // a matching echo reply came back; rttMs is set
    TimedOut,        // nothing came back in time
    BadAddress,      // not a dotted IPv4 address
    NotPermitted,    // no ICMP socket may be opened here
    Error,           // sending or receiving failed; error holds errno
    TtlExpired,      // a router on the way dropped it (time to live exceeded)
    NetUnreachable,  // the destination's network cannot be reached
    HostUnreachable, // the destination host (or its port or protocol) cannot be reached
};

struct sEchoResult {
    eEchoStatus status = eEchoStatus::Error;
    int rttMs = -1;   // set for every answer (reply, expiry, unreachable)
    int error = 0;    // errno for Error and NotPermitted
    int ttl = 0;      // time to live of the answering packet; 0 when unknown
    std::string from; // dotted address of the host that answered; empty when none did
};

// One echo request carrying the 12-byte payload "Data Buffer" and its NUL.
// ttl 0 leaves the system's default time to live.
sEchoResult SendIcmpEcho(std::string_view dottedAddress, std::chrono::milliseconds timeout, int ttl = 0);

// count requests (at most kMaxEchoBurst) sent at once with that time to
// live, then answers are collected until all came or wait has passed. One
// result per request, in the order sent; a request without an answer is
// TimedOut. When nothing could be sent (bad address, no socket) every
// result carries that status.
inline constexpr int kMaxEchoBurst = 64;
std::vector<sEchoResult> SendIcmpEchoBurst(std::string_view dottedAddress, int ttl, int count,
                                           std::chrono::milliseconds wait);

// Which ICMP sockets may be tried: normally a datagram socket, then a raw
// one. Tests restrict it to one kind to reach that path on a machine that
// would otherwise take the other. Process-wide.
enum class eIcmpSockets { DatagramThenRaw, DatagramOnly, RawOnly };
void SetIcmpSockets(eIcmpSockets kinds);

// One ICMP message as a socket delivers it, decoded: a raw socket's packet
// begins with the IP header (withIpHeader), a datagram socket's with the
// ICMP header. Echo replies must carry id (raw only: a datagram socket's
// kernel rewrites and filters the id) and errors must quote an echo request
// of ours with that id. False for anything else (our own requests seen on
// loopback, other programs' pings, short or malformed packets).
struct sIcmpAnswer {
    eEchoStatus status = eEchoStatus::Error;
    uint16_t sequence = 0;
    int ttl = 0;
    std::string from;
};
bool DecodeIcmpAnswer(const uint8_t* data, size_t size, bool withIpHeader, uint16_t id, sIcmpAnswer& answer);

// The status of an ICMP error of that type and code: time exceeded, network
// or host unreachable; Error for any other type.
eEchoStatus EchoStatusOfIcmpError(int type, int code);

} // namespace tw
