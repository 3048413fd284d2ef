/*
 * Serves history requests of the older protocol versions by changing only the request layouts,
 * text parsers and line formats in which each version differs. FieldCount gives the accepted field
 * range of a request code and SplitFields stores the fields by position, so the two must be
 * changed together; codes that a class does not list fall through to the next newer class. The
 * request id is written to m_requestId on the object and not to the field struct. In the last
 * class, ProcessRequest sets m_oldForm for two-letter requests, and the splitter, the interval
 * parser and the formatters all branch on it.
 */
#include "twconnect_exe/lookup/HistoryLookupClientVersions.h"

#include <cctype>
#include <cinttypes>
#include <cstdlib>
#include <limits>

namespace tw {

// ---- 6.0 ----

bool CHistoryLookupClient60::IsValidSymbol(const std::string& symbol) const
{
    // The loop below would accept an empty symbol, so it is refused first.
    if (symbol.empty()) {
        return false;
    }
    for (const char c : symbol) {
        // The cast matters because islower is undefined for negative char values. Only lower case
        // letters are refused: "ABC.1" and "@AB#" pass, "ABc" fails at its last letter.
        if (std::islower(static_cast<unsigned char>(c))) {
            return false;
        }
    }
    return true;
}

std::string CHistoryLookupClient60::InvalidSymbolText() const
{
    return "Invalid symbol format.";
}

sFieldCount CHistoryLookupClient60::FieldCount(eHistoryCode code) const
{
    switch (code) {
    case HISTORY_HDX:
    case HISTORY_HWX:
    case HISTORY_HMX:
        // The second number equals the count of targets that SplitFields lists for these codes:
        // five here, seven for HISTORY_HDT.
        return {2, 5};
    case HISTORY_HDT:
        return {2, 7};
    default:
        return CHistoryLookupClient61::FieldCount(code);
    }
}

void CHistoryLookupClient60::SplitFields(eHistoryCode code, const std::string& request, sHistoryRequestFields& f)
{
    switch (code) {
    case HISTORY_HDX:
    case HISTORY_HWX:
    case HISTORY_HMX:
        // The order of the pointers is the order of the fields in the request, so moving one sends
        // a client's value to the wrong member.
        SplitRequestFields(',', request, {&f.Symbol, &f.MaxDatapoints, &f.DataDirection, &m_requestId,
                                          &f.DatapointsPerSend});
        break;
    case HISTORY_HDT:
        SplitRequestFields(',', request, {&f.Symbol, &f.BeginDate, &f.EndDate, &f.MaxDatapoints, &f.DataDirection,
                                          &m_requestId, &f.DatapointsPerSend});
        break;
    default:
        CHistoryLookupClient61::SplitFields(code, request, f);
        break;
    }
}

uint32_t CHistoryLookupClient60::ParseInterval(const std::string& text, uint8_t intervalKind)
{
    // The newer parser runs first and only its 0 is replaced, so the result is never 0. Version
    // 4.9 builds on this: its old form multiplies the value afterwards, so a seconds interval of 0
    // becomes 60 and then 3600.
    const uint32_t value = CHistoryLookupClient61::ParseInterval(text, intervalKind);
    if (value != 0) {
        return value;
    }
    switch (intervalKind) {
    case HISTORY_KIND_VOLUME:
        return 100000;
    case HISTORY_KIND_TICK_BARS:
        return 1000;
    default:
        return 60;
    }
}

uint8_t CHistoryLookupClient60::ParseDataDirection(const std::string& text)
{
    // Any text other than a lone "0" counts as 1, so "1", "x" and even "00" give 1, while an empty
    // field gives 0.
    return !text.empty() && text != "0" ? 1 : 0;
}

uint8_t CHistoryLookupClient60::ParseIntervalType(const std::string& text)
{
    // Only the first letter counts, in either case. An empty field or any other letter ends up as
    // a seconds interval.
    if (!text.empty() && (text[0] == 't' || text[0] == 'T')) {
        return HISTORY_KIND_TICK_BARS;
    }
    if (!text.empty() && (text[0] == 'v' || text[0] == 'V')) {
        return HISTORY_KIND_VOLUME;
    }
    return HISTORY_KIND_SECONDS;
}

sHistoryTime CHistoryLookupClient60::ParseTime(const std::string& text)
{
    if (text.empty()) {
        return {};
    }
    sHistoryTime time;
    // The three pairs start at offsets 0, 2 and 4, so "093015" is taken as 09, 30 and 15.
    time.bytes = {PairValue(text, 0), PairValue(text, 2), PairValue(text, 4)};
    return time;
}

uint8_t CHistoryLookupClient60::ParseEndOfDayFlag(const std::string&)
{
    return 0;
}

// ---- 5.2 ----

sFieldCount CHistoryLookupClient52::FieldCount(eHistoryCode code) const
{
    switch (code) {
    case HISTORY_HIX:
        // These upper counts match the target lists in SplitFields below: 7, 10 and 11.
        return {3, 7};
    case HISTORY_HID:
        return {3, 10};
    case HISTORY_HIT:
        return {3, 11};
    default:
        return CHistoryLookupClient60::FieldCount(code);
    }
}

void CHistoryLookupClient52::SplitFields(eHistoryCode code, const std::string& request, sHistoryRequestFields& f)
{
    // A reference, not a copy: writing through it fills the member, as the other versions do
    // directly.
    std::string& id = m_requestId;
    switch (code) {
    case HISTORY_HIX:
        SplitRequestFields(',', request, {&f.Symbol, &f.Interval, &f.MaxDatapoints, &f.DataDirection, &id,
                                          &f.DatapointsPerSend, &f.IntervalType});
        break;
    case HISTORY_HID:
        SplitRequestFields(',', request, {&f.Symbol, &f.Interval, &f.MaxDays, &f.MaxDatapoints, &f.BeginFilterTime,
                                          &f.EndFilterTime, &f.DataDirection, &id, &f.DatapointsPerSend,
                                          &f.IntervalType});
        break;
    case HISTORY_HIT:
        SplitRequestFields(',', request, {&f.Symbol, &f.Interval, &f.BeginDateTime, &f.EndDateTime, &f.MaxDatapoints,
                                          &f.BeginFilterTime, &f.EndFilterTime, &f.DataDirection, &id,
                                          &f.DatapointsPerSend, &f.IntervalType});
        break;
    default:
        CHistoryLookupClient60::SplitFields(code, request, f);
        break;
    }
}

// ---- 4.9 ----

bool CHistoryLookupClient49::ProcessRequest(const std::string& request)
{
    Reset();
    const size_t comma = request.find(',');
    // Without a comma the command stays empty and matches none of the two-letter codes, so a bare
    // "HX" is not accepted. The view points into request and copies nothing.
    const std::string_view command =
        comma == std::string::npos ? std::string_view{} : std::string_view(request).substr(0, comma);
    // The three-letter codes are tried first; only when none of them takes the request is it
    // treated as the old form.
    bool matched = DispatchHistoryCode(command, request);
    if (!matched) {
        // Set before the handlers run, because FieldCount, SplitFields, ParseInterval and the line
        // formatters read it while the request is processed.
        m_oldForm = true;
        matched = true;
        // The old letters do not line up with the new ones: HM goes to ProcessHID, and it is HN
        // that goes to ProcessHMX.
        if (command == "HX") {
            ProcessHTX(request);
        } else if (command == "HT") {
            ProcessHTD(request);
        } else if (command == "HM") {
            ProcessHID(request);
        } else if (command == "HD") {
            ProcessHDX(request);
        } else if (command == "HW") {
            ProcessHWX(request);
        } else if (command == "HN") {
            ProcessHMX(request);
        } else {
            matched = false;
        }
    }
    FlushReplyBuffer();
    return matched;
}

sFieldCount CHistoryLookupClient49::FieldCount(eHistoryCode code) const
{
    // HM and HID both arrive here as HISTORY_HID, and m_oldForm is what tells them apart.
    if (code == HISTORY_HID && m_oldForm) {
        return {3, 10};
    }
    return CHistoryLookupClient50::FieldCount(code);
}

void CHistoryLookupClient49::SplitFields(eHistoryCode code, const std::string& request, sHistoryRequestFields& f)
{
    if (code == HISTORY_HID && m_oldForm) {
        // HM: days before the interval, no MaxDatapoints (0).
        SplitRequestFields(',', request, {&f.Symbol, &f.MaxDays, &f.Interval, &f.BeginFilterTime, &f.EndFilterTime,
                                          &f.DataDirection, &m_requestId, &f.DatapointsPerSend, &f.IntervalType});
        return;
    }
    CHistoryLookupClient50::SplitFields(code, request, f);
}

uint32_t CHistoryLookupClient49::ParseInterval(const std::string& text, uint8_t intervalKind)
{
    // The inherited call has already put a default in place of 0, so the factor of 60 is applied
    // to that default too.
    const uint32_t value = CHistoryLookupClient50::ParseInterval(text, intervalKind);
    if (!m_oldForm) {
        return value;
    }
    // Two-letter requests give the interval in minutes.
    const uint64_t seconds = static_cast<uint64_t>(value) * 60;
    // The product is formed in 64 bits because a large 32-bit value times 60 would wrap. It is
    // then capped at 2147483647: 5 gives 300, 35791394 gives 2147483640, and 35791395 is the first
    // value to hit the cap.
    const auto limit = static_cast<uint64_t>(std::numeric_limits<int32_t>::max());
    return static_cast<uint32_t>(seconds > limit ? limit : seconds);
}

void CHistoryLookupClient49::FormatTickRecord()
{
    const auto& r = m_record;
    // Such a tick yields no line, but HandleRecord still counts it, so a send can hold fewer lines
    // than m_datapointsPerSend.
    if (r.BasisForLast == 'O') {
        return;
    }
    CReplyLineWriter line = BeginLine();
    WriteDateTime(line);
    line.Char(',').Scaled(r.Last).Char(',').Unsigned(r.LastSize).Char(',').Unsigned(r.TotalVolume).Char(',');
    line.Scaled(r.Bid).Char(',').Scaled(r.Ask).Char(',').Unsigned(r.TickId).Text(",0,0");
    // The old form stops after the two constant zeros; the newer form adds the basis byte and a
    // trailing comma.
    if (m_oldForm) {
        line.Text("\r\n");
    } else {
        line.Char(',').ByteText(r.BasisForLast).Text(",\r\n");
    }
    EndLine(line);
}

void CHistoryLookupClient49::FormatBarLine(uint32_t lastNumber, size_t bufferSize)
{
    const auto& r = m_record;
    // Old-form bar lines never carry the request id.
    CReplyLineWriter line = BeginLine(bufferSize, !m_oldForm);
    WriteDateTime(line);
    // The prices go out as high, low, open, close, which is not the order in which the record
    // fields are numbered.
    line.Char(',').Scaled(r.High).Char(',').Scaled(r.Low).Char(',').Scaled(r.Open).Char(',').Scaled(r.Close).Char(',');
    line.Unsigned(r.TotalVolume).Char(',').Unsigned(lastNumber).Text(m_oldForm ? "\r\n" : ",\r\n");
    EndLine(line);
}

void CHistoryLookupClient49::FormatIntervalRecord()
{
    FormatBarLine(m_record.PeriodVolume, kIntervalLineBufferSize);
}

void CHistoryLookupClient49::FormatDailyRecord()
{
    FormatBarLine(m_record.OpenInterest, kLineBufferSize);
}

void CHistoryLookupClient49::FormatWeeklyRecord()
{
    FormatBarLine(m_record.OpenInterest, kLineBufferSize);
}

void CHistoryLookupClient49::FormatMonthlyRecord()
{
    FormatBarLine(m_record.OpenInterest, kLineBufferSize);
}

} // namespace tw
