#include "platform/IcmpEcho.h"

#include <arpa/inet.h>
#include <cerrno>
#include <cstring>
#include <netinet/in.h>
#include <netinet/ip.h>
#include <netinet/ip_icmp.h>
#include <poll.h>
#include <string>
#include <sys/socket.h>
#include <unistd.h>

namespace tw {

namespace {

uint16_t Checksum(const uint8_t* data, size_t size)
{
    uint32_t sum = 0;
    for (size_t i = 0; i + 1 < size; i += 2) {
        sum += static_cast<uint32_t>(data[i] << 8 | data[i + 1]);
    }
    if (size % 2 != 0) {
        sum += static_cast<uint32_t>(data[size - 1] << 8);
    }
    while (sum >> 16) {
        sum = (sum & 0xFFFF) + (sum >> 16);
    }
    return htons(static_cast<uint16_t>(~sum));
}

} // namespace

sEchoResult SendIcmpEcho(std::string_view dottedAddress, std::chrono::milliseconds timeout)
{
    sEchoResult result;
    in_addr target{};
    std::string text(dottedAddress);
    if (::inet_pton(AF_INET, text.c_str(), &target) != 1) {
        result.status = eEchoStatus::BadAddress;
        return result;
    }
    bool raw = false;
    int fd = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, IPPROTO_ICMP);
    if (fd < 0) {
        fd = ::socket(AF_INET, SOCK_RAW | SOCK_CLOEXEC, IPPROTO_ICMP);
        raw = true;
    }
    if (fd < 0) {
        result.status = (errno == EPERM || errno == EACCES) ? eEchoStatus::NotPermitted : eEchoStatus::Error;
        result.error = errno;
        return result;
    }

    static const char kData[] = "Data Buffer";
    uint8_t packet[sizeof(icmphdr) + sizeof kData] = {};
    auto* header = reinterpret_cast<icmphdr*>(packet);
    const uint16_t id = static_cast<uint16_t>(::getpid());
    const uint16_t sequence = 1;
    header->type = ICMP_ECHO;
    header->un.echo.id = htons(id);
    header->un.echo.sequence = htons(sequence);
    std::memcpy(packet + sizeof(icmphdr), kData, sizeof kData);
    header->checksum = Checksum(packet, sizeof packet);

    sockaddr_in to{};
    to.sin_family = AF_INET;
    to.sin_addr = target;
    const auto start = std::chrono::steady_clock::now();
    if (::sendto(fd, packet, sizeof packet, 0, reinterpret_cast<sockaddr*>(&to), sizeof to) < 0) {
        result.error = errno;
        ::close(fd);
        return result;
    }
    const auto deadline = start + timeout;
    // Other echo replies may arrive on a raw socket; a bounded number is looked at.
    for (int guard = 0; guard < 256; ++guard) {
        auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
        if (left.count() <= 0) {
            break;
        }
        pollfd p{fd, POLLIN, 0};
        int ready = ::poll(&p, 1, static_cast<int>(left.count()));
        if (ready < 0 && errno == EINTR) {
            continue;
        }
        if (ready <= 0) {
            break;
        }
        uint8_t reply[1500];
        ssize_t n = ::recv(fd, reply, sizeof reply, 0);
        if (n < 0) {
            result.error = errno;
            ::close(fd);
            return result;
        }
        size_t offset = 0;
        if (raw) {
            if (n < static_cast<ssize_t>(sizeof(iphdr))) {
                continue;
            }
            offset = static_cast<size_t>(reinterpret_cast<const iphdr*>(reply)->ihl) * 4;
        }
        if (static_cast<size_t>(n) < offset + sizeof(icmphdr)) {
            continue;
        }
        const auto* answer = reinterpret_cast<const icmphdr*>(reply + offset);
        // The datagram socket's kernel rewrites the id, and delivers only our replies.
        if (answer->type != ICMP_ECHOREPLY || ntohs(answer->un.echo.sequence) != sequence ||
            (raw && ntohs(answer->un.echo.id) != id)) {
            continue;
        }
        result.status = eEchoStatus::Success;
        result.rttMs = static_cast<int>(
            std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start).count());
        ::close(fd);
        return result;
    }
    ::close(fd);
    result.status = eEchoStatus::TimedOut;
    return result;
}

} // namespace tw
