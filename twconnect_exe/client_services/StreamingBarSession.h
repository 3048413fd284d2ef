// CStreamingBarSession: everything one Derivative port connection knows and
// does, without its sockets: the watch table, the client's requests ("BW",
// "BR", "S,..."), the lines of its loopback Level1 connection (time stamps,
// trades, summaries, not-found and system lines) and of its loopback Lookup
// connection (history replies), and the bars built from them.
//
// Lines come in without their line ends through OnLevel1Line, OnLookupLine
// and OnClientLine; every line the session produces goes out, without a
// line end, through the CStreamingBarOutput given at construction, which
// must outlive the session. Not thread-safe: one session belongs to one
// thread (the connection's StreamingBarClient).
//
// Every client line that is no request the port takes (an unknown first
// field, a "BW" or "BR" without its fields, an unknown system command) is
// answered with the invalid-request line, "E,INVALID PARAMETERS FOR %s
// REQUEST" naming its first field (InvalidRequestLine).
//
// Limits: a connection holds at most kMaxWatches watches (more are refused
// with the invalid-parameters line), and each watch holds at most
// kMaxQueuedTrades trades while its history loads (later ones are dropped
// and logged once).
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "common/LogMux.h"
#include "twconnect_exe/client_services/BarWatch.h"

namespace tw {

// Where a session's lines go; each call is one line without its line end.
class CStreamingBarOutput {
public:
    virtual void SendToClient(std::string_view line) = 0;
    virtual void SendToLevel1(std::string_view line) = 0;
    virtual void SendToLookup(std::string_view line) = 0;
    // True once the client's output is full: the connection is cut off at
    // its next round, so no more lines need be made for it.
    virtual bool ClientFull() const { return false; }

protected:
    ~CStreamingBarOutput() = default;
};

class CStreamingBarSession {
public:
    static constexpr size_t kMaxFields = 256;
    static constexpr size_t kMaxWatches = 10000;
    static constexpr size_t kMaxQueuedTrades = 200000;
    static constexpr int32_t kMaxPrecision = 15;
    // A symbol's delay (minutes) is taken as at most a day: a delayed
    // history ends at most one market day back.
    static constexpr int32_t kMaxDelayMinutes = 24 * 60;

    CStreamingBarSession(CStreamingBarOutput& output, CLogMux& log);
    CStreamingBarSession(const CStreamingBarSession&) = delete;
    CStreamingBarSession& operator=(const CStreamingBarSession&) = delete;

    void OnLevel1Line(std::string_view line);
    void OnLookupLine(std::string_view line);
    void OnClientLine(std::string_view line);

    // The Level1 connection was made again: the symbols of the table are
    // watched again (the port dropped them with the old connection).
    void OnLevel1Reconnected();
    // The Lookup connection closed: histories still loading will never
    // end, so their watches go live with what has arrived.
    void OnLookupClosed();

    // ---- state, for the thread and for tests ----
    size_t GetWatchCount() const;
    // A watch still waits for its summary or its history.
    bool HasHistoryLoading() const;
    size_t GetSymbolCount() const { return m_watches.size(); }
    // The first watch of the symbol with the request id, or null.
    const sBar_Watch* FindWatch(std::string_view symbol, std::string_view requestId) const;
    int32_t GetCurrentDate() const { return m_currentDate; }
    int32_t GetPreviousDate() const { return m_previousDate; }
    int32_t GetCurrentTime() const { return m_currentTime; }

    // ---- text and time helpers ----
    // The answer to a request the port does not take, naming request (the
    // line's first field): bytes outside printable ASCII read '?', and at
    // most kMaxEchoedRequest of them are echoed.
    static constexpr size_t kMaxEchoedRequest = 32;
    static std::string InvalidRequestLine(std::string_view request);
    // The text before the line's first comma that is not a leading one.
    static std::string_view FirstField(std::string_view line);
    // Comma fields: leading commas skipped, ",," an empty field, trailing
    // commas no field; at most kMaxFields (the rest of the line is ignored).
    static void SplitFields(std::string_view line, std::vector<std::string_view>& fields);
    // End of the interval (seconds) that time falls in, HHMMSS; an interval
    // running past midnight ends at 235959. A time on a boundary begins an
    // interval. Intervals below 1 are taken as 1.
    static int32_t IntervalEndTime(int32_t time, int32_t interval);
    // The calendar date days before date (local calendar), never before
    // 19010101.
    static int32_t SubtractDays(int32_t date, int32_t days);
    // HHMMSS time minus a number of seconds; a result before midnight wraps
    // into the day before, which borrowedDay (may be null) tells.
    static int32_t SubtractSeconds(int32_t time, int32_t seconds, bool* borrowedDay);
    // The "BW" request record from its fields; false when field 0 is not
    // "BW" or there are fewer than 3 fields.
    static bool ParseBarWatch(const std::vector<std::string_view>& fields, sBar_Watch& request);
    static bool IsValidBarWatch(const sBar_Watch& request);
    // The Lookup request for the watch's history.
    std::string BuildHistoryRequest(const sBar_Watch& watch) const;

private:
    using Handler = void (CStreamingBarSession::*)(const std::vector<std::string_view>&);
    using HandlerTable = std::array<Handler, 256>;
    using WatchList = std::vector<sBar_Watch>;

    static const HandlerTable& Level1Table();
    static const HandlerTable& LookupTable();
    static const HandlerTable& ClientTable();
    // False when the line has no field or no handler for its first character.
    bool DispatchLine(std::string_view line, const HandlerTable& table);
    void SendInvalidRequest(std::string_view request);

    // Client requests.
    void OnClientSystem(const std::vector<std::string_view>& fields);
    void OnClientBarRequest(const std::vector<std::string_view>& fields);
    void AddBarWatch(const sBar_Watch& request);
    void RemoveBarWatch(std::string_view symbol, std::string_view requestId);
    void UnwatchAll();

    // Level1 lines.
    void OnQuoteTime(const std::vector<std::string_view>& fields);
    void OnQuoteSystem(const std::vector<std::string_view>& fields);
    void OnQuoteUpdate(const std::vector<std::string_view>& fields);
    void OnQuoteSummary(const std::vector<std::string_view>& fields);
    void OnQuoteNotFound(const std::vector<std::string_view>& fields);

    // Lookup lines.
    void OnHistoryReply(const std::vector<std::string_view>& fields);

    // History and bars.
    void RequestHistory(sBar_Watch& watch);
    void SendPendingHistoryRequests();
    void FinishHistory(sBar_Watch& watch);
    void SendBarUpdates();
    void AddTrade(sBar_Watch& watch, int32_t date, int32_t time, double price, uint32_t size,
                  uint64_t totalVolume);
    void AddTimeBarTrade(sBar_Watch& watch, int32_t date, int32_t time, double price, uint32_t size,
                         uint64_t totalVolume);
    void AddVolumeBarTrade(sBar_Watch& watch, int32_t date, int32_t time, double price, uint32_t size,
                           uint64_t totalVolume);
    void AddTickBarTrade(sBar_Watch& watch, int32_t date, int32_t time, double price, uint32_t size,
                         uint64_t totalVolume);
    // Sends the open bar with the letter; the total printed is given.
    void SendBar(const sBar_Watch& watch, char letter, uint64_t totalVolume);
    void SendBar(const sBar_Watch& watch, char letter) { SendBar(watch, letter, watch.totalVolume); }

    WatchList* FindWatches(std::string_view symbol);

    // Volume arithmetic that neither wraps nor goes below zero.
    static uint32_t AddSaturated(uint32_t a, uint64_t b);
    static uint64_t SubtractClamped(uint64_t a, uint64_t b);

    CStreamingBarOutput& m_output;
    CLogMux& m_log;
    std::map<std::string, WatchList, std::less<>> m_watches;
    int32_t m_watchCounter = 0;
    int32_t m_currentDate = 0;
    int32_t m_previousDate = 0;
    int32_t m_currentTime = 0;
    std::vector<std::string_view> m_fields; // reused by DispatchLine
};

} // namespace tw
