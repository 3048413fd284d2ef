/*
 * Sends a burst of ICMP echo requests over one socket and matches whatever comes back to them by
 * sequence number. SendIcmpEchoBurst opens the socket, sends the requests, then polls until
 * nothing is open or the time is up. Readable messages go through ReadAnswers and
 * DecodeIcmpAnswer, and a datagram socket's ICMP errors through ReadErrorQueue; both paths end in
 * sBurst::Answer, which fills in the result. The raw flag from OpenIcmpSocket decides where
 * addresses, time to live and errors are found. Bursts share only the socket kind setting and the
 * id counter.
 */
#include "platform/IcmpEcho.h"

#include <algorithm>
#include <arpa/inet.h>
#include <atomic>
#include <cerrno>
#include <cstring>
#include <linux/errqueue.h>
#include <netinet/in.h>
#include <netinet/ip.h>
#include <netinet/ip_icmp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

namespace tw {

namespace {

std::atomic<eIcmpSockets> g_kinds{eIcmpSockets::DatagramThenRaw};
// Raw sockets see every ICMP message of the machine: each burst takes its
// own id so that concurrent pings of this and other processes are told apart.
std::atomic<uint32_t> g_nextId{0};

constexpr char kPayload[] = "Data Buffer"; // 12 bytes with its NUL
// 8 bytes of ICMP header plus 12 of payload: 20 bytes.
constexpr size_t kRequestSize = sizeof(icmphdr) + sizeof kPayload;
// A busy machine may deliver other programs' ICMP to a raw socket: at most
// this many messages per request are looked at before the burst gives up.
constexpr int kMessagesPerRequest = 256;

// Internet checksum: the one's complement of the one's complement sum of 16-bit big-endian words,
// returned in network order for storing straight into the header. The checksum field itself must
// be zero while this runs.
uint16_t Checksum(const uint8_t* data, size_t size)
{
    uint32_t sum = 0;
    for (size_t i = 0; i + 1 < size; i += 2) {
        sum += static_cast<uint32_t>(data[i] << 8 | data[i + 1]);
    }
    if (size % 2 != 0) {
        sum += static_cast<uint32_t>(data[size - 1] << 8);
    }
    // One fold can carry again, hence the loop: 0x2FFFF becomes 0xFFFF + 2 = 0x10001, then 0x0001
    // + 1 = 2.
    while (sum >> 16) {
        sum = (sum & 0xFFFF) + (sum >> 16);
    }
    return htons(static_cast<uint16_t>(~sum));
}

std::string DottedText(in_addr address)
{
    char text[INET_ADDRSTRLEN] = {};
    ::inet_ntop(AF_INET, &address, text, sizeof text);
    return text;
}

// Reads a big-endian field byte by byte, so p needs no alignment: bytes 01 02 give 258.
uint16_t Read16(const uint8_t* p)
{
    return static_cast<uint16_t>(p[0] << 8 | p[1]);
}

// The socket and whether it is raw; fd < 0 with errno set when none may be had.
int OpenIcmpSocket(bool& raw)
{
    const eIcmpSockets kinds = g_kinds.load();
    int fd = -1;
    raw = false;
    if (kinds != eIcmpSockets::RawOnly) {
        fd = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, IPPROTO_ICMP);
    }
    // Any failure of the datagram socket leads to the raw attempt unless the setting forbids it,
    // so errno describes the last attempt. raw is set even when that one fails; callers look at fd
    // first.
    if (fd < 0 && kinds != eIcmpSockets::DatagramOnly) {
        fd = ::socket(AF_INET, SOCK_RAW | SOCK_CLOEXEC, IPPROTO_ICMP);
        raw = true;
    }
    return fd;
}

// results and sentAt run in parallel: index i belongs to the request with sequence i + 1. After
// sending, TimedOut doubles as the mark of a request still waiting, and open counts those entries.
struct sBurst {
    std::vector<sEchoResult> results;
    std::vector<std::chrono::steady_clock::time_point> sentAt;
    int open = 0; // requests still without an answer

    void Answer(const sIcmpAnswer& answer)
    {
        // Sequences start at 1, so 0 cannot be ours; 3 belongs to results[2]. The range check
        // keeps a stray number from indexing outside the vectors.
        if (answer.sequence == 0 || answer.sequence > results.size()) {
            return;
        }
        sEchoResult& r = results[answer.sequence - 1];
        // This also passes over requests whose send failed, as they were not counted in open.
        if (r.status != eEchoStatus::TimedOut) {
            return; // a duplicate
        }
        r.status = answer.status;
        r.ttl = answer.ttl;
        r.from = answer.from;
        r.rttMs = static_cast<int>(std::chrono::duration_cast<std::chrono::milliseconds>(
                                       std::chrono::steady_clock::now() - sentAt[answer.sequence - 1])
                                       .count());
        // Lowered once per request, since the status has just left TimedOut; at zero the poll loop
        // ends early.
        --open;
    }
};

// An ICMP error about one of a datagram socket's requests, from its error
// queue: the message is our own request, the offender the host that answered.
void ReadErrorQueue(int fd, sBurst& burst)
{
    // Reads until the queue is empty, with a bound so that a steady stream of messages cannot hold
    // the caller here.
    for (int i = 0; i < kMessagesPerRequest; ++i) {
        uint8_t data[kRequestSize + 64];
        alignas(cmsghdr) char control[512];
        iovec io{data, sizeof data};
        msghdr message{};
        message.msg_iov = &io;
        message.msg_iovlen = 1;
        message.msg_control = control;
        message.msg_controllen = sizeof control;
        const ssize_t n = ::recvmsg(fd, &message, MSG_ERRQUEUE | MSG_DONTWAIT);
        if (n < 0) {
            return;
        }
        for (cmsghdr* c = CMSG_FIRSTHDR(&message); c != nullptr; c = CMSG_NXTHDR(&message, c)) {
            if (c->cmsg_level != SOL_IP || c->cmsg_type != IP_RECVERR) {
                continue;
            }
            const auto* error = reinterpret_cast<const sock_extended_err*>(CMSG_DATA(c));
            // Local errors are queued too, so only those that came from an ICMP message count. The
            // length check comes before data[0] and the sequence field are read.
            if (error->ee_origin != SO_EE_ORIGIN_ICMP || n < static_cast<ssize_t>(sizeof(icmphdr)) ||
                data[0] != ICMP_ECHO) {
                continue;
            }
            sIcmpAnswer answer;
            answer.status = EchoStatusOfIcmpError(error->ee_type, error->ee_code);
            // Other ICMP errors do not settle the request; it stays open for a later reply or the
            // deadline.
            if (answer.status == eEchoStatus::Error) {
                continue;
            }
            answer.sequence = Read16(data + 6);
            const auto* offender = reinterpret_cast<const sockaddr_in*>(SO_EE_OFFENDER(error));
            // The family tells whether the kernel knew the sender of the error; otherwise from
            // stays empty. ttl stays 0 on this path.
            if (offender->sin_family == AF_INET) {
                answer.from = DottedText(offender->sin_addr);
            }
            burst.Answer(answer);
        }
    }
}

void ReadAnswers(int fd, bool raw, uint16_t id, sBurst& burst)
{
    for (int i = 0; i < kMessagesPerRequest; ++i) {
        uint8_t data[1500];
        alignas(cmsghdr) char control[256];
        sockaddr_in peer{};
        iovec io{data, sizeof data};
        msghdr message{};
        message.msg_name = &peer;
        message.msg_namelen = sizeof peer;
        message.msg_iov = &io;
        message.msg_iovlen = 1;
        message.msg_control = control;
        message.msg_controllen = sizeof control;
        const ssize_t n = ::recvmsg(fd, &message, MSG_DONTWAIT);
        if (n < 0) {
            // A pending ICMP error may surface here as EHOSTUNREACH and the
            // like; its details come from the error queue.
            return;
        }
        sIcmpAnswer answer;
        if (!DecodeIcmpAnswer(data, static_cast<size_t>(n), raw, id, answer)) {
            continue;
        }
        // A datagram socket delivers no IP header, so the sender comes from the peer address and
        // the time to live from the control message that IP_RECVTTL asks for. For a raw socket
        // DecodeIcmpAnswer has already taken both from the header.
        if (!raw) {
            answer.from = DottedText(peer.sin_addr);
            for (cmsghdr* c = CMSG_FIRSTHDR(&message); c != nullptr; c = CMSG_NXTHDR(&message, c)) {
                if (c->cmsg_level == SOL_IP && c->cmsg_type == IP_TTL) {
                    std::memcpy(&answer.ttl, CMSG_DATA(c), sizeof answer.ttl);
                }
            }
        }
        burst.Answer(answer);
    }
}

} // namespace

// Takes effect when the next socket is opened; a burst already running keeps its own.
void SetIcmpSockets(eIcmpSockets kinds)
{
    g_kinds = kinds;
}

eEchoStatus EchoStatusOfIcmpError(int type, int code)
{
    if (type == ICMP_TIME_EXCEEDED) {
        return eEchoStatus::TtlExpired;
    }
    if (type == ICMP_DEST_UNREACH) {
        // Network unreachable (also for a type of service or by prohibition);
        // everything else names the host, its protocol or its port.
        const bool network = code == ICMP_NET_UNREACH || code == ICMP_NET_UNKNOWN || code == ICMP_NET_ANO ||
                             code == ICMP_NET_UNR_TOS;
        // A port unreachable, for example, becomes HostUnreachable.
        return network ? eEchoStatus::NetUnreachable : eEchoStatus::HostUnreachable;
    }
    return eEchoStatus::Error;
}

bool DecodeIcmpAnswer(const uint8_t* data, size_t size, bool withIpHeader, uint16_t id, sIcmpAnswer& answer)
{
    size_t offset = 0;
    // Reset at the start and filled along the way, so after a false return it may hold a partial
    // answer and must not be used.
    answer = sIcmpAnswer{};
    if (withIpHeader) {
        if (size < sizeof(iphdr)) {
            return false;
        }
        iphdr ip;
        // Copied out because data carries no alignment promise for an iphdr.
        std::memcpy(&ip, data, sizeof ip);
        // The header length counts 32-bit words: 5 gives 20 bytes, the minimum, while 4 gives 16
        // and is refused. Options make it longer, so the ICMP part has no fixed offset.
        offset = static_cast<size_t>(ip.ihl) * 4;
        if (offset < sizeof(iphdr)) {
            return false;
        }
        answer.ttl = ip.ttl;
        answer.from = DottedText(in_addr{ip.saddr});
    }
    // Guarantees the 8-byte ICMP header that the reads below rely on, and keeps the later size -
    // offset - 8 from wrapping around.
    if (size < offset + 8) {
        return false;
    }
    const uint8_t* icmp = data + offset;
    const int type = icmp[0];
    if (type == ICMP_ECHOREPLY) {
        if (withIpHeader && Read16(icmp + 4) != id) {
            return false;
        }
        answer.status = eEchoStatus::Success;
        answer.sequence = Read16(icmp + 6);
        return true;
    }
    if (!withIpHeader) {
        return false; // a datagram socket hands errors over through its error queue only
    }
    answer.status = EchoStatusOfIcmpError(type, icmp[1]);
    if (answer.status == eEchoStatus::Error) {
        return false;
    }
    // The error quotes the IP header and the first 8 bytes of what it is about.
    const uint8_t* quoted = icmp + 8;
    const size_t quotedSize = size - offset - 8;
    if (quotedSize < sizeof(iphdr)) {
        return false;
    }
    iphdr inner;
    std::memcpy(&inner, quoted, sizeof inner);
    const size_t innerLength = static_cast<size_t>(inner.ihl) * 4;
    // With plain 20-byte headers an error needs 20 + 8 + 20 + 8 = 56 bytes: quotedSize is then 28,
    // exactly innerLength + 8. Those last 8 bytes hold the id and sequence of the quoted request.
    if (innerLength < sizeof(iphdr) || quotedSize < innerLength + 8 || inner.protocol != IPPROTO_ICMP) {
        return false;
    }
    const uint8_t* request = quoted + innerLength;
    // A raw socket also sees errors about other programs' pings; the type and id pick out this
    // burst's requests.
    if (request[0] != ICMP_ECHO || Read16(request + 4) != id) {
        return false;
    }
    answer.sequence = Read16(request + 6);
    return true;
}

std::vector<sEchoResult> SendIcmpEchoBurst(std::string_view dottedAddress, int ttl, int count,
                                           std::chrono::milliseconds wait)
{
    // Clamps to 0..64: -3 becomes 0 and 100 becomes 64. A count of 0 gives an empty vector.
    count = std::max(0, std::min(count, kMaxEchoBurst));
    sBurst burst;
    burst.results.resize(static_cast<size_t>(count));
    auto failAll = [&burst](eEchoStatus status, int error) {
        for (sEchoResult& r : burst.results) {
            r.status = status;
            r.error = error;
        }
        return burst.results;
    };
    in_addr target{};
    // inet_pton needs a terminated string, which a string_view does not promise.
    const std::string text(dottedAddress);
    if (::inet_pton(AF_INET, text.c_str(), &target) != 1) {
        return failAll(eEchoStatus::BadAddress, 0);
    }
    bool raw = false;
    const int fd = OpenIcmpSocket(raw);
    if (fd < 0) {
        // Saved at once, before another call can change errno.
        const int error = errno;
        const bool denied = error == EPERM || error == EACCES || error == EPROTONOSUPPORT;
        return failAll(denied ? eEchoStatus::NotPermitted : eEchoStatus::Error, error);
    }
    const int on = 1;
    // Set before the first send, so that errors and replies to the earliest request are already
    // covered.
    if (!raw) {
        ::setsockopt(fd, SOL_IP, IP_RECVERR, &on, sizeof on);
        ::setsockopt(fd, SOL_IP, IP_RECVTTL, &on, sizeof on);
    }
    if (ttl > 0) {
        ::setsockopt(fd, SOL_IP, IP_TTL, &ttl, sizeof ttl);
    }
    // Only the low 16 bits fit the header field: process 3000 gives 93000, cut to 27464, for its
    // first burst and 27465 for the next.
    const uint16_t id = static_cast<uint16_t>(static_cast<uint32_t>(::getpid()) * 31u + g_nextId++);

    sockaddr_in to{};
    to.sin_family = AF_INET;
    to.sin_addr = target;
    burst.sentAt.resize(burst.results.size());
    for (size_t i = 0; i < burst.results.size(); ++i) {
        uint8_t packet[kRequestSize] = {};
        auto* header = reinterpret_cast<icmphdr*>(packet);
        header->type = ICMP_ECHO;
        header->un.echo.id = htons(id);
        header->un.echo.sequence = htons(static_cast<uint16_t>(i + 1));
        std::memcpy(packet + sizeof(icmphdr), kPayload, sizeof kPayload);
        // Computed last, over the finished packet, while the zeroed array still leaves the
        // checksum field at 0.
        header->checksum = Checksum(packet, sizeof packet);
        burst.sentAt[i] = std::chrono::steady_clock::now();
        sEchoResult& r = burst.results[i];
        if (::sendto(fd, packet, sizeof packet, 0, reinterpret_cast<sockaddr*>(&to), sizeof to) < 0) {
            r.error = errno;
            r.status = r.error == ENETUNREACH   ? eEchoStatus::NetUnreachable
                       : r.error == EHOSTUNREACH ? eEchoStatus::HostUnreachable
                                                 : eEchoStatus::Error;
            // A failed send keeps its own status and is not counted in open, so the loop below
            // does not wait for it.
            continue;
        }
        r.status = eEchoStatus::TimedOut;
        ++burst.open;
    }

    // The wait starts after the last send, whereas each round trip is measured from its own
    // request's sentAt.
    const auto deadline = std::chrono::steady_clock::now() + wait;
    // Besides the deadline, the number of polls is bounded: a count of 4 allows 1024 rounds.
    for (int rounds = 0; burst.open > 0 && rounds < kMessagesPerRequest * std::max(count, 1); ++rounds) {
        const auto left =
            std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
        // Also keeps a negative time-out away from poll, which would take it as waiting without
        // end. Less than a millisecond rounds down to 0 and ends the wait.
        if (left.count() <= 0) {
            break;
        }
        pollfd p{fd, POLLIN, 0};
        const int ready = ::poll(&p, 1, static_cast<int>(left.count()));
        // A signal only interrupts the poll; the next round works out the time left anew, so the
        // deadline does not move.
        if (ready < 0 && errno == EINTR) {
            continue;
        }
        if (ready <= 0) {
            break;
        }
        // Handled before the replies, and both can happen in one round, since poll may report the
        // two flags together.
        if ((p.revents & POLLERR) != 0) {
            if (!raw) {
                ReadErrorQueue(fd, burst);
            }
            // A pending socket error keeps poll answering at once: clear it.
            int pending = 0;
            socklen_t length = sizeof pending;
            ::getsockopt(fd, SOL_SOCKET, SO_ERROR, &pending, &length);
        }
        if ((p.revents & POLLIN) != 0) {
            ReadAnswers(fd, raw, id, burst);
        }
    }
    ::close(fd);
    // Requests still open keep the TimedOut status they got when sent.
    return burst.results;
}

sEchoResult SendIcmpEcho(std::string_view dottedAddress, std::chrono::milliseconds timeout, int ttl)
{
    // front() is valid because a count of 1 yields exactly one result, also when the address or
    // the socket fails.
    return SendIcmpEchoBurst(dottedAddress, ttl, 1, timeout).front();
}

} // namespace tw
