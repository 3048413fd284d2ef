// Fuzzes Diagnostics' two readers of twconnect's Admin port, each given the
// input over a connected socket pair as twconnect would send it:
//  - the client statistics connection, which cuts the stream into lines,
//    collects the "S,CLIENTSTATS," lines of a second and hands the batch
//    on at the status line; each batch is turned into the rows of every
//    client type, as the page does for the one it shows;
//  - the end-to-end test's admin connection, which reads the status words
//    from whatever a receive brings; the input arrives in two parts (the
//    first byte picks where it is cut), so a word may straddle them.
// Checked: the status line sent last always hands a batch on, and a batch
// stays within its limit and gives no more rows than it has lines.
#include "diagnostics/engine/AdminClient.h"
#include "diagnostics/engine/ClientStats.h"
#include "platform/EventLoop.h"
#include "tests/fuzz/FuzzSupport.h"

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <ctime>
#include <string>
#include <string_view>

namespace {

using namespace tw::diagnostics;

// 2026-12-15 12:00:00 UTC: the rates are computed against a fixed clock.
constexpr std::time_t kNow = 1797336000;

class StatsOwner : public IClientStatsOwner {
public:
    void OnStatsBatch(const std::string& batch) override
    {
        ++batches;
        if (batch.size() > CTWLAdminSocket::kMaxBatch) {
            std::abort();
        }
        const size_t lines = static_cast<size_t>(std::count(batch.begin(), batch.end(), '\n')) + 1;
        for (int type : {kClientAdmin, kClientLevel1, kClientLevel2, kClientLookup}) {
            if (BuildClientStatsRows(batch, type, kNow).size() > lines) {
                std::abort();
            }
        }
    }
    void OnStatsDisconnected() override {}
    int batches = 0;
};

void FeedStats(std::string_view input)
{
    StatsOwner owner;
    CTWLAdminSocket socket;
    socket.SetOwner(&owner);
    fuzz::SocketPair pair;
    if (!socket.Attach(pair.server, tw::FD_READ | tw::FD_CLOSE)) {
        std::abort();
    }
    if (!fuzz::WriteAll(pair.peer, input) || !fuzz::WriteAll(pair.peer, "\nS,STATS,\n")) {
        std::abort();
    }
    // Each read takes at most a buffer's worth: enough rounds for any input.
    for (size_t round = 0; round <= input.size() / 1024 + 2; ++round) {
        socket.ReceivePending();
    }
    // The status line written last always ends a batch.
    if (owner.batches == 0) {
        std::abort();
    }
}

void FeedStatusWords(std::string_view input, size_t cut)
{
    CKorvexSocketBase socket;
    bool connected = false;
    socket.SetFeedConnectedFlag(&connected);
    fuzz::SocketPair pair;
    if (!socket.Attach(pair.server, tw::FD_READ | tw::FD_CLOSE)) {
        std::abort();
    }
    for (std::string_view part : {input.substr(0, cut), input.substr(cut)}) {
        if (!part.empty()) {
            if (!fuzz::WriteAll(pair.peer, part)) {
                std::abort();
            }
            socket.OnReceive(0);
        }
    }
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    fuzz::QuietRun();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static tw::CEventLoop loop; // the sockets' notifications belong to a loop
    if (size == 0) {
        return 0;
    }
    const std::string_view input(reinterpret_cast<const char*>(data) + 1, size - 1);
    FeedStats(input);
    FeedStatusWords(input, std::min<size_t>(data[0], input.size()));
    return 0;
}
