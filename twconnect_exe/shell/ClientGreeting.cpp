/*
 * Picks fields of the login server's comma-separated reply by position to build the client
 * greeting and the service login strings. The update functions later split those same texts,
 * replace the token and put them together again, so each of them depends on the field order its
 * build function wrote, and the two have to change together. An update that does not return
 * Updated leaves its text as it was.
 */
#include "twconnect_exe/shell/ClientGreeting.h"

#include "common/TextUtil.h"
#include "twconnect_exe/core/ProgramVersion.h"

#include <fmt/format.h>

namespace tw {

std::string BuildAddressLine(const ServerAddressLookup& lookup)
{
    std::string line = "S,IP,";
    for (int kind = 1; kind <= 13; ++kind) {
        if (kind == kServerMarketSummary) {
            continue;
        }
        // A kind without a host is not skipped, so the twelve entries keep their positions in the
        // line.
        sServerAddress address = lookup(kind);
        line += fmt::format("{} {},", address.host, address.port);
    }
    while (!line.empty() && line.back() == ',') {
        line.pop_back();
    }
    return line;
}

// A field past the end reads as empty instead of failing, so the builders also get through a short
// reply. The static string keeps the returned reference valid after the call.
const std::string& sLoginReply::Field(size_t i) const
{
    static const std::string empty;
    return i < fields.size() ? fields[i] : empty;
}

sLoginReply ParseLoginReply(std::string_view line)
{
    return sLoginReply{SplitFields(line, ',')};
}

std::string BuildClientGreeting(const std::string& addressLine, const sLoginReply& reply,
                                const std::string& level1Host, int level1Port)
{
    std::string text = addressLine;
    text += "\nS,CUST,";
    // The token, reply field 5, also lands at index 5 of this line: S, CUST, reply field 4, the
    // Level1 host and its port take 0 to 4. UpdateGreetingToken relies on that index.
    for (const std::string& field :
         {reply.Field(4), level1Host, std::to_string(level1Port), reply.Field(5), reply.Field(8), reply.Field(3),
          reply.Field(10), reply.Field(11), reply.Field(12), reply.Field(13)}) {
        text += field;
        text += ',';
    }
    return text;
}

sServiceLoginStrings BuildServiceLoginStrings(const sLoginReply& reply)
{
    const std::string& account = reply.Field(1);
    const std::string& token = reply.Field(5);
    sServiceLoginStrings s;
    s.level1 = fmt::format("L{},,{},TW{},\n", account, token, kProgramVersion);
    s.history = fmt::format("L{},{},{},TW{},{}", account, reply.Field(4), token, kProgramVersion, reply.Field(11));
    s.news = fmt::format("-L {},{}|", account, token);
    s.level2 = fmt::format("L{},,{},TW{},\n", account, token, kProgramVersion);
    s.marketSummary = fmt::format("M,{},{}", account, token);
    return s;
}

TokenUpdate UpdateGreetingToken(std::string& greeting, std::string_view token)
{
    std::vector<std::string> lines = SplitFields(greeting, '\n');
    if (lines.size() < 2) {
        return TokenUpdate::NotApplicable;
    }
    std::vector<std::string> fields = SplitFields(lines[1], ',');
    if (fields.size() < 6) {
        return TokenUpdate::Corrupted;
    }
    fields[5] = std::string(token);
    std::string joined;
    // The last field gets a comma too, which is how BuildClientGreeting ends the line.
    for (const auto& field : fields) {
        joined += field;
        joined += ',';
    }
    greeting = lines[0] + "\n" + joined;
    return TokenUpdate::Updated;
}

// The login strings are rebuilt from their formats, so an empty last field
// (an empty account value, or an empty token) is kept as a field rather than
// making a sound string look too short.
TokenUpdate UpdateQuoteLoginToken(std::string& text, std::string_view token)
{
    std::vector<std::string> f = SplitFieldsKeepTrailing(text, ',');
    if (f.size() < 4 || f[0].empty()) {
        return TokenUpdate::Corrupted;
    }
    // The account is f[0] without its leading "L". The version is this program's own, not the one
    // in the old text.
    text = fmt::format("L{},,{},TW{},\n", f[0].substr(1), token, kProgramVersion);
    return TokenUpdate::Updated;
}

TokenUpdate UpdateHistoryLoginToken(std::string& text, std::string_view token)
{
    std::vector<std::string> f = SplitFieldsKeepTrailing(text, ',');
    if (f.size() < 5 || f[0].empty()) {
        return TokenUpdate::Corrupted;
    }
    // f[1] and f[4] hold reply fields 4 and 11 from the build and are carried over unchanged.
    text = fmt::format("L{},{},{},TW{},{}", f[0].substr(1), f[1], token, kProgramVersion, f[4]);
    return TokenUpdate::Updated;
}

TokenUpdate UpdateNewsLoginToken(std::string& text, std::string_view token)
{
    std::vector<std::string> f = SplitFieldsKeepTrailing(text, ',');
    // "-L " takes three characters, so a shorter first field has no place for an account and
    // substr(3) could throw.
    if (f.size() < 2 || f[0].size() < 3) {
        return TokenUpdate::Corrupted;
    }
    text = fmt::format("-L {},{}|", f[0].substr(3), token);
    return TokenUpdate::Updated;
}

TokenUpdate UpdateMarketSummaryLoginToken(std::string& text, std::string_view token)
{
    std::vector<std::string> f = SplitFieldsKeepTrailing(text, ',');
    if (f.size() < 3) {
        return TokenUpdate::Corrupted;
    }
    text = fmt::format("M,{},{}", f[1], token);
    return TokenUpdate::Updated;
}

bool IsUsableToken(std::string_view token)
{
    // A "|" is refused because it ends the news login string. An empty token passes, and so does a
    // blank.
    for (char c : token) {
        auto u = static_cast<unsigned char>(c);
        if (c == ',' || c == '|' || u < 0x20 || u > 0x7E) {
            return false;
        }
    }
    return true;
}

std::optional<std::string> RebuildGreetingAddressLine(const std::string& greeting, const ServerAddressLookup& lookup)
{
    std::vector<std::string> lines = SplitFields(greeting, '\n');
    if (lines.size() < 2) {
        return std::nullopt;
    }
    // The "S,CUST," line is carried over as it is, so a token written earlier survives an address
    // change.
    return BuildAddressLine(lookup) + "\n" + lines[1];
}

} // namespace tw
