/*
 * Turns one comma-separated history request line into a typed request and writes the reply lines
 * for the records that come back. ProcessRequest clears the state of the previous request and
 * picks a handler by the code before the first comma; the handler counts the separators, splits
 * the fields, runs its checks and only then parses and queues. The parsers report no failure and
 * turn odd text into a default or a capped number, so a field's check has to come before its
 * parsed value is used. A refused request gets one error reply and is never queued. The Format
 * methods read the current record from m_record and build a line in m_lineBuffer, led by the
 * request id that SplitFields stored.
 */
#include "twconnect_exe/lookup/HistoryLookupClientCurrent.h"

#include "common/EchoText.h"

#include <algorithm>
#include <cctype>
#include <cinttypes>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <initializer_list>
#include <limits>
#include <utility>

#include "common/TextUtil.h"

namespace tw {

namespace {

// Both limits are applied to the 64-bit parse result before it is narrowed, so a large number
// saturates instead of losing its top bits.
constexpr uint32_t kMaxInt32Field = static_cast<uint32_t>(std::numeric_limits<int32_t>::max());
constexpr uint32_t kMaxInt16Field = 0xFFFF;

// An unsigned decimal as strtoul reads it (a leading "-" wraps around),
// saturating at the top instead of failing.
uint64_t ParseUnsignedText(const std::string& text)
{
    // Empty text or text without leading digits gives 0. "-5" becomes 2^64 - 5, which Clamp32 then
    // brings down to its limit.
    return std::strtoull(text.c_str(), nullptr, 10);
}

// The comparison is made in 64 bits, ahead of the cast: 4294967297 gives the limit, whereas
// casting first would give 1.
uint32_t Clamp32(uint64_t value, uint32_t limit)
{
    return value > limit ? limit : static_cast<uint32_t>(value);
}

// True for empty text as well, so the callers test the length first. The cast to unsigned char is
// needed because isdigit is undefined for negative char values.
bool AllDigits(const std::string& text)
{
    for (const char c : text) {
        if (!std::isdigit(static_cast<unsigned char>(c))) {
            return false;
        }
    }
    return true;
}

// Gregorian rule: 2024 and 2000 are leap years, 1900 is not.
bool IsLeap(int year)
{
    return (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
}

// Gives empty text when pos is at or past the end, where substr would throw for a pos beyond the
// size.
std::string SafeSubstr(const std::string& text, size_t pos, size_t count)
{
    return pos >= text.size() ? std::string{} : text.substr(pos, count);
}

// The text of the first check that failed, or null.
const char* FirstFailure(std::initializer_list<std::pair<bool, const char*>> checks)
{
    // The list order is the priority of the messages: with several bad fields the client hears
    // only of the earliest one. All the checks have already been evaluated when the list is built,
    // so each must cope with any text, including text an earlier check rejects.
    for (const auto& [passed, text] : checks) {
        if (!passed) {
            return text;
        }
    }
    return nullptr;
}

constexpr const char* kTextMaxDatapoints = "Invalid Parameter - MaxDatapoints must be greater than or equal to 0.";
constexpr const char* kTextMaxDays =
    "Invalid Parameter - MaxDays must be greater than or equal to 0 and less than 65536.";
constexpr const char* kTextIntervalType = "Invalid Parameter - IntervalType must be 't' or 's' or 'v'.";
constexpr const char* kTextSecondsInterval =
    "Invalid Parameter - Interval must be greater than 0 and less than 86400.";
constexpr const char* kTextVolumeInterval = "Invalid Parameter - Interval must be greater than or equal to 100.";
constexpr const char* kTextTickInterval = "Invalid Parameter - Interval must be greater than 1.";
constexpr const char* kTextBeginOrEnd = "Invalid Parameter - Either EndDateTime or BeginDateTime must be provided.";
constexpr const char* kTextBeginDateTime =
    "Invalid Parameter - BeginDateTime must be a valid date/time in the format YYYYMMDD HHmmSS.";
constexpr const char* kTextEndDateTime =
    "Invalid Parameter - EndDateTime must be a valid date/time in the format YYYYMMDD HHmmSS.";
constexpr const char* kTextBeginDate = "Invalid Parameter - BeginDate must be a valid date in the format YYYYMMDD.";
constexpr const char* kTextEndDate = "Invalid Parameter - EndDate must be a valid date in the format YYYYMMDD.";
constexpr const char* kTextBeginFilterTime =
    "Invalid Parameter - BeginFilterTime must be a valid time in the format HHmmSS.";
constexpr const char* kTextEndFilterTime =
    "Invalid Parameter - EndFilterTime must be a valid time in the format HHmmSS.";
constexpr const char* kTextDataDirection = "Invalid Parameter - DataDirection must be '0' or '1'.";
constexpr const char* kTextDatapointsPerSend =
    "Invalid Parameter - DatapointsPerSend must be greater than or equal to 0.";
constexpr const char* kTextLabelAtBeginning = "Invalid Parameter - LabelAtBeginning must be '0' or '1'.";
constexpr const char* kTextEndOfDayFlag = "Invalid Parameter - EndOfDayFlag must be '0' or '1'.";
constexpr const char* kTextIntervalValue = "Invalid interval value.";

} // namespace

// During construction the Reset called here is this class's own, even when a derived class
// overrides it; a derived class has to set up its own state.
CHistoryLookupClientCurrent::CHistoryLookupClientCurrent(CTWConnectThreadMux* thread, const CSocketStats& stats)
    : CHistoryLookupServer(thread, stats)
{
    Reset();
}

// Reset comes first because the id, the cached line prefix and the other per-request state still
// belong to the previous request. A line without a comma gives an empty command, which matches no
// code and returns false. The flush before returning meets the base's rule that a taken request
// has its whole reply handed over by then.
bool CHistoryLookupClientCurrent::ProcessRequest(const std::string& request)
{
    Reset();
    const size_t comma = request.find(',');
    const std::string_view command =
        comma == std::string::npos ? std::string_view{} : std::string_view(request).substr(0, comma);
    const bool matched = DispatchHistoryCode(command, request);
    FlushReplyBuffer();
    return matched;
}

// The codes match exactly and in upper case only, so "htx" is not taken. True means the code
// belongs here, not that the request succeeded: a handler that answered with an error reply still
// counts, which keeps the next service from being asked.
bool CHistoryLookupClientCurrent::DispatchHistoryCode(std::string_view command, const std::string& request)
{
    if (command == "HTX") {
        ProcessHTX(request);
    } else if (command == "HTD") {
        ProcessHTD(request);
    } else if (command == "HTT") {
        ProcessHTT(request);
    } else if (command == "HIX") {
        ProcessHIX(request);
    } else if (command == "HID") {
        ProcessHID(request);
    } else if (command == "HIT") {
        ProcessHIT(request);
    } else if (command == "HDX") {
        ProcessHDX(request);
    } else if (command == "HDT") {
        ProcessHDT(request);
    } else if (command == "HWX") {
        ProcessHWX(request);
    } else if (command == "HMX") {
        ProcessHMX(request);
    } else {
        return false;
    }
    return true;
}

// This text and the two below are what CompressErrorText gives for zlib's memory (-4), buffer (-5)
// and data (-3) errors.
std::string CHistoryLookupClientCurrent::DecompressMemoryErrorText() const
{
    return "Decompress Error - Memory.";
}

std::string CHistoryLookupClientCurrent::DecompressBufferErrorText() const
{
    return "Decompress Error - Buffer Size.";
}

std::string CHistoryLookupClientCurrent::DecompressDataErrorText() const
{
    return "Decompress Error - Corrupt Data.";
}

void CHistoryLookupClientCurrent::AddServicePrefix(std::string&, bool)
{
    // The history lines write their tag themselves.
}

// ---- field counts and splitting ----

sFieldCount CHistoryLookupClientCurrent::FieldCount(eHistoryCode code) const
{
    // The numbers count commas, not fields. The code is followed by one comma per field, so each
    // maximum equals the number of fields SplitFields lists for that code: HTX has five fields and
    // allows five commas, while "HTX,ABC,100" has the minimum of two. Adding a field means
    // changing both switches.
    switch (code) {
    case HISTORY_HTX: return {2, 5};
    case HISTORY_HTD: return {2, 8};
    case HISTORY_HTT: return {2, 9};
    case HISTORY_HIX: return {3, 8};
    case HISTORY_HID: return {3, 11};
    case HISTORY_HIT: return {3, 12};
    case HISTORY_HDT: return {2, 8};
    case HISTORY_HDX:
    case HISTORY_HWX:
    case HISTORY_HMX: return {2, 6};
    }
    // With this range a line holding even one comma is refused, and a dispatched line has at least
    // one.
    return {0, 0};
}

// The order of the fields in each list is the request format itself. The request id goes straight
// into m_requestId instead of f, so error replies sent after this point can carry it. Fields the
// line leaves out are not touched, so f must arrive freshly made for them to read as empty.
void CHistoryLookupClientCurrent::SplitFields(eHistoryCode code, const std::string& request, sHistoryRequestFields& f)
{
    std::string& id = m_requestId;
    switch (code) {
    case HISTORY_HTX:
        // "HTX,ABC,100,1,R1,50" gives symbol ABC, 100 datapoints, direction 1, request id R1 and
        // 50 datapoints per send.
        SplitRequestFields(',', request, {&f.Symbol, &f.MaxDatapoints, &f.DataDirection, &id, &f.DatapointsPerSend});
        break;
    case HISTORY_HTD:
        SplitRequestFields(',', request, {&f.Symbol, &f.MaxDays, &f.MaxDatapoints, &f.BeginFilterTime,
                                          &f.EndFilterTime, &f.DataDirection, &id, &f.DatapointsPerSend});
        break;
    case HISTORY_HTT:
        SplitRequestFields(',', request, {&f.Symbol, &f.BeginDateTime, &f.EndDateTime, &f.MaxDatapoints,
                                          &f.BeginFilterTime, &f.EndFilterTime, &f.DataDirection, &id,
                                          &f.DatapointsPerSend});
        break;
    case HISTORY_HIX:
        SplitRequestFields(',', request, {&f.Symbol, &f.Interval, &f.MaxDatapoints, &f.DataDirection, &id,
                                          &f.DatapointsPerSend, &f.IntervalType, &f.LabelAtBeginning});
        break;
    case HISTORY_HID:
        SplitRequestFields(',', request, {&f.Symbol, &f.Interval, &f.MaxDays, &f.MaxDatapoints, &f.BeginFilterTime,
                                          &f.EndFilterTime, &f.DataDirection, &id, &f.DatapointsPerSend,
                                          &f.IntervalType, &f.LabelAtBeginning});
        break;
    case HISTORY_HIT:
        // This list has twelve fields, and the twelfth takes all the remaining text. CheckCount
        // has already limited the line to twelve commas, so that rest cannot hold another field.
        SplitRequestFields(',', request, {&f.Symbol, &f.Interval, &f.BeginDateTime, &f.EndDateTime, &f.MaxDatapoints,
                                          &f.BeginFilterTime, &f.EndFilterTime, &f.DataDirection, &id,
                                          &f.DatapointsPerSend, &f.IntervalType, &f.LabelAtBeginning});
        break;
    case HISTORY_HDT:
        SplitRequestFields(',', request, {&f.Symbol, &f.BeginDate, &f.EndDate, &f.MaxDatapoints, &f.DataDirection,
                                          &id, &f.DatapointsPerSend, &f.EndOfDayFlag});
        break;
    case HISTORY_HDX:
    case HISTORY_HWX:
    case HISTORY_HMX:
        SplitRequestFields(',', request,
                           {&f.Symbol, &f.MaxDatapoints, &f.DataDirection, &id, &f.DatapointsPerSend, &f.EndOfDayFlag});
        break;
    }
}

// Runs before the fields are split, so the id in the refused line has not been read and cannot be
// put in front of this error reply.
bool CHistoryLookupClientCurrent::CheckCount(eHistoryCode code, const std::string& request)
{
    const sFieldCount count = FieldCount(code);
    if (CheckSeparatorCount(count.minimum, count.maximum, ',', request)) {
        return true;
    }
    SendError("Invalid number of parameters.");
    return false;
}

// False means the error reply has already been produced, so the handler just returns. On true the
// fields are split but not yet checked.
bool CHistoryLookupClientCurrent::ReadRequest(eHistoryCode code, const std::string& request, sHistoryRequestFields& f)
{
    if (!CheckCount(code, request)) {
        return false;
    }
    SplitFields(code, request, f);
    // Set ahead of the handler's checks. Text such as "abc" parses to 0 here, but
    // IsValidDatapointsPerSend then refuses the request before anything is queued.
    m_datapointsPerSend = ParseDatapointsPerSend(f.DatapointsPerSend);
    return true;
}

// True means the error reply is out and the caller must return without queueing; otherwise the
// client would get a second reply after the end marker.
bool CHistoryLookupClientCurrent::Refused(std::initializer_list<std::pair<bool, const char*>> checks)
{
    if (const char* failure = FirstFailure(checks)) {
        SendError(failure);
        return true;
    }
    return false;
}

// ---- parsers ----

uint32_t CHistoryLookupClientCurrent::ParseInterval(const std::string& text, uint8_t)
{
    // The kind is ignored here. The cap at 2147483647 keeps the value within the signed 32-bit
    // field that QueueInterval fills.
    return Clamp32(ParseUnsignedText(text), kMaxInt32Field);
}

// Empty text gives 0, which is how an omitted limit reaches the request for the codes that allow
// it to be left out.
uint32_t CHistoryLookupClientCurrent::ParseMaxDatapoints(const std::string& text)
{
    return Clamp32(ParseUnsignedText(text), kMaxInt32Field);
}

// Capped before the cast to 16 bits: 65536 gives 65535, where a bare cast would give 0.
uint16_t CHistoryLookupClientCurrent::ParseMaxDays(const std::string& text)
{
    return static_cast<uint16_t>(Clamp32(ParseUnsignedText(text), kMaxInt16Field));
}

// Direction 1 has to be asked for; empty text means 0. The two flag parsers further down default
// the other way.
uint8_t CHistoryLookupClientCurrent::ParseDataDirection(const std::string& text)
{
    return text == "1" ? 1 : 0;
}

// An omitted field gives the default, while an explicit "0" stays 0, so the two cases remain
// distinct.
uint32_t CHistoryLookupClientCurrent::ParseDatapointsPerSend(const std::string& text)
{
    if (text.empty()) {
        return kDefaultDatapointsPerSend;
    }
    return Clamp32(ParseUnsignedText(text), std::numeric_limits<uint32_t>::max());
}

// Looks at the first letter only and falls back to seconds bars for empty or unknown text.
// IsValidIntervalType compares the whole text, so "tick" gets a kind here but is still refused.
uint8_t CHistoryLookupClientCurrent::ParseIntervalType(const std::string& text)
{
    if (!text.empty() && text[0] == 't') {
        return HISTORY_KIND_TICK_BARS;
    }
    if (!text.empty() && text[0] == 'v') {
        return HISTORY_KIND_VOLUME;
    }
    return HISTORY_KIND_SECONDS;
}

// An omitted field means 1; only an explicit "0" turns the flag off.
uint8_t CHistoryLookupClientCurrent::ParseLabelAtBeginning(const std::string& text)
{
    return text == "0" ? 0 : 1;
}

// "093015" becomes the bytes 9, 30, 15. Any length other than six, including an omitted filter
// time, gives the default time. The ranges are not tested here but in IsValidTime.
sHistoryTime CHistoryLookupClientCurrent::ParseTime(const std::string& text)
{
    if (text.size() != 6) {
        return {};
    }
    sHistoryTime time;
    time.bytes = {PairValue(text, 0), PairValue(text, 2), PairValue(text, 4)};
    return time;
}

// The year is stored as two separate bytes: "20240315" becomes 20, 24, 3, 15. Any length other
// than eight, including an omitted date, gives the default date.
sHistoryDate CHistoryLookupClientCurrent::ParseDate(const std::string& text)
{
    if (text.size() != 8) {
        return {};
    }
    sHistoryDate date;
    date.bytes = {PairValue(text, 0), PairValue(text, 2), PairValue(text, 4), PairValue(text, 6)};
    return date;
}

// As with the label flag, leaving the field out means 1.
uint8_t CHistoryLookupClientCurrent::ParseEndOfDayFlag(const std::string& text)
{
    return text == "0" ? 0 : 1;
}

// ---- checks ----

bool CHistoryLookupClientCurrent::IsValidSecondsInterval(const std::string& text)
{
    const uint64_t value = ParseUnsignedText(text);
    // Accepts 1 to 86399, one second less than a day. A negative number wraps to a huge value on
    // parsing and so fails the upper bound.
    return !text.empty() && value >= 1 && value <= 86399;
}

// The smallest interval accepted is 2.
bool CHistoryLookupClientCurrent::IsValidTickInterval(const std::string& text)
{
    return !text.empty() && ParseUnsignedText(text) > 1;
}

// The smallest interval accepted is 100, as the refusal text says.
bool CHistoryLookupClientCurrent::IsValidVolumeInterval(const std::string& text)
{
    return !text.empty() && ParseUnsignedText(text) > 99;
}

// The codes limited by days or by a begin/end range (HTD, HTT, HID, HIT, HDT) pass true; for the
// others this field is the only limit in the request, so it must be given.
bool CHistoryLookupClientCurrent::IsValidMaxDatapoints(const std::string& text, bool emptyAllowed)
{
    if (text.empty()) {
        return emptyAllowed;
    }
    return AtoiText(text) >= 0;
}

bool CHistoryLookupClientCurrent::IsValidMaxDays(const std::string& text)
{
    // The unsigned cast lets one comparison cover both ends: -1 becomes 4294967295 and fails just
    // as 65536 does.
    return !text.empty() && static_cast<uint32_t>(AtoiText(text)) <= 65535;
}

bool CHistoryLookupClientCurrent::IsValidDataDirection(const std::string& text)
{
    return text.empty() || text == "0" || text == "1";
}

// The number must print back exactly as it was written. That refuses "010", "+5", "5x" and "-1",
// and also digits too large for unsigned long, since strtoul saturates and prints something else.
// The buffer has room for the 20 digits of a 64-bit value and its NUL.
bool CHistoryLookupClientCurrent::IsValidDatapointsPerSend(const std::string& text)
{
    if (text.empty()) {
        return true;
    }
    char back[32];
    std::snprintf(back, sizeof back, "%lu", std::strtoul(text.c_str(), nullptr, 10));
    return text == back;
}

bool CHistoryLookupClientCurrent::IsValidIntervalType(const std::string& text)
{
    return text.empty() || text == "t" || text == "s" || text == "v";
}

bool CHistoryLookupClientCurrent::IsValidLabelAtBeginning(const std::string& text)
{
    return text.empty() || text == "0" || text == "1";
}

// Empty text passes because either end of the range may be left out; HasBeginOrEnd makes sure one
// is there. The length test must stay first: it keeps substr within the text and means neither
// part is empty, which IsValidDate and IsValidTime would accept.
bool CHistoryLookupClientCurrent::IsValidDateTime(const std::string& text)
{
    if (text.empty()) {
        return true;
    }
    return text.size() == 15 && text[8] == ' ' && IsValidDate(text.substr(0, 8)) && IsValidTime(text.substr(9, 6));
}

// Empty text passes, since the filter times are optional.
bool CHistoryLookupClientCurrent::IsValidTime(const std::string& text)
{
    if (text.empty()) {
        return true;
    }
    if (text.size() != 6 || !AllDigits(text)) {
        return false;
    }
    // The range is 000000 to 235959; hour 24 and second 60 are refused.
    return PairValue(text, 0) <= 23 && PairValue(text, 2) <= 59 && PairValue(text, 4) <= 59;
}

// Empty text passes; the code that takes dates (HDT) separately requires at least one of them.
bool CHistoryLookupClientCurrent::IsValidDate(const std::string& text)
{
    if (text.empty()) {
        return true;
    }
    if (text.size() != 8 || !AllDigits(text)) {
        return false;
    }
    // The date must print back the same as "%Y%m%d": a real calendar day
    // with a four-digit year.
    const int year = std::atoi(text.substr(0, 4).c_str());
    const int month = std::atoi(text.substr(4, 2).c_str());
    const int day = std::atoi(text.substr(6, 2).c_str());
    static constexpr int kDays[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    // The month must be tested before the table is read, because kDays[month - 1] would run
    // outside its twelve entries for "00" or "13".
    if (year < 1000 || month < 1 || month > 12 || day < 1) {
        return false;
    }
    // For 20240229 the limit is 28 + 1 = 29 and the date passes; for 20230229 it is 28 and the
    // date fails.
    return day <= kDays[month - 1] + (month == 2 && IsLeap(year) ? 1 : 0);
}

// One end is enough. The other keeps the default date and time in the request.
bool CHistoryLookupClientCurrent::HasBeginOrEnd(const std::string& begin, const std::string& end)
{
    return !begin.empty() || !end.empty();
}

bool CHistoryLookupClientCurrent::IsValidEndOfDayFlag(const std::string& text)
{
    return text.empty() || text == "0" || text == "1";
}

bool CHistoryLookupClientCurrent::HasInterval(const std::string&)
{
    return true;
}

// Has to map the kinds the same way as IntervalText, otherwise a refusal would quote the rule of
// another kind of bar.
bool CHistoryLookupClientCurrent::CheckInterval(uint8_t kind, const std::string& text)
{
    switch (kind) {
    case HISTORY_KIND_VOLUME:
        return IsValidVolumeInterval(text);
    case HISTORY_KIND_TICK_BARS:
        return IsValidTickInterval(text);
    default:
        return IsValidSecondsInterval(text);
    }
}

// ---- handlers ----

void CHistoryLookupClientCurrent::FillTickRequest(HistoryTickRequest& r, const sHistoryRequestFields& f)
{
    // Serves tick and interval requests alike. A field the code does not have is still empty in f,
    // so its place in the request gets 0 or the default value.
    r.Symbol = f.Symbol;
    r.MaxDays = f.MaxDays.empty() ? 0 : ParseMaxDays(f.MaxDays);
    r.MaxDatapoints = ParseMaxDatapoints(f.MaxDatapoints);
    if (!f.BeginDateTime.empty()) {
        // The text was checked as "YYYYMMDD HHmmSS", so the date is characters 0 to 7 and the time
        // 9 to 14, with the space at 8 skipped.
        r.BeginDate = ParseDate(SafeSubstr(f.BeginDateTime, 0, 8));
        r.BeginTime = ParseTime(SafeSubstr(f.BeginDateTime, 9, 6));
    }
    if (!f.EndDateTime.empty()) {
        r.EndDate = ParseDate(SafeSubstr(f.EndDateTime, 0, 8));
        r.EndTime = ParseTime(SafeSubstr(f.EndDateTime, 9, 6));
    }
    r.BeginFilterTime = ParseTime(f.BeginFilterTime);
    r.EndFilterTime = ParseTime(f.EndFilterTime);
    r.DataDirection = ParseDataDirection(f.DataDirection);
}

// The pattern of the tick and interval handlers: read, refuse or queue, with an early return at
// each failure because the error reply is already out by then. HTX has no days or range, so
// MaxDatapoints must be given.
void CHistoryLookupClientCurrent::ProcessHTX(const std::string& request)
{
    sHistoryRequestFields f;
    if (!ReadRequest(HISTORY_HTX, request, f)) {
        return;
    }
    const std::string symbolText = InvalidSymbolText();
    if (Refused({
            {IsValidSymbol(f.Symbol), symbolText.c_str()},
            {IsValidMaxDatapoints(f.MaxDatapoints, false), kTextMaxDatapoints},
            {IsValidDataDirection(f.DataDirection), kTextDataDirection},
            {IsValidDatapointsPerSend(f.DatapointsPerSend), kTextDatapointsPerSend},
        })) {
        return;
    }
    QueueTick(f);
}

// MaxDays must be given here, and MaxDatapoints may be left out.
void CHistoryLookupClientCurrent::ProcessHTD(const std::string& request)
{
    sHistoryRequestFields f;
    if (!ReadRequest(HISTORY_HTD, request, f)) {
        return;
    }
    const std::string symbolText = InvalidSymbolText();
    if (Refused({
            {IsValidSymbol(f.Symbol), symbolText.c_str()},
            {IsValidMaxDays(f.MaxDays), kTextMaxDays},
            {IsValidMaxDatapoints(f.MaxDatapoints, true), kTextMaxDatapoints},
            {IsValidTime(f.BeginFilterTime), kTextBeginFilterTime},
            {IsValidTime(f.EndFilterTime), kTextEndFilterTime},
            {IsValidDataDirection(f.DataDirection), kTextDataDirection},
            {IsValidDatapointsPerSend(f.DatapointsPerSend), kTextDatapointsPerSend},
        })) {
        return;
    }
    QueueTick(f);
}

void CHistoryLookupClientCurrent::ProcessHTT(const std::string& request)
{
    sHistoryRequestFields f;
    if (!ReadRequest(HISTORY_HTT, request, f)) {
        return;
    }
    const std::string symbolText = InvalidSymbolText();
    // HasBeginOrEnd stands before the two format checks because those accept empty text; without
    // it a request with no range at all would pass.
    if (Refused({
            {IsValidSymbol(f.Symbol), symbolText.c_str()},
            {HasBeginOrEnd(f.BeginDateTime, f.EndDateTime), kTextBeginOrEnd},
            {IsValidDateTime(f.BeginDateTime), kTextBeginDateTime},
            {IsValidDateTime(f.EndDateTime), kTextEndDateTime},
            {IsValidMaxDatapoints(f.MaxDatapoints, true), kTextMaxDatapoints},
            {IsValidTime(f.BeginFilterTime), kTextBeginFilterTime},
            {IsValidTime(f.EndFilterTime), kTextEndFilterTime},
            {IsValidDataDirection(f.DataDirection), kTextDataDirection},
            {IsValidDatapointsPerSend(f.DatapointsPerSend), kTextDatapointsPerSend},
        })) {
        return;
    }
    QueueTick(f);
}

void CHistoryLookupClientCurrent::ProcessHIX(const std::string& request)
{
    sHistoryRequestFields f;
    if (!ReadRequest(HISTORY_HIX, request, f)) {
        return;
    }
    // The kind is worked out before the type is known to be valid, since the interval check needs
    // one. An unknown type is treated as seconds here, but its own check stands earlier in the
    // list, so the client is told about the type and not about the interval.
    const uint8_t kind = ParseIntervalType(f.IntervalType);
    const std::string symbolText = InvalidSymbolText();
    const char* intervalText = IntervalText(kind);
    if (Refused({
            {IsValidSymbol(f.Symbol), symbolText.c_str()},
            {IsValidIntervalType(f.IntervalType), kTextIntervalType},
            {CheckInterval(kind, f.Interval), intervalText},
            {IsValidMaxDatapoints(f.MaxDatapoints, false), kTextMaxDatapoints},
            {IsValidDataDirection(f.DataDirection), kTextDataDirection},
            {IsValidDatapointsPerSend(f.DatapointsPerSend), kTextDatapointsPerSend},
            {IsValidLabelAtBeginning(f.LabelAtBeginning), kTextLabelAtBeginning},
        })) {
        return;
    }
    QueueInterval(f, kind);
}

// Combines the interval checks of HIX with the day limit and filter times of HTD.
void CHistoryLookupClientCurrent::ProcessHID(const std::string& request)
{
    sHistoryRequestFields f;
    if (!ReadRequest(HISTORY_HID, request, f)) {
        return;
    }
    const uint8_t kind = ParseIntervalType(f.IntervalType);
    const std::string symbolText = InvalidSymbolText();
    const char* intervalText = IntervalText(kind);
    if (Refused({
            {IsValidSymbol(f.Symbol), symbolText.c_str()},
            {IsValidIntervalType(f.IntervalType), kTextIntervalType},
            {CheckInterval(kind, f.Interval), intervalText},
            {IsValidMaxDays(f.MaxDays), kTextMaxDays},
            {IsValidMaxDatapoints(f.MaxDatapoints, true), kTextMaxDatapoints},
            {IsValidTime(f.BeginFilterTime), kTextBeginFilterTime},
            {IsValidTime(f.EndFilterTime), kTextEndFilterTime},
            {IsValidDataDirection(f.DataDirection), kTextDataDirection},
            {IsValidDatapointsPerSend(f.DatapointsPerSend), kTextDatapointsPerSend},
            {IsValidLabelAtBeginning(f.LabelAtBeginning), kTextLabelAtBeginning},
        })) {
        return;
    }
    QueueInterval(f, kind);
}

// Combines the interval checks of HIX with the begin/end range and filter times of HTT.
void CHistoryLookupClientCurrent::ProcessHIT(const std::string& request)
{
    sHistoryRequestFields f;
    if (!ReadRequest(HISTORY_HIT, request, f)) {
        return;
    }
    const uint8_t kind = ParseIntervalType(f.IntervalType);
    const std::string symbolText = InvalidSymbolText();
    const char* intervalText = IntervalText(kind);
    if (Refused({
            {HasInterval(f.Interval), kTextIntervalValue},
            {IsValidSymbol(f.Symbol), symbolText.c_str()},
            {IsValidIntervalType(f.IntervalType), kTextIntervalType},
            {CheckInterval(kind, f.Interval), intervalText},
            {HasBeginOrEnd(f.BeginDateTime, f.EndDateTime), kTextBeginOrEnd},
            {IsValidDateTime(f.BeginDateTime), kTextBeginDateTime},
            {IsValidDateTime(f.EndDateTime), kTextEndDateTime},
            {IsValidMaxDatapoints(f.MaxDatapoints, true), kTextMaxDatapoints},
            {IsValidTime(f.BeginFilterTime), kTextBeginFilterTime},
            {IsValidTime(f.EndFilterTime), kTextEndFilterTime},
            {IsValidDataDirection(f.DataDirection), kTextDataDirection},
            {IsValidDatapointsPerSend(f.DatapointsPerSend), kTextDatapointsPerSend},
            {IsValidLabelAtBeginning(f.LabelAtBeginning), kTextLabelAtBeginning},
        })) {
        return;
    }
    QueueInterval(f, kind);
}

// Shared by the day, week and month codes; period is 1, 2 or 3 in that order, and QueueEODRequest
// turns it into the lookup type. The code is passed as well because HDX and HDT have the same
// period but different fields.
void CHistoryLookupClientCurrent::ProcessEOD(eHistoryCode code, int32_t period, const std::string& request)
{
    sHistoryRequestFields f;
    if (!ReadRequest(code, request, f)) {
        return;
    }
    // The text is kept in a named string because failure may point into it and is used after the
    // FirstFailure statement has ended. A temporary would be gone by the time of SendError.
    const std::string symbolText = InvalidSymbolText();
    const char* failure = nullptr;
    // Only HDT carries a date range, so only it checks the dates and lets MaxDatapoints be left
    // out.
    if (code == HISTORY_HDT) {
        failure = FirstFailure({
            {IsValidSymbol(f.Symbol), symbolText.c_str()},
            {IsValidMaxDatapoints(f.MaxDatapoints, true), kTextMaxDatapoints},
            {HasBeginOrEnd(f.BeginDate, f.EndDate), kTextBeginOrEnd},
            {IsValidDate(f.BeginDate), kTextBeginDate},
            {IsValidDate(f.EndDate), kTextEndDate},
            {IsValidDataDirection(f.DataDirection), kTextDataDirection},
            {IsValidDatapointsPerSend(f.DatapointsPerSend), kTextDatapointsPerSend},
            {IsValidEndOfDayFlag(f.EndOfDayFlag), kTextEndOfDayFlag},
        });
    } else {
        failure = FirstFailure({
            {IsValidSymbol(f.Symbol), symbolText.c_str()},
            {IsValidMaxDatapoints(f.MaxDatapoints, false), kTextMaxDatapoints},
            {IsValidDataDirection(f.DataDirection), kTextDataDirection},
            {IsValidDatapointsPerSend(f.DatapointsPerSend), kTextDatapointsPerSend},
            {IsValidEndOfDayFlag(f.EndOfDayFlag), kTextEndOfDayFlag},
        });
    }
    if (failure) {
        SendError(failure);
        return;
    }
    HistoryEODRequest r;
    r.Symbol = f.Symbol;
    // For the codes without dates both texts are empty, and ParseDate gives the default date.
    r.BeginDate = ParseDate(f.BeginDate);
    r.EndDate = ParseDate(f.EndDate);
    r.DataDirection = ParseDataDirection(f.DataDirection);
    r.Period = period;
    r.EndOfDayFlag = ParseEndOfDayFlag(f.EndOfDayFlag);
    // The limit travels beside the request at its full 32 bits, so QueueEODRequest can cap it
    // before it goes into the 16-bit field.
    QueueEODRequest(r, ParseMaxDatapoints(f.MaxDatapoints));
}

void CHistoryLookupClientCurrent::ProcessHDX(const std::string& request)
{
    ProcessEOD(HISTORY_HDX, 1, request);
}

void CHistoryLookupClientCurrent::ProcessHDT(const std::string& request)
{
    ProcessEOD(HISTORY_HDT, 1, request);
}

void CHistoryLookupClientCurrent::ProcessHWX(const std::string& request)
{
    ProcessEOD(HISTORY_HWX, 2, request);
}

void CHistoryLookupClientCurrent::ProcessHMX(const std::string& request)
{
    ProcessEOD(HISTORY_HMX, 3, request);
}

// ---- queueing ----

void CHistoryLookupClientCurrent::QueueTickRequest(const HistoryTickRequest& request)
{
    // The lookup type is recorded before the send, so it already fits this request while the
    // exchange is under way.
    m_lookupType = HISTORY_LOOKUP_TICKS;
    SendTickRequest(request);
}

// Reads up to two digits from pos and stops at the end of the text or at a non-digit, so "7x"
// gives 7 and a pos past the end gives 0. The result is at most 99 and fits the byte.
uint8_t CHistoryLookupClientCurrent::PairValue(const std::string& text, size_t pos)
{
    int value = 0;
    for (size_t i = pos; i < pos + 2 && i < text.size(); ++i) {
        if (!std::isdigit(static_cast<unsigned char>(text[i]))) {
            break;
        }
        value = value * 10 + (text[i] - '0');
    }
    return static_cast<uint8_t>(value);
}

void CHistoryLookupClientCurrent::QueueTick(const sHistoryRequestFields& f)
{
    HistoryTickRequest r;
    FillTickRequest(r, f);
    QueueTickRequest(r);
}

// The refusal text of an interval for its kind of bars.
const char* CHistoryLookupClientCurrent::IntervalText(uint8_t kind)
{
    return kind == HISTORY_KIND_VOLUME      ? kTextVolumeInterval
           : kind == HISTORY_KIND_TICK_BARS ? kTextTickInterval
                                            : kTextSecondsInterval;
}

// Builds the interval request of a checked HIX/HID/HIT line and queues it.
void CHistoryLookupClientCurrent::QueueInterval(const sHistoryRequestFields& f, uint8_t kind)
{
    HistoryIntervalRequest r;
    FillTickRequest(r, f);
    // Capped again so that the cast to a signed field cannot turn negative, whatever ParseInterval
    // returns.
    r.Interval = static_cast<int32_t>(Clamp32(ParseInterval(f.Interval, kind), kMaxInt32Field));
    r.IntervalKind = kind;
    r.LabelAtBeginning = ParseLabelAtBeginning(f.LabelAtBeginning);
    QueueIntervalRequest(r);
}

void CHistoryLookupClientCurrent::QueueIntervalRequest(const HistoryIntervalRequest& request)
{
    m_lookupType = HISTORY_LOOKUP_INTERVALS;
    SendIntervalRequest(request);
}

void CHistoryLookupClientCurrent::QueueEODRequest(const HistoryEODRequest& request, uint32_t maxDatapoints)
{
    // Period 1 takes the default branch and gives days.
    switch (request.Period) {
    case 2:
        m_lookupType = HISTORY_LOOKUP_WEEKS;
        break;
    case 3:
        m_lookupType = HISTORY_LOOKUP_MONTHS;
        break;
    default:
        m_lookupType = HISTORY_LOOKUP_DAYS;
        break;
    }
    // Works on a copy because the caller's request is const; any MaxDatapoints already set in it
    // is replaced by the capped argument, so 100000 goes out as 65535.
    HistoryEODRequest r = request;
    // The field is 16 bits: a larger limit asks for the most it can carry.
    r.MaxDatapoints = static_cast<uint16_t>(Clamp32(maxDatapoints, kMaxInt16Field));
    SendEODRequest(r);
}

// ---- reply lines ----

void CHistoryLookupClientCurrent::Reset()
{
    // The prefix is built once and reused, so it must be emptied here or the next request's lines
    // would carry the old id. The cached date text can stay, because DateTimeText compares it with
    // the record's time before using it.
    CHistoryLookupServer::Reset();
    m_linePrefix.clear();
}

// Every line starts at the front of m_lineBuffer, so a line must be finished with EndLine before
// the next one starts. The prefix is made by the first line that needs it and reused for the rest
// of the reply. Writer decides whether room is checked: CFittedLineWriter does not check, so its
// user must prove the fit beforehand.
template <class Writer>
Writer CHistoryLookupClientCurrent::StartLine(size_t limit, bool withId)
{
    Writer line(m_lineBuffer, 0, limit);
    if (withId && !m_requestId.empty()) {
        if (m_linePrefix.empty()) {
            // The client's own bytes: printable ones only go back.
            m_linePrefix = EchoText(m_requestId) + ',';
        }
        line.Text(m_linePrefix);
    }
    return line;
}

// Keeps the text of the last date and time, so a run of records within the same second formats it
// once. The view returned points into m_dateTimeText and changes when a record with another time
// is formatted.
std::string_view CHistoryLookupClientCurrent::DateTimeText()
{
    const auto& t = m_record.RecordDateTime;
    // The made flag covers the first use, when a record time equal to the initial m_textDateTime
    // would otherwise match text never written.
    if (!m_dateTimeTextMade || t != m_textDateTime) {
        CReplyLineWriter text(m_dateTimeText, 0, sizeof m_dateTimeText);
        text.Padded(t.Year, 4).Char('-').Padded(t.Month, 2).Char('-').Padded(t.Day, 2);
        // Notes where the date ends so the date can be used without the time: in "2024-03-15
        // 09:30:00" the date size is 10 and the full size 19.
        m_dateSize = text.Size();
        text.Char(' ').Padded(t.Hour, 2).Char(':').Padded(t.Minute, 2).Char(':').Padded(t.Second, 2);
        m_dateTimeSize = text.Size();
        m_textDateTime = t;
        m_dateTimeTextMade = true;
    }
    return {m_dateTimeText, m_dateTimeSize};
}

// The caller may ask for a shorter line, but never for more than m_lineBuffer holds.
CReplyLineWriter CHistoryLookupClientCurrent::BeginLine(size_t bufferSize, bool withId)
{
    return StartLine<CReplyLineWriter>(std::min(bufferSize, sizeof m_lineBuffer), withId);
}

template <class Writer>
void CHistoryLookupClientCurrent::WriteTickLine(Writer& line, std::string_view tag)
{
    const auto& r = m_record;
    line.Text(tag);
    WriteDateTime(line);
    line.Char('.');
    // The fraction is cut, not rounded: 123987 microseconds give "123" in milliseconds and
    // "123987" otherwise. The zero padding matters, since 5000 microseconds must read "005" and
    // not "5".
    if (TickTimeInMilliseconds()) {
        line.Padded(r.Microseconds / 1000, 3);
    } else {
        line.Padded(r.Microseconds, 6);
    }
    line.Char(',').Scaled(r.Last).Char(',').Unsigned(r.LastSize).Char(',').Unsigned(r.TotalVolume).Char(',');
    line.Scaled(r.Bid).Char(',').Scaled(r.Ask).Char(',').Unsigned(r.TickId).Char(',');
    line.ByteText(r.BasisForLast).Char(',').Signed(r.MarketCenter).Char(',');
    WriteConditions(line);
    line.Char(',');
    // These two fields come after the conditions, so the positions of the earlier fields are the
    // same in both forms.
    if (TickHasAggressorAndDayCode()) {
        line.Signed(r.Aggressor).Char(',').Signed(r.DayCode).Char(',');
    }
    line.Text("\r\n");
}

// Chooses between two writers that give the same line. The unchecked one is used only after the
// longest possible length is shown to fit, so a new or wider field in WriteTickLine must also be
// counted in the constant below.
void CHistoryLookupClientCurrent::FormatTickRecord()
{
    // A tick line is at most this long besides its request id, tag and
    // prices: six date and time numbers of up to 11 characters and their 6
    // separators, 11 for the fraction of the second, 10 and 20 for the
    // sizes, 10 for the tick id, 1 for the basis, 3 for each one-byte number,
    // 8 for the conditions, 12 commas and the line end (154 in all).
    constexpr size_t kTickLineRest = 160;
    const auto& r = m_record;
    const std::string_view tag = LineTag();
    // Most lines fit at their longest: those are written without room checks.
    const size_t longest = (m_requestId.empty() ? 0 : m_requestId.size() + 1) + tag.size() + kTickLineRest +
                           CReplyLineWriter::ScaledBound(r.Last) + CReplyLineWriter::ScaledBound(r.Bid) +
                           CReplyLineWriter::ScaledBound(r.Ask);
    // With the id "R1" and a tag of three characters the fixed part is 3 + 3 + 160 = 166, to which
    // the bounds of the three prices are added. The raw id length is counted, so this relies on
    // EchoText not making the id longer.
    if (longest < kLineBufferSize) {
        auto line = StartLine<CFittedLineWriter>(kLineBufferSize, true);
        WriteTickLine(line, tag);
        EndLine(line);
    } else {
        // A long id or very wide prices end up here, where the writer is given the buffer's limit.
        CReplyLineWriter line = BeginLine();
        WriteTickLine(line, tag);
        EndLine(line);
    }
}

// The prices go out as high, low, open, close, which is not the usual open-first order; clients
// read them by position. Room is checked for every line here, as no longest length is worked out.
void CHistoryLookupClientCurrent::FormatIntervalRecord()
{
    const auto& r = m_record;
    CReplyLineWriter line = BeginLine();
    line.Text(LineTag());
    WriteDateTime(line);
    line.Char(',').Scaled(r.High).Char(',').Scaled(r.Low).Char(',').Scaled(r.Open).Char(',').Scaled(r.Close).Char(',');
    line.Unsigned(r.TotalVolume).Char(',').Unsigned(r.PeriodVolume).Char(',');
    // The optional field stands last, so lines without it keep the same positions for everything
    // before it.
    if (IntervalHasValue25()) {
        line.Unsigned(r.Value25).Char(',');
    }
    line.Text("\r\n");
    EndLine(line);
}

// Writes the date without a time, and the prices in the same high, low, open, close order as the
// interval lines. The open interest takes the place the period volume has there.
void CHistoryLookupClientCurrent::FormatDayBarRecord()
{
    const auto& r = m_record;
    CReplyLineWriter line = BeginLine();
    line.Text(LineTag());
    WriteDate(line);
    line.Char(',').Scaled(r.High).Char(',').Scaled(r.Low).Char(',').Scaled(r.Open).Char(',').Scaled(r.Close).Char(',');
    line.Unsigned(r.TotalVolume).Char(',').Unsigned(r.OpenInterest).Text(",\r\n");
    EndLine(line);
}

// Days, weeks and months share one line form, so a change to FormatDayBarRecord alters all three
// replies.
void CHistoryLookupClientCurrent::FormatDailyRecord()
{
    FormatDayBarRecord();
}

void CHistoryLookupClientCurrent::FormatWeeklyRecord()
{
    FormatDayBarRecord();
}

void CHistoryLookupClientCurrent::FormatMonthlyRecord()
{
    FormatDayBarRecord();
}

// Empty reply text leaves just the end marker, in the form the request calls for.
void CHistoryLookupClientCurrent::SendEndMessage()
{
    SendWithEnd({});
}

void CHistoryLookupClientCurrent::SendNoData()
{
    // The comma inside the new text is part of it. SendError adds its own after the text, so the
    // line reads "E,!NO_DATA!,," with two commas at the end.
    SendError(m_oldForm ? "!NONE!" : "!NO_DATA!,");
}

std::string CHistoryLookupClientCurrent::GetSystemErrorText(int error)
{
    return SocketErrorMessage(error);
}

} // namespace tw
