#include "watchlist/engine/WatchlistLineRouter.h"

#include "client_framework/marketdata/L1DataStore.h"
#include "client_framework/marketdata/L2DataStore.h"
#include "watchlist/engine/WatchlistDoc.h"

namespace tw::watchlist {

using namespace tw::marketdata;

namespace {

std::string_view WithoutLineEnd(std::string_view line)
{
    while (!line.empty() && (line.back() == '\n' || line.back() == '\r')) {
        line.remove_suffix(1);
    }
    return line;
}

} // namespace

void CWatchlistLineRouter::SetConnections(IClientConnection* level1, IClientConnection* lookup)
{
    m_level1 = level1;
    m_lookup = lookup;
    m_doc.SetLookupConnection(lookup);
}

int CWatchlistLineRouter::OnLevel1Line(std::string_view line)
{
    line = WithoutLineEnd(line);
    if (line.empty()) {
        return 0;
    }
    switch (line.front()) {
    case 'Q':
        m_store.OnUpdate(line);
        break;
    case 'P':
        m_store.OnSummary(line);
        break;
    case 'F':
        m_store.OnFundamental(line);
        break;
    case 'R':
        m_store.OnRegional(line);
        break;
    case 'N':
        m_doc.OnHeadline(line);
        break;
    case 'T':
        if (m_level2 != nullptr) {
            m_level2->OnTimestamp(line);
        }
        break;
    case 'S':
        if (line.find("S,IP,") != std::string_view::npos) {
            m_store.SetConnection(m_level1);
            if (m_level1 != nullptr) {
                m_level1->Send("S,NEWSON\r\n");
            }
            m_doc.OnFeedReady();
            const std::string symbols = std::move(m_commandLineSymbols);
            m_commandLineSymbols.clear();
            return symbols.empty() ? 0 : m_doc.PlaceCommandLineSymbols(symbols);
        }
        break;
    case 'n':
        // "n,SYM": the feed does not know the symbol.
        if (line.size() > 2 && line[1] == ',') {
            m_doc.OnSymbolNotFound(std::string(line.substr(2)));
        }
        break;
    default: // the rest: not this router's
        break;
    }
    return 0;
}

void CWatchlistLineRouter::OnLookupLine(std::string_view line)
{
    line = WithoutLineEnd(line);
    bool complete = false;
    std::string reply;
    if (m_counts.OnLookupLine(line, complete, reply) && complete) {
        m_doc.OnCountsReply(reply);
    }
}

} // namespace tw::watchlist
