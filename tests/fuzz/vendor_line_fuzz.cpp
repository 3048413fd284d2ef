// Fuzzes the vendor line decoders the way the quote link drives them: the
// input is split into lines, each dispatched by its first character, followed
// by the derived fields and the end of the line. Records persist across the
// lines of one input so sequences (orders, clears, regionals) are explored.
// After every line the records must be consistent.
#include "twconnect_exe/core/DepthDecoder.h"
#include "twconnect_exe/core/Level1Decoder.h"
#include "twconnect_exe/core/QuoteServerMessage.h"
#include "twconnect_exe/core/SymbolMap.h"

#include <cstddef>
#include <cstdint>
#include <string_view>

namespace {

void Require(bool condition)
{
    if (!condition) {
        __builtin_trap();
    }
}

void CheckRecord(const tw::sSymbolData& r)
{
    Require(r.MarketData.UpdatedFields.empty() && r.MarketData.ChangedFields.empty());
    Require(r.FundamentalData.UpdatedFields.empty() && r.FundamentalData.ChangedFields.empty());
    Require(r.TouchedOrders.empty() && r.TouchedLevels.empty() && r.MarketData.TouchedRegionals.empty());
    Require(r.LevelTwoMarkers.ClearCode == 255);
    for (const tw::PriceLevelList* side : {&r.BidLevels, &r.AskLevels}) {
        for (const auto& [price, level] : *side) {
            Require(level->Price.GetValue() == price);
            for (const auto& [key, order] : level->GetOrders()) {
                auto it = r.Orders.find(key);
                Require(it != r.Orders.end() && it->second.get() == order);
            }
        }
    }
    for (const auto& [key, order] : r.Orders) {
        Require(order->GetKey() == key);
        for (const tw::CDepthMBPriceQuoteInformation* level : order->GetLevels()) {
            Require(level->GetOrders().count(key) == 1);
        }
    }
}

void Process(std::string_view line, tw::CSymbolMap& symbols, tw::sQuoteServerMessage& message,
             tw::CLevel1Decoder& level1, tw::CDepthDecoder& depth)
{
    switch (line[0]) {
    case 'U':
    case 'P':
        level1.OnUpdateLine(line, message, symbols);
        break;
    case 'F':
        level1.OnFundamentalLine(line, message, symbols);
        break;
    case 'X':
    case 'I':
    case 'C':
        level1.OnCorrectionLine(line, message, symbols);
        break;
    case '2': case '3': case '4': case '5': case '6': case '7': case 'Z':
        depth.OnDepthLine(line, message, symbols);
        break;
    default:
        break;
    }
    message.Letter = line[0];
    message.Line.assign(line);
    if (message.Record != nullptr) {
        message.Record->ComputeDerivedFields(message.Letter);
    }
    message.EndLine();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static tw::CLevel1Decoder level1;
    static tw::CDepthDecoder depth;
    tw::CSymbolMap symbols;
    tw::sQuoteServerMessage message;

    const std::string_view input(reinterpret_cast<const char*>(data), size);
    size_t start = 0;
    while (start < input.size()) {
        size_t end = input.find_first_of("\r\n", start);
        if (end == std::string_view::npos) {
            end = input.size();
        }
        const std::string_view line = input.substr(start, end - start);
        if (line.size() >= 2) { // the link skips shorter lines
            Process(line, symbols, message, level1, depth);
            for (const auto& [symbol, record] : symbols) {
                CheckRecord(*record);
            }
        }
        start = end + 1;
    }
    return 0;
}
