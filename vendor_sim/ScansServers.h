// The scans services of the simulated vendor.
//
// CScansLoginServer (server kind 10 of the login host's address list): on
// accept it sends exactly 22 bytes and closes: each octet of the scans
// server's address as "%03d" scrambled and followed by ".", in the group
// order of common/LoginScramble.h, then the port as "%06d" scrambled, with
// no line end. It reads nothing.
//
// CScansServer (lines end "\n"): the first line must be the login
// "L<login id>,real_time,<token>,<version>" with a token the simulator
// issued (CIssuedTokens), else the connection is closed. Then:
//   server: "S,SCANS PROTOCOL,1"
//   "aTYPE"      -> "S,TYPE,EXCHANGE,Exchanges", "S,TYPE,FIELD,Fields",
//                   "S,TYPE,OPERATOR,Conditions"
//   "aEXCHANGE"  -> "S,EXCHANGE,0,ALL" and "S,EXCHANGE,<id>,<short name>"
//                   per market that lists a symbol
//   "aFIELD"     -> "S,FIELD,<id>,<name>" (kScanFields)
//   "aOPERATOR"  -> "S,OPERATOR,<id>,<name>,<operand count>" (kScanOperators)
//   "cSC,1" and any other "c" line are taken without an answer.
//   "w<code>,<rows>,<exchange>,1,<exclude>,<criteria>" starts a scan: the
//     model's equities ranked by the first Largest or Smallest criterion,
//     filtered by the others, the exchange (0 all) and, with exclude 1, to
//     letters-only symbols; "A<n>,<sym>,...," is sent at once and every
//     second (n: the connection's scan count from 1). A bad start line is
//     answered "E,<reason>".
//   "r<code>" stops that scan.
// Every second a logged-in connection also gets "T,YYYYMMDD HH:MM:SS".
// Runs on the simulator's event loop, like every CSimServer.
#pragma once

#include "vendor_sim/AddressListServer.h"
#include "vendor_sim/MarketModel.h"
#include "vendor_sim/SimClock.h"
#include "vendor_sim/SimServer.h"

#include <chrono>
#include <map>
#include <mutex>
#include <set>
#include <string>
#include <string_view>
#include <vector>

namespace tw::vsim {

// The tokens the simulator handed out (login replies, the quote feed's
// "S,TOKEN,"). Shared between the login server's threads and the loop.
class CIssuedTokens {
public:
    void Add(const std::string& token);
    bool Contains(std::string_view token) const;

private:
    mutable std::mutex m_mutex;
    std::set<std::string, std::less<>> m_tokens;
};

// The 22-byte reply of the scans login server.
std::string EncodeScansLoginReply(const sSimServerAddress& scansServer);

class CScansLoginServer : public CSimServer {
public:
    CScansLoginServer(CSimEventLoop& loop, sSimServerAddress scansServer);

protected:
    void OnAccepted(CSimConnection& conn) override;
    void OnLine(CSimConnection&, const std::string&) override {}

private:
    const std::string m_reply;
};

// Field ids of the scans protocol.
enum eScanField : int {
    kScanFieldPercentChange = 0,
    kScanFieldChange = 13,
    kScanFieldClose = 14,
    kScanFieldVolume = 37,
    kScanFieldVolatility = 38,
};
enum eScanOperator : int {
    kScanSmallest = 3,
    kScanLargest = 4,
    kScanAtLeast = 5,
    kScanAbove = 6,
    kScanBelow = 7,
    kScanBetween = 8,
};

struct sScanCriterion {
    int field = 0;
    int op = 0;
    double value1 = 0;
    double value2 = 0;
};

struct sScanRequest {
    std::string code;
    int rows = 0;
    int exchange = 0;
    bool lettersOnly = false;
    std::vector<sScanCriterion> criteria;
};

// Reads a start line without its "w"; false and the reason when it cannot.
bool ParseScanRequest(std::string_view text, sScanRequest& request, std::string& error);

// One symbol's values by scan field id.
struct sScanCandidate {
    std::string symbol;
    int listedMarket = 0;
    std::map<int, double> values;
};

// The symbols of the candidates that pass the request, ranked, at most
// request.rows of them.
std::vector<std::string> RankScan(const std::vector<sScanCandidate>& candidates, const sScanRequest& request);

class CScansServer : public CSimServer {
public:
    static constexpr int kMaxRows = 100;

    CScansServer(CSimEventLoop& loop, CMarketModel& model, const CSimClock& clock, const CIssuedTokens& tokens);

    void Tick() override;

protected:
    void OnAccepted(CSimConnection& conn) override;
    void OnLine(CSimConnection& conn, const std::string& line) override;
    void OnClosed(CSimConnection& conn) override;
    std::string LoggedText(const std::string& line) const override;

private:
    struct sScan {
        int number = 0;
        sScanRequest request;
    };
    struct sSession {
        bool loggedIn = false;
        int scanCount = 0;
        std::map<std::string, sScan> scans;
    };

    void Answer(CSimConnection& conn, const std::string& what);
    std::string ResultLine(const sScan& scan, const std::vector<sScanCandidate>& candidates) const;
    std::vector<sScanCandidate> Candidates();

    CMarketModel& m_model;
    const CSimClock& m_clock;
    const CIssuedTokens& m_tokens;
    std::map<uint64_t, sSession> m_sessions;
    // The day plans of the equities, held for the day: the model's own plan
    // cache is small and shared with the quote streams, and rebuilding every
    // plan each second would keep the event loop busy.
    int64_t m_planDay = -1;
    std::map<size_t, std::shared_ptr<const sDayPlan>> m_plans;
    bool m_warm = false;
    static constexpr size_t kPlansPerTick = 2;
    void WarmPlans(size_t count);
    std::chrono::steady_clock::time_point m_nextSecond;
};

} // namespace tw::vsim
