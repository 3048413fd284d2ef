// Fuzzes the option chains engine's reading of the chain reply: the first
// input byte picks the security type asked for, then each line is a Lookup
// reply line (the frame hands those beginning "Loo" to the engine) or a
// level 1 line for the chain's symbols, which fills their rows and queues
// their greeks. The sort timer's ticks run at the end, as the view's timer
// would. Checked: a symbol the engine watches fits the watch request (no
// field separator or line end), and a reply that sizes the grids places
// each of its symbols inside them.
#include "option_chains/engine/ChainReply.h"
#include "tests/fuzz/FuzzSupport.h"
#include "tests/option_chains/ChainTestSupport.h"

#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

namespace {

constexpr const char* kTypes[] = {"o", "fo", "f", "fs", "e"};

void CheckReply(std::string_view line, const std::string& type)
{
    const tw::sChainReply reply = tw::ParseChainReply(line, type);
    if (reply.kind != tw::ChainReplyKind::Data) {
        return;
    }
    if (reply.callsRowCount >= 0 && static_cast<int>(reply.calls.size()) >= reply.callsRowCount) {
        std::abort();
    }
    if (reply.putsRowCount >= 0 && static_cast<int>(reply.puts.size()) >= reply.putsRowCount) {
        std::abort();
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
    if (size == 0) {
        return 0;
    }
    twtest::RegisterChainSettingsFresh();
    const std::string type = kTypes[data[0] % std::size(kTypes)];
    twtest::Settings().SetString("SecurityType", type);
    twtest::Settings().SetString("CurrentSymbol", "KRNX");
    {
        twtest::ChainFixture f;
        f.engine.RequestChain();
        fuzz::ForEachLine(data + 1, size - 1, [&](std::string_view line) {
            if (line.starts_with("Loo")) {
                CheckReply(line, type);
                f.engine.OnChainReply(line);
            } else {
                f.Feed(std::string(line));
            }
        });
        for (int tick = 0; tick < 3; ++tick) {
            f.engine.Sorting().OnTimer();
        }
        for (const std::string& symbol : f.host.watches) {
            if (symbol.empty() || symbol.find_first_of(",\r\n") != std::string::npos) {
                std::abort();
            }
        }
    }
    twtest::Settings().Reset();
    return 0;
}
