// CLevel1Server: the simulated level 1 quote server. Commands: "w" + symbol
// (watch: 'F' fundamentals, then the 'P' summary, then 'U' updates and
// trade corrections as the market clock passes them), "g" + symbol (the
// same with every market center's regional quote), "r" + symbol (unwatch).
// An unknown symbol is answered "n," + symbol; a watch beyond the symbol
// limit "S,SYMBOL LIMIT REACHED," + symbol. After a login it announces its
// token ("S,TOKEN,") and the addresses of the other servers ("S,SERVER,",
// e.g. the level 2 server as "MBO"). With stampSendTime, live trades carry
// the real UTC time of day they were framed in place of their market time.
//
// Control command (besides the feed server's): TRADE LEVEL1 <symbol> <price>
// [size] puts a regular-session trade at that price (size 100 by default)
// into every watch of the symbol and sends it as the usual update line.
#pragma once

#include "vendor_sim/DueQueue.h"
#include "vendor_sim/QuoteFeedServer.h"
#include "vendor_sim/QuoteStream.h"

#include <string>
#include <vector>

namespace tw::vsim {

struct sServerAddress {
    std::string kind; // "MBO", "MSS", "NSV", "CHS", "OPT", "SYM", ...
    std::string host;
    int port = 0;
};

class CLevel1Server : public CQuoteFeedServer {
public:
    CLevel1Server(CSimEventLoop& loop, CMarketModel& model, CSimClock& clock, sQuoteFeedConfig config);

    // Addresses announced after a login, in the order added.
    void AnnounceServer(const sServerAddress& address) { addresses_.push_back(address); }
    bool OnControl(const std::vector<std::string>& words, const std::string& rest, std::string& reply) override;

protected:
    struct sWatch {
        std::unique_ptr<CQuoteStream> stream;
        bool regional = false;
        uint64_t dueStamp = 0; // of its entry in the session's due queue
    };
    struct sLevel1Session : sFeedSession {
        std::map<std::string, sWatch> watches;
        CDueQueue due;
    };

    std::unique_ptr<sFeedSession> NewSession() override { return std::make_unique<sLevel1Session>(); }
    void OnLoggedIn(sFeedSession& s) override;
    void OnFeedCommand(sFeedSession& s, const std::string& line) override;
    void OnStreamStarted(sFeedSession& s) override;
    void Generate(sFeedSession& s, SimTime now, size_t budget) override;
    size_t LoadStep(sFeedSession& s) override;
    size_t WatchCount(const sFeedSession& s) const override;

private:
    void SendSnapshot(sLevel1Session& s, const std::string& symbol, sWatch& w);
    // Enters the watch's next event time in the session's due queue.
    static void Schedule(sLevel1Session& s, const std::string& symbol, sWatch& w, SimTime now);
    // The real time of day (UTC) in microseconds, for stamped trades.
    static int64_t WallMicrosOfDay();

    std::vector<sServerAddress> addresses_;
};

} // namespace tw::vsim
