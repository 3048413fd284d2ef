// Where the watchlist's lines from the connection manager go, without the
// window: quote, summary, fundamental and regional lines to the level 1
// store; live headlines and story-count replies to the document's news
// counts; the Level1 greeting ("S,IP,") hands the store its connection,
// turns live headlines on, watches every symbol and places the command
// line's symbols once; time lines go to the level 2 store when one is given.
// The frame owns one router and feeds it every line.
#pragma once

#include <string>
#include <string_view>

#include "client_framework/marketdata/ClientConnection.h"
#include "watchlist/engine/ZuvuMap.h"

namespace tw::marketdata {
class CL1DataStore;
class CL2DataStore;
} // namespace tw::marketdata

namespace tw::watchlist {

using namespace tw::marketdata;

class CWatchlistDoc;

class CWatchlistLineRouter {
public:
    CWatchlistLineRouter(CL1DataStore& store, CWatchlistDoc& doc) : m_store(store), m_doc(doc) {}

    void SetConnections(IClientConnection* level1, IClientConnection* lookup);
    // The level 2 store that follows the time lines (null: none).
    void SetLevel2Store(CL2DataStore* level2) { m_level2 = level2; }
    // The "-symbol" text, placed at the first greeting (then forgotten).
    void SetCommandLineSymbols(std::string symbols) { m_commandLineSymbols = std::move(symbols); }

    // One line, with or without its line end. Level1Line returns the number
    // of command-line symbols placed by a greeting (the window grows its grid
    // to that number + 3 rows), else 0.
    int OnLevel1Line(std::string_view line);
    void OnLookupLine(std::string_view line);

private:
    CL1DataStore& m_store;
    CWatchlistDoc& m_doc;
    CL2DataStore* m_level2 = nullptr;
    IClientConnection* m_level1 = nullptr;
    IClientConnection* m_lookup = nullptr;
    std::string m_commandLineSymbols;
    CZuvuCountsCollector m_counts;
};

} // namespace tw::watchlist
