// Fuzzes the scans program's readers of the scans server and the feed: the
// first input byte picks how lines are read; each line is a result line, a
// level 1 or fundamental line for the result's symbols, or a login server
// reply.
#include "scans/engine/MarketScanDoc.h"
#include "scans/engine/ScansLoginHop.h"

#include <spdlog/spdlog.h>

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

// Refused lines are logged; the log would only slow the run down.
extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    spdlog::set_level(spdlog::level::off);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    tw::scans::CMarketScanDoc doc;
    const std::string_view input(reinterpret_cast<const char*>(data), size);
    size_t start = 0;
    std::vector<std::string> commands;
    while (start < input.size()) {
        size_t end = input.find('\n', start);
        if (end == std::string_view::npos) {
            end = input.size();
        }
        const std::string_view line = input.substr(start, end - start);
        if (!line.empty()) {
            switch (line[0]) {
            case 'A': doc.OnResultLine(line, commands); break;
            case 'Q': case 'P': doc.OnLevel1Line(line); break;
            case 'F': doc.OnFundamentalLine(line); break;
            default: {
                tw::scans::sScansAddress address;
                (void)tw::scans::DecodeScansLoginReply(line, address);
                (void)tw::scans::ParseLoginServerField(line, address);
                break;
            }
            }
        }
        commands.clear();
        start = end + 1;
    }
    return 0;
}
