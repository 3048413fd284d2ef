// What the end-to-end test reads from twconnect's ports, without sockets:
// the greeting's server list and account line, history replies, the
// splitting of received bytes into lines or replies, and the bounded
// quote and depth lists. Pure functions and one small buffer class.
#pragma once

#include <array>
#include <cstddef>
#include <deque>
#include <string>
#include <string_view>
#include <vector>

namespace tw::diagnostics {

// One server of the greeting's "S,IP," line: its host as the line gives it
// (with the blank that follows it), its port and its server kind.
struct ServerInfo {
    std::string host;
    int port = 0;
    int kind = 0;
};

// The servers of a line beginning "S,IP," ("host port" items separated by
// ','), without the entries that carry no host, the host "0.0.0.0" or port 0.
std::vector<ServerInfo> ParseServerList(std::string_view line);

inline constexpr std::string_view kAccountParseError = "Error Parsing Account Services String";

// The account text shown for a line beginning "S,CUST,": service type, quote
// server, symbol limit, the enabled services sorted, account flags; the
// parse error text when the line holds fewer than fields 0 to 11.
std::string FormatAccountInfo(std::string_view line);

inline constexpr size_t kHistoryColumns = 10;
using HistoryRow = std::array<std::string, kHistoryColumns>;
inline constexpr std::string_view kUnknownHistoryError = "UNKNOWN HISTORY ERROR";

// The rows of a tick history reply in the order shown: newest first (by
// time stamp; rows of the same time in the reverse of the reply's order). Each line's comma-separated fields are kept as they
// are, empty ones included; field 2 is the time stamp and fields 3 to 11
// the other columns; a short line fills only the columns it has. An error
// reply (field 1 "E") gives one row: its text, or "UNKNOWN HISTORY ERROR".
// Text after the last line feed is not read.
std::vector<HistoryRow> ParseHistoryReply(std::string_view reply);
// True when the reply is the history server's error answer (field 1 "E"):
// the symbol has no history to show.
bool IsHistoryErrorReply(std::string_view reply);

// Collects the bytes of one connection and cuts them into units: lines
// (without their line feed; a carriage return stays) or, on the Lookup
// port, replies ending in "!ENDMSG!," (without the marker). An incomplete
// rest waits for more bytes; a rest that grows past the limit without a
// unit end is dropped (the caller logs it) so a peer cannot grow memory.
class CUnitSplitter {
public:
    static constexpr size_t kDefaultLimit = 1 << 20;
    static constexpr std::string_view kEndMarker = "!ENDMSG!,";

    explicit CUnitSplitter(bool replies, size_t limit = kDefaultLimit) : m_replies(replies), m_limit(limit) {}

    // Adds bytes; the units now complete, in order. overflowed is set when
    // an incomplete rest had to be dropped.
    std::vector<std::string> Add(std::string_view bytes, bool* overflowed = nullptr);
    const std::string& Pending() const { return m_pending; }

private:
    bool m_replies;
    size_t m_limit;
    std::string m_pending;
};

// The quote and depth lists hold at most kListLimit + 1 lines.
inline constexpr size_t kListLimit = 50;
// Streaming quotes: the first two lines stay on top, newer ones follow
// them newest first; beyond the limit the oldest (last) line goes.
void AddQuoteLine(std::deque<std::string>& list, std::string line);
// Depth lines: newest on top; beyond the limit the oldest (last) line goes.
void AddDepthLine(std::deque<std::string>& list, std::string line);

// True for a Level1 quote line: "Q,", "F,", "P,", "N," or 'n' first.
bool IsQuoteLine(std::string_view line);
// A quote of a watched symbol: a "Q,", "P," or "F," line (news lines and
// not-found answers are quote lines for the list, not quotes).
bool IsSymbolQuoteLine(std::string_view line);
// The feed's answer that it does not know the symbol: the letter ('n' on
// Level1, 'q' on Level2), a comma and the symbol.
bool IsNotFoundLine(std::string_view line, char letter, std::string_view symbol);

} // namespace tw::diagnostics
