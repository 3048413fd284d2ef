/*
 * Serves level 1 lines to feed sessions. A watch gives the session a quote stream of its own for
 * the symbol and a place in two orders: the due queue, from which Generate takes events by market
 * time, and the rotation, which LoadStep walks regardless of time. Schedule ties a watch to its
 * latest queue entry through dueStamp, so older entries can stay behind and are dropped when they
 * come up. A stream is always moved before CLevel1Encoder reads its state.
 */
#include "vendor_sim/Level1Server.h"

#include "vendor_sim/Level1Encoder.h"

#include <chrono>
#include <cmath>
#include <cstdlib>
#include <vector>

namespace tw::vsim {

CLevel1Server::CLevel1Server(CSimEventLoop& loop, CMarketModel& model, CSimClock& clock, sQuoteFeedConfig config)
    : CQuoteFeedServer(loop, "LEVEL1", model, clock, std::move(config))
{
}

void CLevel1Server::OnLoggedIn(sFeedSession& s)
{
    SendLine(s, "S,TOKEN," + config_.token);
    for (const auto& a : addresses_) {
        SendLine(s, "S,SERVER," + a.kind + "," + a.host + ":" + std::to_string(a.port));
    }
}

// Both lines use one reading of the clock, so they cannot fall on different days around midnight.
void CLevel1Server::SendSnapshot(sLevel1Session& s, const std::string& symbol, sWatch& w)
{
    (void)symbol;
    const sSimSymbol& sym = w.stream->Symbol();
    const SimTime now = clock_.Now();
    SendLine(s, CLevel1Encoder::Fundamental(sym, model_.Fundamentals(sym, DayOf(now)), DayOf(now)));
    SendLine(s, CLevel1Encoder::Summary(sym, w.stream->State(), now, w.regional));
}

// The first character is the verb and the rest the symbol, so line must not be empty: substr(1)
// would throw. Repeating a watch makes no new stream and skips the limit check. Before streaming
// starts a watch is only recorded; OnStreamStarted sends its snapshot.
void CLevel1Server::OnFeedCommand(sFeedSession& base, const std::string& line)
{
    auto& s = static_cast<sLevel1Session&>(base);
    const char verb = line[0];
    const std::string symbol = line.substr(1);
    if (symbol.empty()) {
        return;
    }
    if (verb == 'r') {
        // The entry in s.due stays behind until Generate finds no watch for it. The rotation must
        // be rebuilt, as LoadStep indexes the map by its symbols and a stale one would add a watch
        // without a stream.
        s.watches.erase(symbol);
        RebuildRotation(s, s.watches);
        return;
    }
    if (verb != 'w' && verb != 'g') {
        return; // not a level 1 command; it is in the command log all the same
    }
    const sSimSymbol* sym = model_.Universe().Find(symbol);
    if (sym == nullptr) {
        SendLine(s, CLevel1Encoder::NotFound(symbol));
        return;
    }
    auto it = s.watches.find(symbol);
    if (it == s.watches.end()) {
        if (AtLimit(s)) {
            SendLine(s, "S,SYMBOL LIMIT REACHED," + symbol);
            return;
        }
        sWatch w;
        w.stream = std::make_unique<CQuoteStream>(model_, *sym, clock_.Now());
        it = s.watches.emplace(symbol, std::move(w)).first;
        Schedule(s, symbol, it->second, clock_.Now());
        RebuildRotation(s, s.watches);
    }
    // Only switched on here: a later w for the same symbol keeps the regional quotes.
    if (verb == 'g') {
        it->second.regional = true;
    }
    if (s.streaming) {
        SendSnapshot(s, symbol, it->second);
    }
}

void CLevel1Server::OnStreamStarted(sFeedSession& base)
{
    auto& s = static_cast<sLevel1Session&>(base);
    const SimTime now = clock_.Now();
    for (auto& [symbol, w] : s.watches) {
        // Watches made before the stream start from now, not from then.
        w.stream = std::make_unique<CQuoteStream>(model_, w.stream->Symbol(), now);
        // The new stamp replaces the one from the time of the watch, so the old queue entry no
        // longer matches.
        Schedule(s, symbol, w, now);
        SendSnapshot(s, symbol, w);
    }
}

// Reads the machine's clock, not the market's clock_. The remainder is the time since midnight
// UTC: 1.5 seconds after it gives 1500000.
int64_t CLevel1Server::WallMicrosOfDay()
{
    const auto sinceEpoch = std::chrono::duration_cast<std::chrono::microseconds>(
        std::chrono::system_clock::now().time_since_epoch());
    return sinceEpoch.count() % (86400LL * 1000000);
}

// Needed whenever a stream is made or replaced or its queue entry is taken; without a current
// entry Generate does not visit the watch.
void CLevel1Server::Schedule(sLevel1Session& s, const std::string& symbol, sWatch& w, SimTime now)
{
    // A stream with no event in sight is looked at again a minute of market
    // time later rather than on every tick.
    SimTime time = w.stream->PeekTime();
    if (time == CQuoteStream::kNever) {
        time = now + kMicrosPerMinute;
    }
    w.dueStamp = s.due.Enter(symbol, time);
}

// budget limits lines, not events: a change that encodes to nothing costs none. If it runs out
// partway through a watch, Schedule enters the watch at its still pending event and a later call
// carries on there.
void CLevel1Server::Generate(sFeedSession& base, SimTime now, size_t budget)
{
    auto& s = static_cast<sLevel1Session&>(base);
    // Only the watches whose next event has come are visited, earliest
    // first, so a line goes out as soon after its event as the tick allows
    // however many symbols are watched.
    std::string symbol;
    uint64_t stamp = 0;
    // The tick's lines go out together once all are made; trades are
    // stamped just before that, so a stamp is the time its line left and
    // not the time it was made (making the others can take a while).
    std::vector<std::string> lines;
    std::vector<size_t> trades;
    while (budget > 0 && s.due.TakeDue(now, symbol, stamp)) {
        const auto it = s.watches.find(symbol);
        if (it == s.watches.end() || it->second.dueStamp != stamp) {
            continue; // unwatched, or entered again since
        }
        sWatch& w = it->second;
        sQuoteChange change;
        while (budget > 0 && w.stream->PeekTime() <= now && w.stream->Next(change)) {
            std::string line = CLevel1Encoder::Change(w.stream->Symbol(), w.stream->State(), change, w.regional);
            if (!line.empty()) {
                if (config_.stampSendTime && change.kind == sQuoteChange::Trade) {
                    // Positions, not pointers, because lines may reallocate as it grows.
                    // Corrections carry g42 too but are not listed, so they keep their own times.
                    trades.push_back(lines.size());
                }
                lines.push_back(std::move(line));
                --budget;
            }
        }
        Schedule(s, symbol, w, now);
    }
    if (!trades.empty()) {
        const int64_t sent = WallMicrosOfDay();
        for (size_t i : trades) {
            CLevel1Encoder::StampTradeTime(lines[i], sent);
        }
    }
    for (const std::string& line : lines) {
        SendLine(s, line);
    }
}

// Returns 1 when a line went out, otherwise 0. The tries are bounded, 14 for three symbols, so it
// ends even if no stream yields a line. The due queue is not touched; Generate reads the stream's
// time afresh when the entry comes up.
size_t CLevel1Server::LoadStep(sFeedSession& base)
{
    auto& s = static_cast<sLevel1Session&>(base);
    if (s.rotation.empty()) {
        return 0;
    }
    // Each symbol in turn gives its next event, whatever its time.
    for (size_t attempt = 0; attempt < 2 * s.rotation.size() + 8; ++attempt) {
        const std::string& symbol = s.rotation[s.next++ % s.rotation.size()];
        sWatch& w = s.watches[symbol];
        sQuoteChange change;
        if (!w.stream->Next(change)) {
            continue;
        }
        std::string line = CLevel1Encoder::Change(w.stream->Symbol(), w.stream->State(), change, w.regional);
        if (!line.empty()) {
            SendLine(s, line);
            return 1;
        }
    }
    return 0;
}

size_t CLevel1Server::WatchCount(const sFeedSession& s) const
{
    return static_cast<const sLevel1Session&>(s).watches.size();
}

// Returns true for a TRADE with bad arguments too, with the error in reply. words must hold at
// least one word.
bool CLevel1Server::OnControl(const std::vector<std::string>& words, const std::string& rest, std::string& reply)
{
    if (words[0] != "TRADE") {
        return CQuoteFeedServer::OnControl(words, rest, reply);
    }
    if (words.size() < 4 || words.size() > 5) {
        reply = "ERR usage: TRADE LEVEL1 <symbol> <price> [size]\n";
        return true;
    }
    char* end = nullptr;
    const double price = std::strtod(words[3].c_str(), &end);
    // The negated comparison also turns away NaN; infinity fails the upper limit.
    if (*end != '\0' || !(price >= 0.0) || price > 1e9) {
        reply = "ERR price must be a number from 0 to 1000000000\n";
        return true;
    }
    unsigned long size = 100;
    if (words.size() == 5) {
        size = std::strtoul(words[4].c_str(), &end, 10);
        // strtoul accepts a minus sign and wraps the value, so the sign is checked apart. The
        // upper limit also keeps size within the uint32_t cast below.
        if (*end != '\0' || words[4][0] == '-' || size == 0 || size > 1000000000UL) {
            reply = "ERR size must be a whole number from 1 to 1000000000\n";
            return true;
        }
    }
    size_t count = 0;
    for (auto& [id, sp] : sessions_) {
        auto& s = static_cast<sLevel1Session&>(*sp);
        const auto w = s.watches.find(words[2]);
        if (s.dead || !s.conn->Open() || w == s.watches.end()) {
            continue;
        }
        const sSimSymbol& symbol = w->second.stream->Symbol();
        // Rounded because 0.29 times 100 comes out just under 29 in floating point, and a plain
        // cast would give 28.
        const int64_t scaled = std::llround(price * static_cast<double>(CMarketModel::PriceScale(symbol)));
        sQuoteChange change;
        w->second.stream->InjectTrade(scaled, static_cast<uint32_t>(size), clock_.Now(), change);
        const std::string line =
            CLevel1Encoder::Change(symbol, w->second.stream->State(), change, w->second.regional);
        if (!line.empty()) {
            SendLine(s, line);
            FlushFrames(s);
            ++count;
        }
    }
    // Counts sessions sent to, so a symbol nobody watches still answers OK, with sent=0.
    reply = "OK sent=" + std::to_string(count) + "\n";
    return true;
}

} // namespace tw::vsim
