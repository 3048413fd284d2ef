// The Connectivity page's two procedures without the page: "Ping Test"
// resolves the login host and pings each of its addresses four times,
// "Trace Route" traces each address (one per network prefix) hop by hop.
// Each writes its report as a series of texts handed to post, and checks
// the stop flag between steps. The resolver and the ICMP operations are
// injected (sNetProbes) so that reports can be checked without a network.
//
// Runs on the calling thread (the page's worker); every wait it makes is
// bounded by the probes' own time-outs.
#pragma once

#include <atomic>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "common/NetProbes.h"

namespace tw::diagnostics {

struct sNetProbes {
    std::function<bool(std::string_view, std::vector<std::string>&)> resolve = ResolveHost;
    std::function<int(std::string_view, const PingErrorHandler&, const PingReplyHandler&)> ping = PingWithHandlers;
    std::function<sEchoBurst(std::string_view, int ttl, int count, int timeoutMs)> burst = SendEchoBurst;
    std::function<void()> pauseBetweenPings; // 20 ms unless replaced
};

// The statistics of one address's four pings, over the replies that came.
struct sPingStats {
    unsigned minimum = 0;
    unsigned maximum = 0;
    unsigned total = 0;
    unsigned replies = 0;

    void Add(unsigned rttMs);
    // "Minimum = 5ms, Maximum = 8ms, Average = 6ms\r\n\r\n"; all 0 without replies.
    std::string Summary() const;
};

// The report line of a ping that got no reply.
std::string PingErrorLine(int status, const std::string& errorText);

// One address per network prefix (the text before its last '.'), in order:
// an address whose prefix equals the one last kept is dropped.
std::vector<std::string> ThinByPrefix(std::vector<std::string> addresses);

class CConnectivityProbe {
public:
    using Post = std::function<void(std::string)>;

    CConnectivityProbe(sNetProbes probes, Post post, const std::atomic<bool>& stop);

    void Ping(const std::string& host);
    void Trace(const std::string& host);

    static constexpr int kPingsPerAddress = 4;
    static constexpr int kMaxHops = 30;
    static constexpr int kBurstSize = 10;

private:
    std::vector<std::string> Resolve(const std::string& host);

    sNetProbes m_probes;
    Post m_post;
    const std::atomic<bool>& m_stop;
};

// The host twconnect logs in to: the Startup value "LoginHost", 127.0.0.1
// when there is none.
std::string LoginHostName();

} // namespace tw::diagnostics
