// CStreamingBarSession's bars: each trade goes into its watch's open bar (a
// time, volume or tick bar), a bar that closes is sent as a completed bar,
// and the open bars are sent as updates on the session's timer. The session's
// protocol lines and watches are in StreamingBarSession.cpp.
#include "twconnect_exe/client_services/StreamingBarSession.h"

#include <algorithm>
#include <cstdint>
#include <iterator>
#include <limits>

#include <fmt/format.h>

namespace tw {

// The sum is formed in 64 bits, so two 32-bit volumes cannot wrap before the cap of 4294967295
// applies.
uint32_t CStreamingBarSession::AddSaturated(uint32_t a, uint64_t b)
{
    return static_cast<uint32_t>(std::min<uint64_t>(a + b, std::numeric_limits<uint32_t>::max()));
}

// Unsigned subtraction below zero would wrap to a huge total, so a larger b gives 0.
uint64_t CStreamingBarSession::SubtractClamped(uint64_t a, uint64_t b)
{
    return a > b ? a - b : 0;
}


void CStreamingBarSession::AddTrade(sBar_Watch& watch, int32_t date, int32_t time, double price, uint32_t size,
                                    uint64_t totalVolume)
{
    // Until the history is complete no bar is touched; the trade is kept with all its arguments,
    // unfiltered.
    if (!watch.historyComplete) {
        if (watch.queuedTrades.size() < kMaxQueuedTrades) {
            watch.queuedTrades.push_back({date, time, price, size, totalVolume});
        } else if (!watch.queueOverflowLogged) {
            watch.queueOverflowLogged = true;
            m_log.Log(LOG_DEBUG, LOG_STATUS, "Streaming bars: {} trades of {} queued while its history loads; later ones dropped.",
                      kMaxQueuedTrades, watch.symbol);
        }
        return;
    }
    // For a delayed symbol, a trade whose total is not beyond the history's is already in the
    // history bars. With historyTotal 5000, a trade of 100 at total 4900 is skipped, but one of
    // 100 at total 100 is the first of a new count and passes.
    const bool inHistory = watch.historyTotal >= totalVolume && watch.delay > 0 && totalVolume != size;
    if (inHistory || time < watch.beginFilterTime || time > watch.endFilterTime) {
        return;
    }
    switch (watch.type) {
    case BAR_TYPE_SECONDS:
        AddTimeBarTrade(watch, date, time, price, size, totalVolume);
        break;
    case BAR_TYPE_VOLUME: {
        uint64_t volume = size;
        // With historyTotal 1000, a trade of 300 at total 1200 adds only 200. The result stays
        // below size, so the cast back to 32 bits loses nothing.
        if (totalVolume < watch.historyTotal + size) {
            // Part of this trade's volume is already in the last history bar.
            volume = SubtractClamped(totalVolume, watch.historyTotal);
        }
        AddVolumeBarTrade(watch, date, time, price, static_cast<uint32_t>(volume), totalVolume);
        break;
    }
    default:
        AddTickBarTrade(watch, date, time, price, size, totalVolume);
        break;
    }
    // Only the first trade that gets this far is weighed against the history; the early return
    // above leaves the total in force for the next one.
    watch.historyTotal = 0;
}

void CStreamingBarSession::AddTimeBarTrade(sBar_Watch& watch, int32_t date, int32_t time, double price, uint32_t size,
                                           uint64_t totalVolume)
{
    // Trades share a bar when their intervals end alike: at 60 seconds, 093005 and 093059 both end
    // at 093100, while 093100 opens the next bar. The date is compared too, as the same time on
    // another day gives the same end.
    const bool newBar = !watch.barOpen || date != watch.barDate ||
                        IntervalEndTime(watch.barTime, watch.interval) != IntervalEndTime(time, watch.interval);
    if (newBar) {
        // Must come before the fields are overwritten, since it prints the old bar; with no bar
        // open it sends nothing.
        SendBar(watch, 'C');
        watch.waitCounter = 0;
        watch.open = watch.high = watch.low = price;
        watch.barVolume = size;
    } else {
        watch.barVolume = AddSaturated(watch.barVolume, size);
        watch.high = std::max(watch.high, price);
        watch.low = std::min(watch.low, price);
    }
    watch.barDate = date;
    watch.barTime = time;
    watch.totalVolume = totalVolume;
    watch.close = price;
    watch.barOpen = true;
    watch.barDirty = true;
}

// While a volume bar is open, watch.totalVolume is the total before it, unlike the other types.
// Interval 1000, 700 in the bar, then 1500 traded at total 10000: volume is 2200, bars complete at
// totals 8800 and 9800, and 200 stays open over a total of 9800.
void CStreamingBarSession::AddVolumeBarTrade(sBar_Watch& watch, int32_t date, int32_t time, double price, uint32_t size,
                                             uint64_t totalVolume)
{
    uint64_t volume = size;
    const auto startBar = [&] {
        watch.waitCounter = 0;
        watch.open = watch.high = watch.low = price;
        watch.totalVolume = SubtractClamped(totalVolume, volume); // the total before the bar
    };
    if (!watch.barOpen) {
        startBar();
    } else if (date == watch.barDate) {
        watch.high = std::max(watch.high, price);
        watch.low = std::min(watch.low, price);
        volume += watch.barVolume;
    } else {
        // A completed bar shows the total after its last trade.
        SendBar(watch, 'C', watch.totalVolume + watch.barVolume);
        startBar();
    }
    watch.close = price;
    watch.barDate = date;
    watch.barTime = time;
    watch.barOpen = true;
    watch.barDirty = true;

    // One huge trade fills many bars; they stop when the client can take no
    // more (it is being cut off), so a trade never keeps the thread busy.
    const auto interval = static_cast<uint64_t>(std::max(watch.interval, 1));
    while (volume >= interval && !m_output.ClientFull()) {
        watch.totalVolume += interval;
        watch.barVolume = static_cast<uint32_t>(interval);
        SendBar(watch, 'C');
        watch.waitCounter = 0;
        volume -= interval;
        // An exact fill leaves no bar open, so the next trade starts one. Otherwise the rest opens
        // a bar at this price alone, because the earlier high and low belong to the bar just sent.
        if (volume == 0) {
            watch.barOpen = false;
        } else {
            watch.open = watch.high = watch.low = watch.close = price;
        }
    }
    // The rest is below the interval unless a full client ended the loop early; only then can the
    // cap matter.
    watch.barVolume = static_cast<uint32_t>(std::min<uint64_t>(volume, UINT32_MAX));
    // Taken afresh from the trade's own total, so sums from the loop don't drift away from the
    // reported figure.
    watch.totalVolume = SubtractClamped(totalVolume, volume);
}

void CStreamingBarSession::AddTickBarTrade(sBar_Watch& watch, int32_t date, int32_t time, double price, uint32_t size,
                                           uint64_t totalVolume)
{
    const auto interval = static_cast<uint32_t>(std::max(watch.interval, 1));
    if (watch.barOpen && date == watch.barDate && watch.tradeCount < interval) {
        watch.barVolume = AddSaturated(watch.barVolume, size);
        ++watch.tradeCount;
        watch.high = std::max(watch.high, price);
        watch.low = std::min(watch.low, price);
    } else {
        // Closes a bar left open from another date, even if it has fewer trades than the interval.
        SendBar(watch, 'C');
        watch.waitCounter = 0;
        watch.open = watch.high = watch.low = price;
        watch.tradeCount = 1;
        watch.barVolume = size;
    }
    watch.barTime = time;
    watch.totalVolume = totalVolume;
    watch.close = price;
    watch.barDate = date;
    watch.barOpen = true;
    watch.barDirty = true;
    // The filling trade completes the bar at once, where a time bar waits for a later trade. With
    // interval 1 each trade opens and closes its own bar.
    if (watch.tradeCount >= interval) {
        SendBar(watch, 'C');
        watch.waitCounter = 0;
        watch.barOpen = false;
    }
}

void CStreamingBarSession::SendBar(const sBar_Watch& watch, char letter, uint64_t totalVolume)
{
    if (!watch.barOpen) {
        return;
    }
    // A time bar is stamped with the end of its interval, the others with their last trade's time.
    const int32_t time =
        watch.type == BAR_TYPE_SECONDS ? IntervalEndTime(watch.barTime, watch.interval) : watch.barTime;
    const int32_t p = watch.precision;
    std::string line;
    if (!watch.requestId.empty()) {
        line = watch.requestId + ",";
    }
    // Division and remainder split the packed numbers: time 93105 gives 9, 31 and 5, printed
    // 09:31:05.
    fmt::format_to(std::back_inserter(line), "B{},{},{}-{:02d}-{:02d} {:02d}:{:02d}:{:02d},{:.{}f},{:.{}f},{:.{}f},{:.{}f},{},{},",
                   letter, watch.symbol, watch.barDate / 10000, watch.barDate / 100 % 100, watch.barDate % 100,
                   time / 10000, time / 100 % 100, time % 100, watch.open, p, watch.high, p, watch.low, p, watch.close,
                   p, totalVolume, watch.barVolume);
    // Other types leave this field empty, so the line has the same number of commas for every
    // type.
    if (watch.type == BAR_TYPE_TICKS) {
        fmt::format_to(std::back_inserter(line), "{},", watch.tradeCount);
    } else {
        line += ',';
    }
    m_output.SendToClient(line);
}

void CStreamingBarSession::SendBarUpdates()
{
    for (auto& [symbol, list] : m_watches) {
        for (sBar_Watch& watch : list) {
            if (!watch.barOpen || !watch.barDirty) {
                continue;
            }
            // With updateInterval 2, two calls only count and the third sends; 0 sends on every
            // call. Starting a bar resets the count.
            if (watch.waitCounter < watch.updateInterval) {
                ++watch.waitCounter;
                continue;
            }
            // A volume bar's stored total excludes the open bar, so its volume is added to show
            // the total after the last trade.
            const uint64_t total =
                watch.type == BAR_TYPE_VOLUME ? watch.totalVolume + watch.barVolume : watch.totalVolume;
            SendBar(watch, 'U', total);
            // An unchanged bar is not sent again until another trade marks it.
            watch.barDirty = false;
            watch.waitCounter = 0;
        }
    }
}

} // namespace tw
