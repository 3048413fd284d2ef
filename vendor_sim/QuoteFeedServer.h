// CQuoteFeedServer: what the level 1 and level 2 quote servers share.
//
// A connection starts in text mode: CR/LF-terminated lines. A login line
// ("L" account ",," token "," version ",") is answered with numbered "S,"
// lines (plus what the derived server adds); "son" starts the data stream:
// the server sends "S,BINARY_HEADER1,COMPRESSION_TYPE1" ended by one LF
// only, and from the next byte on only frames (CFrameWriter). Every frame
// begins with a sequence line "S,n," whose number rises by one per frame;
// the numbers continue those of the text phase. The compression is LZ4
// when the client sent "eLZ4", zlib otherwise, unless the configuration
// forces one. While streaming, a 'T' line goes out every real second, news
// ('N') now and then while the client has news on ("n"; "N" turns it off),
// and the derived server's data as the market clock passes its events.
// "x" ends the connection.
//
// Load mode (config loadCount > 0): instead of following the clock, the
// server sends loadCount data lines for the watched symbols as fast as the
// connection takes them, then prints and keeps a "LOAD DONE" report (its
// seconds run from the release of the first load bytes). The load starts
// once the watch count has stayed the same for loadSettleMs; it is made (up to
// 64 MiB or one second of making) before any of it is written, so the
// reader's rate is not limited by the generator. With a load rate the
// updates leave at that pace instead, each in a frame of its own (the
// trickle of a quiet market, where nothing shares a frame or a send).
//
// Control commands (besides the base's): K, RAW, RAWBYTES, SEQSKIP,
// NEWS [symbol] (a headline, naming the symbol when one is given),
// DROP <server> MIDFRAME; see OnControl.
#pragma once

#include "vendor_sim/FrameWriter.h"
#include "vendor_sim/MarketModel.h"
#include "vendor_sim/SimClock.h"
#include "vendor_sim/SimServer.h"

#include <chrono>
#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace tw::vsim {

class CLiveNews;

struct sQuoteFeedConfig {
    int symbolLimit = -1;            // watches per connection; negative: no limit
    bool forceCompression = false;   // use `compression` whatever the client asks
    eCompression compression = eCompression::Zlib;
    uint64_t loadCount = 0;          // load mode when above 0
    int loadSettleMs = 500;          // the watch count stays the same this long before the load
    int loadRate = 0;                // updates a second, each in a frame of its own; 0: as fast as possible
    std::string token;               // announced in "S,TOKEN,"
    bool requireLogin = false;       // logins must carry `token`; "son" needs a login
    bool stampSendTime = false;      // level 1 trades carry the real time they were sent
    int newsIntervalMs = 15000;      // 0: news only on request
    size_t maxLinesPerTick = 20000;  // per connection, bounds the work of one tick
    CLiveNews* liveNews = nullptr;   // where live news lines are kept for their stories
};

class CQuoteFeedServer : public CSimServer {
public:
    CQuoteFeedServer(CSimEventLoop& loop, std::string name, CMarketModel& model, CSimClock& clock,
                     sQuoteFeedConfig config);

    void Tick() override;
    bool OnControl(const std::vector<std::string>& words, const std::string& rest, std::string& reply) override;
    std::string StatusLine() const override;

protected:
    using SteadyTime = std::chrono::steady_clock::time_point;

    struct sFeedSession {
        virtual ~sFeedSession() = default;
        CSimConnection* conn = nullptr;
        bool dead = false;       // closed or closing: nothing more is sent
        bool loggedIn = false;
        bool streaming = false;
        bool newsOn = true;      // until the client says "N"
        bool lz4Requested = false;
        uint64_t seq = 0;
        CFrameWriter frames;
        SteadyTime lastTimestamp{};
        SteadyTime lastNews{};
        // Load mode.
        uint64_t loadSent = 0;
        bool loadDraining = false;
        bool loadReported = false;
        SteadyTime loadStart{};      // when the load's first bytes were released
        size_t loadWatches = 0;       // the watch count last seen before the start
        SteadyTime loadWatchesSince{};
        uint64_t loadFrames = 0;
        uint64_t loadPayload = 0;
        uint64_t wireAtLoadStart = 0;
        uint64_t frameCount = 0;
        uint64_t payloadBytes = 0;
        // The watched symbols in a fixed order: load mode's turn and the
        // news picks go round it.
        std::vector<std::string> rotation;
        size_t next = 0;
    };

    virtual std::unique_ptr<sFeedSession> NewSession() = 0;
    // Extra text lines after a successful login.
    virtual void OnLoggedIn(sFeedSession& /*s*/) {}
    // A command the base does not know ('w', 'r', 'g', 'm'...).
    virtual void OnFeedCommand(sFeedSession& s, const std::string& line) = 0;
    // The stream just started: send what the watches made before it.
    virtual void OnStreamStarted(sFeedSession& s) = 0;
    // Sends the data of every event up to the market time `now`, at most
    // `budget` lines.
    virtual void Generate(sFeedSession& s, SimTime now, size_t budget) = 0;
    // Load mode: sends the next data line(s); returns how many (0: nothing
    // to send, e.g. no watches yet).
    virtual size_t LoadStep(sFeedSession& s) = 0;
    virtual size_t WatchCount(const sFeedSession& s) const = 0;

    void OnAccepted(CSimConnection& conn) override;
    void OnLine(CSimConnection& conn, const std::string& line) override;
    void OnClosed(CSimConnection& conn) override;
    std::string LoggedText(const std::string& line) const override;

    // A line to the client: in a frame while streaming, as text before.
    void SendLine(sFeedSession& s, const std::string& line);
    void FlushFrames(sFeedSession& s);
    bool AtLimit(const sFeedSession& s) const;
    // A headline about the symbol, or about one of the watched symbols in turn.
    void SendNews(sFeedSession& s, const std::string& symbol = {});
    void SendControlLine(sFeedSession& s, const std::string& kLine);
    // The session's watched symbols (the keys of its watch map) as its rotation.
    template <class Watches>
    static void RebuildRotation(sFeedSession& s, const Watches& watches)
    {
        s.rotation.clear();
        for (const auto& entry : watches) {
            s.rotation.push_back(entry.first);
        }
    }

    CMarketModel& model_;
    CSimClock& clock_;
    sQuoteFeedConfig config_;
    std::map<uint64_t, std::unique_ptr<sFeedSession>> sessions_;

private:
    // The symbol of a headline the client did not ask about: the session's
    // watches in turn, or any symbol of the universe when it watches none.
    std::string NewsSymbol(const sFeedSession& s);
    void StartStream(sFeedSession& s);
    void RunLoad(sFeedSession& s, SteadyTime now);
    uint64_t newsCounter_ = 0;
    uint64_t newsPick_ = 0;
    std::string lastLoadReport_;
};

} // namespace tw::vsim
