// CTwconnectApp: the texts the usage statistics report is built from.
#include "twconnect_exe/shell/TwconnectApp.h"

#include "platform/IcmpEcho.h"
#include "twconnect_exe/shell/AuthServerThread.h"
#include "twconnect_exe/shell/StartupReg.h"
#include "twconnect_exe/shell/UsageReport.h"

#include <cstring>
#include <fstream>
#include <unistd.h>

namespace tw {

// Asks the auth server thread and takes its answer only in the form expected for
// kAuthGetClientStatsInfo. With no store, or an answer AnswerAs does not accept, the caller gets a
// default-made struct and cannot tell that from a real one.
sClientStatsInfo CTwconnectApp::GetClientStatsInfo()
{
    if (CTWLAuthServerThread* store = Store()) {
        if (auto a = AnswerAs<CAuthRequestGetClientStatsInfo>(store->GetClientStatsInfo(), kAuthGetClientStatsInfo)) {
            return a->m_info;
        }
    }
    return {};
}

bool CTwconnectApp::IsReportingAnonymously()
{
    // Either source alone is enough. The user's own setting is read only when the store's record
    // does not already say anonymous.
    return GetClientStatsInfo().anonymous != 0 || CStartupReg().GetSubmitAnonymousStats();
}

std::string CTwconnectApp::GetOSString()
{
    if (CTWLAuthServerThread* store = Store()) {
        if (auto a = AnswerAs<CAuthRequestGetOSString>(store->GetOSString(), kAuthGetOSString)) {
            return a->m_text;
        }
    }
    return {};
}

// Turns the store's list, products parted by commas and each ID parted from its version by a tab,
// into Product elements: "A<tab>1,B<tab>2" gives two of them. No store or no answer gives an empty
// text.
std::string CTwconnectApp::GetProductListXml()
{
    std::string list;
    if (CTWLAuthServerThread* store = Store()) {
        if (auto a = AnswerAs<CAuthRequestGetProductList>(store->GetProductList(), kAuthGetProductList)) {
            list = a->m_text;
        }
    }
    std::string xml;
    size_t start = 0;
    // The <= gives an empty list, or the end after a trailing comma, one more round with an empty
    // part. That part has no tab and adds nothing, and start then passes size() and ends the loop.
    while (start <= list.size()) {
        size_t end = list.find(',', start);
        if (end == std::string::npos) {
            end = list.size();
        }
        std::string_view part = std::string_view(list).substr(start, end - start);
        size_t tab = part.find('\t');
        // A part without a tab is skipped. Only the first tab splits, so a later one stays in the
        // version.
        if (tab != std::string_view::npos) {
            xml += "<Product>\n<ID>" + XmlEscape(part.substr(0, tab)) + "</ID>\n<Version>" +
                   XmlEscape(part.substr(tab + 1)) + "</Version>\n</Product>";
        }
        start = end + 1;
    }
    return xml;
}

std::string CTwconnectApp::GetMachineInfoXml()
{
    // The processor's name as the system describes it.
    std::string cpu;
    std::ifstream info("/proc/cpuinfo");
    for (std::string line; cpu.empty() && std::getline(info, line);) {
        // Searching backwards from position 0 can match only at the start of the line, so this is
        // a prefix test.
        if (line.rfind("model name", 0) == 0) {
            size_t colon = line.find(':');
            if (colon != std::string::npos) {
                cpu = line.substr(colon + 1);
                // A name of blanks alone is erased whole, since the search then gives npos; cpu
                // stays empty and the loop goes on to the next line.
                cpu.erase(0, cpu.find_first_not_of(" \t"));
            }
        }
    }
    // Cut to 254 bytes before escaping, so the cut cannot split an entity such as &amp;.
    std::string xml = "<CPUString>" + (cpu.empty() ? std::string("Unknown") : XmlEscape(cpu.substr(0, 254))) +
                      "</CPUString>\n";
    const long pages = ::sysconf(_SC_PHYS_PAGES);
    const long pageSize = ::sysconf(_SC_PAGESIZE);
    // sysconf gives -1 on failure, which ends as 0 here. The product is taken in 64 bits: 4194304
    // pages of 4096 bytes shift down to 16384.
    const unsigned long long bytes =
        pages > 0 && pageSize > 0 ? static_cast<unsigned long long>(pages) * static_cast<unsigned long long>(pageSize) : 0;
    // The element says KB but has always carried MiB; the statistics server reads it so.
    xml += fmt::format("<RAMKB>{}</RAMKB>\n", static_cast<int32_t>(bytes >> 20));
    std::string os = GetOSString();
    bool wine = false;
    if (os.find("(W)") != std::string::npos) {
        wine = true;
        // Takes the marker off the end character by character: "Linux (W)" becomes "Linux " with
        // its blank kept.
        while (!os.empty() && (os.back() == '(' || os.back() == 'W' || os.back() == ')')) {
            os.pop_back();
        }
    }
    xml += "<OSString>" + XmlEscape(os) + "</OSString>\n";
    if (wine) {
        xml += "<Wine>Yes</Wine>\n";
    }
    return xml;
}

// Gives the round trip in milliseconds, or -1 for all other outcomes, the value latencyMs also
// starts with in sUsageReportInput. The reason for a failure is found only in the log.
int32_t CTwconnectApp::Ping(std::string_view address)
{
    sEchoResult r = SendIcmpEcho(address, std::chrono::milliseconds(1000));
    switch (r.status) {
    case eEchoStatus::Success:
        m_log.LogInformation("Ping Results: Round Trip Time: {}ms", r.rttMs);
        return r.rttMs;
    case eEchoStatus::BadAddress:
        m_log.LogInformation("Ping Failed - bad address: {}", address);
        return -1;
    case eEchoStatus::NotPermitted:
        m_log.LogInformation("Ping Failed - unable to open icmp file handle error: {}", r.error);
        return -1;
    case eEchoStatus::TimedOut:
        m_log.LogInformation("Ping Results: Ping error reply: {} - Request Timed Out.", 11010);
        return -1;
    case eEchoStatus::TtlExpired:
    case eEchoStatus::NetUnreachable:
    case eEchoStatus::HostUnreachable:
        // These three share one log text; the number tells them apart: 11013 for an expired TTL,
        // 11002 for the network, 11003 for the host.
        m_log.LogInformation("Ping Results: Ping error reply: {} from {}",
                             r.status == eEchoStatus::TtlExpired       ? 11013
                             : r.status == eEchoStatus::NetUnreachable ? 11002
                                                                       : 11003,
                             r.from);
        return -1;
    case eEchoStatus::Error:
        break;
    }
    m_log.LogInformation("Ping failed: Error: {} - {}", r.error, std::strerror(r.error));
    return -1;
}

} // namespace tw
