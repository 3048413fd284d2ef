/*
 * Produces the ping and trace reports as pieces of text passed to m_post. Both procedures resolve
 * the host first, then work through its addresses with the injected probes, and look at m_stop
 * between steps, so a stopped run ends without its closing lines. Ping gathers round trip times in
 * one sPingStats per address; Trace thins the address list and raises the hop limit until the
 * destination answers. m_stop is only a reference, so the flag must outlive the object.
 */
#include "diagnostics/engine/ConnectivityProbe.h"

#include <chrono>
#include <fmt/format.h>
#include <thread>

#include "common/KorvexPorts.h"
#include "common/RegValue.h"

namespace tw::diagnostics {

void sPingStats::Add(unsigned rttMs)
{
    // The first reply sets the minimum, as the initial 0 would otherwise win the comparison. Times
    // of 5, 8 and 6 ms give minimum 5, maximum 8 and total 19.
    minimum = replies == 0 ? rttMs : std::min(minimum, rttMs);
    maximum = std::max(maximum, rttMs);
    total += rttMs;
    ++replies;
}

std::string sPingStats::Summary() const
{
    // Whole division drops the fraction, 19 / 3 giving 6; the check avoids dividing by zero when
    // no reply came.
    const unsigned average = replies == 0 ? 0 : total / replies;
    return fmt::format("Minimum = {}ms, Maximum = {}ms, Average = {}ms\r\n\r\n", minimum, maximum, average);
}

std::string PingErrorLine(int status, const std::string& errorText)
{
    switch (status) {
    case kIpBufTooSmall:
        return "\tReplyBufferSize to small\r\n";
    case kIpDestNetUnreachable:
        return "\tDestination Network unreachable\r\n";
    case kIpDestHostUnreachable:
        return "\tDestination host unreachable\r\n";
    case kIpReqTimedOut:
        return "\tRequest timed out\r\n";
    default:
        return "\t" + errorText + "\r\n";
    }
}

std::vector<std::string> ThinByPrefix(std::vector<std::string> addresses)
{
    // Text without a '.' is its own prefix, since rfind then returns npos and substr keeps
    // everything.
    auto prefix = [](const std::string& address) { return address.substr(0, address.rfind('.')); };
    if (addresses.empty()) {
        return addresses;
    }
    std::vector<std::string> kept{addresses.front()};
    std::string last = prefix(addresses.front());
    for (size_t i = 1; i < addresses.size(); ++i) {
        std::string p = prefix(addresses[i]);
        // Compared with the last kept prefix only, so prefixes A, A, B, A leave A, B, A: the
        // result depends on the resolver's order.
        if (p != last) {
            kept.push_back(addresses[i]);
            last = std::move(p);
        }
    }
    return kept;
}

CConnectivityProbe::CConnectivityProbe(sNetProbes probes, Post post, const std::atomic<bool>& stop)
    : m_probes(std::move(probes))
    , m_post(std::move(post))
    , m_stop(stop)
{
    if (!m_probes.pauseBetweenPings) {
        m_probes.pauseBetweenPings = [] { std::this_thread::sleep_for(std::chrono::milliseconds(20)); };
    }
}

std::vector<std::string> CConnectivityProbe::Resolve(const std::string& host)
{
    // A failed resolution leaves its failure text as the one "address":
    // the report shows it, and pinging it reports an invalid address.
    std::vector<std::string> addresses;
    m_probes.resolve(host, addresses);
    return addresses;
}

void CConnectivityProbe::Ping(const std::string& host)
{
    const std::vector<std::string> addresses = Resolve(host);
    if (!m_stop) {
        std::string text = fmt::format("{} resolved to {} addresses:\r\n", host, addresses.size());
        for (const std::string& address : addresses) {
            text += fmt::format("\t{}\r\n", address);
        }
        m_post(text + "\r\n\r\n");
    }
    for (const std::string& address : addresses) {
        if (m_stop) {
            break;
        }
        m_post(fmt::format("Pinging {} [{}] with {} bytes of data:\r\n", host, address, kPingPayloadBytes));
        // The reply handler holds a reference to this local, so a ping probe must make its calls
        // before it returns.
        sPingStats stats;
        for (int i = 0; i < kPingsPerAddress && !m_stop; ++i) {
            m_probes.ping(
                address, [this](int status, const std::string& text) { m_post(PingErrorLine(status, text)); },
                [this, &stats](unsigned rtt, const std::string& from, int ttl) {
                    m_post(fmt::format("\tReply from {}: bytes={} time={}ms TTL={}\r\n", from, kPingPayloadBytes,
                                       rtt, ttl));
                    stats.Add(rtt);
                });
            m_probes.pauseBetweenPings();
        }
        if (!m_stop) {
            m_post(stats.Summary());
        }
    }
}

void CConnectivityProbe::Trace(const std::string& host)
{
    std::vector<std::string> addresses = Resolve(host);
    if (!m_stop) {
        addresses = ThinByPrefix(std::move(addresses));
    }
    for (const std::string& address : addresses) {
        if (m_stop) {
            break;
        }
        m_post(fmt::format("Trace route to {} [{}]:\r\nHop\tMin RTT\tAvg RTT\tMax RTT\tIP\r\n", host, address));
        for (int hop = 1; hop <= kMaxHops && !m_stop; ++hop) {
            // The hop number is sent as the TTL, so the router at which it runs out answers
            // instead of the destination.
            const sEchoBurst burst = m_probes.burst(address, hop, kBurstSize, kPingTimeoutMs);
            if (!burst.sent && burst.error == kEchoNotPermitted) {
                // Nothing can be sent from this machine: say so once, not
                // as thirty rows of time-outs.
                m_post(fmt::format("\t{}\r\n", kEchoNotPermittedText));
                return;
            }
            unsigned count = 0;
            unsigned total = 0;
            unsigned minimum = 0;
            unsigned maximum = 0;
            std::string first;
            for (const sBurstAnswer& a : burst.answers) {
                if (!a.answered) {
                    continue;
                }
                minimum = count == 0 ? a.rttMs : std::min(minimum, a.rttMs);
                maximum = std::max(maximum, a.rttMs);
                total += a.rttMs;
                // Only the first answer's address is shown for the hop, even if others in the
                // burst came from elsewhere.
                if (count++ == 0) {
                    first = a.address;
                }
            }
            if (count == 0) {
                // A silent hop gets a row of stars and the trace goes on, as later hops may still
                // answer.
                m_post(fmt::format("{}\t*\t*\t*\t\r\n", hop));
                continue;
            }
            m_post(fmt::format("{}\t{}ms\t{}ms\t{}ms\t{}\r\n", hop, minimum, total / count, maximum, first));
            if (first == address) {
                // With 8 of 10 echoes answered this is (10 - 8) * 100 / 10 = 20. A destination
                // that never answers gets no such line; its trace ends after kMaxHops rows.
                const int lost = (kBurstSize - static_cast<int>(count)) * 100 / kBurstSize;
                m_post(fmt::format("\r\nDestination packet loss: {}%\r\n\r\n", lost));
                break;
            }
        }
    }
}

// A value that exists but is empty counts as missing, so the result is never empty.
std::string LoginHostName()
{
    std::string host = ReadRegistryString(std::string(kStartupKeyPath) + "\\LoginHost", "");
    return host.empty() ? std::string("127.0.0.1") : host;
}

} // namespace tw::diagnostics
