// CHistoryLookupClientCurrent: the history service of protocol 6.2, and the
// base of the older versions' classes (HistoryLookupClientVersions.h),
// which override the parsers, checks, field lists and line formats that
// differ.
//
// Request codes: HTX, HTD, HTT (ticks), HIX, HID, HIT (interval bars), HDX,
// HDT (days), HWX (weeks), HMX (months). Each handler checks the field
// count ("Invalid number of parameters."), splits the fields (the request
// id is stored before any check, so every reply carries it), runs the
// code's checks in order (the first failure is the reply) and then runs one
// exchange with the history server. Values larger than their binary field
// can carry are clamped to the most it can carry (MaxDatapoints of a day,
// week or month request to 65535; other counts and intervals to 2^31 - 1),
// never wrapped into another request.
//
// Reply lines (6.2): "[id,]LH,<fields>,\r\n" per record, then
// "[id,]!ENDMSG!,\r\n"; an empty reply is "[id,]E,!NO_DATA!,,\r\n" and the
// end line. A line that does not fit the 1024-byte line buffer is dropped.
#pragma once

#include <cstdint>
#include <initializer_list>
#include <string>
#include <string_view>
#include <utility>

#include "twconnect_exe/lookup/HistoryLookupServer.h"
#include "twconnect_exe/lookup/ReplyLineWriter.h"

namespace tw {

enum eHistoryCode : int {
    HISTORY_HTX,
    HISTORY_HTD,
    HISTORY_HTT,
    HISTORY_HIX,
    HISTORY_HID,
    HISTORY_HIT,
    HISTORY_HDX,
    HISTORY_HDT,
    HISTORY_HWX,
    HISTORY_HMX,
};

// The text fields of one request, as split from the line.
struct sHistoryRequestFields {
    std::string Symbol;
    std::string MaxDatapoints;
    std::string MaxDays;
    std::string Interval;
    std::string IntervalType;
    std::string DataDirection;
    std::string DatapointsPerSend;
    std::string LabelAtBeginning;
    std::string EndOfDayFlag;
    std::string BeginDateTime;
    std::string EndDateTime;
    std::string BeginDate;
    std::string EndDate;
    std::string BeginFilterTime;
    std::string EndFilterTime;
};

struct sFieldCount {
    int minimum;
    int maximum;
};

class CHistoryLookupClientCurrent : public CHistoryLookupServer {
public:
    static constexpr size_t kLineBufferSize = 1024;

    CHistoryLookupClientCurrent(CTWConnectThreadMux* thread, const CSocketStats& stats);

    bool ProcessRequest(const std::string& request) override;
    std::string DecompressMemoryErrorText() const override;
    std::string DecompressBufferErrorText() const override;
    std::string DecompressDataErrorText() const override;
    void AddServicePrefix(std::string& text, bool append) override;
    void Reset() override;

protected:
    // Runs the handler of a three-letter code; false for other commands.
    bool DispatchHistoryCode(std::string_view command, const std::string& request);

    virtual void ProcessHIX(const std::string& request);
    virtual void ProcessHID(const std::string& request);
    virtual void ProcessHIT(const std::string& request);
    virtual void ProcessHDX(const std::string& request);
    virtual void ProcessHDT(const std::string& request);
    virtual void ProcessHWX(const std::string& request);
    virtual void ProcessHMX(const std::string& request);
    void ProcessHTX(const std::string& request);
    void ProcessHTD(const std::string& request);
    void ProcessHTT(const std::string& request);

    // Field counts (commas in the whole line) and splitters per code.
    virtual sFieldCount FieldCount(eHistoryCode code) const;
    virtual void SplitFields(eHistoryCode code, const std::string& request, sHistoryRequestFields& f);

    // Parsers.
    virtual uint32_t ParseInterval(const std::string& text, uint8_t intervalKind);
    virtual uint32_t ParseMaxDatapoints(const std::string& text);
    virtual uint16_t ParseMaxDays(const std::string& text);
    virtual uint8_t ParseDataDirection(const std::string& text);
    virtual uint32_t ParseDatapointsPerSend(const std::string& text);
    virtual uint8_t ParseIntervalType(const std::string& text);
    virtual uint8_t ParseLabelAtBeginning(const std::string& text);
    virtual sHistoryTime ParseTime(const std::string& text);
    virtual sHistoryDate ParseDate(const std::string& text);
    virtual uint8_t ParseEndOfDayFlag(const std::string& text);

    // Checks.
    virtual bool IsValidSecondsInterval(const std::string& text);
    virtual bool IsValidTickInterval(const std::string& text);
    virtual bool IsValidVolumeInterval(const std::string& text);
    virtual bool IsValidMaxDatapoints(const std::string& text, bool emptyAllowed);
    virtual bool IsValidMaxDays(const std::string& text);
    virtual bool IsValidDataDirection(const std::string& text);
    virtual bool IsValidDatapointsPerSend(const std::string& text);
    virtual bool IsValidIntervalType(const std::string& text);
    virtual bool IsValidLabelAtBeginning(const std::string& text);
    virtual bool IsValidDateTime(const std::string& text);
    virtual bool IsValidTime(const std::string& text);
    virtual bool IsValidDate(const std::string& text);
    virtual bool HasBeginOrEnd(const std::string& begin, const std::string& end);
    virtual bool IsValidEndOfDayFlag(const std::string& text);
    virtual bool HasInterval(const std::string& text);

    // Reply side.
    void FormatTickRecord() override;
    void FormatIntervalRecord() override;
    void FormatDailyRecord() override;
    void FormatWeeklyRecord() override;
    void FormatMonthlyRecord() override;
    void SendEndMessage() override;
    void SendNoData() override;
    std::string GetSystemErrorText(int error) override;
    virtual void FormatDayBarRecord();

    // What the older versions' lines leave out.
    virtual std::string_view LineTag() const { return "LH,"; }
    virtual bool TickHasAggressorAndDayCode() const { return true; }
    virtual bool TickTimeInMilliseconds() const { return false; }
    virtual bool IntervalHasValue25() const { return true; }

    // Line building under the line buffer rule: the request id (and ",")
    // goes in front when withId is set; the line must fit in bufferSize
    // less one byte, or the whole line is dropped. Parts are written into
    // the line buffer in one pass and the line is appended to the reply
    // buffer by EndLine.
    CReplyLineWriter BeginLine(size_t bufferSize = kLineBufferSize, bool withId = true);
    template <class Writer>
    void EndLine(const Writer& line)
    {
        if (!line.Failed()) {
            m_replyBuffer.append(m_lineBuffer, line.Size());
        }
    }
    // "YYYY-MM-DD" and "YYYY-MM-DD HH:MM:SS" of the current record.
    template <class Writer>
    void WriteDate(Writer& line)
    {
        const std::string_view dateTime = DateTimeText();
        line.Text(dateTime.substr(0, m_dateSize));
    }
    template <class Writer>
    void WriteDateTime(Writer& line)
    {
        line.Text(DateTimeText());
    }
    // The trade conditions bytes in hex: byte 0 always, then each
    // following byte while it and the ones before it are not 0.
    template <class Writer>
    void WriteConditions(Writer& line) const
    {
        const auto& c = m_record.TradeConditions;
        line.Hex2(c[0]);
        for (size_t i = 1; i < c.size() && c[i] != 0; ++i) {
            line.Hex2(c[i]);
        }
    }

    // The queueing operations: set the lookup type, run the exchange.
    void QueueTickRequest(const HistoryTickRequest& request);
    void QueueIntervalRequest(const HistoryIntervalRequest& request);
    void QueueInterval(const sHistoryRequestFields& f, uint8_t kind);
    // Builds the tick request of a checked HTX/HTD/HTT line and queues it.
    void QueueTick(const sHistoryRequestFields& f);
    static const char* IntervalText(uint8_t kind);
    void QueueEODRequest(const HistoryEODRequest& request, uint32_t maxDatapoints);
    // One pair of characters as a decimal number that stops at its first
    // non-digit; characters past the end count as absent.
    static uint8_t PairValue(const std::string& text, size_t pos);

private:
    bool CheckCount(eHistoryCode code, const std::string& request);
    // Checks the field count (error line when wrong), splits the fields and
    // takes the datapoints-per-send setting. False: the request was answered.
    bool ReadRequest(eHistoryCode code, const std::string& request, sHistoryRequestFields& f);
    // Sends the text of the first failed check as the error line. True: refused.
    bool Refused(std::initializer_list<std::pair<bool, const char*>> checks);
    // The interval check chosen by the interval kind.
    bool CheckInterval(uint8_t kind, const std::string& text);
    void FillTickRequest(HistoryTickRequest& r, const sHistoryRequestFields& f);
    void ProcessEOD(eHistoryCode code, int32_t period, const std::string& request);

    // A line writer on the line buffer, with the request id in front when
    // withId is set and the request carried one.
    template <class Writer>
    Writer StartLine(size_t limit, bool withId);
    template <class Writer>
    void WriteTickLine(Writer& line, std::string_view tag);

    // The current record's date and time as the lines print them, made
    // again only when they change: most records share them with the one
    // before.
    std::string_view DateTimeText();

    char m_lineBuffer[2048];
    // The request id as it goes back in front of each line, with its ",";
    // made at the first line of a request.
    std::string m_linePrefix;
    sHistoryDateTime m_textDateTime;
    bool m_dateTimeTextMade = false;
    char m_dateTimeText[80]; // six numbers of up to 11 characters and 5 separators
    size_t m_dateSize = 0;
    size_t m_dateTimeSize = 0;
};

} // namespace tw
