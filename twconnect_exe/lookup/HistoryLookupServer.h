// CHistoryLookupServer: the link to the vendor's history server (server
// kind 9) under the seven history service classes. For each request it
// opens one connection, sends the login message and the request together,
// decodes the reply stream and hands every complete data record, held in
// m_record, to the formatter of the connection's protocol version, then
// closes the connection.
//
// Reply stream: frames of a uint16 length L and L bytes. A frame whose
// first byte is 21 is a compressed block (byte 1 the compression type, 1 =
// zlib; the rest inflates to at most 65535 bytes of records, each a uint16
// length and its bytes); any other frame is one record. Records: type 17
// data (coded fields), 18 error (int32 code), 4 end. Lengths that run past
// their frame or block, and field values that run past their record, are
// never read beyond: the record is dropped (or the rest of the block).
//
// A reply always ends for the client with its end line or one error reply:
// the server closing early, a receive error, the receive time-out (a server
// that neither sends nor closes) and a bad block all end in an error reply.
// Nothing is read after the end record or after an error reply.
//
// Runs on its connection's thread; compressed blocks inflate on a worker of
// the reply (CHistoryInflater) while the records of the blocks before them
// are formatted, and are handled in the order they came, between the plain
// frames around them. While blocks wait to be handled, only what the server
// has already sent is read. The receive buffer and the inflater's buffers
// are part of the object, so decoding allocates nothing per frame.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <string>

#include "twconnect_exe/lookup/BaseLookup.h"
#include "twconnect_exe/lookup/HistoryInflater.h"
#include "twconnect_exe/lookup/HistoryWire.h"

namespace tw {

enum eHistoryLookupType : int32_t {
    HISTORY_LOOKUP_TICKS = 0,
    HISTORY_LOOKUP_INTERVALS = 1,
    HISTORY_LOOKUP_DAYS = 2,
    HISTORY_LOOKUP_WEEKS = 3,
    HISTORY_LOOKUP_MONTHS = 4,
    HISTORY_LOOKUP_UNSET = -1,
};

struct sHistoryDateTime {
    int Year = 0;
    int Month = 0;
    int Day = 0;
    int Hour = 0;
    int Minute = 0;
    int Second = 0;

    bool operator==(const sHistoryDateTime&) const = default;
};

// A price as a record carried it: printed as Value / Divisor with Precision
// decimals, the precision in force when the record was read. The value of a
// record that never carried one prints as "0.0".
struct sHistoryPrice {
    int64_t Value = 0;
    int32_t Precision = 1;
    int32_t Divisor = 10;
};

// The current record; a field a data record does not carry keeps the
// previous record's value.
struct HistoryRecord {
    sHistoryDateTime RecordDateTime;
    uint32_t Microseconds = 0;
    sHistoryPrice Last;
    uint32_t LastSize = 0;
    uint32_t TickId = 0;
    sHistoryPrice Bid;
    sHistoryPrice Ask;
    sHistoryPrice Open;
    sHistoryPrice High;
    sHistoryPrice Low;
    sHistoryPrice Close;
    uint64_t TotalVolume = 0;
    uint32_t OpenInterest = 0;
    uint32_t PeriodVolume = 0;
    // One byte; 0 (also before any record carried it) prints as nothing.
    uint8_t BasisForLast = 0;
    std::array<uint8_t, 4> TradeConditions{};
    uint8_t MarketCenter = 0;
    uint32_t Value25 = 0;
    uint8_t DayCode = 0;
    uint8_t Aggressor = 0;
    uint32_t Value8 = 0;
    uint32_t Value10 = 0;
};

// Where an error reported to the client came from.
enum class eHistoryErrorSource { Link, Server, Socket, Inflate };

// The text for a history server error code ("Unknown Server Error code %d."
// for codes outside the table).
std::string HistoryServerErrorText(int32_t code);

// A scaled record value as the reply prints it: value / divisor written with
// "%.*f" and precision decimals (CReplyLineWriter::Scaled), cut at 399 bytes.
std::string FormatScaledValue(int64_t value, int32_t precision, int32_t divisor);

class CHistoryLookupServer : public CBaseLookup {
public:
    static constexpr size_t kReceiveBufferSize = 65537;
    static constexpr uint32_t kDefaultDatapointsPerSend = 2500;

    CHistoryLookupServer(CTWConnectThreadMux* thread, const CSocketStats& stats);

    void Reset() override;

    // One whole exchange each; the reply goes to the client as it comes.
    void SendTickRequest(const HistoryTickRequest& request);
    void SendIntervalRequest(const HistoryIntervalRequest& request);
    void SendEODRequest(const HistoryEODRequest& request);

    const HistoryRecord& Record() const { return m_record; }

protected:
    virtual void FormatTickRecord() = 0;
    virtual void FormatIntervalRecord() = 0;
    virtual void FormatDailyRecord() = 0;
    virtual void FormatWeeklyRecord() = 0;
    virtual void FormatMonthlyRecord() = 0;
    virtual void SendEndMessage() = 0;
    virtual void SendNoData() = 0;
    virtual std::string GetSystemErrorText(int error) = 0;

    void HandleRecord(const uint8_t* record, size_t size);
    bool ParseRecordFields(const uint8_t* record, size_t size);
    void FormatRecord();
    void ReportHistoryError(int32_t code, eHistoryErrorSource source);

    int32_t m_lookupType = HISTORY_LOOKUP_UNSET;
    int32_t m_precision = 0;
    int32_t m_divisor = 1;
    uint32_t m_recordCount = 0;
    uint32_t m_datapointsPerSend = kDefaultDatapointsPerSend;
    int32_t m_serverErrorCode = 0;
    bool m_endReceived = false;
    HistoryRecord m_record;

private:
    // Sends the prepared messages and reads the reply; logs under name.
    void Exchange(const char* name, size_t requestSize);
    size_t BuildLogin();
    bool CheckSymbol(const std::string& symbol);
    void ReceiveReplies();
    // Handles every complete frame in the receive buffer and keeps the
    // incomplete rest at its start.
    void HandleFrames();
    void HandleFrame(const uint8_t* frame, size_t size);
    // Handles the oldest inflated block (waiting for it), or every one.
    void HandleOldestBlock();
    void HandleBlocks();
    // Keeps a price read from a record with the precision now in force.
    void SetPrice(sHistoryPrice& target, int64_t value) const { target = {value, m_precision, m_divisor}; }

    std::unique_ptr<uint8_t[]> m_receiveBuffer;
    size_t m_received = 0;
    CHistoryInflater m_blocks;
    std::array<uint8_t, kHistoryMessageBufferSize> m_message{};
    size_t m_loginSize = 0;
    bool m_replyOver = false;
};

} // namespace tw
