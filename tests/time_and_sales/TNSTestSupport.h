// Lines, a store and an engine for the time and sales engine's tests.
#pragma once

#include "time_and_sales/engine/TNSHistoryEngine.h"
#include "time_and_sales/engine/TNSHistRequest.h"
#include "time_and_sales/engine/TradeConditions.h"

#include <fmt/format.h>

#include <string>
#include <utility>
#include <vector>

namespace tnstest {

using namespace tw;

// A Level1 'Q' (or 'P') line with the 25 update fields.
struct sLevel1 {
    char type = 'Q';
    std::string symbol = "KRNX";
    std::string totalVolume = "1000";
    std::string size = "100";
    std::string high = "0";
    std::string low = "0";
    std::string bid = "100.25";
    std::string ask = "100.75";
    std::string time = "09:31:00.000000";
    std::string openInterest = "";
    std::string open = "0";
    std::string date = "05/01/2024";
    std::string price = "100.5";
    // contents and conditions sit side by side in the line, so the default "3D" is a conditions
    // value and not part of contents.
    std::string contents = "C";
    std::string conditions = "3D";
    std::string aggressor = "";
    std::string dayCode = "0";

    // Arguments go in by position, so their order must follow the placeholders. An empty member
    // still leaves its comma, which keeps later fields in place: type counts as field 1, time as
    // field 11 and dayCode as field 25.
    std::string Line() const
    {
        return fmt::format("{},{},{},{},{},{},{},{},300,400,{},{},{},0,{},{},14,777,11,12,13,{},{},{},{},", type, symbol,
                           totalVolume, size, high, low, bid, ask, time, openInterest, open, date, price, contents,
                           conditions, aggressor, dayCode);
    }
};

// A tick reply row as twconnect sends it.
inline std::string TickRow(const std::string& stamp, const std::string& price, const std::string& volume,
                           char basis = 'C', const std::string& conditions = "3D87", int kind = 0)
{
    // kind becomes part of the first field, so a row for kind 4 starts with "Lookup4,". Size, bid
    // and ask are fixed here; tests vary the price and volume.
    return fmt::format("Lookup{},HT,{},{},100,{},{},{},4242,{},11,{},0,1,", kind, stamp, price, volume, "100.25",
                       "100.75", basis, conditions);
}

// The engine is declared last because it is built from the members above it and is destroyed
// before them. Its callbacks capture this, so the object has to stay where it was built.
struct sLoaded {
    CTNSHistRequest store;
    CTradeConditions conditions;
    // The engine's callback returns a copy of this on each call, so a test can change it after
    // construction.
    sTNSRequestSettings settings{{"false", "false", "false", "false", "false"}, true};
    std::vector<std::pair<TNSChannel, std::string>> sent;
    CTNSHistoryEngine engine;

    explicit sLoaded(int kind, int interval = 60, size_t pendingLimit = CTNSHistoryEngine::kMaxPendingLines)
        : engine(
              store,
              sTNSNameSources{[](int id) { return id == 0 ? std::string() : "M" + std::to_string(id); },
                              [this](int code) { return conditions.GetName(code); }},
              [this] { return settings; },
              [this](TNSChannel channel, const std::string& text) {
                  // Returning true reports each send as taken, while the recorded pair keeps the
                  // order across channels.
                  sent.emplace_back(channel, text);
                  return true;
              },
              pendingLimit)
    {
        // Codes 61 and 135 are hex 3D and 87, the pairs in the default conditions "3D" and "3D87".
        conditions.LoadFromReply("61,Regular,Regular sale\n135,Odd Lot,Odd lot trade\n");
        store.symbol = "KRNX";
        store.requestKind = kind;
        store.interval = interval;
        store.direction = "1";
        // The request goes out last, once symbol, kind, interval and direction are in the store.
        engine.SendHistoryRequest();
    }

    // Uses the store's current kind, so rows passed in before it need the same kind.
    void End() { engine.OnHistoryReply("Lookup" + std::to_string(store.requestKind) + ",!ENDMSG!,"); }

    sTICK Record(int index)
    {
        sTICK r;
        store.GetRecord(index, r);
        return r;
    }

    std::string Cell(int column, int row, uint32_t* background = nullptr, uint32_t* foreground = nullptr)
    {
        std::string text;
        // White and black are preset, so a colour that GetCell leaves alone comes back as one of
        // these.
        uint32_t bg = 0xFFFFFF;
        uint32_t fg = 0;
        store.GetCell(column, row, text, bg, fg);
        if (background != nullptr) {
            *background = bg;
        }
        if (foreground != nullptr) {
            *foreground = fg;
        }
        return text;
    }

    // The lines sent on one channel.
    std::vector<std::string> Sent(TNSChannel channel) const
    {
        std::vector<std::string> lines;
        for (const auto& [c, text] : sent) {
            if (c == channel) {
                lines.push_back(text);
            }
        }
        return lines;
    }
};

// Fractions of a second are dropped, so two times within one second give the same text.
inline std::string Stamp(const COleDateTime& t) { return t.Format("%Y-%m-%d %H:%M:%S"); }

} // namespace tnstest
