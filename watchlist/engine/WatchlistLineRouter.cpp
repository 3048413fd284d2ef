/*
 * Takes lines from the connections, strips their line ends and passes what they carry to the
 * document and its live side. SetConnections has to come before the greeting, because the greeting
 * sends on level1 and requests story counts through lookup.
 */
#include "watchlist/engine/WatchlistLineRouter.h"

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
    m_doc.Live().SetLookupConnection(lookup);
}

int CWatchlistLineRouter::OnSystemLine(std::string_view line)
{
    line = WithoutLineEnd(line);
    if (line.find("S,IP,") == std::string_view::npos) {
        return 0;
    }
    if (m_level1 != nullptr) {
        m_level1->Send("S,NEWSON\r\n");
    }
    m_doc.Live().OnFeedReady();
    // Taken out and cleared before they are placed, so a second greeting finds none and returns 0;
    // the explicit clear is needed because a moved-from string has unspecified content.
    const std::string symbols = std::move(m_commandLineSymbols);
    m_commandLineSymbols.clear();
    return symbols.empty() ? 0 : m_doc.PlaceCommandLineSymbols(symbols);
}

void CWatchlistLineRouter::OnHeadline(std::string_view line)
{
    m_doc.Live().OnHeadline(WithoutLineEnd(line));
}

void CWatchlistLineRouter::OnNotFound(std::string_view line)
{
    // "n,SYM": the feed does not know the symbol.
    line = WithoutLineEnd(line);
    // "n,XYZ" gives "XYZ"; a bare "n," is dropped, as it names no symbol.
    if (line.size() > 2 && line[1] == ',') {
        m_doc.OnSymbolNotFound(std::string(line.substr(2)));
    }
}

void CWatchlistLineRouter::OnLookupLine(std::string_view line)
{
    line = WithoutLineEnd(line);
    bool complete = false;
    std::string reply;
    if (m_counts.OnLookupLine(line, complete, reply) && complete) {
        m_doc.Live().OnCountsReply(reply);
    }
}

} // namespace tw::watchlist
