/*
 * Turns a market summary request into one vendor line and the vendor's single binary answer into
 * reply lines. A request handler checks the comma count and the fields, then SendRequest connects,
 * sends and lets ReceiveReply gather the message in memory. By message type the bytes go to
 * OnServerMessage or InflateFile, and both reach the client through the Format methods of the
 * derived class. The sink callbacks run while the file is being inflated, on this same object.
 * m_errorSent links the steps: once it is set, SendRequest leaves out the normal end of the reply.
 */
#include "twconnect_exe/lookup/MarketSummaryLookupServer.h"

#include "twconnect_exe/lookup/LookupGuards.h"

#include <algorithm>
#include <cstring>
#include <vector>

#include <fmt/format.h>
#include <zlib.h>

namespace tw {

CMarketSummaryLookupServer::CMarketSummaryLookupServer(CTWConnectThreadMux* thread, const CSocketStats& stats)
    : CBaseLookup(thread, stats)
{
}

void CMarketSummaryLookupServer::Reset()
{
    CBaseLookup::Reset();
}

void CMarketSummaryLookupServer::AddServicePrefix(std::string&, bool) {}

// The request handlers return right after this call and never get to EndReply, so the text carries
// its own end marker and is flushed here.
void CMarketSummaryLookupServer::SendSyntaxError()
{
    const std::string reply = "E,!SYNTAX_ERROR!,\r\n!ENDMSG!,\r\n";
    m_log.LogText(LOG_LOOKUPERROR, LOG_TO_CLIENT, reply);
    m_replyBuffer += reply;
    FlushToClient();
}

// The comma after the request code counts too, so two commas mean both fields are present and a
// third brings the request id. The two fields change places on the way out: "5MS,1,2,ID" becomes
// the login string followed by ",5,2,1". The id stays behind in m_requestId for the reply.
void CMarketSummaryLookupServer::Request5MS(const std::string& request)
{
    if (!CheckSeparatorCount(2, 3, ',', request)) {
        SendSyntaxError();
        return;
    }
    std::string a, b;
    SplitRequestFields(',', request, {&a, &b, &m_requestId});
    if (!IsPlainVendorField(a) || !IsPlainVendorField(b)) {
        SendSyntaxError();
        return;
    }
    SendRequest(fmt::format("{},5,{},{}", GetServerLoginString(kServerMarketSummary), b, a));
}

void CMarketSummaryLookupServer::RequestEDS(const std::string& request)
{
    RequestThreeFields(request, 'e');
}

void CMarketSummaryLookupServer::RequestFDS(const std::string& request)
{
    RequestThreeFields(request, 'f');
}

// Shared body of EDS and FDS, which differ only in the letter sent. The first two fields are
// swapped and the third keeps its place: "EDS,1,2,3" becomes the login string followed by
// ",e,2,1,3".
void CMarketSummaryLookupServer::RequestThreeFields(const std::string& request, char code)
{
    if (!CheckSeparatorCount(3, 4, ',', request)) {
        SendSyntaxError();
        return;
    }
    std::string a, b, c;
    SplitRequestFields(',', request, {&a, &b, &c, &m_requestId});
    if (!IsPlainVendorField(a) || !IsPlainVendorField(b) || !IsPlainVendorField(c)) {
        SendSyntaxError();
        return;
    }
    SendRequest(fmt::format("{},{},{},{},{}", GetServerLoginString(kServerMarketSummary), code, b, a, c));
}

void CMarketSummaryLookupServer::SendRequest(const std::string& serverLine)
{
    const sServerAddress address = GetServerAddress(kServerMarketSummary);
    if (!ConnectToServer(address.host, address.port)) {
        m_log.Log(LOG_LOOKUPERROR, LOG_STATUS, "MarketSummary Connect Error SendRequest ({}:{}). Error:{}.",
                  address.host, address.port, GetLastServerError());
        SendError("Could not connect to MarketSummary socket.");
        return;
    }
    MarkServerConnected();
    if (SendToServer(serverLine + "\r\n")) {
        ReceiveReply();
    } else {
        SendError(kServerSendFailedText);
    }
    // Both outcomes of the send come through here, so the vendor connection is closed before the
    // end of the reply is written. EndReply is skipped when m_errorSent is set, which keeps an
    // error reply from getting a second ending.
    CloseServerSocket();
    if (!m_errorSent) {
        EndReply();
    }
}

// Reads until the buffer is full or a receive returns 0, then judges what arrived. The buffer
// starts at a fixed size and grows once, when the header has come in and announces more; it is
// never shrunk, so a short message is read until the receive returns 0 or the buffer fills up.
void CMarketSummaryLookupServer::ReceiveReply()
{
    std::vector<unsigned char> buffer(kInitialReceiveBuffer);
    size_t count = 0;
    bool sized = false;
    while (count < buffer.size()) {
        const int n = ReceiveFromServer(buffer.data() + count, static_cast<int>(buffer.size() - count));
        if (n == 0) {
            break;
        }
        // A negative result carries the socket error code with its sign turned, hence the -n.
        if (n < 0) {
            SendError(SocketErrorText(-n));
            return;
        }
        count += static_cast<size_t>(n);
        CountBytesReceived(n);
        MarkServerActivity();
        // The header can arrive in pieces, so it is read only when all its bytes are there, and
        // sized keeps later rounds from doing it again.
        if (!sized && count >= CMarketSummaryFile::kHeaderSize) {
            sized = true;
            const auto header = CMarketSummaryFile::ReadHeader(buffer.data());
            // An unknown type leaves size at 0, so neither check below applies; the type is
            // reported after the loop.
            size_t size = 0;
            if (header.type == CMarketSummaryFile::kTextMessage) {
                size = CMarketSummaryFile::kHeaderSize + header.length;
            } else if (header.type == CMarketSummaryFile::kFileMessage) {
                size = 12 + static_cast<size_t>(header.length);
            }
            // This has to come before the resize, so that an announced length above 64 MiB is
            // refused without allocating for it.
            if (size > kMaxMessage) {
                SendError(kServerAnswerTooLongText);
                return;
            }
            // resize keeps the bytes already received, and the loop takes buffer.data() afresh
            // each round, so the move to new storage does no harm.
            if (size > buffer.size()) {
                buffer.resize(size);
            }
        }
    }

    if (count < 5) {
        SendError(fmt::format("Incomplete message from server. {}", count));
        return;
    }
    // Only received bytes are read: a header cut short reads as zeros.
    unsigned char headerBytes[CMarketSummaryFile::kHeaderSize] = {};
    std::memcpy(headerBytes, buffer.data(), std::min(count, sizeof headerBytes));
    const auto header = CMarketSummaryFile::ReadHeader(headerBytes);
    // The subtraction is unsigned and would wrap to a huge value for a message shorter than the
    // header, so that case gives 0.
    const size_t available = count > CMarketSummaryFile::kHeaderSize ? count - CMarketSummaryFile::kHeaderSize : 0;
    if (header.type == CMarketSummaryFile::kTextMessage) {
        OnServerMessage(header.length, buffer.data() + CMarketSummaryFile::kHeaderSize, available);
    } else if (header.type == CMarketSummaryFile::kFileMessage) {
        // Only a zlib file with a complete header and all announced bytes gets to InflateFile.
        // Bytes beyond the announced length are not passed on.
        if (header.compression != CMarketSummaryFile::kZlib) {
            SendError("Unsupported Compression Type detected.");
        } else if (count < CMarketSummaryFile::kHeaderSize) {
            SendError(fmt::format("Incomplete file message from server. {}", count));
        } else if (available < header.length) {
            SendError(fmt::format("Incomplete file from server. {}/{}", count,
                                  CMarketSummaryFile::kHeaderSize + static_cast<size_t>(header.length)));
        } else {
            InflateFile(buffer.data() + CMarketSummaryFile::kHeaderSize, header.length);
        }
    } else {
        SendError(fmt::format("Unknown message type from server. {}", static_cast<int>(header.type)));
    }
}

// Sends a server text on as an error line, with the announced length as its code. The text is
// limited to the bytes received, cut at the first NUL and stripped of line ends: with length 10
// and only "No\r\n" received, the code is 10 and the text "No".
void CMarketSummaryLookupServer::OnServerMessage(uint32_t length, const unsigned char* payload, size_t available)
{
    const size_t take = std::min<size_t>(length, available);
    std::string text(reinterpret_cast<const char*>(payload), take);
    const size_t zero = text.find('\0');
    if (zero != std::string::npos) {
        text.resize(zero);
    }
    while (!text.empty() && (text.back() == '\r' || text.back() == '\n')) {
        text.pop_back();
    }
    FormatErrorLine(static_cast<int>(length), text);
}

// Inflate reports lines, errors and finished steps through the sink methods of this object, so the
// reply has been formatted by the time it returns. The lines are added to the statistics in one go
// afterwards.
void CMarketSummaryLookupServer::InflateFile(const unsigned char* payload, size_t length)
{
    CMarketSummaryFile file(*this);
    file.Inflate(payload, length);
    CountMessagesReceived(static_cast<int64_t>(file.LineCount()));
}

// Codes without a text of their own keep their number: Z_NEED_DICT, which is 2, gives "Unknown
// compress error 2".
std::string CMarketSummaryLookupServer::CompressErrorText(int code) const
{
    switch (code) {
    case Z_VERSION_ERROR:
        return "zlib version mismatch!";
    case Z_BUF_ERROR:
        return DecompressBufferErrorText();
    case Z_MEM_ERROR:
        return DecompressMemoryErrorText();
    case Z_DATA_ERROR:
        return DecompressDataErrorText();
    case Z_STREAM_ERROR:
        return "The level parameter is invalid!";
    default:
        return fmt::format("Unknown compress error {}", code);
    }
}

void CMarketSummaryLookupServer::OnDataLine(std::string_view line)
{
    FormatDataLine(line);
}

void CMarketSummaryLookupServer::OnErrorLine(int code, std::string_view text)
{
    FormatErrorLine(code, text);
}

void CMarketSummaryLookupServer::OnDecompressError(int code)
{
    FormatErrorLine(code, CompressErrorText(code));
}

// Flushing after each step means the reply buffer need not hold the whole inflated file.
void CMarketSummaryLookupServer::OnStepDone()
{
    FlushToClient();
}

} // namespace tw
