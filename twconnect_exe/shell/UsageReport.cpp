/*
 * Turns the figures gathered about one run into a single XML text and delivers it over one TCP
 * connection. Build puts the text together from its input alone and leaves the client part to
 * BuildServices, which merges the field codes and drops repeated clients; XmlEscape prepares the
 * plain texts for both. Send comes afterwards, because the local address it may write into the
 * text is known only once the connection stands. No state is kept between calls, so a report that
 * fails to go out is not tried again.
 */
#include "twconnect_exe/shell/UsageReport.h"

#include <tinyxml2.h>

#include <arpa/inet.h>
#include <cerrno>
#include <cstring>
#include <netdb.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/time.h>
#include <unistd.h>

namespace tw {

// Filters first and escapes second, since the printer deals with markup characters but the control
// characters have to be gone before it sees the text.
std::string XmlEscape(std::string_view text)
{
    // The XML library's own printer escapes text the way its parser reads it back.
    tinyxml2::XMLPrinter printer(nullptr, true);
    std::string copy(text);
    // Characters XML 1.0 cannot carry at all are dropped rather than sent as an unreadable report.
    std::string clean;
    clean.reserve(copy.size());
    for (char c : copy) {
        // Compared as unsigned because char may be signed: a UTF-8 byte such as 0xC3 would
        // otherwise be negative, fall below 0x20 and be dropped.
        auto u = static_cast<unsigned char>(c);
        if (u >= 0x20 || c == '\t' || c == '\n' || c == '\r') {
            clean += c;
        }
    }
    printer.PushText(clean.c_str());
    // CStrSize counts the closing null, which must not become part of the string; hence the minus
    // one.
    return std::string(printer.CStr(), static_cast<size_t>(printer.CStrSize() > 0 ? printer.CStrSize() - 1 : 0));
}

// Both outputs are overwritten. Records with the codes "A-B" and "B-C" grow the superset from "-"
// to "-A-B-" and "-A-B-C-", and it is returned as "A-B-C", in order of first appearance.
void CUsageReport::BuildServices(const std::vector<CClientStats>& clients, std::string& superset,
                                 std::string& clientList)
{
    superset = "-";
    clientList.clear();
    for (const CClientStats& c : clients) {
        const std::string& fields = c.SelectedFieldCodes;
        size_t start = 0;
        while (start < fields.size()) {
            size_t end = fields.find('-', start);
            if (end == std::string::npos) {
                end = fields.size();
            }
            std::string piece = fields.substr(start, end - start);
            // The dashes on both sides make this a whole-code match: with "-11-" collected, the
            // code "1" is still seen as new. Empty pieces from doubled dashes are passed over.
            if (!piece.empty() && superset.find("-" + piece + "-") == std::string::npos) {
                superset += piece + "-";
            }
            start = end + 1;
        }
        std::string element = "<Client>";
        if (!c.ClientName.empty()) {
            element += "<Name>" + XmlEscape(c.ClientName) + "</Name>";
        }
        element += fmt::format("<Protocol>{}</Protocol><Type>{}</Type><TradesOnly>{}</TradesOnly>",
                               XmlEscape(c.ProtocolText), c.ClientType, c.TradesOnly ? 1 : 0);
        if (!fields.empty()) {
            element += "<Fieldset>" + XmlEscape(fields) + "</Fieldset>";
        }
        element += "</Client>";
        // Clients whose elements come out the same are listed once. Escaped texts hold no raw
        // tags, so a match is always a whole element.
        if (clientList.find(element) == std::string::npos) {
            clientList += element;
        }
    }
    // Takes off the outer dashes. A lone "-" means no code was found and gives an empty text.
    superset = superset.size() >= 2 ? superset.substr(1, superset.size() - 2) : std::string();
}

std::string CUsageReport::Build(const sUsageReportInput& in)
{
    std::string xml = "<ClientStats><StatsID>";
    // An anonymous report carries ANON in place of the login id; the day's start count follows in
    // both forms, as in "ANON.3".
    if (in.anonymous) {
        xml += fmt::format("ANON.{}</StatsID>", in.startsToday);
    } else {
        xml += fmt::format("{}.{}</StatsID>", XmlEscape(in.loginId), in.startsToday);
    }
    xml += "<Messages><Stats>";
    xml += fmt::format("<Machine><IP>IPADDR</IP><LatencyMS>{}</LatencyMS>{}</Machine>", in.latencyMs, in.machineXml);
    xml += fmt::format("<Session><TidewellVer>{}</TidewellVer><DurationSec>{}</DurationSec><MaxClients>{}</MaxClients>"
                       "<ProductList>{}</ProductList></Session>",
                       XmlEscape(in.version), in.durationSec, in.maxClients, in.productListXml);
    std::string superset;
    std::string clientList;
    BuildServices(in.clients, superset, clientList);
    // With no clients both texts are empty and the whole Services element is left out.
    if (!superset.empty() || !clientList.empty()) {
        xml += "<Services>";
        if (!superset.empty()) {
            xml += "<FieldSuperset>" + XmlEscape(superset) + "</FieldSuperset>";
        }
        if (!clientList.empty()) {
            xml += "<ClientList>" + clientList + "</ClientList>";
        }
        xml += "</Services>";
    }
    xml += "</Stats>";
    if (in.diagnostics) {
        std::string diagnostics;
        for (const CClientStats& c : in.clients) {
            // Records without episode maxima add nothing, and if none has them the Diagnostics
            // element is left out too.
            if (!c.EpisodeMaxima.empty()) {
                diagnostics += c.FormatXml();
            }
        }
        if (!diagnostics.empty()) {
            xml += "<Diagnostics>" + diagnostics + "</Diagnostics>";
        }
    }
    xml += "</Messages></ClientStats>\n";
    return xml;
}

// The report is taken by value because the address is written into this copy. Each early return
// after the socket is made closes it first.
bool CUsageReport::Send(std::string report, const std::string& host, int port, bool anonymous, CLogMux& log)
{
    if (host.empty() || port <= 0 || port > 65535) {
        log.Log(LOG_INFORMATION, LOG_STATUS, "Unable to connect to stats server.  Socket Error:{}", "no address");
        return false;
    }
    addrinfo hints{};
    // IPv4 only: the socket, the sockaddr_in and the text buffer below all rely on it.
    hints.ai_family = AF_INET;
    hints.ai_socktype = SOCK_STREAM;
    addrinfo* found = nullptr;
    if (::getaddrinfo(host.c_str(), std::to_string(port).c_str(), &hints, &found) != 0 || found == nullptr) {
        log.Log(LOG_INFORMATION, LOG_STATUS, "Unable to connect to stats server.  Socket Error:{}", "unknown host");
        return false;
    }
    int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0) {
        ::freeaddrinfo(found);
        log.Log(LOG_INFORMATION, LOG_STATUS, "Unable to create stats socket. Error:{}", errno);
        return false;
    }
    // Splits the milliseconds into whole seconds and microseconds: 5000 becomes 5 and 0.
    timeval tv{};
    tv.tv_sec = kSendTimeout.count() / 1000;
    tv.tv_usec = static_cast<suseconds_t>((kSendTimeout.count() % 1000) * 1000);
    ::setsockopt(fd, SOL_SOCKET, SO_SNDTIMEO, &tv, sizeof tv); // bounds connect too
    // Only the first address found is tried.
    int rc = ::connect(fd, found->ai_addr, found->ai_addrlen);
    ::freeaddrinfo(found);
    if (rc != 0) {
        log.Log(LOG_INFORMATION, LOG_STATUS, "Unable to connect to stats server.  Socket Error:{}", errno);
        ::close(fd);
        return false;
    }
    if (!anonymous) {
        sockaddr_in local{};
        socklen_t len = sizeof local;
        char text[INET_ADDRSTRLEN] = "0.0.0.0";
        if (::getsockname(fd, reinterpret_cast<sockaddr*>(&local), &len) == 0) {
            ::inet_ntop(AF_INET, &local.sin_addr, text, sizeof text);
        }
        for (size_t at = report.find("IPADDR"); at != std::string::npos; at = report.find("IPADDR", at)) {
            report.replace(at, 6, text);
            // Moves past the inserted text, so the search goes on behind it.
            at += std::strlen(text);
        }
    }
    size_t sent = 0;
    bool ok = true;
    while (sent < report.size()) {
        // send may take only part of the text, so the loop goes on from what was accepted.
        // MSG_NOSIGNAL makes a closed connection an error return instead of a SIGPIPE.
        ssize_t n = ::send(fd, report.data() + sent, report.size() - sent, MSG_NOSIGNAL);
        if (n < 0 && errno == EINTR) {
            continue;
        }
        // A send that runs into the timeout also ends here, as -1, and the rest of the report is
        // given up.
        if (n <= 0) {
            log.Log(LOG_INFORMATION, LOG_STATUS, "Unable to send to stats server.  Socket Error:{} Stats:{}", errno,
                    report);
            ok = false;
            break;
        }
        sent += static_cast<size_t>(n);
    }
    ::close(fd);
    return ok;
}

} // namespace tw
