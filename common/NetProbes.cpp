/*
 * Resolves host names and sends ICMP echoes, turning the results of both into numeric codes.
 * StatusOf is the shared translation for echoes: PingOnce applies it to one, SendEchoBurst to each
 * answer of a batch. PingWithHandlers runs PingOnce and hands the outcome to one of two callbacks.
 * No state is kept between calls.
 */
#include "common/NetProbes.h"

#include <algorithm>
#include <arpa/inet.h>
#include <cerrno>
#include <chrono>
#include <fmt/format.h>
#include <netdb.h>
#include <netinet/in.h>
#include <sys/socket.h>

#include "platform/AsyncSocket.h"
#include "platform/IcmpEcho.h"

namespace tw {

namespace {

int StatusOf(const sEchoResult& r)
{
    switch (r.status) {
    case eEchoStatus::Success:
        return kIpSuccess;
    case eEchoStatus::TimedOut:
        return kIpReqTimedOut;
    case eEchoStatus::TtlExpired:
        return kIpTtlExpiredTransit;
    case eEchoStatus::NetUnreachable:
        return kIpDestNetUnreachable;
    case eEchoStatus::HostUnreachable:
        return kIpDestHostUnreachable;
    case eEchoStatus::BadAddress:
        return -1;
    case eEchoStatus::NotPermitted:
        return kEchoNotPermitted;
    case eEchoStatus::Error:
        break;
    }
    return SocketErrorFromErrno(r.error);
}

} // namespace

int ResolverErrorCode(int gaiError)
{
    switch (gaiError) {
    case 0:
        return 0;
    case EAI_NONAME:
    case EAI_ADDRFAMILY:
        return WSAHOST_NOT_FOUND;
    case EAI_AGAIN:
        return 11002; // try again
    case EAI_NODATA:
        return 11004; // the name has no address of this kind
    case EAI_SERVICE:
        return 10109; // no such service
    case EAI_FAMILY:
        return WSAEAFNOSUPPORT;
    case EAI_MEMORY:
        return WSAENOBUFS;
    case EAI_SYSTEM:
        // The resolver leaves the cause in errno here, so call this before anything else can
        // change it.
        return SocketErrorFromErrno(errno);
    default:
        return 11003; // the resolver failed for good
    }
}

bool ResolveHost(std::string_view host, std::vector<std::string>& addresses)
{
    addresses.clear();
    addrinfo hints{};
    hints.ai_family = AF_INET;
    // Without a socket type the resolver may list the same address once per type.
    hints.ai_socktype = SOCK_STREAM;
    hints.ai_protocol = IPPROTO_TCP;
    addrinfo* found = nullptr;
    const std::string name(host);
    const int rc = ::getaddrinfo(name.c_str(), "http", &hints, &found);
    if (rc != 0) {
        // On failure the list's only entry is this message, so check the return value before using
        // entries as addresses.
        addresses.push_back(fmt::format("Failed to resolve {} with error: {}\n", name, ResolverErrorCode(rc)));
        return false;
    }
    for (const addrinfo* a = found; a != nullptr; a = a->ai_next) {
        if (a->ai_family != AF_INET) {
            continue;
        }
        char text[INET_ADDRSTRLEN] = {};
        ::inet_ntop(AF_INET, &reinterpret_cast<const sockaddr_in*>(a->ai_addr)->sin_addr, text, sizeof text);
        addresses.emplace_back(text);
    }
    ::freeaddrinfo(found);
    std::sort(addresses.begin(), addresses.end(), std::greater<>());
    return true;
}

sPingOutcome PingOnce(std::string_view address, int ttl)
{
    const sEchoResult r = SendIcmpEcho(address, std::chrono::milliseconds(kPingTimeoutMs), ttl);
    sPingOutcome outcome;
    outcome.status = StatusOf(r);
    // A negative time becomes 0; cast directly, it would turn into a huge unsigned value.
    outcome.rttMs = r.rttMs > 0 ? static_cast<unsigned>(r.rttMs) : 0;
    outcome.ttl = r.ttl;
    outcome.address = r.from;
    if (r.status == eEchoStatus::BadAddress) {
        outcome.errorText = fmt::format("Invalid IP address {}\r\n", address);
    } else if (r.status == eEchoStatus::NotPermitted) {
        outcome.errorText = kEchoNotPermittedText;
    } else if (r.status != eEchoStatus::Success) {
        // An expired TTL gets an error text too, so PingWithHandlers passes it to onError.
        outcome.errorText = fmt::format("Echo request failed with error: {}", outcome.status);
    }
    return outcome;
}

int PingWithHandlers(std::string_view address, const PingErrorHandler& onError, const PingReplyHandler& onReply)
{
    const sPingOutcome outcome = PingOnce(address);
    // The text, not the status, picks the handler. At most one runs, and the status is returned
    // even if that handler is empty.
    if (!outcome.errorText.empty()) {
        if (onError) {
            onError(outcome.status, outcome.errorText);
        }
    } else if (onReply) {
        onReply(outcome.rttMs, outcome.address, outcome.ttl);
    }
    return outcome.status;
}

sEchoBurst SendEchoBurst(std::string_view address, int ttl, int count, int timeoutMs)
{
    sEchoBurst burst;
    // Allows 500 ms beyond the caller's timeout: 1000 becomes 1500.
    const auto results = SendIcmpEchoBurst(address, ttl, count, std::chrono::milliseconds(timeoutMs + 500));
    // These two failures are looked for in the first result only and end the burst without
    // answers; other failures stay with their own echo.
    if (!results.empty() &&
        (results.front().status == eEchoStatus::BadAddress || results.front().status == eEchoStatus::NotPermitted)) {
        burst.error = StatusOf(results.front());
        return burst;
    }
    burst.sent = true;
    for (const sEchoResult& r : results) {
        sBurstAnswer answer;
        answer.status = StatusOf(r);
        // A router reporting an expired TTL did reply, so it counts as answered, while the status
        // still tells it from the target.
        answer.answered = r.status == eEchoStatus::Success || r.status == eEchoStatus::TtlExpired;
        answer.rttMs = r.rttMs > 0 ? static_cast<unsigned>(r.rttMs) : 0;
        answer.address = r.from;
        burst.answers.push_back(std::move(answer));
    }
    return burst;
}

} // namespace tw
