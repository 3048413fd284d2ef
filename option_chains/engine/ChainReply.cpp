#include "option_chains/engine/ChainReply.h"

#include "client_framework/PriceText.h"

#include <algorithm>

namespace tw {

bool IsChainSymbolField(std::string_view field)
{
    return !field.empty() && field.find_first_of("\r\n\t: ,") == std::string_view::npos;
}

sChainReply ParseChainReply(std::string_view line, std::string_view securityType)
{
    sChainReply reply;
    if (line.empty() || line.find("!ERROR") != std::string_view::npos ||
        line.find("NO_DATA") != std::string_view::npos) {
        return reply;
    }
    if (line.find("!ENDMSG!") != std::string_view::npos) {
        reply.kind = ChainReplyKind::End;
        return reply;
    }
    reply.kind = ChainReplyKind::Data;
    std::vector<std::string> fields;
    SplitByComma(std::string(line), fields);
    const int n = static_cast<int>(fields.size());
    const bool options = securityType == "o" || securityType == "fo";
    if (options) {
        reply.callsRowCount = reply.putsRowCount = n + 1;
    } else if (securityType == "f" || securityType == "fs") {
        // Heading plus one row per field from 2 on; a line of fewer fields
        // still leaves the heading row.
        reply.callsRowCount = reply.putsRowCount = std::max(n - 1, 1);
    }
    std::vector<std::string>* side = &reply.calls;
    for (int i = 2; i < n; ++i) {
        const std::string& field = fields[static_cast<size_t>(i)];
        if (IsChainSymbolField(field)) {
            side->push_back(field);
        } else if (!reply.separator && field.find(':') != std::string::npos) {
            // The grids end at the separator: heading plus the fields before
            // it, and heading plus the fields after it. Only the first one
            // divides: a later ":" field is skipped like any other non-symbol
            // field, so every put keeps a row inside the puts grid.
            reply.separator = true;
            reply.callsRowCount = i - 1;
            reply.putsRowCount = n - i;
            side = &reply.puts;
        }
    }
    return reply;
}

} // namespace tw
