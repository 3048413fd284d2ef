// The news entry of every plain symbol of a watchlist: whether a live
// headline named it, how many stories it has today, and its latest headline.
// The document creates the entries (and resets their flag); the operations
// here only update them: story-count replies from the Lookup port raise
// counts (they never go down), live headline lines ('N') raise them by one.
#pragma once

#include <map>
#include <memory>
#include <string>
#include <string_view>

#include "client_framework/marketdata/ClientConnection.h"

namespace tw::watchlist {

using namespace tw::marketdata;

class CZuvuMap {
public:
    struct ZUVU {
        int newStory = 0;
        int storyCount = 0;
        std::string headline;
    };

    // Adds an entry {0, 0, ""} or, when the symbol has one, clears its flag.
    void AddOrReset(const std::string& symbol);
    ZUVU* Find(std::string_view symbol);
    const ZUVU* Find(std::string_view symbol) const;
    int HasNewStory(std::string_view symbol) const;
    void RemoveAll() { m_entries.clear(); }
    size_t GetCount() const { return m_entries.size(); }

    // "NSC,<symbols>,x,,<yyyymmdd>,LZuvuCounts\r\n" for the ":"-joined symbols;
    // symbols a request cannot carry are left out (with a log line). Empty
    // when no symbol is left.
    static std::string BuildCountsRequest(std::string_view symbols, int year, int month, int day);
    // Sends the request for today's local date; nothing when no symbol is left.
    void RequestCounts(std::string_view symbols, IClientConnection* lookup) const;
    // Applies a complete story-count reply (XML); a malformed one changes nothing.
    void OnCountsReply(std::string_view xml);
    // Applies one live headline line; returns the symbols it updated, each
    // followed by ",".
    std::string OnHeadline(std::string_view line);

private:
    std::map<std::string, ZUVU, std::less<>> m_entries;
};

// Collects the lines of a story-count reply from the Lookup connection: data
// lines "LZuvuCounts,LN,<text>" until the line holding "!ENDMSG!". A reply
// growing past kMaxReplyBytes is dropped with a log line.
class CZuvuCountsCollector {
public:
    static constexpr size_t kMaxReplyBytes = 1024 * 1024;

    // False for a line that is not part of a story-count reply. True
    // otherwise; complete is set (and reply filled) when the reply ended.
    bool OnLookupLine(std::string_view line, bool& complete, std::string& reply);

private:
    std::string m_text;
    bool m_overflow = false;
};

} // namespace tw::watchlist
