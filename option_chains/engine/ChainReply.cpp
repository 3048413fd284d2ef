#include "option_chains/engine/ChainReply.h"

#include <algorithm>

namespace tw {

bool IsChainSymbolField(std::string_view field)
{
    return !field.empty() && field.find_first_of("\r\n\t: ,") == std::string_view::npos;
}

ChainReplyKind ChainReplyKindOf(std::string_view line)
{
    if (line.empty() || line.find("!ERROR") != std::string_view::npos ||
        line.find("NO_DATA") != std::string_view::npos) {
        return ChainReplyKind::Empty;
    }
    return line.find("!ENDMSG!") != std::string_view::npos ? ChainReplyKind::End : ChainReplyKind::Data;
}

sChainReply ParseChainReply(std::string_view line, std::string_view securityType)
{
    sChainReply reply;
    reply.kind = ChainReplyKindOf(line);
    if (reply.kind != ChainReplyKind::Data) {
        return reply;
    }
    // The fields are read in place: a chain of tens of thousands of symbols
    // is copied once, symbol by symbol, into its list. Every comma ends a
    // field (an empty one counts); text after the last comma is one more.
    const int n = static_cast<int>(std::count(line.begin(), line.end(), ',')) + (line.back() != ',' ? 1 : 0);
    const bool options = securityType == "o" || securityType == "fo";
    if (options) {
        reply.callsRowCount = reply.putsRowCount = n + 1;
    } else if (securityType == "f" || securityType == "fs") {
        // Heading plus one row per field from 2 on; a line of fewer fields
        // still leaves the heading row.
        reply.callsRowCount = reply.putsRowCount = std::max(n - 1, 1);
    }
    // Room for every field on the calls' side at once, and for the rest on
    // the puts' side at the separator: no list grows field by field.
    reply.calls.reserve(static_cast<size_t>(std::max(n - 2, 0)));
    std::vector<std::string>* side = &reply.calls;
    size_t start = 0;
    for (int i = 0; i < n; ++i) {
        const size_t comma = std::min(line.find(',', start), line.size());
        const std::string_view field = line.substr(start, comma - start);
        start = comma + 1;
        if (i < 2) {
            continue;
        }
        if (IsChainSymbolField(field)) {
            side->emplace_back(field);
        } else if (!reply.separator && field.find(':') != std::string_view::npos) {
            // The grids end at the separator: heading plus the fields before
            // it, and heading plus the fields after it. Only the first one
            // divides: a later ":" field is skipped like any other non-symbol
            // field, so every put keeps a row inside the puts grid.
            reply.separator = true;
            reply.callsRowCount = i - 1;
            reply.putsRowCount = n - i;
            side = &reply.puts;
            side->reserve(static_cast<size_t>(n - i - 1));
        }
    }
    return reply;
}

} // namespace tw
