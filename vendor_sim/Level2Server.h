// CLevel2Server: the simulated level 2 (depth) server. Commands: "w" +
// symbol (watch the book: a summary of the whole book, then its changes as
// the market clock passes them), "r" + symbol (unwatch), "m" + market-maker
// id (answered "M," id "," name; the name is empty for an unknown id). A
// symbol without a book, or unknown, is answered "q," + symbol; a watch
// beyond the symbol limit "S,SYMBOL LIMIT REACHED," + symbol.
#pragma once

#include "vendor_sim/DepthStream.h"
#include "vendor_sim/DueQueue.h"
#include "vendor_sim/QuoteFeedServer.h"

#include <map>
#include <memory>
#include <string>
#include <vector>

namespace tw::vsim {

class CLevel2Server : public CQuoteFeedServer {
public:
    CLevel2Server(CSimEventLoop& loop, CMarketModel& model, CSimClock& clock, sQuoteFeedConfig config);

protected:
    struct sDepthWatch {
        std::unique_ptr<CDepthStream> stream;
        uint64_t dueStamp = 0; // of its entry in the session's due queue
    };
    struct sLevel2Session : sFeedSession {
        std::map<std::string, sDepthWatch> watches;
        CDueQueue due;
    };

    std::unique_ptr<sFeedSession> NewSession() override { return std::make_unique<sLevel2Session>(); }
    void OnFeedCommand(sFeedSession& s, const std::string& line) override;
    void OnStreamStarted(sFeedSession& s) override;
    void Generate(sFeedSession& s, SimTime now, size_t budget) override;
    size_t LoadStep(sFeedSession& s) override;
    size_t WatchCount(const sFeedSession& s) const override;

private:
    void SendSnapshot(sLevel2Session& s, const std::string& symbol);
    // Enters the book's next change in the session's due queue (a book with
    // no next change has none ever).
    static void Schedule(sLevel2Session& s, const std::string& symbol, sDepthWatch& w);
};

} // namespace tw::vsim
