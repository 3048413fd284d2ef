// The network probes shared by the programs: name resolution to IPv4
// address texts and ICMP echo (single requests and bursts), answering in the
// ICMP helper's status codes so that reports read the same as on the
// platform these programs were first written for.
//
// Plain functions, safe on any thread; each blocks its caller for at most
// its time-out (resolution: as long as the system resolver takes).
#pragma once

#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace tw {

// Echo statuses.
inline constexpr int kIpSuccess = 0;
inline constexpr int kIpBufTooSmall = 11001;
inline constexpr int kIpDestNetUnreachable = 11002;
inline constexpr int kIpDestHostUnreachable = 11003;
inline constexpr int kIpReqTimedOut = 11010;
inline constexpr int kIpTtlExpiredTransit = 11013;

// A ping's payload, "Data Buffer" with its NUL, and its time-out.
inline constexpr unsigned kPingPayloadBytes = 12;
inline constexpr int kPingTimeoutMs = 4000;

// The error text of a request that could not be sent because this machine
// lets no program send ICMP echo (no ping group, no raw sockets).
inline constexpr std::string_view kEchoNotPermittedText = "ICMP echo is not permitted on this machine.";
// Its status: the socket error "access denied".
inline constexpr int kEchoNotPermitted = 10013;

// The IPv4 addresses of host as dotted texts, in descending order of the
// texts (duplicates kept). On failure addresses holds the one entry
// "Failed to resolve <host> with error: <code>\n" and the result is false;
// the code is the resolver's error in the socket error numbering (11001
// host not found, 11002 try again, ...).
bool ResolveHost(std::string_view host, std::vector<std::string>& addresses);
// The socket error number of a getaddrinfo result (0 stays 0).
int ResolverErrorCode(int gaiError);

struct sPingOutcome {
    int status = kIpSuccess;  // 0 for a reply; an echo status; -1 for a bad address; else a socket error code
    unsigned rttMs = 0;
    int ttl = 0;              // the reply's time to live
    std::string address;      // who answered
    std::string errorText;    // set exactly when no reply came
};

// One echo request with kPingTimeoutMs, ttl 0 leaving the system's default.
// Error texts: "Invalid IP address <text>\r\n" (status -1),
// kEchoNotPermittedText (status kEchoNotPermitted), "Echo request failed with error:
// <status>" for the rest.
sPingOutcome PingOnce(std::string_view address, int ttl = 0);

// PingOnce; then onError(status, error text) when it produced an error text,
// else onReply(round-trip time, replying address, reply's ttl) — for every
// reply, a round trip under a millisecond included. Returns the status.
using PingErrorHandler = std::function<void(int status, const std::string& errorText)>;
using PingReplyHandler = std::function<void(unsigned rttMs, const std::string& address, int ttl)>;
int PingWithHandlers(std::string_view address, const PingErrorHandler& onError, const PingReplyHandler& onReply);

struct sBurstAnswer {
    bool answered = false;    // an echo reply, or the time to live expired on the way
    unsigned rttMs = 0;
    int status = kIpReqTimedOut;
    std::string address;      // who answered
};
struct sEchoBurst {
    bool sent = false;        // false: nothing could be sent, answers is empty
    int error = 0;            // then: -1 bad address, kEchoNotPermitted, else a socket error code
    std::vector<sBurstAnswer> answers; // one per request, in the order sent
};

// count requests with that time to live at once, each with timeoutMs;
// waits for all of them at most timeoutMs + 500 ms.
sEchoBurst SendEchoBurst(std::string_view address, int ttl, int count, int timeoutMs);

} // namespace tw
