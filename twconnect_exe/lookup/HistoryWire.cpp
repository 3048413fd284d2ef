/*
 * Serialises history requests and the login into a caller's buffer as length-prefixed binary
 * messages. Each builder runs the same sequence on a CMessageWriter: header and text first, then
 * the coded fields in a fixed order, then Finish, which fills in the length left open at the
 * start. The writer tracks how much of the space is used, so the order of the field calls also
 * decides which fields are lost when space runs out. Nothing is kept between calls.
 */
#include "twconnect_exe/lookup/HistoryWire.h"

#include <algorithm>
#include <cstring>
#include <limits>

namespace tw {

namespace {

// Writes a message's fields behind its header and text, under the rule
// that the first field that does not fit ends the list.
class CMessageWriter {
public:
    CMessageWriter(uint8_t* buffer, size_t space) : m_buffer(buffer), m_space(space) {}

    // Needs 5 bytes before the text and one for the closing NUL, and writes nothing when they do
    // not fit. On success m_used never exceeds m_space, which Field relies on for its unsigned
    // subtraction.
    bool Header(uint8_t messageClass, uint8_t kind, uint8_t marker, std::string_view text)
    {
        if (m_space < 5 + text.size() + 1) {
            return false;
        }
        m_buffer[2] = messageClass;
        m_buffer[3] = kind;
        m_buffer[4] = marker;
        std::memcpy(m_buffer + 5, text.data(), text.size());
        m_buffer[5 + text.size()] = 0;
        m_used = 5 + text.size() + 1;
        return true;
    }
    void HeaderOnly(uint8_t messageClass, uint8_t kind, uint8_t marker)
    {
        m_buffer[2] = messageClass;
        m_buffer[3] = kind;
        m_buffer[4] = marker;
        m_used = 5;
    }
    // A field goes in whole or not at all. Once one is refused, m_full also refuses later, smaller
    // ones that would still fit, so what is sent is always an unbroken front part of the list.
    void Field(uint8_t code, const uint8_t* value, size_t size)
    {
        if (m_full || m_space - m_used < 1 + size) {
            m_full = true;
            return;
        }
        m_buffer[m_used] = code;
        std::memcpy(m_buffer + m_used + 1, value, size);
        m_used += 1 + size;
    }
    void Int32(uint8_t code, int32_t value)
    {
        const auto v = static_cast<uint32_t>(value);
        const uint8_t bytes[4] = {static_cast<uint8_t>(v), static_cast<uint8_t>(v >> 8), static_cast<uint8_t>(v >> 16),
                                  static_cast<uint8_t>(v >> 24)};
        Field(code, bytes, sizeof bytes);
    }
    void Int16(uint8_t code, uint16_t value)
    {
        const uint8_t bytes[2] = {static_cast<uint8_t>(value), static_cast<uint8_t>(value >> 8)};
        Field(code, bytes, sizeof bytes);
    }
    void Byte(uint8_t code, uint8_t value) { Field(code, &value, 1); }
    void Date(uint8_t code, const sHistoryDate& date)
    {
        if (date.IsSet()) {
            Field(code, date.bytes.data(), date.bytes.size());
        }
    }
    void Time(uint8_t code, const sHistoryTime& time)
    {
        if (time.IsSet()) {
            Field(code, time.bytes.data(), time.bytes.size());
        }
    }
    size_t Finish()
    {
        // The length does not count its own two bytes: the symbol "ABC" with one int32 field takes
        // 9 + 5 = 14 bytes, so 12 is stored, low byte first.
        const size_t length = m_used - 2;
        m_buffer[0] = static_cast<uint8_t>(length);
        m_buffer[1] = static_cast<uint8_t>(length >> 8);
        return m_used;
    }

private:
    uint8_t* m_buffer;
    size_t m_space;
    size_t m_used = 0;
    bool m_full = false;
};

// Caps instead of casting straight away, since 4000000000 would turn negative as an int32; it is
// sent as 2147483647.
int32_t AsInt32Field(uint32_t value)
{
    return static_cast<int32_t>(std::min<uint32_t>(value, std::numeric_limits<int32_t>::max()));
}

void TickFields(CMessageWriter& writer, const HistoryTickRequest& request)
{
    // Zero means the client set no limit, so the field is left out rather than sent as 0.
    if (request.MaxDatapoints != 0) {
        writer.Int32(4, AsInt32Field(request.MaxDatapoints));
    }
    if (request.MaxDays != 0) {
        writer.Int16(3, request.MaxDays);
    }
    writer.Date(5, request.BeginDate);
    writer.Date(6, request.EndDate);
    writer.Time(7, request.BeginTime);
    writer.Time(8, request.EndTime);
    writer.Time(9, request.BeginFilterTime);
    writer.Time(10, request.EndFilterTime);
    if (request.DataDirection != 0) {
        writer.Byte(14, request.DataDirection);
    }
}

} // namespace

bool sHistoryDate::IsSet() const
{
    return std::none_of(bytes.begin(), bytes.end(), [](uint8_t b) { return b == 0xFF; });
}

sHistoryDate sHistoryDate::FromParts(int year, int month, int day)
{
    sHistoryDate date;
    // 2024 becomes the bytes 20 and 24. A part of -1 is stored as FF, which makes the whole date
    // count as unset.
    date.bytes = {static_cast<uint8_t>(year / 100), static_cast<uint8_t>(year % 100), static_cast<uint8_t>(month),
                  static_cast<uint8_t>(day)};
    return date;
}

bool sHistoryTime::IsSet() const
{
    return std::none_of(bytes.begin(), bytes.end(), [](uint8_t b) { return b == 0xFF; });
}

sHistoryTime sHistoryTime::FromParts(int hour, int minute, int second)
{
    sHistoryTime time;
    time.bytes = {static_cast<uint8_t>(hour), static_cast<uint8_t>(minute), static_cast<uint8_t>(second)};
    return time;
}

size_t BuildHistoryLogin(uint8_t* buffer, size_t space, std::string_view loginString)
{
    // HeaderOnly writes its 5 bytes without checking the space, so this test has to come first.
    if (space < 5) {
        return 0;
    }
    CMessageWriter writer(buffer, space);
    // A text of 2042 bytes just fills the 2048-byte buffer (5 + 2042 + 1). A longer one, or one
    // too long for a smaller space, still gives a login message, of 5 bytes and without text or
    // NUL.
    if (loginString.size() >= kHistoryLoginTextLimit ||
        !writer.Header(HISTORY_CLASS_LOGIN, HISTORY_KIND_LOGIN, 2, loginString)) {
        writer.HeaderOnly(HISTORY_CLASS_LOGIN, HISTORY_KIND_LOGIN, 2);
    }
    return writer.Finish();
}

size_t BuildHistoryTickRequest(uint8_t* buffer, size_t space, const HistoryTickRequest& request)
{
    CMessageWriter writer(buffer, space);
    if (!writer.Header(HISTORY_CLASS_REQUEST, HISTORY_KIND_TICKS, 1, request.Symbol)) {
        return 0;
    }
    TickFields(writer, request);
    return writer.Finish();
}

size_t BuildHistoryIntervalRequest(uint8_t* buffer, size_t space, const HistoryIntervalRequest& request)
{
    CMessageWriter writer(buffer, space);
    if (!writer.Header(HISTORY_CLASS_REQUEST, request.IntervalKind, 1, request.Symbol)) {
        return 0;
    }
    // The bar size goes ahead of the optional fields, so a shortage of space drops those before
    // it.
    writer.Int32(2, request.Interval);
    TickFields(writer, request);
    writer.Byte(12, request.LabelAtBeginning);
    return writer.Finish();
}

size_t BuildHistoryEODRequest(uint8_t* buffer, size_t space, const HistoryEODRequest& request)
{
    CMessageWriter writer(buffer, space);
    if (!writer.Header(HISTORY_CLASS_REQUEST, HISTORY_KIND_EOD, 1, request.Symbol)) {
        return 0;
    }
    writer.Int32(2, request.Period);
    writer.Byte(21, request.EndOfDayFlag);
    if (request.MaxDatapoints != 0) {
        // Here code 3 carries the number of datapoints; in tick and interval requests the same
        // code carries the number of days.
        writer.Int16(3, request.MaxDatapoints);
    }
    writer.Date(5, request.BeginDate);
    writer.Date(6, request.EndDate);
    if (request.DataDirection != 0) {
        writer.Byte(14, request.DataDirection);
    }
    return writer.Finish();
}

} // namespace tw
