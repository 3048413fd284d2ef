/*
 * Turns the texts twconnect sends into rows and units for display and keeps the shown lists
 * bounded. CUnitSplitter is the one part with state: it holds an unfinished tail between calls.
 * The parsers and line tests work on the text they are given, and input they cannot use yields
 * fewer rows, a fixed error text or false.
 */
#include "diagnostics/engine/TestReplies.h"

#include "common/TextUtil.h"
#include "diagnostics/engine/DiagnosticsConstants.h"

#include <algorithm>

namespace tw::diagnostics {

std::vector<ServerInfo> ParseServerList(std::string_view line)
{
    std::vector<ServerInfo> servers;
    constexpr std::string_view kPrefix = "S,IP,";
    if (line.substr(0, kPrefix.size()) != kPrefix) {
        return servers;
    }
    std::string text(line.substr(kPrefix.size()));
    if (text.empty() || text.back() != '\n') {
        text += '\n';
    }
    size_t fieldStart = 0;
    size_t portStart = 0;
    int position = 0;
    for (size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        if (c == ' ') {
            portStart = i + 1;
        } else if (c == ',' || c == '\n') {
            // An item without a blank has no host: all of it is the port.
            const size_t hostEnd = std::max(portStart, fieldStart);
            // The host keeps its blank, which is why the test below compares with a text that ends
            // in one. From "alpha 5009,beta 0" the first item gives "alpha " and 5009; the second
            // is dropped for its port 0.
            ServerInfo server;
            server.host = text.substr(fieldStart, hostEnd - fieldStart);
            server.port = AtoiText(std::string_view(text).substr(hostEnd, i - hostEnd));
            // The position counts dropped items too, since the kind depends on an item's place in
            // the line.
            server.kind = ServerKindAt(position++);
            if (!server.host.empty() && server.host != "0.0.0.0 " && server.port != 0) {
                servers.push_back(std::move(server));
            }
            fieldStart = i + 1;
            portStart = i + 1;
            if (c == '\n') {
                break;
            }
        }
    }
    return servers;
}

std::string FormatAccountInfo(std::string_view line)
{
    std::string_view body = line;
    while (!body.empty() && (body.back() == '\n' || body.back() == '\r')) {
        body.remove_suffix(1);
    }
    // twconnect sends fields 0 to 11, each followed by ",".
    const std::vector<std::string> f = SplitFields(body, ',');
    if (f.size() < 12) {
        return std::string(kAccountParseError);
    }
    std::vector<std::string> words = SplitFields(f[8], ' ');
    // Doubled blanks give empty words, which would print as lines with only a tab.
    std::erase(words, std::string());
    std::stable_sort(words.begin(), words.end());
    std::string text = "ServiceType: " + f[2] + "\r\n";
    text += "Quote Server: " + f[3] + ":" + f[4] + "\r\n";
    text += "Max Symbols: " + f[10] + "\r\n";
    text += "Enabled Services and Exchanges:\r\n";
    for (const std::string& word : words) {
        text += "\t" + word + "\r\n";
    }
    text += "Account Flags: " + f[11] + "\r\n";
    return text;
}

std::vector<HistoryRow> ParseHistoryReply(std::string_view reply)
{
    std::vector<HistoryRow> rows;
    size_t at = 0;
    while (true) {
        const size_t end = reply.find('\n', at);
        // Only lines ended by a line feed count; a rest without one is ignored.
        if (end == std::string_view::npos) {
            break;
        }
        std::string_view line = reply.substr(at, end - at);
        at = end + 1;
        if (!line.empty() && line.back() == '\r') {
            line.remove_suffix(1);
        }
        const std::vector<std::string> f = SplitFields(line, ',');
        if (f.size() < 2) {
            continue;
        }
        HistoryRow row;
        if (f[1] == "E") {
            row[0] = f.size() > 2 && !f[2].empty() ? f[2] : std::string(kUnknownHistoryError);
            rows.push_back(std::move(row));
            break;
        }
        // Columns start at field 2; a short line fills only the first ones, and fields beyond
        // kHistoryColumns are ignored.
        for (size_t c = 0; c < kHistoryColumns && c + 2 < f.size(); ++c) {
            row[c] = f[c + 2];
        }
        rows.push_back(std::move(row));
    }
    // Newest on top whichever way the reply runs (twconnect sends ticks
    // newest first unless asked otherwise): the time stamps are ISO texts.
    std::reverse(rows.begin(), rows.end());
    std::stable_sort(rows.begin(), rows.end(), [](const HistoryRow& a, const HistoryRow& b) { return a[0] > b[0]; });
    return rows;
}

std::vector<std::string> CUnitSplitter::Add(std::string_view bytes, bool* overflowed)
{
    if (overflowed != nullptr) {
        *overflowed = false;
    }
    m_pending.append(bytes);
    std::vector<std::string> units;
    const std::string_view separator = m_replies ? kEndMarker : std::string_view("\n");
    size_t start = 0;
    while (true) {
        // The kept tail is searched again, so a separator split between two calls is found. In
        // line mode "A\r\nB" returns "A\r" and keeps "B"; a later "C\n" returns "BC".
        const size_t found = m_pending.find(separator, start);
        if (found == std::string::npos) {
            break;
        }
        units.emplace_back(m_pending, start, found - start);
        start = found + separator.size();
    }
    m_pending.erase(0, start);
    // The limit applies to the unfinished tail alone; units completed in the same call are still
    // returned.
    if (m_pending.size() > m_limit) {
        m_pending.clear();
        if (overflowed != nullptr) {
            *overflowed = true;
        }
    }
    return units;
}

// The first two lines keep their place and newer ones go right under them: a, b, c plus d becomes
// a, b, d, c. As the end is dropped only above kListLimit, the list can hold kListLimit + 1 lines.
void AddQuoteLine(std::deque<std::string>& list, std::string line)
{
    if (list.size() > kListLimit) {
        list.pop_back();
    }
    if (list.size() >= 2) {
        list.insert(list.begin() + 2, std::move(line));
    } else {
        list.push_back(std::move(line));
    }
}

void AddDepthLine(std::deque<std::string>& list, std::string line)
{
    if (list.size() > kListLimit) {
        list.pop_back();
    }
    list.push_front(std::move(line));
}

// Looks at the first line alone and, unlike ParseHistoryReply, accepts it without a line end.
bool IsHistoryErrorReply(std::string_view reply)
{
    const std::string_view line = reply.substr(0, reply.find_first_of("\r\n"));
    const std::vector<std::string> f = SplitFields(line, ',');
    return f.size() >= 2 && f[1] == "E";
}

// A leading 'n' counts without a comma, the capital letters only with one, so "Name" is no quote
// line.
bool IsQuoteLine(std::string_view line)
{
    if (line.empty()) {
        return false;
    }
    if (line[0] == 'n') {
        return true;
    }
    return line.size() >= 2 && line[1] == ',' && (line[0] == 'Q' || line[0] == 'F' || line[0] == 'P' || line[0] == 'N');
}

bool IsSymbolQuoteLine(std::string_view line)
{
    return line.size() >= 2 && line[1] == ',' && (line[0] == 'Q' || line[0] == 'F' || line[0] == 'P');
}

// The symbol must match exactly, case included: "n,XYZ,\r\n" is cut to "n,XYZ", whose 5 characters
// equal the symbol's 3 plus 2, while "n,XYZW" fails. The length test comes first and so covers the
// reads of line[0] and line[1].
bool IsNotFoundLine(std::string_view line, char letter, std::string_view symbol)
{
    while (!line.empty() && (line.back() == '\r' || line.back() == '\n' || line.back() == ',')) {
        line.remove_suffix(1);
    }
    return line.size() == symbol.size() + 2 && line[0] == letter && line[1] == ',' && line.substr(2) == symbol;
}

} // namespace tw::diagnostics
