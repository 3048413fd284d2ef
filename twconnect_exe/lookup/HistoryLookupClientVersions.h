// The history service of the protocol versions before 6.2, each class
// derived from the next newer one and overriding only what differs:
//   6.1  lines without the "LH," tag;
//   6.0  (also 5.2 and later 5.x through CHistoryLookupClient52) symbols need
//        only be upper case ("Invalid symbol format."), none of the
//        "Invalid Parameter - " checks, intervals default by kind when 0,
//        looser parsers, no EndOfDayFlag field (always 0), tick lines
//        without aggressor and day code;
//   5.2  no LabelAtBeginning field (always 0);
//   5.1  tick times in milliseconds;
//   5.0  interval lines without their last number;
//   4.9  (also a new connection) the two-letter codes HX, HT, HM, HD, HW,
//        HN with their old reply form ("\r\n!ENDMSG!\r\n", "!ERROR! ..."),
//        and its own line formats.
#pragma once

#include "twconnect_exe/lookup/HistoryLookupClientCurrent.h"

namespace tw {

class CHistoryLookupClient61 : public CHistoryLookupClientCurrent {
public:
    using CHistoryLookupClientCurrent::CHistoryLookupClientCurrent;

protected:
    std::string_view LineTag() const override { return {}; }
};

class CHistoryLookupClient60 : public CHistoryLookupClient61 {
public:
    using CHistoryLookupClient61::CHistoryLookupClient61;

    bool IsValidSymbol(const std::string& symbol) const override;
    std::string InvalidSymbolText() const override;

protected:
    sFieldCount FieldCount(eHistoryCode code) const override;
    void SplitFields(eHistoryCode code, const std::string& request, sHistoryRequestFields& f) override;

    uint32_t ParseInterval(const std::string& text, uint8_t intervalKind) override;
    uint8_t ParseDataDirection(const std::string& text) override;
    uint8_t ParseIntervalType(const std::string& text) override;
    sHistoryTime ParseTime(const std::string& text) override;
    uint8_t ParseEndOfDayFlag(const std::string& text) override;

    bool IsValidSecondsInterval(const std::string&) override { return true; }
    bool IsValidTickInterval(const std::string&) override { return true; }
    bool IsValidVolumeInterval(const std::string&) override { return true; }
    bool IsValidMaxDatapoints(const std::string&, bool) override { return true; }
    bool IsValidMaxDays(const std::string&) override { return true; }
    bool IsValidDataDirection(const std::string&) override { return true; }
    bool IsValidDatapointsPerSend(const std::string&) override { return true; }
    bool IsValidIntervalType(const std::string&) override { return true; }
    bool IsValidLabelAtBeginning(const std::string&) override { return true; }
    bool IsValidDateTime(const std::string&) override { return true; }
    bool IsValidTime(const std::string&) override { return true; }
    bool IsValidDate(const std::string&) override { return true; }
    bool HasBeginOrEnd(const std::string&, const std::string&) override { return true; }
    bool IsValidEndOfDayFlag(const std::string&) override { return true; }
    bool HasInterval(const std::string& text) override { return !text.empty(); }

    bool TickHasAggressorAndDayCode() const override { return false; }
};

class CHistoryLookupClient52 : public CHistoryLookupClient60 {
public:
    using CHistoryLookupClient60::CHistoryLookupClient60;

protected:
    sFieldCount FieldCount(eHistoryCode code) const override;
    void SplitFields(eHistoryCode code, const std::string& request, sHistoryRequestFields& f) override;
    uint8_t ParseLabelAtBeginning(const std::string&) override { return 0; }
};

class CHistoryLookupClient51 : public CHistoryLookupClient52 {
public:
    using CHistoryLookupClient52::CHistoryLookupClient52;

protected:
    bool TickTimeInMilliseconds() const override { return true; }
};

class CHistoryLookupClient50 : public CHistoryLookupClient51 {
public:
    using CHistoryLookupClient51::CHistoryLookupClient51;

protected:
    bool IntervalHasValue25() const override { return false; }
};

class CHistoryLookupClient49 : public CHistoryLookupClient50 {
public:
    static constexpr size_t kIntervalLineBufferSize = 2048;

    using CHistoryLookupClient50::CHistoryLookupClient50;

    bool ProcessRequest(const std::string& request) override;

protected:
    sFieldCount FieldCount(eHistoryCode code) const override;
    void SplitFields(eHistoryCode code, const std::string& request, sHistoryRequestFields& f) override;
    uint32_t ParseInterval(const std::string& text, uint8_t intervalKind) override;

    void FormatTickRecord() override;
    void FormatIntervalRecord() override;
    void FormatDailyRecord() override;
    void FormatWeeklyRecord() override;
    void FormatMonthlyRecord() override;

private:
    // Interval and day-bar lines: the last number is PeriodVolume or
    // OpenInterest.
    void FormatBarLine(uint32_t lastNumber, size_t bufferSize);
};

} // namespace tw
