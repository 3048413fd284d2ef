// Reading a chain reply line of the Lookup port: "LookupChains,LC," and the
// vendor's comma-separated chain text - the call symbols, one field with
// ":", the put symbols (futures kinds: symbols only) - or the end line
// ("!ENDMSG!") or an empty result ("NO_DATA", "!ERROR"). Qt-free.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace tw {

enum class ChainReplyKind { Empty, End, Data };

struct sChainReply {
    ChainReplyKind kind = ChainReplyKind::Empty;
    std::vector<std::string> calls; // every symbol before the separator
    std::vector<std::string> puts;  // every symbol after it
    int callsRowCount = -1;         // rows the grids get, heading included;
    int putsRowCount = -1;          // -1: left as they are
    bool separator = false;         // a ":" field was met
};

// What a reply line is, from a look at its text alone (no field is read).
ChainReplyKind ChainReplyKindOf(std::string_view line);

// A field that names a symbol: not empty, and none of CR, LF, tab, ":",
// blank or comma.
bool IsChainSymbolField(std::string_view field);

// The reply for a security type ("o", "fo" with calls and puts; "f", "fs"
// symbols only; any other type places symbols but leaves the row counts).
sChainReply ParseChainReply(std::string_view line, std::string_view securityType);

} // namespace tw
