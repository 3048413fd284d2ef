/*
 * Carries out one exchange with the history server and turns its reply into client lines. A Send
 * method puts login and request into m_message, Exchange connects and sends them together,
 * ReceiveReplies fills the buffer and HandleFrames cuts it into frames. Compressed frames queue in
 * m_blocks and are handled in order of arrival; any other frame waits until the queue is drained.
 * Each data record updates the shared m_record, which FormatRecord then prints. m_replyOver ends
 * the receive, frame, block and record loops once an end record or an error has been dealt with.
 */
#include "twconnect_exe/lookup/HistoryLookupServer.h"

#include <algorithm>
#include <cstring>
#include <ctime>

#include <fmt/format.h>
#include <zlib.h>

#include "twconnect_exe/lookup/LookupGuards.h"
#include "twconnect_exe/lookup/ReplyLineWriter.h"

namespace tw {

namespace {

constexpr size_t kMaxFieldTextSkip = 30; // field 23

struct sServerError {
    int32_t code;
    const char* text;
};

// Searched by code from the front, so the order of the entries does not matter. A code in a gap
// gets the generic text: 20019 gives "Unknown Server Error code 20019."
constexpr sServerError kServerErrors[] = {
    {20000, "General Error."},
    {20001, "Invalid symbol."},
    {20002, "Invalid interval value."},
    {20003, "Invalid number of days."},
    {20004, "Invalid number of datapoints."},
    {20005, "Invalid start date."},
    {20006, "Invalid stop date."},
    {20007, "Invalid start time."},
    {20008, "Invalid stop time."},
    {20009, "Invalid filter start time."},
    {20010, "Invalid filter stop time."},
    {20011, "Invalid interval reference time."},
    {20012, "Invalid interval label flag value."},
    {20013, "Unauthorized user ID."},
    {20014, "Unknown field identifier."},
    {20015, "Invalid server protocol version."},
    {20016, "Incomplete / unparseable request."},
    {20017, "Connection Timeout Error."},
    {20018, "Too many simultaneous history requests."},
    {20021, "Requested server protocol too low."},
};

// The low byte comes first, so 0x34 0x12 reads as 0x1234. Reading byte by byte works at any
// alignment; the caller must have checked that two bytes are there.
uint16_t ReadU16(const uint8_t* p)
{
    return static_cast<uint16_t>(p[0] | (p[1] << 8));
}

uint32_t ReadU32(const uint8_t* p)
{
    // Each byte is widened before its shift, because a top byte of 0x80 or more shifted by 24
    // would overflow a signed int.
    return static_cast<uint32_t>(p[0]) | (static_cast<uint32_t>(p[1]) << 8) | (static_cast<uint32_t>(p[2]) << 16) |
           (static_cast<uint32_t>(p[3]) << 24);
}

uint64_t ReadU64(const uint8_t* p)
{
    return static_cast<uint64_t>(ReadU32(p)) | (static_cast<uint64_t>(ReadU32(p + 4)) << 32);
}

bool IsLeapYear(int year)
{
    return (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
}

bool IsValidCalendarDate(int year, int month, int day)
{
    static constexpr int kDays[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    // The month has to be checked before it indexes kDays. The year is checked too, as the bytes
    // on the wire can form values such as 0 or 25599.
    if (year < 1 || year > 9999 || month < 1 || month > 12 || day < 1) {
        return false;
    }
    const int last = kDays[month - 1] + (month == 2 && IsLeapYear(year) ? 1 : 0);
    return day <= last;
}

sHistoryDateTime LocalNow()
{
    const std::time_t now = std::time(nullptr);
    std::tm local{};
    localtime_r(&now, &local);
    // The tm structure counts years from 1900 and months from 0, hence the two corrections.
    return {local.tm_year + 1900, local.tm_mon + 1, local.tm_mday, local.tm_hour, local.tm_min, local.tm_sec};
}

} // namespace

std::string HistoryServerErrorText(int32_t code)
{
    for (const auto& entry : kServerErrors) {
        if (entry.code == code) {
            return entry.text;
        }
    }
    return fmt::format("Unknown Server Error code {}.", code);
}

CHistoryLookupServer::CHistoryLookupServer(CTWConnectThreadMux* thread, const CSocketStats& stats)
    : CBaseLookup(thread, stats)
    , m_receiveBuffer(new uint8_t[kReceiveBufferSize])
{
}

void CHistoryLookupServer::Reset()
{
    CBaseLookup::Reset();
    m_datapointsPerSend = kDefaultDatapointsPerSend;
    m_serverErrorCode = 0;
    m_recordCount = 0;
    m_record = HistoryRecord{};
    // Records keep the date and time of the record before them when they carry none, so the first
    // one needs a starting value: the local time now.
    m_record.RecordDateTime = LocalNow();
    m_endReceived = false;
    m_received = 0;
    m_replyOver = false;
}

bool CHistoryLookupServer::CheckSymbol(const std::string& symbol)
{
    // A NUL or line break in the symbol would end or change the text the
    // server reads: refuse it rather than ask for something else.
    if (!IsPlainVendorField(symbol)) {
        SendError(InvalidSymbolText());
        return false;
    }
    return true;
}

size_t CHistoryLookupServer::BuildLogin()
{
    // The size is kept because Exchange needs it again to work out the length of the whole
    // message.
    m_loginSize = BuildHistoryLogin(m_message.data(), m_message.size(), GetServerLoginString(kServerHistory));
    return m_loginSize;
}

void CHistoryLookupServer::SendTickRequest(const HistoryTickRequest& request)
{
    if (!CheckSymbol(request.Symbol)) {
        return;
    }
    // The login must be built first: its size is the offset at which the request is written, and
    // both leave in a single send.
    const size_t login = BuildLogin();
    Exchange("SendTickRequest",
             BuildHistoryTickRequest(m_message.data() + login, m_message.size() - login, request));
}

void CHistoryLookupServer::SendIntervalRequest(const HistoryIntervalRequest& request)
{
    if (!CheckSymbol(request.Symbol)) {
        return;
    }
    const size_t login = BuildLogin();
    Exchange("SendIntervalRequest",
             BuildHistoryIntervalRequest(m_message.data() + login, m_message.size() - login, request));
}

void CHistoryLookupServer::SendEODRequest(const HistoryEODRequest& request)
{
    if (!CheckSymbol(request.Symbol)) {
        return;
    }
    const size_t login = BuildLogin();
    Exchange("SendEODRequest", BuildHistoryEODRequest(m_message.data() + login, m_message.size() - login, request));
}

void CHistoryLookupServer::Exchange(const char* name, size_t requestSize)
{
    if (requestSize == 0) {
        // The symbol does not fit the message behind the login.
        SendError(InvalidSymbolText());
        return;
    }
    const sServerAddress address = GetServerAddress(kServerHistory);
    if (!ConnectToServer(address.host, address.port)) {
        m_log.Log(LOG_LOOKUPERROR, LOG_STATUS, "History Connect Error {} ({}:{}). Error:{}.", name, address.host,
                  address.port, GetLastServerError());
        // The failure is logged in any case, but a lookup that is being stopped sends its client
        // no error.
        if (!IsStopping()) {
            SendError("Could not connect to History socket.");
        }
        return;
    }
    // The reply is formatted a send's worth of records at a time: room for
    // that from the start spares the buffer its growing copies.
    m_replyBuffer.reserve(kKeptReplyCapacity);
    MarkServerConnected();
    // Until the reply brings a field 3, prices count as whole numbers. These two are set per
    // connection and not in Reset.
    m_precision = 0;
    m_divisor = 1;
    const std::string_view bytes(reinterpret_cast<const char*>(m_message.data()), m_loginSize + requestSize);
    if (SendToServer(bytes)) {
        ReceiveReplies();
    } else if (!IsStopping()) {
        // The client must not wait for a reply that will never come.
        ReportHistoryError(GetLastServerError(), eHistoryErrorSource::Socket);
    }
    CloseServerSocket();
}

void CHistoryLookupServer::ReceiveReplies()
{
    m_received = 0;
    m_replyOver = false;
    while (!m_replyOver && HasServerSocket()) {
        // A slot is freed before more is read, since the next bytes may complete another
        // compressed frame.
        if (m_blocks.Full()) {
            HandleOldestBlock();
            continue;
        }
        // With blocks to handle, a read that would wait hands over to them.
        const bool blocksWaiting = m_blocks.Pending() != 0;
        const int count = ReceiveFromServer(m_receiveBuffer.get() + m_received,
                                            static_cast<int>(kReceiveBufferSize - m_received), !blocksWaiting);
        // Errors come back as negated codes, hence the minus sign here and in the report below.
        // Nothing to read is not a failure while blocks are queued; the time is used to handle
        // one.
        if (count == -WSAEWOULDBLOCK && blocksWaiting) {
            HandleOldestBlock();
            continue;
        }
        if (count <= 0) {
            // The stream's end or failure comes after every block before it.
            HandleBlocks();
            if (m_replyOver) {
                break;
            }
            // A closed connection is reported as server code 0, which lets ReportHistoryError
            // choose the text by what has arrived so far.
            if (count == 0) {
                ReportHistoryError(0, eHistoryErrorSource::Server);
            } else if (!IsStopping()) {
                ReportHistoryError(-count, eHistoryErrorSource::Socket);
            }
            break;
        }
        CountBytesReceived(count);
        MarkServerActivity();
        m_received += static_cast<size_t>(count);
        HandleFrames();
    }
    // Reached on every way out of the loop, also when blocks are still queued because the reply
    // ended early.
    m_blocks.Stop();
}

void CHistoryLookupServer::HandleFrames()
{
    uint8_t* buffer = m_receiveBuffer.get();
    size_t pos = 0;
    // A frame is a two-byte length followed by that many bytes; the length does not count itself.
    // With 10 bytes received and a length of 6, the frame takes 8 and the last 2 begin the next
    // one.
    while (!m_replyOver && m_received - pos >= 2) {
        const size_t length = ReadU16(buffer + pos);
        // An incomplete frame stays in the buffer and is looked at again after the next read.
        if (m_received - pos < length + 2) {
            break;
        }
        HandleFrame(buffer + pos + 2, length);
        pos += length + 2;
        if (m_errorSent) {
            m_replyOver = true; // the error reply carried the end line
        }
    }
    if (m_replyOver) {
        m_received = 0;
        return;
    }
    if (pos > 0) {
        // The incomplete rest moves to the front, so that the next read appends to it. The two
        // ranges may overlap, which rules out memcpy.
        std::memmove(buffer, buffer + pos, m_received - pos);
        m_received -= pos;
    }
}

void CHistoryLookupServer::HandleFrame(const uint8_t* frame, size_t size)
{
    if (size >= 2 && frame[0] == HISTORY_BLOCK_COMPRESSED && frame[1] == HISTORY_COMPRESSION_ZLIB) {
        // One read can bring several compressed frames, so the check in ReceiveReplies is not
        // enough. Handling the oldest block may end the reply, and then this frame is dropped.
        if (m_blocks.Full()) {
            HandleOldestBlock();
        }
        if (!m_replyOver) {
            m_blocks.Give(frame + 2, size - 2);
        }
        return;
    }
    // Any other frame takes its turn after the blocks before it.
    HandleBlocks();
    if (m_replyOver) {
        return;
    }
    // An uncompressed frame is itself one record, without the inner lengths found in a block. A
    // compressed marker that gets here has another compression type or none, which code 1 reports.
    if (size == 0 || frame[0] != HISTORY_BLOCK_COMPRESSED) {
        HandleRecord(frame, size);
    } else {
        ReportHistoryError(1, eHistoryErrorSource::Link);
    }
}

void CHistoryLookupServer::HandleOldestBlock()
{
    const CHistoryInflater::sBlock inflated = m_blocks.WaitOldest();
    if (inflated.result != Z_OK) {
        ReportHistoryError(inflated.result, eHistoryErrorSource::Inflate);
    } else {
        const uint8_t* block = inflated.data;
        size_t pos = 0;
        int64_t records = 0;
        // An inflated block holds records framed like the stream: two length bytes, then the
        // record. pos never passes the size, so the subtractions cannot wrap.
        while (!m_replyOver && inflated.size - pos >= 2) {
            const size_t length = ReadU16(block + pos);
            if (inflated.size - pos - 2 < length) {
                break; // a record that claims more than the block holds ends the block
            }
            ++records;
            HandleRecord(block + pos + 2, length);
            pos += length + 2;
        }
        CountMessagesReceived(records);
    }
    // The slot is given back only after the last use of inflated.data, and on the error path as
    // well.
    m_blocks.ReleaseOldest();
    if (m_errorSent) {
        m_replyOver = true;
    }
}

void CHistoryLookupServer::HandleBlocks()
{
    // Stops early when a block ends the reply; what is still queued is then left to Stop in
    // ReceiveReplies.
    while (!m_replyOver && m_blocks.Pending() != 0) {
        HandleOldestBlock();
    }
}

void CHistoryLookupServer::HandleRecord(const uint8_t* record, size_t size)
{
    if (size == 0) {
        return;
    }
    switch (record[0]) {
    case HISTORY_RECORD_END:
        m_endReceived = true;
        // Three outcomes: no data yet gives the no-data reply, a normal end flushes the lines and
        // then sends the end message, and after a server error neither is sent, because that error
        // was already reported.
        if (!m_dataSent) {
            SendNoData();
        } else if (m_serverErrorCode == 0) {
            FlushToClient();
            SendEndMessage();
        }
        m_dataSent = true;
        m_replyOver = true;
        break;
    case HISTORY_RECORD_DATA:
        // Set before parsing, so a reply whose records were all dropped still closes with the end
        // message and not as no data.
        m_dataSent = true;
        if (ParseRecordFields(record, size)) {
            FormatRecord();
            ++m_recordCount;
            // With 100 datapoints per send, lines go out after records 100, 200 and so on. Zero
            // keeps them for the end record, and testing it first avoids a division by zero.
            if (m_datapointsPerSend != 0 && m_recordCount % m_datapointsPerSend == 0) {
                FlushToClient();
            }
        }
        break;
    case HISTORY_RECORD_ERROR:
        m_dataSent = true;
        // A record too short for its code is a general failure.
        m_serverErrorCode = size >= 6 ? static_cast<int32_t>(ReadU32(record + 2)) : 20000;
        ReportHistoryError(m_serverErrorCode, eHistoryErrorSource::Server);
        break;
    default:
        break;
    }
    if (m_errorSent) {
        // The error reply carried the end line: nothing may follow it.
        m_replyOver = true;
    }
}

std::string FormatScaledValue(int64_t value, int32_t precision, int32_t divisor)
{
    // Formats into a local buffer sized from the writer's own limit, with one byte to spare, and
    // returns exactly the characters written.
    char text[CReplyLineWriter::kScaledTextLimit + 1];
    CReplyLineWriter writer(text, 0, sizeof text);
    writer.Scaled(value, precision, divisor);
    return std::string(text, writer.Size());
}

bool CHistoryLookupServer::ParseRecordFields(const uint8_t* record, size_t size)
{
    // One dispatch per field: each code's case reads its value in place and
    // stores it where the record keeps it; a value that runs past the record
    // drops the record.
    HistoryRecord& r = m_record;
    // The first two bytes are not fields. A record with nothing behind them is accepted and is
    // formatted from the values already held.
    size_t pos = 2;
    const uint8_t* v = record;
    const auto take = [&](size_t n) {
        // pos is at most size here, so the difference cannot wrap. On success v points at the
        // value and pos is already behind it.
        if (size - pos < n) {
            return false;
        }
        v = record + pos;
        pos += n;
        return true;
    };
    const auto price32 = [&](sHistoryPrice& target) {
        if (!take(4)) {
            return false;
        }
        // The cast restores the sign: the bytes FF FF FF FF mean -1, not 4294967295.
        SetPrice(target, static_cast<int32_t>(ReadU32(v)));
        return true;
    };
    const auto price64 = [&](sHistoryPrice& target) {
        if (!take(8)) {
            return false;
        }
        SetPrice(target, static_cast<int64_t>(ReadU64(v)));
        return true;
    };
    const auto u32 = [&](auto& target) {
        if (!take(4)) {
            return false;
        }
        target = ReadU32(v);
        return true;
    };
    const auto byte = [&](uint8_t& target) {
        if (!take(1)) {
            return false;
        }
        target = v[0];
        return true;
    };
    uint32_t unused = 0;
    while (pos < size) {
        const uint8_t code = record[pos++];
        bool read = true;
        switch (code) {
        // Code 0 ends the fields early: the record counts as complete and any bytes behind it are
        // ignored.
        case 0:
            return true;
        case 1:
            if (!take(4)) {
                return false;
            }
            // The year comes as century and year bytes, so 20 and 24 make 2024. Nothing is stored
            // unless the whole date is valid.
            if (const int year = v[0] * 100 + v[1]; IsValidCalendarDate(year, v[2], v[3])) {
                r.RecordDateTime.Year = year;
                r.RecordDateTime.Month = v[2];
                r.RecordDateTime.Day = v[3];
            } else {
                return false;
            }
            break;
        case 2: {
            // In tick lookups four bytes of microseconds follow hour, minute and second. Taking
            // the wrong length would shift every field behind this one.
            const bool ticks = m_lookupType == HISTORY_LOOKUP_TICKS;
            if (!take(ticks ? 7 : 3)) {
                return false;
            }
            if (v[0] > 23 || v[1] > 59 || v[2] > 59) {
                return false;
            }
            if (ticks) {
                const uint32_t micros = ReadU32(v + 3);
                if (micros >= 1000000) {
                    r.Microseconds = 0;
                    return false;
                }
                r.Microseconds = micros;
            }
            r.RecordDateTime.Hour = v[0];
            r.RecordDateTime.Minute = v[1];
            r.RecordDateTime.Second = v[2];
            break;
        }
        case 3:
            if (!take(1)) {
                return false;
            }
            m_precision = v[0];
            m_divisor = 1;
            // The divisor is ten to the power of the precision, so 2 gives 100. A precision of 0
            // or above 9 leaves it at 1, which also keeps the loop from overflowing. Both values
            // stay in force for the records that follow.
            if (m_precision >= 1 && m_precision <= 9) {
                for (int i = 0; i < m_precision; ++i) {
                    m_divisor *= 10;
                }
            }
            break;
        case 4: read = price32(r.Last); break;
        case 7: read = price32(r.Bid); break;
        case 9: read = price32(r.Ask); break;
        case 11: read = price32(r.Open); break;
        case 12: read = price32(r.High); break;
        case 13: read = price32(r.Low); break;
        case 14: read = price32(r.Close); break;
        // Codes 26 to 32 fill the same seven prices as the codes above, from eight bytes instead
        // of four. If a record has both, the later one wins.
        case 26: read = price64(r.Last); break;
        case 27: read = price64(r.Bid); break;
        case 28: read = price64(r.Ask); break;
        case 29: read = price64(r.Open); break;
        case 30: read = price64(r.High); break;
        case 31: read = price64(r.Low); break;
        case 32: read = price64(r.Close); break;
        case 5: read = u32(r.LastSize); break;
        case 6: read = u32(r.TickId); break;
        case 8: read = u32(r.Value8); break;
        case 10: read = u32(r.Value10); break;
        case 15: read = u32(r.TotalVolume); break;
        case 16: read = u32(r.OpenInterest); break;
        case 17: read = u32(r.PeriodVolume); break;
        case 25: read = u32(r.Value25); break;
        case 20:
        case 21:
        // The four bytes still have to be taken, or they would be read as field codes.
        case 22: read = u32(unused); break; // not used
        case 19:
            read = take(4);
            if (read) {
                std::copy(v, v + 4, r.TradeConditions.begin());
            }
            break;
        case 35:
            read = take(8);
            // Fills the same member as code 15, for volumes that need more than 32 bits.
            if (read) {
                r.TotalVolume = ReadU64(v);
            }
            break;
        case 18: read = byte(r.BasisForLast); break;
        case 24: read = byte(r.MarketCenter); break;
        case 33: read = byte(r.DayCode); break;
        case 34: read = byte(r.Aggressor); break;
        case 23: {
            // A text of at most 30 bytes ended by a NUL (taken with it);
            // the fields behind it are read on.
            const size_t limit = std::min(kMaxFieldTextSkip, size - pos);
            const auto* end = static_cast<const uint8_t*>(std::memchr(record + pos, 0, limit));
            // Text "AB" with its NUL moves pos by 3. Without a NUL within the limit, the whole
            // limit is skipped.
            pos += end ? static_cast<size_t>(end - (record + pos)) + 1 : limit;
            break;
        }
        default:
            break; // 36 to 255: the code alone
        }
        if (!read) {
            return false;
        }
    }
    return true;
}

void CHistoryLookupServer::FormatRecord()
{
    switch (m_lookupType) {
    // The lookup type picks the formatter, and the protocol version classes override these to give
    // their own lines. The type must be set before the first record arrives.
    case HISTORY_LOOKUP_TICKS:
        FormatTickRecord();
        break;
    case HISTORY_LOOKUP_INTERVALS:
        FormatIntervalRecord();
        break;
    case HISTORY_LOOKUP_DAYS:
        FormatDailyRecord();
        break;
    case HISTORY_LOOKUP_WEEKS:
        FormatWeeklyRecord();
        break;
    case HISTORY_LOOKUP_MONTHS:
        FormatMonthlyRecord();
        break;
    default:
        SendError("LookupType was not set!");
        break;
    }
}

void CHistoryLookupServer::ReportHistoryError(int32_t code, eHistoryErrorSource source)
{
    std::string text;
    switch (source) {
    case eHistoryErrorSource::Link:
        text = code == 1 ? "Unsupported Compression Type detected." : HistoryServerErrorText(code);
        break;
    case eHistoryErrorSource::Server:
        // Code 0 stands for a closed connection. Before any data it gives "Unknown Server Error
        // code 0.", after data but before the end record a timeout text, and after both it leaves
        // the text empty.
        if (code != 0) {
            text = HistoryServerErrorText(code);
        } else if (!m_dataSent) {
            text = HistoryServerErrorText(0);
        } else if (!m_endReceived) {
            text = "Connection Timeout Error.";
        }
        break;
    case eHistoryErrorSource::Socket:
        // A server that went silent is reported as the server reports it.
        text = code == WSAETIMEDOUT ? std::string("Connection Timeout Error.") : SocketErrorText(code);
        // A socket error without a text gets a generic one, because an empty text would leave the
        // client without a reply.
        if (text.empty()) {
            text = HistoryServerErrorText(0);
        }
        break;
    case eHistoryErrorSource::Inflate:
        text = CompressErrorText(code);
        break;
    }
    // An empty text means there is nothing to report, so no error goes out.
    if (!text.empty()) {
        SendError(text);
    }
}

} // namespace tw
