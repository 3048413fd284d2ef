/*
 * Keeps one client's bar watches, grouped by symbol in m_watches, and turns lines from three
 * connections into requests and replies. Each incoming line is split at its commas and handed to a
 * handler picked by the first character of its first field. A "BW" line stores a watch and asks
 * Level1 for the symbol; the summary line that follows starts the history request on Lookup, and
 * history replies go to the client as "BH" lines. When a history ends, its last bar becomes the
 * live bar and the queued trades are replayed into it. Time stamp lines set the market clock and
 * release history requests that waited for it.
 */
#include "twconnect_exe/client_services/StreamingBarSession.h"

#include "common/EchoText.h"
#include <algorithm>
#include <cstdint>
#include <charconv>
#include <chrono>
#include <limits>

#include <fmt/format.h>

#include "common/TextUtil.h"
#include "twconnect_exe/core/VendorLine.h"

namespace tw {

namespace {

constexpr int32_t kSecondsPerDay = 86400;
// Dates here are plain numbers, year * 10000 + month * 100 + day. An earlier begin date in a
// request is raised to kEarliestBegin; kEarliestDate is the floor of SubtractDays.
constexpr int32_t kEarliestBegin = 19100101;
constexpr int32_t kEarliestDate = 19010101;
constexpr int32_t kMaxRequestCount = 100000; // days and data points of a "BW"
// The bound keeps "{:09d}" at exactly nine digits, so OnHistoryReply can cut the number and the
// symbol out of the id at fixed positions.
constexpr int32_t kMaxWatchNumber = 999999999; // nine digits in the history request id

const std::string_view kLevel1Disconnected = "SERVER DISCONNECTED";
const std::string_view kLevel1Connected = "SERVER CONNECTED";
const std::string_view kLevel1SymbolLimit = "SYMBOL LIMIT REACHED";

// Unsigned decimal as the C library reads it, saturating at the 32-bit
// limit; a minus sign wraps in the C library, which here also saturates.
uint32_t ParseUnsigned(std::string_view text)
{
    // "-1" becomes 4294967295, so a negative day count in a "BW" line ends up at kMaxRequestCount
    // and not at 0.
    const int64_t value = Atoi64Text(text);
    constexpr int64_t kMax = std::numeric_limits<uint32_t>::max();
    return static_cast<uint32_t>(value < 0 ? kMax : std::min(value, kMax));
}

// The number at the start of text, 0 when there is none.
double ParseDouble(std::string_view text)
{
    // std::from_chars accepts neither leading blanks nor a plus sign, so both are stepped over by
    // hand. Text after the number is ignored: " +12.5x" gives 12.5. A value out of range gives 0
    // as well.
    size_t i = 0;
    while (i < text.size() && text[i] == ' ') {
        ++i;
    }
    if (i < text.size() && text[i] == '+') {
        ++i;
    }
    double value = 0;
    auto result = std::from_chars(text.data() + i, text.data() + text.size(), value);
    if (result.ec != std::errc()) {
        return 0;
    }
    return value;
}

// HHMMSS number to seconds since midnight: 93015 gives 9 * 3600 + 30 * 60 + 15 = 34215. The parts
// are not range-checked.
int32_t ToSeconds(int32_t hhmmss)
{
    return (hhmmss / 10000) * 3600 + (hhmmss / 100 % 100) * 60 + hhmmss % 100;
}

// The inverse of ToSeconds for 0 to 86399: 34215 gives 93015. Callers bring the value into that
// range first.
int32_t ToHHMMSS(int32_t seconds)
{
    return (seconds / 3600) * 10000 + (seconds / 60 % 60) * 100 + seconds % 60;
}

// A 'Q' line's date, month/day/year; 0 for a text of 6 characters or fewer.
int32_t ParseQuoteDate(std::string_view text)
{
    if (text.size() <= 6) {
        return 0;
    }
    // The parts are taken from fixed positions, so month and day need two digits each:
    // "03/15/2024" gives 20240315. The separators themselves are not looked at.
    const int32_t month = AtoiText(text.substr(0, 2));
    const int32_t day = AtoiText(text.substr(3, 2));
    const int32_t year = AtoiText(text.substr(6));
    // Parts outside these ranges would run into each other's digits in the combined number.
    if (year < 0 || year > 9999 || month < 0 || month > 99 || day < 0 || day > 99) {
        return 0;
    }
    return year * 10000 + month * 100 + day;
}

// A 'Q' line's time, hours:minutes:seconds with the fraction dropped;
// -1 for a text of 6 characters or fewer or one that names no time of day.
int32_t ParseQuoteTime(std::string_view text)
{
    if (text.size() <= 6) {
        return -1;
    }
    // Index 6 is the last one required, so a single seconds digit passes: "09:30:5" gives 93005.
    // The size check above keeps these indexes inside the text.
    for (size_t i : {0, 1, 3, 4, 6}) {
        if (!IsDigit(text[i])) {
            return -1;
        }
    }
    const int32_t hours = AtoiText(text.substr(0, 2));
    const int32_t minutes = AtoiText(text.substr(3, 2));
    const int32_t seconds = AtoiText(text.substr(6, 2));
    // OnQuoteUpdate drops a trade whose time comes back as -1.
    if (hours > 23 || minutes > 59 || seconds > 59) {
        return -1;
    }
    return hours * 10000 + minutes * 100 + seconds;
}

// The letter that ends a "HIT" request. Any type other than ticks or volume counts as seconds.
char TypeLetter(int32_t type)
{
    switch (type) {
    case BAR_TYPE_TICKS:
        return 't';
    case BAR_TYPE_VOLUME:
        return 'v';
    default:
        return 's';
    }
}

// The unit written after the interval in the "S,WATCHES" answer, for example "60sec".
std::string_view TypeWord(int32_t type)
{
    switch (type) {
    case BAR_TYPE_TICKS:
        return "tick";
    case BAR_TYPE_VOLUME:
        return "vol";
    default:
        return "sec";
    }
}

// A symbol goes into requests on the Level1 and Lookup ports: it must not
// carry the Lookup port's request separator or control characters.
bool IsSafeSymbol(std::string_view text)
{
    // The cast makes bytes above ASCII compare as 128 and up; with a signed char they would be
    // negative. Empty text passes, so IsValidBarWatch tests for that itself.
    return std::all_of(text.begin(), text.end(), [](char c) {
        const auto u = static_cast<unsigned char>(c);
        return u >= 0x20 && u < 0x7F && c != ';';
    });
}

// Drops the characters IsSafeSymbol refuses, so that a client name stays within one request. The
// result can be empty, which OnClientSystem treats as no name given.
std::string WithoutSeparators(std::string_view text)
{
    std::string clean;
    for (char c : text) {
        const auto u = static_cast<unsigned char>(c);
        if (u >= 0x20 && u < 0x7F && c != ';') {
            clean += c;
        }
    }
    return clean;
}

} // namespace

CStreamingBarSession::CStreamingBarSession(CStreamingBarOutput& output, CLogMux& log) : m_output(output), m_log(log)
{
}

// ---------------------------------------------------------------- tables

const CStreamingBarSession::HandlerTable& CStreamingBarSession::Level1Table()
{
    static const HandlerTable table = [] {
        // Value initialisation leaves the letters not set below null, and DispatchLine takes null
        // as "no handler". Case matters: 'n' has a handler here and 'N' has none.
        HandlerTable t{};
        t['T'] = &CStreamingBarSession::OnQuoteTime;
        t['S'] = &CStreamingBarSession::OnQuoteSystem;
        t['Q'] = &CStreamingBarSession::OnQuoteUpdate;
        t['P'] = &CStreamingBarSession::OnQuoteSummary;
        t['n'] = &CStreamingBarSession::OnQuoteNotFound;
        return t;
    }();
    return table;
}

const CStreamingBarSession::HandlerTable& CStreamingBarSession::LookupTable()
{
    // Every history request id of the service begins with "C".
    static const HandlerTable table = [] {
        HandlerTable t{};
        t['C'] = &CStreamingBarSession::OnHistoryReply;
        return t;
    }();
    return table;
}

const CStreamingBarSession::HandlerTable& CStreamingBarSession::ClientTable()
{
    static const HandlerTable table = [] {
        HandlerTable t{};
        // The table sees the first character alone, so OnClientBarRequest still has to compare the
        // whole word: "BX" gets there and is refused there.
        t['S'] = &CStreamingBarSession::OnClientSystem;
        t['B'] = &CStreamingBarSession::OnClientBarRequest;
        return t;
    }();
    return table;
}

void CStreamingBarSession::OnLevel1Line(std::string_view line)
{
    // The result is ignored: a Level1 line without a handler is dropped silently, unlike a client
    // line, which is answered.
    DispatchLine(line, Level1Table());
}

void CStreamingBarSession::OnLookupLine(std::string_view line)
{
    DispatchLine(line, LookupTable());
}

void CStreamingBarSession::OnClientLine(std::string_view line)
{
    m_log.Log(LOG_DEBUG, LOG_FROM_CLIENT, "{}", line);
    // Covers lines that no handler took; a handler answers bad parameters itself. A line of
    // nothing but commas also lands here, with an empty request name.
    if (!DispatchLine(line, ClientTable())) {
        SendInvalidRequest(FirstField(line));
    }
}

bool CStreamingBarSession::DispatchLine(std::string_view line, const HandlerTable& table)
{
    std::vector<std::string_view> fields;
    fields.swap(m_fields); // keeps the capacity; handlers never come back here
    // The fields are views into line, so a handler has to copy whatever it keeps beyond the call,
    // as ParseBarWatch does with the symbol and request id.
    SplitFields(line, fields);
    bool handled = false;
    if (!fields.empty() && !fields[0].empty()) {
        const auto first = static_cast<unsigned char>(fields[0][0]);
        // Lines beginning above ASCII are nobody's.
        if (first < 128 && table[first]) {
            (this->*table[first])(fields);
            handled = true;
        }
    }
    // Gives the buffer back for the next line. Its views are stale once the caller's line is gone;
    // SplitFields clears them before use.
    fields.swap(m_fields);
    return handled;
}

std::string_view CStreamingBarSession::FirstField(std::string_view line)
{
    // Skips leading commas as SplitFields does, so the name echoed is the field that was
    // dispatched on: ",,XY,1" gives "XY".
    const size_t start = line.find_first_not_of(',');
    if (start == std::string_view::npos) {
        return {};
    }
    line.remove_prefix(start);
    return line.substr(0, line.find(','));
}

std::string CStreamingBarSession::InvalidRequestLine(std::string_view request)
{
    // The text is cut before it is echoed, so a very long first field cannot produce a reply of
    // the same length.
    return fmt::format("E,INVALID PARAMETERS FOR {} REQUEST", EchoText(request.substr(0, kMaxEchoedRequest)));
}

void CStreamingBarSession::SendInvalidRequest(std::string_view request)
{
    m_output.SendToClient(InvalidRequestLine(request));
}

void CStreamingBarSession::SplitFields(std::string_view line, std::vector<std::string_view>& fields)
{
    // Commas at either end give no fields, while empty fields in between are kept: ",BW,,60,,"
    // gives "BW", "" and "60". Trailing parameters left empty therefore look the same as missing
    // ones, which is why handlers test the field count before they index.
    fields.clear();
    const size_t last = line.find_last_not_of(',');
    if (last == std::string_view::npos) {
        return;
    }
    line = line.substr(0, last + 1); // commas at the end give no fields
    size_t i = line.find_first_not_of(',');
    // Fields beyond kMaxFields are dropped, not joined to the last one.
    while (i < line.size() && fields.size() < kMaxFields) {
        const size_t comma = line.find(',', i);
        if (comma == std::string_view::npos) {
            fields.push_back(line.substr(i));
            break;
        }
        fields.push_back(line.substr(i, comma - i));
        i = comma + 1;
    }
}

// ---------------------------------------------------------------- time

int32_t CStreamingBarSession::IntervalEndTime(int32_t time, int32_t interval)
{
    // An interval of 0 would divide by zero below.
    interval = std::max(interval, 1);
    const int64_t s = ToSeconds(time);
    // The end lies strictly after time. With interval 60, 093015 is second 34215, and 34215 - 15 +
    // 60 = 34260 is 093100; a time right on a boundary, 093000, also gives 093100. The sum is
    // 64-bit so that a huge interval cannot overflow.
    const int64_t end = s - (s % interval) + interval;
    // An interval that reaches midnight or beyond ends at the last second of the day, so an end
    // time never belongs to the next date.
    if (end >= kSecondsPerDay || end < 0) {
        return 235959;
    }
    return ToHHMMSS(static_cast<int32_t>(end));
}

int32_t CStreamingBarSession::SubtractDays(int32_t date, int32_t days)
{
    using namespace std::chrono;
    // Nothing earlier than the floor can result from such a date. This also catches 0 and negative
    // dates before they are taken apart as a calendar date.
    if (date < 19010102) {
        return kEarliestDate;
    }
    year_month_day ymd{year{date / 10000}, month{static_cast<unsigned>(date / 100 % 100)},
                       day{static_cast<unsigned>(date % 100)}};
    if (!ymd.month().ok()) {
        return kEarliestDate;
    }
    if (!ymd.ok()) {
        ymd = ymd.year() / ymd.month() / last; // a day past the month's end counts as its last
    }
    // The calendar arithmetic handles month and leap year ends: 20240301 less 1 day is 20240229.
    // Negative day counts are taken as 0, so the result is never later than the date given.
    const year_month_day result{sys_days{ymd} - std::chrono::days{std::max(days, 0)}};
    const int32_t value = static_cast<int32_t>(result.year()) * 10000 +
                          static_cast<int32_t>(static_cast<unsigned>(result.month())) * 100 +
                          static_cast<int32_t>(static_cast<unsigned>(result.day()));
    // Large counts do reach the floor: 100000 days is more than 270 years.
    return std::max(value, kEarliestDate);
}

int32_t CStreamingBarSession::SubtractSeconds(int32_t time, int32_t seconds, bool* borrowedDay)
{
    // Wraps around midnight: 000030 less 60 seconds is -30, which becomes 86370, or 235930, with
    // borrowedDay set. The flag says that midnight was crossed, not how often. borrowedDay may be
    // null.
    int64_t result = static_cast<int64_t>(ToSeconds(time)) - seconds;
    const bool borrowed = result < 0;
    result %= kSecondsPerDay;
    if (result < 0) {
        result += kSecondsPerDay;
    }
    if (borrowedDay) {
        *borrowedDay = borrowed;
    }
    return ToHHMMSS(static_cast<int32_t>(result));
}

// ---------------------------------------------------------------- requests

bool CStreamingBarSession::ParseBarWatch(const std::vector<std::string_view>& fields, sBar_Watch& request)
{
    // Symbol and interval are required. Because SplitFields drops trailing commas, "BW,XYZ," has
    // two fields and fails here.
    if (fields.size() < 3 || fields[0] != "BW") {
        return false;
    }
    // Resets state left from an earlier use; when the check above fails, the caller's object is
    // untouched.
    request = sBar_Watch{};
    const auto has = [&](size_t i) { return fields.size() > i; };
    request.symbol = has(1) ? std::string(fields[1]) : "UNKNOWN";
    request.interval = has(2) ? AtoiText(fields[2]) : 60;

    request.beginDate = kEarliestBegin;
    request.beginTime = 0;
    // The layout is "YYYYMMDD HHMMSS", such as "20240315 093000". Text of another shape is not an
    // error: the request then begins at the earliest date.
    if (has(3) && fields[3].size() == 15 && fields[3][8] == ' ') {
        int32_t date = AtoiText(fields[3].substr(0, 8));
        int32_t time = AtoiText(fields[3].substr(9));
        if (date < kEarliestBegin) {
            date = kEarliestBegin;
            time = 0;
        } else if (time > 235959 || time < 0) {
            time = 0;
        }
        request.beginDate = date;
        request.beginTime = time;
    }
    // The cap is applied while the value is still unsigned, so it always fits the signed field. 0
    // days means that BuildHistoryRequest derives no begin date from the day count.
    request.days = has(4) ? static_cast<int32_t>(std::min<uint32_t>(ParseUnsigned(fields[4]), kMaxRequestCount)) : 0;
    request.maxDataPoints =
        has(5) ? static_cast<int32_t>(std::min<uint32_t>(ParseUnsigned(fields[5]), kMaxRequestCount)) : 0;
    // A filter of at most four characters is HHMM.
    const auto filter = [](std::string_view text) {
        const int32_t value = AtoiText(text);
        // The length of the text decides, not its value: "0930" and "093000" both give 93000.
        return text.size() <= 4 ? value * 100 : value;
    };
    request.beginFilterTime = has(6) ? filter(fields[6]) : 0;
    request.endFilterTime = has(7) ? filter(fields[7]) : 0;
    // 0 stands for the end of the day, so "0000" as end filter means no upper limit.
    // BuildHistoryRequest sends 235959 as an empty field.
    if (request.endFilterTime == 0) {
        request.endFilterTime = 235959;
    }
    request.requestId = has(8) ? std::string(fields[8]) : std::string();
    request.type = BAR_TYPE_SECONDS;
    // Just the first character counts, in lower case; anything else, "T" included, leaves the type
    // at seconds.
    if (has(9) && !fields[9].empty()) {
        if (fields[9][0] == 't') {
            request.type = BAR_TYPE_TICKS;
        } else if (fields[9][0] == 'v') {
            request.type = BAR_TYPE_VOLUME;
        }
    }
    request.requestTime = has(10) ? AtoiText(fields[10]) : 0;
    request.updateInterval = has(11) ? AtoiText(fields[11]) : 0;
    if (request.updateInterval <= 0) {
        request.updateInterval = 86400;
    }
    return true;
}

bool CStreamingBarSession::IsValidBarWatch(const sBar_Watch& request)
{
    // A symbol longer than any the vendor has is never found; it is refused
    // here rather than left waiting for a summary line that cannot come.
    if (request.symbol.empty() || request.symbol.size() > kMaxVendorSymbolLength || !IsSafeSymbol(request.symbol)) {
        return false;
    }
    const int32_t interval = request.interval;
    switch (request.type) {
    case BAR_TYPE_TICKS:
        return interval >= 2;
    case BAR_TYPE_VOLUME:
        return interval >= 100;
    default:
        // Up to 300 seconds any length is allowed, then whole minutes up to an hour, then whole
        // hours below three. So 330 is refused and 360 accepted, and above 3600 the one value left
        // is 7200.
        return (interval >= 1 && interval <= 300) || (interval > 300 && interval <= 3600 && interval % 60 == 0) ||
               (interval > 3600 && interval < 10800 && interval % 3600 == 0);
    }
}

void CStreamingBarSession::OnClientBarRequest(const std::vector<std::string_view>& fields)
{
    if (fields[0] == "BW") {
        sBar_Watch request;
        // Both checks come before AddBarWatch, so a refused request changes no watch and sends
        // nothing to Level1.
        if (!ParseBarWatch(fields, request) || !IsValidBarWatch(request)) {
            SendInvalidRequest(fields[0]);
            return;
        }
        AddBarWatch(request);
    } else if (fields[0] == "BR" && fields.size() >= 2) {
        // A missing request id is the same as an empty one: "BR,XYZ" removes the watch on XYZ that
        // was added without an id.
        RemoveBarWatch(fields[1], fields.size() > 2 ? fields[2] : std::string_view());
    } else {
        SendInvalidRequest(fields[0]);
    }
}

void CStreamingBarSession::AddBarWatch(const sBar_Watch& request)
{
    // Symbol and request id together identify a watch. A second "BW" with the same pair replaces
    // the first, so it needs no free place under the limit.
    WatchList* existing = FindWatches(request.symbol);
    auto same = existing ? std::find_if(existing->begin(), existing->end(),
                                        [&](const sBar_Watch& w) { return w.requestId == request.requestId; })
                         : WatchList::iterator();
    const bool replacing = existing && same != existing->end();
    // Tested before m_watches[...] below, which would otherwise leave an empty list behind for a
    // refused symbol.
    if (!replacing && GetWatchCount() >= kMaxWatches) {
        m_log.Log(LOG_DEBUG, LOG_STATUS, "Streaming bars watch limit ({}) reached; {} refused.", kMaxWatches,
                  request.symbol);
        m_output.SendToClient("E,INVALID PARAMETERS FOR BW REQUEST");
        return;
    }
    WatchList& list = m_watches[request.symbol];
    if (replacing) {
        m_output.SendToClient(fmt::format("S,REPLACED PREVIOUS WATCH,{},{}", request.symbol, request.requestId));
        // The old watch goes with its queued trades and history state; the replacement loads its
        // history from the start.
        list.erase(same);
    }
    sBar_Watch& watch = list.emplace_back(request);
    // A replacement gets a new number too, so late replies to the old watch's history request no
    // longer match and OnHistoryReply drops them.
    watch.watchNumber = m_watchCounter;
    m_watchCounter = m_watchCounter >= kMaxWatchNumber ? 0 : m_watchCounter + 1;
    watch.historyComplete = false;
    watch.historyRequested = false;
    // Sent even if the symbol is already watched, because the new watch requests its history when
    // a summary line for the symbol comes in.
    m_output.SendToLevel1("w" + request.symbol);
}

void CStreamingBarSession::RemoveBarWatch(std::string_view symbol, std::string_view requestId)
{
    auto it = m_watches.find(symbol);
    // An unknown symbol or request id is ignored without an answer to the client.
    if (it == m_watches.end()) {
        return;
    }
    WatchList& list = it->second;
    auto same = std::find_if(list.begin(), list.end(), [&](const sBar_Watch& w) { return w.requestId == requestId; });
    if (same == list.end()) {
        return;
    }
    list.erase(same);
    // Other watches on the symbol still need its updates, so Level1 is told to stop when the last
    // one goes.
    if (list.empty()) {
        // The key is destroyed by the erase, so the name is copied first.
        std::string name = it->first;
        m_watches.erase(it);
        m_output.SendToLevel1("r" + name);
    }
}

void CStreamingBarSession::UnwatchAll()
{
    // m_watches is emptied before anything is sent. The clear is needed because a moved-from
    // container has no guaranteed contents. Each symbol gets one "r", however many watches it had.
    auto watches = std::move(m_watches);
    m_watches.clear();
    for (const auto& [symbol, list] : watches) {
        m_output.SendToLevel1("r" + symbol);
    }
}

void CStreamingBarSession::OnClientSystem(const std::vector<std::string_view>& fields)
{
    if (fields.size() < 2) {
        SendInvalidRequest(fields[0]);
        return;
    }
    const std::string_view command = fields[1];
    if (command == "REQUEST WATCHES") {
        // All watches go into one line, such as "S,WATCHES,XYZ,60sec,ID1"; without watches the
        // answer is just "S,WATCHES".
        std::string answer = "S,WATCHES";
        for (const auto& [symbol, list] : m_watches) {
            for (const sBar_Watch& w : list) {
                fmt::format_to(std::back_inserter(answer), ",{},{}{},{}", symbol, w.interval, TypeWord(w.type),
                               w.requestId);
            }
        }
        m_output.SendToClient(answer);
    } else if (command == "UNWATCH ALL") {
        UnwatchAll();
    } else if (command == "SET CLIENT NAME") {
        // A name that is missing, or has no usable character left, puts both connections back to
        // their plain names.
        const std::string name = fields.size() > 2 ? WithoutSeparators(fields[2]) : std::string();
        if (!name.empty()) {
            m_output.SendToLookup("S,SET CLIENT NAME,_TWIF_SBLOOKUP_" + name);
            m_output.SendToLevel1("S,SET CLIENT NAME,_TWIF_SBL1_" + name);
        } else {
            m_output.SendToLevel1("S,SET CLIENT NAME,_TWIF_SBL1");
            m_output.SendToLookup("S,SET CLIENT NAME,_TWIF_SBLOOKUP");
        }
    } else {
        SendInvalidRequest(fields[0]);
    }
}

// ---------------------------------------------------------------- Level1 lines

void CStreamingBarSession::OnQuoteTime(const std::vector<std::string_view>& fields)
{
    if (fields.size() < 2) {
        return;
    }
    const std::string_view stamp = fields[1]; // "YYYYMMDD HH:MM:SS"
    // The layout is checked in full before any digit is read: "20240315 09:30:15" gives date
    // 20240315 and time 93015. A line that fails leaves the clock as it was.
    if (stamp.size() != 17 || stamp[8] != ' ' || stamp[11] != ':' || stamp[14] != ':') {
        return;
    }
    for (size_t i : {0, 1, 2, 3, 4, 5, 6, 7, 9, 10, 12, 13, 15, 16}) {
        if (!IsDigit(stamp[i])) {
            return;
        }
    }
    const int32_t date = AtoiText(stamp.substr(0, 8));
    const int32_t time =
        AtoiText(stamp.substr(9, 2)) * 10000 + AtoiText(stamp.substr(12, 2)) * 100 + AtoiText(stamp.substr(15, 2));
    if (date != m_currentDate) {
        m_currentDate = date;
        // Kept for BuildHistoryRequest, where a delayed symbol's end time can fall before
        // midnight.
        m_previousDate = SubtractDays(date, 1);
    }
    m_currentTime = time;
    // Date and time must be set before this: RequestHistory holds back some requests while the
    // date is 0, and a delayed symbol's end is counted from both.
    SendPendingHistoryRequests();
    SendBarUpdates();
}

void CStreamingBarSession::OnQuoteSystem(const std::vector<std::string_view>& fields)
{
    if (fields.size() < 2) {
        return;
    }
    if (fields[1] == kLevel1Disconnected) {
        m_output.SendToClient("S,SERVER DISCONNECTED");
    } else if (fields[1] == kLevel1Connected) {
        m_output.SendToClient("S,SERVER CONNECTED");
    } else if (fields[1] == kLevel1SymbolLimit) {
        const std::string_view symbol = fields.size() > 2 ? fields[2] : std::string_view();
        m_output.SendToClient(fmt::format("S,SYMBOL LIMIT REACHED,{}", symbol));
        // All watches on the symbol go at once, and no "r" is sent. Without a symbol in the line
        // nothing is found, since IsValidBarWatch admits no empty symbol.
        if (auto it = m_watches.find(symbol); it != m_watches.end()) {
            m_watches.erase(it);
        }
    }
}

void CStreamingBarSession::OnQuoteUpdate(const std::vector<std::string_view>& fields)
{
    if (fields.size() < 15) {
        return;
    }
    const std::string_view contents = fields[14];
    // Field 14 holds letters saying what the update contains; without a 'C' or an 'E' the line
    // does not touch the bars.
    if (contents.find('C') == std::string_view::npos && contents.find('E') == std::string_view::npos) {
        return; // no trade in this update
    }
    WatchList* list = FindWatches(fields[1]);
    if (!list) {
        return;
    }
    // Parsed once and then applied to each watch on the symbol, since one trade can feed bars of
    // several intervals and types.
    const double price = ParseDouble(fields[2]);
    const uint32_t size = ParseUnsigned(fields[3]);
    const uint64_t total = ParseUnsigned(fields[12]);
    const int32_t time = ParseQuoteTime(fields[4]);
    const int32_t date = ParseQuoteDate(fields[5]);
    if (time < 0) {
        m_log.Log(LOG_DEBUG, LOG_FROM_SERVER, "Streaming bars: trade without a valid time ignored: {}", fields[4]);
        return;
    }
    for (auto it = list->rbegin(); it != list->rend(); ++it) {
        AddTrade(*it, date, time, price, size, total);
    }
}

void CStreamingBarSession::OnQuoteSummary(const std::vector<std::string_view>& fields)
{
    if (fields.size() < 16) {
        return;
    }
    WatchList* list = FindWatches(fields[1]);
    if (!list) {
        return;
    }
    // The clamp keeps the delay from going negative and bounds the seconds that
    // BuildHistoryRequest computes from it.
    const int32_t delay = std::clamp(AtoiText(fields[13]), 0, kMaxDelayMinutes);
    const int32_t precision = std::clamp(AtoiText(fields[15]), 0, kMaxPrecision);
    for (auto it = list->rbegin(); it != list->rend(); ++it) {
        it->delay = delay;
        it->precision = precision;
        // Remembered separately from historyRequested, because RequestHistory may have to wait for
        // the market date; SendPendingHistoryRequests then picks the watch up.
        it->summarySeen = true;
        // Further summary lines, after a reconnect or another "BW" for the symbol, refresh delay
        // and precision but do not load the history twice.
        if (!it->historyRequested) {
            RequestHistory(*it);
        }
    }
}

void CStreamingBarSession::OnQuoteNotFound(const std::vector<std::string_view>& fields)
{
    if (fields.size() < 2) {
        return;
    }
    auto it = m_watches.find(fields[1]);
    if (it == m_watches.end()) {
        return;
    }
    // Copied because the erase destroys the key. The client gets one "n" line even if it had
    // several watches on the symbol.
    const std::string symbol = it->first;
    m_watches.erase(it);
    m_output.SendToClient("n," + symbol);
}

void CStreamingBarSession::OnLevel1Reconnected()
{
    // One "w" for each symbol is enough. The summary lines that answer it do not restart histories
    // already requested.
    for (const auto& [symbol, list] : m_watches) {
        m_output.SendToLevel1("w" + symbol);
    }
}

// ---------------------------------------------------------------- history

std::string CStreamingBarSession::BuildHistoryRequest(const sBar_Watch& watch) const
{
    // Zero-padded with the date first, so comparing these texts as strings compares them in time.
    // The day count below relies on it.
    std::string begin = fmt::format("{:08d} {:06d}", watch.beginDate, watch.beginTime);
    std::string end;
    int32_t endDate = m_currentDate;
    const bool delayed = watch.delay > 0;
    if (delayed) {
        // A delayed symbol's history ends where its delayed live data begins.
        bool borrowed = false;
        // With a delay of 15 minutes the end is 14 minutes back: at 000500 that is 300 - 840 =
        // -540 seconds, which wraps to 235100 on the previous date.
        const int32_t endTime = SubtractSeconds(m_currentTime, (watch.delay - 1) * 60, &borrowed);
        if (borrowed) {
            endDate = m_previousDate;
        }
        end = fmt::format("{:08d} {:06d}", endDate, endTime);
    }
    // Days are counted back from the end date: 5 days before 20240315 is 20240310. Without a delay
    // the begin is sent as a date alone.
    if (watch.days > 0) {
        const int32_t first = SubtractDays(endDate, watch.days);
        std::string byDays = delayed ? fmt::format("{} 000000", first) : fmt::format("{}", first);
        // The later of the two begins wins. On the same date a bare "20240310" sorts before
        // "20240310 093000", so the client's begin time is kept.
        if (byDays > begin) {
            begin = std::move(byDays);
        }
    }
    const std::string beginFilter = watch.beginFilterTime == 0 ? std::string() : fmt::format("{:06d}", watch.beginFilterTime);
    const std::string endFilter =
        watch.endFilterTime == 235959 ? std::string() : fmt::format("{:06d}", watch.endFilterTime);
    // The request id is "C", nine digits and the symbol, such as "C000000042XYZ". OnHistoryReply
    // finds the watch by these parts, so both places must change together.
    return fmt::format("HIT,{},{},{},{},{},{},{},1,C{:09d}{},,{}", watch.symbol, watch.interval, begin, end,
                       watch.maxDataPoints, beginFilter, endFilter, watch.watchNumber, watch.symbol,
                       TypeLetter(watch.type));
}

void CStreamingBarSession::RequestHistory(sBar_Watch& watch)
{
    // The history's first day and a delayed symbol's end are counted from
    // the market date, which the first time stamp line brings.
    if (m_currentDate == 0 && (watch.days > 0 || watch.delay > 0)) {
        // historyRequested stays false, so the next time stamp line tries again.
        return;
    }
    m_output.SendToLookup(BuildHistoryRequest(watch));
    watch.historyRequested = true;
}

void CStreamingBarSession::SendPendingHistoryRequests()
{
    for (auto& [symbol, list] : m_watches) {
        for (sBar_Watch& watch : list) {
            // The summary has to come first because it brings the delay, which decides where the
            // history ends.
            if (watch.summarySeen && !watch.historyRequested) {
                RequestHistory(watch);
            }
        }
    }
}

void CStreamingBarSession::OnHistoryReply(const std::vector<std::string_view>& fields)
{
    // Shorter ids could not be cut at position 10 below. "C000000042XYZ" gives number 42 and
    // symbol "XYZ".
    if (fields.size() < 2 || fields[0].size() <= 9) {
        return;
    }
    const int32_t number = AtoiText(fields[0].substr(1, 9));
    const std::string_view symbol = fields[0].substr(10);
    WatchList* list = FindWatches(symbol);
    if (!list) {
        return;
    }
    // The symbol alone is not enough, since it may carry several watches that load at the same
    // time.
    auto it = std::find_if(list->begin(), list->end(), [&](const sBar_Watch& w) { return w.watchNumber == number; });
    if (it == list->end() || it->historyComplete || !it->historyRequested) {
        return; // removed meanwhile, or not (or no longer) loading
    }
    sBar_Watch& watch = *it;
    const std::string_view when = fields[1];
    // A field starting with '!' marks the end of the reply; the queued trades are then replayed.
    if (!when.empty() && when[0] == '!') {
        FinishHistory(watch);
        return;
    }
    if (!when.empty() && when[0] == 'E') {
        // An error reply: no history bars; its end line finishes the history.
        return;
    }
    if (fields.size() <= 7) {
        return;
    }
    // The last field can be absent, as SplitFields drops trailing commas; the client then gets an
    // empty count.
    const std::string_view count = fields.size() > 8 ? fields[8] : std::string_view();
    std::string line;
    if (!watch.requestId.empty()) {
        line = watch.requestId + ",";
    }
    // The reply has high, low, open, close in fields 2 to 5; the client line has open first, then
    // high, low and close.
    fmt::format_to(std::back_inserter(line), "BH,{},{},{},{},{},{},{},{},{},", symbol, fields[1], fields[4], fields[2],
                   fields[3], fields[5], fields[6], fields[7], count);
    m_output.SendToClient(line);

    // Other time layouts are passed on to the client but do not change the remembered bar. Each
    // stored bar overwrites the one before, so FinishHistory continues from the last one.
    if (when.size() == 19) { // "YYYY-MM-DD HH:MM:SS"
        sHistoryBar& bar = watch.lastHistoryBar;
        bar.present = true;
        bar.date = AtoiText(when.substr(0, 4)) * 10000 + AtoiText(when.substr(5, 2)) * 100 + AtoiText(when.substr(8, 2));
        bar.time =
            AtoiText(when.substr(11, 2)) * 10000 + AtoiText(when.substr(14, 2)) * 100 + AtoiText(when.substr(17, 2));
        bar.open = ParseDouble(fields[4]);
        bar.high = ParseDouble(fields[2]);
        bar.low = ParseDouble(fields[3]);
        bar.close = ParseDouble(fields[5]);
        bar.totalVolume = ParseUnsigned(fields[6]);
        bar.barVolume = ParseUnsigned(fields[7]);
        bar.tradeCount = ParseUnsigned(count);
        watch.historyTotal = bar.totalVolume;
    }
}

void CStreamingBarSession::OnLookupClosed()
{
    for (auto& [symbol, list] : m_watches) {
        for (sBar_Watch& watch : list) {
            // No end line can come on a closed connection, so without this the watch would count
            // as loading for good. Watches whose request has not been sent yet are left to send it
            // later.
            if (watch.historyRequested && !watch.historyComplete) {
                FinishHistory(watch);
            }
        }
    }
}

void CStreamingBarSession::FinishHistory(sBar_Watch& watch)
{
    watch.historyComplete = true;
    const sHistoryBar& history = watch.lastHistoryBar;

    // Trades at the front of the queue that the history already holds. A
    // trade whose total equals its size is the first of its day.
    std::vector<sIncomingTradeData> trades = std::move(watch.queuedTrades);
    watch.queuedTrades.clear();
    size_t first = 0;
    for (; first < trades.size(); ++first) {
        const sIncomingTradeData& t = trades[first];
        // If the history ends on 20240315 with a total of 5000, trades of that day with totals
        // 4900 and 5000 are skipped and 5100 is the first one replayed. The search stops there;
        // later trades are not tested.
        const bool held = t.date < history.date ||
                          (t.date == history.date && t.totalVolume <= watch.historyTotal && t.totalVolume != t.size);
        if (!held) {
            break;
        }
    }

    // The last history bar stays open as the live bar, so replayed trades can extend it. If no bar
    // arrived, none is open.
    watch.barOpen = history.present;
    watch.barDate = history.date;
    watch.barTime = history.time;
    watch.open = history.open;
    watch.high = history.high;
    watch.low = history.low;
    watch.close = history.close;
    watch.tradeCount = history.tradeCount;
    watch.barVolume = history.barVolume;
    watch.totalVolume = history.totalVolume;
    if (watch.type == BAR_TYPE_VOLUME) {
        // A volume bar keeps the total before its first trade.
        watch.totalVolume = SubtractClamped(history.totalVolume, history.barVolume);
    }
    if (watch.type == BAR_TYPE_SECONDS && watch.barOpen) {
        // History bars carry the end of their interval; one second earlier
        // lies inside it.
        watch.barTime = SubtractSeconds(watch.barTime, 1, nullptr);
    }

    for (size_t i = first; i < trades.size(); ++i) {
        const sIncomingTradeData& t = trades[i];
        AddTrade(watch, t.date, t.time, t.price, t.size, t.totalVolume);
    }
}

// ---------------------------------------------------------------- lookups

CStreamingBarSession::WatchList* CStreamingBarSession::FindWatches(std::string_view symbol)
{
    // Unlike m_watches[...], this never creates an entry. Null means the symbol is not watched,
    // and callers have to test for it.
    auto it = m_watches.find(symbol);
    return it == m_watches.end() ? nullptr : &it->second;
}

size_t CStreamingBarSession::GetWatchCount() const
{
    // Counts watches, not symbols, as the limit in AddBarWatch is on watches.
    size_t count = 0;
    for (const auto& [symbol, list] : m_watches) {
        count += list.size();
    }
    return count;
}

bool CStreamingBarSession::HasHistoryLoading() const
{
    for (const auto& [symbol, list] : m_watches) {
        for (const sBar_Watch& watch : list) {
            // A watch counts as loading from the moment it is added, even before its request has
            // gone to Lookup.
            if (!watch.historyComplete) {
                return true;
            }
        }
    }
    return false;
}

const sBar_Watch* CStreamingBarSession::FindWatch(std::string_view symbol, std::string_view requestId) const
{
    auto it = m_watches.find(symbol);
    if (it == m_watches.end()) {
        return nullptr;
    }
    for (const sBar_Watch& w : it->second) {
        // At most one can match, because AddBarWatch replaces a watch that has the same symbol and
        // request id.
        if (w.requestId == requestId) {
            return &w;
        }
    }
    return nullptr;
}

} // namespace tw
