// The messages twconnect sends the vendor's history server (server kind 9):
// the login message and the tick, interval and end-of-day requests, built
// one after the other into one 2048-byte buffer and sent together.
//
// Every message: uint16 length of the rest (little-endian), class (1 login,
// 3 request), kind (9 login; 1 ticks, 2 seconds bars, 3 day/week/month
// bars, 4 volume bars, 5 tick bars), a byte (2 login, 1 request), a
// NUL-ended text (login string or symbol), then for requests fields of a
// one-byte code and a little-endian value. Dates travel as century, year in
// century, month, day; times as hour, minute, second; FF bytes mean unset,
// and an unset date or time is not sent.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace tw {

struct sHistoryDate {
    std::array<uint8_t, 4> bytes{0xFF, 0xFF, 0xFF, 0xFF};
    // Sent only when no byte is FF.
    bool IsSet() const;
    static sHistoryDate FromParts(int year, int month, int day);
};

struct sHistoryTime {
    std::array<uint8_t, 3> bytes{0xFF, 0xFF, 0xFF};
    bool IsSet() const;
    static sHistoryTime FromParts(int hour, int minute, int second);
};

struct HistoryTickRequest {
    std::string Symbol;
    uint16_t MaxDays = 0;
    uint32_t MaxDatapoints = 0; // sent as int32; larger values ask for the most it can carry
    sHistoryDate BeginDate;
    sHistoryTime BeginTime;
    sHistoryDate EndDate;
    sHistoryTime EndTime;
    sHistoryTime BeginFilterTime;
    sHistoryTime EndFilterTime;
    uint8_t DataDirection = 0;
};

struct HistoryIntervalRequest : HistoryTickRequest {
    int32_t Interval = 0;
    uint8_t IntervalKind = 2; // 2 seconds, 4 volume, 5 ticks
    uint8_t LabelAtBeginning = 0;
};

struct HistoryEODRequest {
    std::string Symbol;
    uint16_t MaxDatapoints = 0;
    sHistoryDate BeginDate;
    sHistoryDate EndDate;
    uint8_t DataDirection = 0;
    int32_t Period = 1; // 1 days, 2 weeks, 3 months
    uint8_t EndOfDayFlag = 1;
};

enum eHistoryWire : uint8_t {
    HISTORY_CLASS_LOGIN = 1,
    HISTORY_CLASS_REQUEST = 3,
    HISTORY_KIND_LOGIN = 9,
    HISTORY_KIND_TICKS = 1,
    HISTORY_KIND_SECONDS = 2,
    HISTORY_KIND_EOD = 3,
    HISTORY_KIND_VOLUME = 4,
    HISTORY_KIND_TICK_BARS = 5,
    HISTORY_RECORD_END = 4,
    HISTORY_RECORD_DATA = 17,
    HISTORY_RECORD_ERROR = 18,
    HISTORY_BLOCK_COMPRESSED = 21,
    HISTORY_COMPRESSION_ZLIB = 1,
};

constexpr size_t kHistoryMessageBufferSize = 2048;
// A login string this long or longer is left out of the login message.
constexpr size_t kHistoryLoginTextLimit = 2043;

// Each builder writes one message at buffer (space bytes available) and
// returns its size, or 0 when even its fixed part and text do not fit.
// Optional fields that do not fit in what is left are left out, from the
// first one that does not fit on.
size_t BuildHistoryLogin(uint8_t* buffer, size_t space, std::string_view loginString);
size_t BuildHistoryTickRequest(uint8_t* buffer, size_t space, const HistoryTickRequest& request);
size_t BuildHistoryIntervalRequest(uint8_t* buffer, size_t space, const HistoryIntervalRequest& request);
size_t BuildHistoryEODRequest(uint8_t* buffer, size_t space, const HistoryEODRequest& request);

} // namespace tw
