/*
 * Carries a quote client's connection from its text login, through the switch to compressed
 * frames, to its close. OnLine changes the session held for the connection in sessions_, and Tick
 * then sends timestamps, news and either clock-driven data or the load. SendLine gathers lines
 * into a frame and FlushFrames hands it to the connection. One counter, seq, numbers both text
 * lines and frames, so the order of flushes and state changes matters. Closing only marks a
 * session dead; Tick erases it later.
 */
#include "vendor_sim/QuoteFeedServer.h"

#include "vendor_sim/LiveNews.h"

#include "vendor_sim/FeedValues.h"
#include "vendor_sim/Level1Encoder.h"
#include "vendor_sim/SimRandom.h"

#include <cstdio>

namespace tw::vsim {

namespace {

const size_t kLoadHighWater = 4u * 1024u * 1024u; // queued bytes that pause the load
const size_t kLiveHighWater = 16u * 1024u * 1024u; // queued bytes that pause live data
// At most this much of the load is made up front, and for at most this
// long, before the first of it is written; the rest is made as the link
// drains (a load meant to run for a long time starts all the same).
const size_t kPreparedLoad = 64u * 1024u * 1024u;
const std::chrono::milliseconds kPrepareTime(1000);

// Each entry must hold exactly one %s and no other conversion, because SendNews uses it as the
// snprintf format with a single string argument.
const char* const kHeadlines[] = {
    "%s reports quarterly results above estimates",
    "%s announces share repurchase program",
    "%s names new chief financial officer",
    "Analysts raise price target on %s",
    "%s to present at industry conference next week",
    "%s declares regular quarterly dividend",
    "%s shares active in early trading",
    "%s expands partnership with regional distributor",
    "%s files annual report with regulators",
    "%s completes acquisition of private competitor",
};

// Keeps empty fields, so positions stay fixed: "Lacc,,tok,1," gives "Lacc", "", "tok", "1" and "".
// An empty text gives one empty field, never an empty vector.
std::vector<std::string> SplitCommas(const std::string& text)
{
    std::vector<std::string> out;
    size_t start = 0;
    while (true) {
        size_t comma = text.find(',', start);
        out.push_back(text.substr(start, comma == std::string::npos ? std::string::npos : comma - start));
        if (comma == std::string::npos) {
            break;
        }
        start = comma + 1;
    }
    return out;
}

// Appends to out pair by pair, so after a false return it may already hold the bytes before the
// bad digit. "4b" becomes 4 * 16 + 11 = 75.
bool DecodeHex(const std::string& hex, std::string& out)
{
    if (hex.size() % 2 != 0) {
        return false;
    }
    auto nibble = [](char c) {
        if (c >= '0' && c <= '9') return c - '0';
        if (c >= 'a' && c <= 'f') return c - 'a' + 10;
        if (c >= 'A' && c <= 'F') return c - 'A' + 10;
        return -1;
    };
    for (size_t i = 0; i < hex.size(); i += 2) {
        int hi = nibble(hex[i]);
        int lo = nibble(hex[i + 1]);
        if (hi < 0 || lo < 0) {
            return false;
        }
        out.push_back(static_cast<char>(hi * 16 + lo));
    }
    return true;
}

} // namespace

CQuoteFeedServer::CQuoteFeedServer(CSimEventLoop& loop, std::string name, CMarketModel& model, CSimClock& clock,
                                   sQuoteFeedConfig config)
    : CSimServer(loop, std::move(name)), model_(model), clock_(clock), config_(std::move(config))
{
}

void CQuoteFeedServer::OnAccepted(CSimConnection& conn)
{
    auto s = NewSession();
    s->conn = &conn;
    sessions_[conn.Id()] = std::move(s);
}

void CQuoteFeedServer::OnClosed(CSimConnection& conn)
{
    auto it = sessions_.find(conn.Id());
    if (it != sessions_.end()) {
        it->second->dead = true; // erased in Tick, never under a caller's feet
    }
}

std::string CQuoteFeedServer::LoggedText(const std::string& line) const
{
    if (line.empty() || line[0] != 'L') {
        return line;
    }
    // The login's token is a credential: it never reaches a log in the clear.
    auto f = SplitCommas(line);
    // Field 2 is the token, as in OnLine's check: "Lacc,,tok,1," is logged as "Lacc,,****,1,". An
    // empty token stays empty, so the log shows that none was given.
    if (f.size() > 2 && !f[2].empty()) {
        f[2] = "****";
    }
    std::string out;
    for (size_t i = 0; i < f.size(); ++i) {
        out += (i ? "," : "") + f[i];
    }
    return out;
}

void CQuoteFeedServer::SendLine(sFeedSession& s, const std::string& line)
{
    if (s.dead || !s.conn->Open()) {
        return;
    }
    if (!s.streaming) {
        s.conn->Send(line + "\r\n");
        return;
    }
    // Room for the sequence line a new frame starts with ("S," 20 digits ",").
    size_t needed = line.size() + (s.frames.Empty() ? 25 : 0);
    if (!s.frames.Fits(needed)) {
        FlushFrames(s);
    }
    if (s.frames.Empty()) {
        ++s.seq;
        s.frames.AddLine("S," + std::to_string(s.seq) + ",");
    }
    if (!s.frames.AddLine(line)) {
        std::fprintf(stderr, "%s: line of %zu bytes does not fit a frame; dropped\n", Name().c_str(), line.size());
    }
}

void CQuoteFeedServer::FlushFrames(sFeedSession& s)
{
    if (s.frames.Empty()) {
        return;
    }
    // Read before Flush takes the lines out. This is the size before compression, which the load
    // report sets beside the bytes on the wire.
    size_t payload = s.frames.PendingBytes();
    std::string bytes;
    if (!s.frames.Flush(bytes)) {
        std::fprintf(stderr, "%s: compression failed; frame dropped\n", Name().c_str());
        return;
    }
    s.frameCount++;
    s.payloadBytes += payload;
    if (!s.dead) {
        s.conn->Send(bytes);
    }
}

bool CQuoteFeedServer::AtLimit(const sFeedSession& s) const
{
    return config_.symbolLimit >= 0 && WatchCount(s) >= static_cast<size_t>(config_.symbolLimit);
}

void CQuoteFeedServer::SendControlLine(sFeedSession& s, const std::string& kLine)
{
    // The order counts: SendLine drops everything for a dead session, so the line must be sent and
    // flushed before dead is set. CloseAfterFlush comes last so that queued bytes still leave.
    SendLine(s, kLine);
    FlushFrames(s);
    s.dead = true;
    s.conn->CloseAfterFlush();
}

void CQuoteFeedServer::OnLine(CSimConnection& conn, const std::string& line)
{
    auto it = sessions_.find(conn.Id());
    if (it == sessions_.end() || it->second->dead) {
        return;
    }
    sFeedSession& s = *it->second;
    if (line[0] == 'L') {
        auto f = SplitCommas(line);
        // Four fields guarantee that f[2], read next, exists; f[0] must hold more than the "L"
        // itself. The token is compared only when requireLogin is set.
        bool wellFormed = f.size() >= 4 && f[0].size() > 1;
        if (!wellFormed || (config_.requireLogin && f[2] != config_.token)) {
            std::fprintf(stderr, "%s: login refused on connection %llu\n", Name().c_str(),
                         static_cast<unsigned long long>(conn.Id()));
            SendControlLine(s, "K,notauthorized");
            return;
        }
        if (!s.loggedIn) {
            s.loggedIn = true;
            OnLoggedIn(s);
            SendLine(s, "S," + std::to_string(++s.seq) + ",LOGIN ACCEPTED");
        }
        return;
    }
    if (line == "son") {
        if (config_.requireLogin && !s.loggedIn) {
            SendControlLine(s, "K,notauthorized");
            return;
        }
        if (!s.streaming) {
            StartStream(s);
        }
        return;
    }
    if (line == "eLZ4") {
        // Before the stream this only records the wish, which StartStream reads. During it, the
        // lines gathered so far are flushed under the old compression before the switch.
        s.lz4Requested = true;
        if (s.streaming && !config_.forceCompression) {
            FlushFrames(s);
            s.frames.SetCompression(eCompression::Lz4);
        }
        return;
    }
    if (line == "n") {
        s.newsOn = true;
        return;
    }
    if (line == "N") {
        s.newsOn = false;
        return;
    }
    if (line == "x") {
        FlushFrames(s);
        s.dead = true;
        s.conn->CloseAfterFlush();
        return;
    }
    if (line == "aALL" || line == "cL2") {
        return; // accepted; every client gets all data of its watches anyway
    }
    OnFeedCommand(s, line);
}

void CQuoteFeedServer::StartStream(sFeedSession& s)
{
    // Goes out as plain text because streaming is still false, with a number from the counter the
    // frames use. If the login used only number 1, this is 2 and the first frame opens with
    // "S,3,".
    SendLine(s, "S," + std::to_string(++s.seq) + ",STREAM START");
    // Exactly one terminator byte: the first frame starts right after it.
    s.conn->Send("S,BINARY_HEADER1,COMPRESSION_TYPE1\n");
    s.streaming = true;
    eCompression c = config_.forceCompression ? config_.compression
                                              : (s.lz4Requested ? eCompression::Lz4 : eCompression::Zlib);
    // Set before the first line is gathered, so that the first frame already uses it. A forced
    // compression overrides the client's eLZ4.
    s.frames.SetCompression(c);
    auto now = std::chrono::steady_clock::now();
    s.lastTimestamp = now;
    s.lastNews = now;
    SendLine(s, FeedValues::TimestampLine(clock_.Now()));
    OnStreamStarted(s);
    FlushFrames(s);
}

std::string CQuoteFeedServer::NewsSymbol(const sFeedSession& s)
{
    // Company news names a company's equity: a watched option stands for its
    // underlying's company, and indices have none.
    const CSymbolUniverse& universe = model_.Universe();
    auto company = [&](const std::string& symbol) -> const sSimSymbol* {
        const sSimSymbol* sym = universe.Find(symbol);
        if (sym != nullptr && sym->kind == eSecurityKind::Option) {
            sym = universe.Find(sym->root);
        }
        return sym != nullptr && sym->kind == eSecurityKind::Equity ? sym : nullptr;
    };
    ++newsPick_;
    // The pick moves on with each call and is shared by the server's sessions. With three watches
    // and newsPick_ at 4 the indexes tried are 1, 2, 0, and the first that leads to an equity
    // wins.
    for (size_t i = 0; i < s.rotation.size(); ++i) {
        if (const sSimSymbol* sym = company(s.rotation[(newsPick_ + i) % s.rotation.size()])) {
            return sym->symbol;
        }
    }
    const auto& all = universe.Symbols();
    for (size_t i = 0; i < all.size(); ++i) {
        // Also reached when the watches lead to no equity, such as indices only. The factor
        // spreads successive picks over the universe: with 100 symbols, pick 1 starts at 19 and
        // pick 2 at 38, and each then goes on by one until an equity turns up.
        const sSimSymbol& sym = all[(newsPick_ * 7919 + i) % all.size()];
        if (sym.kind == eSecurityKind::Equity) {
            return sym.symbol;
        }
    }
    return all[newsPick_ * 7919 % all.size()].symbol;
}

void CQuoteFeedServer::SendNews(sFeedSession& s, const std::string& named)
{
    std::string symbol = named.empty() ? NewsSymbol(s) : named;
    const sSimSymbol* sym = model_.Universe().Find(symbol);
    // The counter rises here and the id below uses the new value, so the first headline gets
    // 20000001. The seed does not depend on the time.
    CSimRandom rng(SeedOf(model_.Seed(), HashText(Name()), ++newsCounter_));
    char headline[256];
    std::snprintf(headline, sizeof headline, kHeadlines[rng.Range(0, std::size(kHeadlines) - 1)],
                  sym ? sym->name.c_str() : symbol.c_str());
    const std::string id = std::to_string(20000000 + newsCounter_);
    if (config_.liveNews != nullptr) {
        config_.liveNews->Add(id, {symbol, sym ? sym->name : symbol, headline});
    }
    SendLine(s, CLevel1Encoder::News("TWN", id, symbol, clock_.Now(), headline));
}

void CQuoteFeedServer::RunLoad(sFeedSession& s, SteadyTime now)
{
    // Draining is the last phase but is tested first, so no further line is made once the load is
    // complete. The report waits until the queue is empty, and loadReported limits it to one per
    // session.
    if (s.loadDraining) {
        FlushFrames(s);
        if (!s.loadReported && s.conn->Pending() == 0) {
            s.loadReported = true;
            double secs = std::chrono::duration<double>(now - s.loadStart).count();
            char buf[256];
            std::snprintf(buf, sizeof buf, "LOAD DONE %s lines=%llu frames=%llu payload=%llu wire=%llu seconds=%.3f",
                          Name().c_str(), static_cast<unsigned long long>(s.loadSent),
                          static_cast<unsigned long long>(s.frameCount - s.loadFrames),
                          static_cast<unsigned long long>(s.payloadBytes - s.loadPayload),
                          static_cast<unsigned long long>(s.conn->BytesSent() - s.wireAtLoadStart), secs);
            lastLoadReport_ = buf;
            std::printf("%s\n", buf);
            std::fflush(stdout);
        }
        return;
    }
    const size_t watches = WatchCount(s);
    if (watches == 0) {
        return;
    }
    if (s.loadStart == SteadyTime{}) {
        // The load starts once the watches have settled, so every watched
        // symbol takes part from its first line on.
        if (watches != s.loadWatches) {
            // Any change of the count restarts the wait: with 500 ms, a watch added after 400 ms
            // puts the start off to 900 ms or later.
            s.loadWatches = watches;
            s.loadWatchesSince = now;
            return;
        }
        if (now - s.loadWatchesSince < std::chrono::milliseconds(config_.loadSettleMs)) {
            return;
        }
        FlushFrames(s); // the snapshots are not part of the load
        s.loadFrames = s.frameCount;
        s.loadPayload = s.payloadBytes;
        // Bytes still queued from before the load count as sent here, so the wire figure in the
        // report covers the load alone.
        s.wireAtLoadStart = s.conn->BytesSent() + s.conn->Pending();
        // The unpaced load leaves loadStart at zero, which makes the preparing block further down
        // run in this same call and set it.
        if (config_.loadRate > 0) {
            s.loadStart = now;
        }
    }
    if (config_.loadRate > 0) {
        // Paced: the updates due by now, each flushed as a frame of its own.
        const double elapsed = std::chrono::duration<double>(now - s.loadStart).count();
        // The added 1 sends the first update at once: at 100 a second, 26 are due after 0.25 s.
        // Due counts from the start of the load, so a later tick catches up on what a full queue
        // held back.
        const auto due = std::min<uint64_t>(config_.loadCount,
                                            static_cast<uint64_t>(elapsed * config_.loadRate) + 1);
        while (s.loadSent < due && s.conn->Pending() < kLoadHighWater && !s.dead) {
            if (LoadStep(s) == 0) {
                break;
            }
            ++s.loadSent;
            FlushFrames(s);
        }
        if (s.loadSent >= config_.loadCount) {
            s.loadDraining = true;
        }
        return;
    }
    if (s.loadStart == SteadyTime{}) {
        // The load is made before any of it leaves, so that what reads it
        // is measured against the link alone, not against the generator.
        s.conn->Hold(true);
        const auto prepareEnd = std::chrono::steady_clock::now() + kPrepareTime;
        for (size_t step = 1; s.loadSent < config_.loadCount && s.conn->Pending() < kPreparedLoad && !s.dead;
             ++step) {
            const size_t n = LoadStep(s);
            if (n == 0) {
                break;
            }
            s.loadSent += n;
            // The clock is read only every 1024 steps to keep its cost low, so the time limit can
            // be overrun by up to that many steps.
            if (step % 1024 == 0 && std::chrono::steady_clock::now() >= prepareEnd) {
                break;
            }
        }
        // The partly filled frame joins the prepared bytes, and the time is taken just before the
        // release. A set loadStart also keeps this block from running again.
        FlushFrames(s);
        s.loadStart = std::chrono::steady_clock::now();
        s.conn->Hold(false);
    }
    size_t steps = 0;
    // Tops up the queue tick by tick. After a large preparation nothing is added until the link
    // has drained it below kLoadHighWater.
    while (s.loadSent < config_.loadCount && s.conn->Pending() < kLoadHighWater && steps < config_.maxLinesPerTick &&
           !s.dead) {
        size_t n = LoadStep(s);
        if (n == 0) {
            break;
        }
        s.loadSent += n;
        steps += n;
    }
    if (s.loadSent >= config_.loadCount) {
        s.loadDraining = true;
        FlushFrames(s);
    }
}

void CQuoteFeedServer::Tick()
{
    for (auto it = sessions_.begin(); it != sessions_.end();) {
        // A dead session whose connection is still open is kept, as its last bytes may not have
        // left yet.
        if (it->second->dead && !it->second->conn->Open()) {
            it = sessions_.erase(it);
        } else {
            ++it;
        }
    }
    CSimServer::Tick();
    const auto real = std::chrono::steady_clock::now();
    const SimTime now = clock_.Now();
    for (auto& [id, sp] : sessions_) {
        sFeedSession& s = *sp;
        if (s.dead || !s.streaming) {
            continue;
        }
        if (real - s.lastTimestamp >= std::chrono::seconds(1)) {
            s.lastTimestamp = real;
            SendLine(s, FeedValues::TimestampLine(now));
        }
        if (s.newsOn && config_.newsIntervalMs > 0 &&
            real - s.lastNews >= std::chrono::milliseconds(config_.newsIntervalMs)) {
            s.lastNews = real;
            SendNews(s);
        }
        if (config_.loadCount > 0) {
            RunLoad(s, real);
        } else if (s.conn->Pending() < kLiveHighWater) {
            // A slow reader gets no new data while 16 MiB are queued; a later tick calls Generate
            // again with a later market time.
            Generate(s, now, config_.maxLinesPerTick);
        }
        FlushFrames(s);
    }
}

bool CQuoteFeedServer::OnControl(const std::vector<std::string>& words, const std::string& rest, std::string& reply)
{
    const std::string& verb = words[0];
    size_t count = 0;
    // Runs fn for each session that can still be sent to and counts it for the reply. fn may mark
    // a session dead, since its entry stays in the map until Tick.
    auto live = [&](auto&& fn) {
        for (auto& [id, sp] : sessions_) {
            if (!sp->dead && sp->conn->Open()) {
                fn(*sp);
                ++count;
            }
        }
    };
    if (verb == "K" && words.size() >= 3) {
        live([&](sFeedSession& s) { SendControlLine(s, "K," + words[2]); });
    } else if (verb == "RAW") {
        live([&](sFeedSession& s) {
            SendLine(s, rest);
            FlushFrames(s);
        });
    } else if (verb == "RAWBYTES" && words.size() >= 3) {
        std::string bytes;
        if (!DecodeHex(words[2], bytes)) {
            reply = "ERR bad hex\n";
            return true;
        }
        live([&](sFeedSession& s) {
            // Raw bytes bypass the frame writer, so the lines gathered earlier must go first to
            // keep their place ahead of them.
            FlushFrames(s);
            s.conn->Send(bytes);
        });
    } else if (verb == "SEQSKIP" && words.size() >= 3) {
        uint64_t n = std::strtoull(words[2].c_str(), nullptr, 10);
        live([&](sFeedSession& s) {
            // The gathered frame already carries its number and leaves with it; the gap shows in
            // the next one. At seq 7 with n 5, the next frame is numbered 13.
            FlushFrames(s);
            s.seq += n;
        });
    } else if (verb == "NEWS") {
        const std::string symbol = words.size() >= 3 ? words[2] : std::string();
        // The symbol goes between the line's ":" and "," separators.
        if (symbol.find_first_of(",:|") != std::string::npos) {
            reply = "ERR a news symbol cannot hold \",\", \":\" or \"|\"\n";
            return true;
        }
        live([&](sFeedSession& s) {
            if (s.streaming && s.newsOn) {
                SendNews(s, symbol);
                FlushFrames(s);
            }
        });
    } else if (verb == "DROP" && words.size() >= 3 && words[2] == "MIDFRAME") {
        live([&](sFeedSession& s) {
            // Something must be there to cut, so an empty frame first gets a timestamp line.
            if (s.frames.Empty()) {
                SendLine(s, FeedValues::TimestampLine(clock_.Now()));
            }
            std::string frame;
            s.frames.Flush(frame);
            // Half a frame, header included when it is long enough: the
            // reader is left holding an incomplete frame.
            s.conn->Send(std::string_view(frame).substr(0, std::max<size_t>(1, frame.size() / 2)));
            s.dead = true;
            s.conn->CloseAfterFlush();
        });
    } else {
        // Also takes the verbs above when they lack arguments, such as K with only two words.
        return CSimServer::OnControl(words, rest, reply);
    }
    reply = "OK sent=" + std::to_string(count) + "\n";
    return true;
}

std::string CQuoteFeedServer::StatusLine() const
{
    size_t streaming = 0, watches = 0;
    for (const auto& [id, s] : sessions_) {
        if (!s->dead && s->streaming) {
            ++streaming;
        }
        watches += s->dead ? 0 : WatchCount(*s);
    }
    std::string line = CSimServer::StatusLine() + " streaming=" + std::to_string(streaming) +
                       " watches=" + std::to_string(watches);
    if (!lastLoadReport_.empty()) {
        line += " last=\"" + lastLoadReport_ + "\"";
    }
    return line;
}

} // namespace tw::vsim
