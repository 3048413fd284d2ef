// The simulated market summary server (server kind 11): one request line per
// connection,
//   "<login>,5,<market>,<type>"          five-minute snapshot
//   "<login>,e,<market>,<type>,<date>"   end-of-day summary
//   "<login>,f,<market>,<type>,<date>"   fundamental summary
// (market: a listed market id or empty for all; type: a security type id,
// 1 equities or 6 indices, or empty for both; date: YYYYMMDD or empty for
// the market's current day). The answer is one message: an 8-byte
// little-endian header (2 unused bytes, type, compression, payload length)
// and the payload, then the close. A summary is a file message (type 21,
// compression 2: zlib) of comma-separated lines, the first line naming the
// columns; a request that cannot be read gets a text message (type 18).
// Prices come from the market model: the daily bars, the fundamentals and
// the reference price at the last five-minute mark. Building a summary
// walks the whole universe, so it runs on a worker thread (at most
// kMaxPending at once; more requests are told the server is busy) and the
// answer is sent from Tick; the event loop and the other servers go on
// meanwhile.
#pragma once

#include "vendor_sim/MarketModel.h"
#include "vendor_sim/SimClock.h"
#include "vendor_sim/SimServer.h"

#include <future>
#include <map>
#include <string>

namespace tw::vsim {

class CMarketSummaryServer : public CSimServer {
public:
    static constexpr unsigned char kTextMessage = 18;
    static constexpr unsigned char kFileMessage = 21;
    static constexpr unsigned char kZlib = 2;
    static constexpr size_t kMaxPending = 4;

    CMarketSummaryServer(CSimEventLoop& loop, CMarketModel& model, const CSimClock& clock);

    ~CMarketSummaryServer() override;

    // The message answering one request line at market time now (the
    // clock's time when not given). Safe on any thread: the model guards
    // itself and the universe is read only.
    std::string Answer(const std::string& request, SimTime now);
    std::string Answer(const std::string& request) { return Answer(request, clock_.Now()); }
    // The file of a request before compression; false (and the reason) when
    // the request cannot be read.
    bool File(const std::string& request, SimTime now, std::string& csv, std::string& error);

    void Tick() override;

    static std::string Message(unsigned char type, unsigned char compression, const std::string& payload);

protected:
    void OnAccepted(CSimConnection&) override {}
    void OnLine(CSimConnection& conn, const std::string& line) override;
    std::string LoggedText(const std::string& line) const override;

private:
    CMarketModel& model_;
    const CSimClock& clock_;
    std::map<uint64_t, std::future<std::string>> pending_; // connection id -> answer
};

} // namespace tw::vsim
