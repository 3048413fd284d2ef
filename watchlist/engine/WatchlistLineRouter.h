// The watchlist's own lines from the connection manager, without the
// window. The framework's line step feeds the level 1 and level 2 stores
// and calls the frame's hook of each line; the frame hands this class what
// is the watchlist's own: live headlines and story-count replies go to the
// document's news counts, "n,SYM" marks the symbol's rows invalid, and the
// Level1 greeting ("S,IP,") turns live headlines on, watches every symbol
// and places the command line's symbols once. The frame owns one.
#pragma once

#include <string>
#include <string_view>

#include "client_framework/marketdata/ClientConnection.h"
#include "watchlist/engine/ZuvuMap.h"

namespace tw::watchlist {

using namespace tw::marketdata;

class CWatchlistDoc;

class CWatchlistLineRouter {
public:
    explicit CWatchlistLineRouter(CWatchlistDoc& doc) : m_doc(doc) {}

    void SetConnections(IClientConnection* level1, IClientConnection* lookup);
    // The "-symbol" text, placed at the first greeting (then forgotten).
    void SetCommandLineSymbols(std::string symbols) { m_commandLineSymbols = std::move(symbols); }

    // One line, with or without its line end. OnSystemLine returns the
    // number of command-line symbols placed by a greeting (the window grows
    // its grid to that number + 3 rows), else 0.
    int OnSystemLine(std::string_view line);
    void OnHeadline(std::string_view line);
    void OnNotFound(std::string_view line);
    void OnLookupLine(std::string_view line);

private:
    CWatchlistDoc& m_doc;
    IClientConnection* m_level1 = nullptr;
    IClientConnection* m_lookup = nullptr;
    std::string m_commandLineSymbols;
    CZuvuCountsCollector m_counts;
};

} // namespace tw::watchlist
