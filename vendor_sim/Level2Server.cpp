/*
 * Holds one depth stream per watched symbol in each session and sends what the streams yield as
 * encoded lines. A watch creates the stream and enters its next change in the session's due queue.
 * Generate takes the due symbols, sends their changes up to the market clock and enters them
 * again, while LoadStep ignores clock and queue and goes round the rotation. The parts must be
 * kept in step: a new stream needs Schedule, and a watch added or removed needs RebuildRotation.
 */
#include "vendor_sim/Level2Server.h"

#include "vendor_sim/Level2Encoder.h"

namespace tw::vsim {

CLevel2Server::CLevel2Server(CSimEventLoop& loop, CMarketModel& model, CSimClock& clock, sQuoteFeedConfig config)
    : CQuoteFeedServer(loop, "LEVEL2", model, clock, std::move(config))
{
}

void CLevel2Server::SendSnapshot(sLevel2Session& s, const std::string& symbol)
{
    // The symbol must already be watched with its stream made, as operator[] would otherwise add a
    // watch whose stream is null. Watches are made just for symbols the universe knows, so the
    // lookup below is not tested.
    const auto& stream = s.watches[symbol].stream;
    const sSimSymbol* sym = model_.Universe().Find(symbol);
    for (const auto& c : stream->Snapshot()) {
        SendLine(s, CLevel2Encoder::Change(*sym, c));
    }
}

void CLevel2Server::OnFeedCommand(sFeedSession& base, const std::string& line)
{
    auto& s = static_cast<sLevel2Session&>(base);
    const char verb = line[0];
    // The line must have at least one character, since substr(1) throws on an empty one.
    const std::string arg = line.substr(1);
    if (arg.empty()) {
        return;
    }
    if (verb == 'm') {
        const sMarketMaker* m = CSymbolUniverse::FindMarketMaker(arg);
        SendLine(s, CLevel2Encoder::MarketMaker(arg, m ? m->name : ""));
        return;
    }
    if (verb == 'r') {
        // The symbol's entry stays in the due queue; Generate drops it when it comes up and finds
        // no watch.
        s.watches.erase(arg);
        RebuildRotation(s, s.watches);
        return;
    }
    if (verb != 'w') {
        return;
    }
    const sSimSymbol* sym = model_.Universe().Find(arg);
    if (sym == nullptr || sym->book == eBookKind::None) {
        SendLine(s, CLevel2Encoder::NotFound(arg));
        return;
    }
    // Watching a symbol again keeps its stream, does not count against the limit and just sends a
    // new summary.
    if (s.watches.count(arg) == 0) {
        if (AtLimit(s)) {
            SendLine(s, "S,SYMBOL LIMIT REACHED," + arg);
            return;
        }
        sDepthWatch& w = s.watches[arg];
        w.stream = std::make_unique<CDepthStream>(model_, *sym, clock_.Now());
        Schedule(s, arg, w);
        RebuildRotation(s, s.watches);
    }
    // Before streaming starts the watch is merely recorded; OnStreamStarted sends its summary
    // later.
    if (s.streaming) {
        SendSnapshot(s, arg);
    }
}

void CLevel2Server::OnStreamStarted(sFeedSession& base)
{
    auto& s = static_cast<sLevel2Session&>(base);
    const SimTime now = clock_.Now();
    for (auto& [symbol, w] : s.watches) {
        // The stream is made anew at the current market time, so changes between the watch and the
        // start are not sent one by one. Schedule then stamps the watch again, which makes its
        // earlier queue entry stale.
        w.stream = std::make_unique<CDepthStream>(model_, *model_.Universe().Find(symbol), now);
        Schedule(s, symbol, w);
        SendSnapshot(s, symbol);
    }
}

void CLevel2Server::Schedule(sLevel2Session& s, const std::string& symbol, sDepthWatch& w)
{
    const SimTime time = w.stream->PeekTime();
    if (time != CDepthStream::kNever) {
        w.dueStamp = s.due.Enter(symbol, time);
    }
}

void CLevel2Server::Generate(sFeedSession& base, SimTime now, size_t budget)
{
    auto& s = static_cast<sLevel2Session&>(base);
    // Only the books whose next change has come are visited, earliest first.
    std::vector<sDepthChange> changes;
    std::string symbol;
    uint64_t stamp = 0;
    while (budget > 0 && s.due.TakeDue(now, symbol, stamp)) {
        const auto it = s.watches.find(symbol);
        // If a symbol was unwatched and watched again, its old entry may carry stamp 5 while the
        // watch holds 9; just the entry with 9 counts.
        if (it == s.watches.end() || it->second.dueStamp != stamp) {
            continue; // unwatched, or entered again since
        }
        CDepthStream& stream = *it->second.stream;
        const sSimSymbol* sym = model_.Universe().Find(symbol);
        while (budget > 0 && stream.PeekTime() <= now) {
            changes.clear();
            if (!stream.Next(changes)) {
                break;
            }
            for (const auto& c : changes) {
                SendLine(s, CLevel2Encoder::Change(*sym, c));
                // A batch from the stream is sent whole, even past the budget. With 1 left and 3
                // changes, all 3 go out and the budget stays at 0 instead of wrapping round.
                budget = budget > 0 ? budget - 1 : 0;
            }
        }
        // Also done when the budget ran out: the next change is then still due, so a later call
        // carries on from it.
        Schedule(s, symbol, it->second);
    }
}

// Returns the number of lines sent, or 0 when no watched book has a change left. The position in
// the rotation is kept in the session, so successive calls move on from book to book.
size_t CLevel2Server::LoadStep(sFeedSession& base)
{
    auto& s = static_cast<sLevel2Session&>(base);
    std::vector<sDepthChange> changes;
    // Each book in turn gives its next change, whatever its time.
    for (size_t attempt = 0; attempt < s.rotation.size(); ++attempt) {
        const std::string& symbol = s.rotation[s.next++ % s.rotation.size()];
        if (!s.watches[symbol].stream->Next(changes)) {
            continue;
        }
        const sSimSymbol* sym = model_.Universe().Find(symbol);
        for (const auto& c : changes) {
            SendLine(s, CLevel2Encoder::Change(*sym, c));
        }
        return changes.size();
    }
    return 0;
}

size_t CLevel2Server::WatchCount(const sFeedSession& s) const
{
    return static_cast<const sLevel2Session&>(s).watches.size();
}

} // namespace tw::vsim
