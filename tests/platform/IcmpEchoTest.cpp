// ICMP echo over loopback: decoding answers, real replies, and the datagram
// socket path and its error queue in a private network namespace where this
// test may set the ping group and stop the kernel from answering itself.
#include "platform/IcmpEcho.h"

#include <arpa/inet.h>
#include <atomic>
#include <cstring>
#include <fcntl.h>
#include <fstream>
#include <functional>
#include <gtest/gtest.h>
#include <net/if.h>
#include <netinet/ip.h>
#include <netinet/ip_icmp.h>
#include <optional>
#include <poll.h>
#include <sched.h>
#include <sys/ioctl.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

using namespace tw;

namespace {

// The Internet checksum: adds the data as big-endian 16-bit words, folds the carries back in and
// inverts the result. The bytes 0B 00 00 00 add up to 0x0B00 and give 0xF4FF. It is returned in
// network order, ready to be copied into a packet.
uint16_t Sum(const uint8_t* data, size_t size)
{
    uint32_t sum = 0;
    // An odd last byte would be left out; the one caller passes 8 + header + 8 bytes, which is
    // even since the header length is a multiple of 4.
    for (size_t i = 0; i + 1 < size; i += 2) {
        sum += static_cast<uint32_t>(data[i] << 8 | data[i + 1]);
    }
    // One fold can carry again: 0x1FFFF becomes 0x10000, and only the second pass gives 1.
    while (sum >> 16) {
        sum = (sum & 0xFFFF) + (sum >> 16);
    }
    return htons(static_cast<uint16_t>(~sum));
}

// An IPv4 header from source with that ttl, then body.
std::vector<uint8_t> IpPacket(const char* source, uint8_t ttl, uint8_t protocol, const std::vector<uint8_t>& body)
{
    // Total length and header checksum stay zero, so the decoding cases below cannot depend on
    // either.
    std::vector<uint8_t> packet(20);
    // Version 4 and a header of 5 words of 4 bytes, the 20 bytes allocated above.
    packet[0] = 0x45;
    packet[8] = ttl;
    packet[9] = protocol;
    inet_pton(AF_INET, source, packet.data() + 12);
    inet_pton(AF_INET, "127.0.0.1", packet.data() + 16);
    packet.insert(packet.end(), body.begin(), body.end());
    return packet;
}

// The eight-byte ICMP header with id and sequence high byte first: id 999 becomes 03 E7. The
// checksum stays zero, so the decoder has to accept these packets without a valid one.
std::vector<uint8_t> Icmp(uint8_t type, uint8_t code, uint16_t id, uint16_t sequence)
{
    return {type, code, 0, 0, uint8_t(id >> 8), uint8_t(id), uint8_t(sequence >> 8), uint8_t(sequence)};
}

// An ICMP error of that type and code quoting an echo request with id and sequence.
std::vector<uint8_t> Error(uint8_t type, uint8_t code, uint16_t id, uint16_t sequence, uint8_t quotedProtocol = 1)
{
    // The error's own 8 bytes come first, then the quoted IP header of 20 and the quoted ICMP
    // header of 8: 36 bytes. The id to match is in the quote; the outer id and sequence are zero.
    std::vector<uint8_t> body = Icmp(type, code, 0, 0);
    const auto quoted = IpPacket("127.0.0.1", 1, quotedProtocol, Icmp(ICMP_ECHO, 0, id, sequence));
    body.insert(body.end(), quoted.begin(), quoted.end());
    return body;
}

TEST(IcmpEcho, DecodesRepliesAndErrorsAboutOwnRequestsOnly)
{
    const uint16_t id = 0x4242;
    // Status and sequence are compared only when decoded is true; in the refused cases they are
    // fillers.
    struct Case {
        const char* name;
        std::vector<uint8_t> packet;
        bool withIp;
        bool decoded;
        eEchoStatus status;
        uint16_t sequence;
    };
    // Type 11 is time exceeded, 3 unreachable, 5 redirect. A redirect is no answer even when it
    // quotes our own request. The truncated quote ends after the error's 8 bytes, and 0x41 claims
    // a header of 1 * 4 = 4 bytes, below the minimum of 20.
    const std::vector<Case> cases = {
        {"raw reply", IpPacket("127.0.0.1", 64, 1, Icmp(ICMP_ECHOREPLY, 0, id, 3)), true, true, eEchoStatus::Success, 3},
        {"raw reply of another id", IpPacket("127.0.0.1", 64, 1, Icmp(ICMP_ECHOREPLY, 0, 7, 3)), true, false, {}, 0},
        {"own request seen on loopback", IpPacket("127.0.0.1", 64, 1, Icmp(ICMP_ECHO, 0, id, 3)), true, false, {}, 0},
        {"time exceeded", IpPacket("10.0.0.1", 250, 1, Error(11, 0, id, 9)), true, true, eEchoStatus::TtlExpired, 9},
        {"net unreachable", IpPacket("10.0.0.1", 250, 1, Error(3, 0, id, 2)), true, true,
         eEchoStatus::NetUnreachable, 2},
        {"host unreachable", IpPacket("10.0.0.1", 250, 1, Error(3, 1, id, 2)), true, true,
         eEchoStatus::HostUnreachable, 2},
        {"port unreachable names the host", IpPacket("10.0.0.1", 250, 1, Error(3, 3, id, 2)), true, true,
         eEchoStatus::HostUnreachable, 2},
        {"error about another program's ping", IpPacket("10.0.0.1", 250, 1, Error(11, 0, 7, 9)), true, false, {}, 0},
        {"error about a UDP datagram", IpPacket("10.0.0.1", 250, 1, Error(3, 3, id, 2, 17)), true, false, {}, 0},
        {"redirect", IpPacket("10.0.0.1", 250, 1, Error(5, 0, id, 2)), true, false, {}, 0},
        {"truncated quote", IpPacket("10.0.0.1", 250, 1, Icmp(11, 0, 0, 0)), true, false, {}, 0},
        {"short packet", {0x45, 0, 0}, true, false, {}, 0},
        {"header length below 20", {0x41, 0, 0, 0, 0, 0, 0, 0, 64, 1, 0, 0, 127, 0, 0, 1, 127, 0, 0, 1, 0, 0, 0, 0},
         true, false, {}, 0},
        {"datagram reply (id rewritten by the kernel)", Icmp(ICMP_ECHOREPLY, 0, 999, 4), false, true,
         eEchoStatus::Success, 4},
        {"datagram non-reply", Icmp(ICMP_ECHO, 0, id, 4), false, false, {}, 0},
    };
    for (const Case& c : cases) {
        sIcmpAnswer answer;
        // Without an IP header the id is not compared: the datagram reply carries 999, not 0x4242,
        // and must still be decoded.
        const bool decoded = DecodeIcmpAnswer(c.packet.data(), c.packet.size(), c.withIp, id, answer);
        EXPECT_EQ(decoded, c.decoded) << c.name;
        if (decoded && c.decoded) {
            EXPECT_EQ(answer.status, c.status) << c.name;
            EXPECT_EQ(answer.sequence, c.sequence) << c.name;
            if (c.withIp) {
                EXPECT_EQ(answer.ttl, c.packet[8]) << c.name;
                EXPECT_EQ(answer.from, c.status == eEchoStatus::Success ? "127.0.0.1" : "10.0.0.1") << c.name;
            }
        }
    }
}

TEST(IcmpEcho, RefusesAnAddressThatIsNotDottedIpv4)
{
    // An error text passed on in place of an address, and a valid IPv6 address, are refused like
    // any other text. The burst still returns one result per request asked for, so callers can
    // count on the size.
    for (const char* text : {"", "localhost", "127.0.0", "Failed to resolve x with error: 11001\n", "::1"}) {
        const auto results = SendIcmpEchoBurst(text, 0, 3, std::chrono::milliseconds(100));
        ASSERT_EQ(results.size(), 3u) << text;
        for (const auto& r : results) {
            EXPECT_EQ(r.status, eEchoStatus::BadAddress) << text;
        }
    }
}

// Runs body in a child process inside a network namespace of its own (its
// loopback up) and returns what it wrote; nullopt when no namespace may be
// made here.
std::optional<std::string> InPrivateNetwork(const std::function<std::string()>& body)
{
    int pipeFds[2];
    if (pipe(pipeFds) != 0) {
        return std::nullopt;
    }
    // The namespace, its sysctls and the choice of socket kind change the whole process, so they
    // are made in a child and end with it.
    const pid_t child = fork();
    if (child == 0) {
        close(pipeFds[0]);
        std::string text = "no namespace";
        // This needs a privilege that an ordinary user often lacks; the text then stays "no
        // namespace", which the parent turns into nullopt.
        if (unshare(CLONE_NEWNET) == 0) {
            const int fd = socket(AF_INET, SOCK_DGRAM, 0);
            ifreq request{};
            std::strcpy(request.ifr_name, "lo");
            request.ifr_flags = IFF_UP | IFF_LOOPBACK | IFF_RUNNING;
            text = ioctl(fd, SIOCSIFFLAGS, &request) == 0 ? body() : "no loopback";
            close(fd);
        }
        (void)!write(pipeFds[1], text.data(), text.size());
        // _exit skips the exit handlers and stdio buffers copied from the parent, so the test
        // runner's output is not written twice.
        _exit(0);
    }
    // While the parent kept its own write end open, the read loop below would never see the end of
    // the pipe.
    close(pipeFds[1]);
    std::string text;
    char buffer[4096];
    ssize_t n;
    // Reading comes before waitpid: a child with more text than the pipe holds would block in
    // write while the parent waited for it to end.
    while ((n = read(pipeFds[0], buffer, sizeof buffer)) > 0) {
        text.append(buffer, static_cast<size_t>(n));
    }
    close(pipeFds[0]);
    int status = 0;
    waitpid(child, &status, 0);
    // Only these two markers mean skip. A child that dies early gives an empty text, which the
    // callers' comparisons then report as a failure.
    if (text == "no namespace" || text == "no loopback") {
        return std::nullopt;
    }
    return text;
}

bool WriteSysctl(const char* path, const char* value)
{
    std::ofstream out(path);
    out << value;
    // The stream only buffers the value until here; without the flush, a refusal by the kernel
    // would come after the result was taken.
    out.flush();
    return static_cast<bool>(out);
}

std::string Describe(const std::vector<sEchoResult>& results)
{
    std::string text;
    for (const auto& r : results) {
        text += std::to_string(static_cast<int>(r.status)) + " " + r.from + " ttl " + std::to_string(r.ttl) +
                (r.rttMs >= 0 ? " timed" : " untimed") + "\n";
    }
    return text;
}

// A router on loopback: answers every echo request it sees with an ICMP
// error of that type and code from 127.0.0.5, quoting the request, until
// stopped. The kernel must not answer the requests itself.
class CFakeRouter {
public:
    CFakeRouter(uint8_t type, uint8_t code)
    {
        // A raw socket bound to an address hears only what is sent to it:
        // one socket listens, the other answers from 127.0.0.5.
        m_fd = socket(AF_INET, SOCK_RAW, IPPROTO_ICMP);
        m_sender = socket(AF_INET, SOCK_RAW, IPPROTO_ICMP);
        sockaddr_in self{};
        self.sin_family = AF_INET;
        inet_pton(AF_INET, "127.0.0.5", &self.sin_addr);
        bind(m_sender, reinterpret_cast<sockaddr*>(&self), sizeof self);
        // Started last, since Run uses both sockets without a lock. Requests that arrive before
        // its first poll wait in the listening socket.
        m_thread = std::thread([this, type, code] { Run(type, code); });
    }
    ~CFakeRouter()
    {
        // Stop, join, then close: closing first would leave Run polling a descriptor that is gone
        // or already reused.
        m_stop = true;
        m_thread.join();
        close(m_fd);
        close(m_sender);
    }

private:
    void Run(uint8_t type, uint8_t code)
    {
        while (!m_stop) {
            pollfd p{m_fd, POLLIN, 0};
            // The 50 ms limit lets the loop look at m_stop again; with an endless poll on a quiet
            // socket the destructor's join would hang.
            if (poll(&p, 1, 50) <= 0) {
                continue;
            }
            uint8_t packet[1500];
            const ssize_t n = recv(m_fd, packet, sizeof packet, 0);
            // A raw IPv4 socket delivers the IP header too; its low four bits count words of 4
            // bytes, so 0x45 gives 20.
            const size_t header = static_cast<size_t>(packet[0] & 0x0F) * 4;
            // The listening socket also hears the errors this router sends over loopback; passing
            // over all but echo requests keeps it from answering itself.
            if (n < static_cast<ssize_t>(header + 8) || packet[header] != ICMP_ECHO) {
                continue;
            }
            // The checksum bytes must be zero while the sum is taken. With a 20-byte IP header the
            // whole error is 8 + 20 + 8 = 36 bytes.
            std::vector<uint8_t> error = {type, code, 0, 0, 0, 0, 0, 0};
            error.insert(error.end(), packet, packet + header + 8);
            const uint16_t sum = Sum(error.data(), error.size());
            std::memcpy(error.data() + 2, &sum, 2);
            sockaddr_in to{};
            to.sin_family = AF_INET;
            // Offset 12 holds the request's source address, so the error goes back to whoever sent
            // it.
            std::memcpy(&to.sin_addr, packet + 12, 4);
            sendto(m_sender, error.data(), error.size(), 0, reinterpret_cast<sockaddr*>(&to), sizeof to);
        }
    }

    int m_fd = -1;
    int m_sender = -1;
    std::atomic<bool> m_stop{false};
    std::thread m_thread;
};

struct SocketCase {
    const char* name;
    eIcmpSockets kinds;
};

class IcmpEchoSockets : public ::testing::TestWithParam<SocketCase> {};

// Replies to a burst come back matched by sequence with the reply's own
// time to live; errors from a router name the router and their kind.
TEST_P(IcmpEchoSockets, BurstsOverLoopbackInAPrivateNetwork)
{
    const eIcmpSockets kinds = GetParam().kinds;
    const auto text = InPrivateNetwork([kinds] {
        // Opens datagram ICMP sockets to every group in the range. The setting belongs to the
        // network namespace, so the machine's own stays as it was.
        if (!WriteSysctl("/proc/sys/net/ipv4/ping_group_range", "0 2147483647")) {
            return std::string("no ping group");
        }
        SetIcmpSockets(kinds);
        std::string out = "replies\n" + Describe(SendIcmpEchoBurst("127.0.0.1", 1, 4, std::chrono::seconds(3)));
        // Must come after the replies and before the routers: otherwise the kernel's own reply
        // would compete with the router's error.
        WriteSysctl("/proc/sys/net/ipv4/icmp_echo_ignore_all", "1");
        {
            // The scope ends this router before the next starts, so just one kind of error is
            // given at a time.
            CFakeRouter router(ICMP_TIME_EXCEEDED, 0);
            out += "expired\n" + Describe(SendIcmpEchoBurst("127.0.0.1", 1, 3, std::chrono::seconds(3)));
        }
        {
            CFakeRouter router(ICMP_DEST_UNREACH, ICMP_HOST_UNREACH);
            out += "unreachable\n" + Describe({SendIcmpEcho("127.0.0.1", std::chrono::seconds(3))});
        }
        // Now neither kernel nor router answers, so the call runs into its time limit, kept short
        // for that reason.
        out += "silence\n" + Describe({SendIcmpEcho("127.0.0.1", std::chrono::milliseconds(200))});
        return out;
    });
    if (!text) {
        GTEST_SKIP() << "no private network namespace may be made here";
    }
    const std::string reply = "0 127.0.0.1 ttl 64 timed\n";
    // The leading numbers are the values of eEchoStatus, so renumbering it breaks these texts. For
    // an error, raw sockets report the time to live of the router's packet, 64, while the datagram
    // path reports 0.
    const std::string expired = "5 127.0.0.5 ttl " + std::string(kinds == eIcmpSockets::RawOnly ? "64" : "0") +
                                " timed\n";
    const std::string unreachable = "7 127.0.0.5 ttl " +
                                    std::string(kinds == eIcmpSockets::RawOnly ? "64" : "0") + " timed\n";
    EXPECT_EQ(*text, "replies\n" + reply + reply + reply + reply + "expired\n" + expired + expired + expired +
                         "unreachable\n" + unreachable + "silence\n1  ttl 0 untimed\n");
}

// The name becomes the end of the test's name, so it must be unique and made of letters, digits or
// underscores.
INSTANTIATE_TEST_SUITE_P(Kinds, IcmpEchoSockets,
                         ::testing::Values(SocketCase{"Datagram", eIcmpSockets::DatagramOnly},
                                           SocketCase{"Raw", eIcmpSockets::RawOnly}),
                         [](const auto& info) { return std::string(info.param.name); });

// Datagram sockets only, on a machine whose ping group leaves this user out:
// nothing is sent and every request says so.
TEST(IcmpEcho, ReportsNotPermittedWithoutPingGroupOrRawSockets)
{
    const auto text = InPrivateNetwork([] {
        // The lower bound is above the upper, so no group fits, not even root's.
        WriteSysctl("/proc/sys/net/ipv4/ping_group_range", "1 0");
        // Rules out raw sockets, which a privileged test run could open.
        SetIcmpSockets(eIcmpSockets::DatagramOnly);
        return Describe(SendIcmpEchoBurst("127.0.0.1", 0, 2, std::chrono::seconds(1)));
    });
    if (!text) {
        GTEST_SKIP() << "no private network namespace may be made here";
    }
    // The sender is empty, hence the two spaces after the status.
    EXPECT_EQ(*text, "3  ttl 0 untimed\n3  ttl 0 untimed\n");
}

} // namespace
