// Fuzzes Diagnostics' reading of twconnect's Admin replies: the input is cut
// into lines as the stream socket cuts them (at every run of CR and LF) and
// each goes to the client statistics connection, which collects the
// "S,CLIENTSTATS," lines of a second and hands the batch on at the status
// line; each batch is turned into the rows of every client type, as the
// page does for the one it shows. Checked: a batch stays within its limit
// and gives no more rows than it has lines.
#include "diagnostics/engine/ClientStats.h"
#include "tests/fuzz/FuzzSupport.h"

#include <spdlog/spdlog.h>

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
};

class AdminLines : public CTWLAdminSocket {
public:
    using CTWLAdminSocket::OnLine;
};

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    fuzz::UseTemporaryHome();
    spdlog::set_level(spdlog::level::off);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    StatsOwner owner;
    AdminLines socket;
    socket.SetOwner(&owner);
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    size_t start = 0;
    while (start < text.size()) {
        const size_t end = std::min(text.find_first_of("\r\n", start), text.size());
        if (end > start) {
            socket.OnLine(text.substr(start, end - start));
        }
        start = end + 1;
    }
    socket.OnLine("S,STATS,");
    return 0;
}
