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

uint16_t ReadU16(const uint8_t* p)
{
    return static_cast<uint16_t>(p[0] | (p[1] << 8));
}

uint32_t ReadU32(const uint8_t* p)
{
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
    m_loginSize = BuildHistoryLogin(m_message.data(), m_message.size(), GetServerLoginString(kServerHistory));
    return m_loginSize;
}

void CHistoryLookupServer::SendTickRequest(const HistoryTickRequest& request)
{
    if (!CheckSymbol(request.Symbol)) {
        return;
    }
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
        if (!IsStopping()) {
            SendError("Could not connect to History socket.");
        }
        return;
    }
    // The reply is formatted a send's worth of records at a time: room for
    // that from the start spares the buffer its growing copies.
    m_replyBuffer.reserve(kKeptReplyCapacity);
    MarkServerConnected();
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
        if (m_blocks.Full()) {
            HandleOldestBlock();
            continue;
        }
        // With blocks to handle, a read that would wait hands over to them.
        const bool blocksWaiting = m_blocks.Pending() != 0;
        const int count = ReceiveFromServer(m_receiveBuffer.get() + m_received,
                                            static_cast<int>(kReceiveBufferSize - m_received), !blocksWaiting);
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
    m_blocks.Stop();
}

void CHistoryLookupServer::HandleFrames()
{
    uint8_t* buffer = m_receiveBuffer.get();
    size_t pos = 0;
    while (!m_replyOver && m_received - pos >= 2) {
        const size_t length = ReadU16(buffer + pos);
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
        std::memmove(buffer, buffer + pos, m_received - pos);
        m_received -= pos;
    }
}

void CHistoryLookupServer::HandleFrame(const uint8_t* frame, size_t size)
{
    if (size >= 2 && frame[0] == HISTORY_BLOCK_COMPRESSED && frame[1] == HISTORY_COMPRESSION_ZLIB) {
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
    m_blocks.ReleaseOldest();
    if (m_errorSent) {
        m_replyOver = true;
    }
}

void CHistoryLookupServer::HandleBlocks()
{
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
        m_dataSent = true;
        if (ParseRecordFields(record, size)) {
            FormatRecord();
            ++m_recordCount;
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
    char text[CReplyLineWriter::kScaledTextLimit + 1];
    CReplyLineWriter writer(text, 0, sizeof text);
    writer.Scaled(value, precision, divisor);
    return std::string(text, writer.Size());
}

bool CHistoryLookupServer::ParseRecordFields(const uint8_t* record, size_t size)
{
    size_t pos = 2;
    const auto has = [&](size_t n) { return size - pos >= n; };
    while (pos < size) {
        const uint8_t code = record[pos++];
        if (code == 0) {
            break;
        }
        const uint8_t* v = record + pos;
        switch (code) {
        case 1: {
            if (!has(4)) {
                return false;
            }
            const int year = v[0] * 100 + v[1];
            if (!IsValidCalendarDate(year, v[2], v[3])) {
                return false;
            }
            m_record.RecordDateTime.Year = year;
            m_record.RecordDateTime.Month = v[2];
            m_record.RecordDateTime.Day = v[3];
            pos += 4;
            break;
        }
        case 2: {
            const bool ticks = m_lookupType == HISTORY_LOOKUP_TICKS;
            if (!has(ticks ? 7 : 3)) {
                return false;
            }
            if (v[0] > 23 || v[1] > 59 || v[2] > 59) {
                return false;
            }
            if (ticks) {
                const uint32_t micros = ReadU32(v + 3);
                if (micros >= 1000000) {
                    m_record.Microseconds = 0;
                    return false;
                }
                m_record.Microseconds = micros;
            }
            m_record.RecordDateTime.Hour = v[0];
            m_record.RecordDateTime.Minute = v[1];
            m_record.RecordDateTime.Second = v[2];
            pos += ticks ? 7 : 3;
            break;
        }
        case 3:
            if (!has(1)) {
                return false;
            }
            m_precision = v[0];
            m_divisor = 1;
            if (m_precision >= 1 && m_precision <= 9) {
                for (int i = 0; i < m_precision; ++i) {
                    m_divisor *= 10;
                }
            }
            pos += 1;
            break;
        case 4:
        case 7:
        case 9:
        case 11:
        case 12:
        case 13:
        case 14: {
            if (!has(4)) {
                return false;
            }
            const auto value = static_cast<int32_t>(ReadU32(v));
            sHistoryPrice* target = code == 4    ? &m_record.Last
                                  : code == 7  ? &m_record.Bid
                                  : code == 9  ? &m_record.Ask
                                  : code == 11 ? &m_record.Open
                                  : code == 12 ? &m_record.High
                                  : code == 13 ? &m_record.Low
                                               : &m_record.Close;
            SetPrice(*target, value);
            pos += 4;
            break;
        }
        case 26:
        case 27:
        case 28:
        case 29:
        case 30:
        case 31:
        case 32: {
            if (!has(8)) {
                return false;
            }
            const auto value = static_cast<int64_t>(ReadU64(v));
            sHistoryPrice* target = code == 26   ? &m_record.Last
                                  : code == 27 ? &m_record.Bid
                                  : code == 28 ? &m_record.Ask
                                  : code == 29 ? &m_record.Open
                                  : code == 30 ? &m_record.High
                                  : code == 31 ? &m_record.Low
                                               : &m_record.Close;
            SetPrice(*target, value);
            pos += 8;
            break;
        }
        case 5:
        case 6:
        case 8:
        case 10:
        case 15:
        case 16:
        case 17:
        case 19:
        case 20:
        case 21:
        case 22:
        case 25: {
            if (!has(4)) {
                return false;
            }
            const uint32_t value = ReadU32(v);
            switch (code) {
            case 5: m_record.LastSize = value; break;
            case 6: m_record.TickId = value; break;
            case 8: m_record.Value8 = value; break;
            case 10: m_record.Value10 = value; break;
            case 15: m_record.TotalVolume = value; break;
            case 16: m_record.OpenInterest = value; break;
            case 17: m_record.PeriodVolume = value; break;
            case 19: std::copy(v, v + 4, m_record.TradeConditions.begin()); break;
            case 25: m_record.Value25 = value; break;
            default: break; // 20, 21, 22: not used
            }
            pos += 4;
            break;
        }
        case 35:
            if (!has(8)) {
                return false;
            }
            m_record.TotalVolume = ReadU64(v);
            pos += 8;
            break;
        case 18:
        case 24:
        case 33:
        case 34:
            if (!has(1)) {
                return false;
            }
            switch (code) {
            case 18: m_record.BasisForLast = v[0]; break;
            case 24: m_record.MarketCenter = v[0]; break;
            case 33: m_record.DayCode = v[0]; break;
            default: m_record.Aggressor = v[0]; break;
            }
            pos += 1;
            break;
        case 23: {
            // A text of at most 30 bytes ended by a NUL (taken with it);
            // the fields behind it are read on.
            const size_t limit = std::min(kMaxFieldTextSkip, size - pos);
            const auto* end = static_cast<const uint8_t*>(std::memchr(v, 0, limit));
            pos += end ? static_cast<size_t>(end - v) + 1 : limit;
            break;
        }
        default:
            break; // 36 to 255: the code alone
        }
    }
    return true;
}

void CHistoryLookupServer::FormatRecord()
{
    switch (m_lookupType) {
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
        if (text.empty()) {
            text = HistoryServerErrorText(0);
        }
        break;
    case eHistoryErrorSource::Inflate:
        text = CompressErrorText(code);
        break;
    }
    if (!text.empty()) {
        SendError(text);
    }
}

} // namespace tw
