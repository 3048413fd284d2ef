// The texts built from the login server's reply: the two-line client greeting
// that every local Level1 and Level2 connection receives ("S,IP," line, "\n",
// "S,CUST," line) and the login string of each vendor service (quote,
// history, news, depth, market summary), plus their rewrite when the quote
// server announces a new account token.
//
// Pure text functions: no store, no logging. The callers keep the results in
// secure memory (they carry the token).
#pragma once

#include "twconnect_exe/core/FeedIds.h"

#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace tw {

// "S,IP," and, for kinds 1 to 13 except 11, "host port," each; the trailing
// "," removed.
std::string BuildAddressLine(const ServerAddressLookup& lookup);

// The login reply "Ready:I,..." split into fields; valid with 15 or more.
struct sLoginReply {
    std::vector<std::string> fields;
    bool IsValid() const { return fields.size() >= 15; }
    const std::string& Field(size_t i) const;
};
sLoginReply ParseLoginReply(std::string_view line);

// The greeting: address line, "\n", "S,CUST," line (ends with ",").
std::string BuildClientGreeting(const std::string& addressLine, const sLoginReply& reply,
                                const std::string& level1Host, int level1Port);

struct sServiceLoginStrings {
    std::string level1;        // kind 15
    std::string history;       // kind 9
    std::string news;          // kind 13
    std::string level2;        // kind 16
    std::string marketSummary; // kind 11
};
sServiceLoginStrings BuildServiceLoginStrings(const sLoginReply& reply);

// Result of rewriting one text with a new token.
enum class TokenUpdate { Updated, NotApplicable, Corrupted };

// Greeting: NotApplicable with fewer than two lines, Corrupted when the
// "S,CUST," line has fewer than 6 fields; otherwise field 5 becomes the token.
TokenUpdate UpdateGreetingToken(std::string& greeting, std::string_view token);
// Service login strings; Corrupted when too short (text left unchanged).
TokenUpdate UpdateQuoteLoginToken(std::string& text, std::string_view token);
TokenUpdate UpdateHistoryLoginToken(std::string& text, std::string_view token);
TokenUpdate UpdateNewsLoginToken(std::string& text, std::string_view token);
TokenUpdate UpdateMarketSummaryLoginToken(std::string& text, std::string_view token);

// A token fit to be put into the greeting and the login strings: no field or
// line separators.
bool IsUsableToken(std::string_view token);

// The greeting with its first line rebuilt from the current addresses; none
// when the greeting has fewer than two lines.
std::optional<std::string> RebuildGreetingAddressLine(const std::string& greeting, const ServerAddressLookup& lookup);

} // namespace tw
