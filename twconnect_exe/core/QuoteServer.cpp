#include "twconnect_exe/core/QuoteServer.h"

#include "common/LineEnds.h"
#include "twconnect_exe/core/VendorLine.h"
#include "twconnect_exe/core/FeedIds.h"

#include <algorithm>
#include <cstring>
#include <limits>

#include <lz4.h>
#include <zlib.h>

namespace tw {

namespace {

constexpr std::string_view kTokenPrefix = "S,TOKEN,";
constexpr std::string_view kServerPrefix = "S,SERVER,";

bool IsLineEnd(char c)
{
    return c == '\r' || c == '\n';
}

struct sServerKindWord {
    std::string_view word;
    int kind;
};

// The kind words of "S,SERVER," lines; "QS" and unknown words are ignored.
constexpr sServerKindWord ServerKindWords[] = {
    {"MBO", kServerLevel2},       {"MSS", kServerMarketSummary}, {"NSV", kServerNews},
    {"CHS", kServerHistory},      {"OPT", kServerOptionChains},  {"SYM", kServerSymbolLookup},
    {"IPA", kServerAddressList},  {"LOG", kServerLogin},         {"EMA", kServerEmail},
    {"STA", kServerStatistics},
};

// The unsigned decimal number at the start of text; saturates instead of
// wrapping so that a huge number can never pass for an expected one.
uint64_t LeadingNumber(std::string_view text)
{
    uint64_t n = 0;
    for (char c : text) {
        if (c < '0' || c > '9') {
            break;
        }
        const uint64_t digit = static_cast<uint64_t>(c - '0');
        if (n > (std::numeric_limits<uint64_t>::max() - digit) / 10) {
            return std::numeric_limits<uint64_t>::max();
        }
        n = n * 10 + digit;
    }
    return n;
}

bool ParsePort(std::string_view text, int& port)
{
    if (text.empty() || text.size() > 5) {
        return false;
    }
    int value = 0;
    for (char c : text) {
        if (c < '0' || c > '9') {
            return false;
        }
        value = value * 10 + (c - '0');
    }
    if (value < 1 || value > 65535) {
        return false;
    }
    port = value;
    return true;
}

bool IsHostText(std::string_view host)
{
    if (host.empty() || host.size() > 255) {
        return false;
    }
    return std::all_of(host.begin(), host.end(), [](char c) { return c > ' ' && c <= '~' && c != ','; });
}

} // namespace

CQuoteServer::CQuoteServer()
    : CTWLStreamSocket(kReceiveBufferSize)
    , m_inflate(new char[kMaxFrameOutput + 1])
{
    m_log.SetId(0);
    m_handlers.fill(&CQuoteServer::OnNothing);
    m_handlers[static_cast<unsigned char>('S')] = &CQuoteServer::OnSystemLine;
    m_handlers[static_cast<unsigned char>('K')] = &CQuoteServer::OnControlLine;
    m_handlers[static_cast<unsigned char>('-')] = &CQuoteServer::OnQuietLine;
    m_handlers[static_cast<unsigned char>('U')] = &CQuoteServer::OnUpdateLine;
    m_handlers[static_cast<unsigned char>('P')] = &CQuoteServer::OnUpdateLine;
    m_handlers[static_cast<unsigned char>('F')] = &CQuoteServer::OnFundamentalLine;
    for (char c : {'X', 'I', 'C'}) {
        m_handlers[static_cast<unsigned char>(c)] = &CQuoteServer::OnCorrectionLine;
    }
    for (char c : {'2', '3', '4', '5', '6', '7', 'Z'}) {
        m_handlers[static_cast<unsigned char>(c)] = &CQuoteServer::OnDepthLine;
    }
}

CQuoteServer::~CQuoteServer()
{
    if (GetSocketHandle() != INVALID_SOCKET) {
        ShutDown(SD_BOTH);
    }
}

CLogMux& CQuoteServer::Log()
{
    m_log.RefreshLoggers();
    return m_log;
}

void CQuoteServer::Post(uint32_t message, uintptr_t wParam)
{
    if (m_hooks.PostToMainWindow) {
        m_hooks.PostToMainWindow(message, wParam);
    }
}

void CQuoteServer::AddObserver(CQuoteServerObserver* observer)
{
    if (observer) {
        m_observers.push_back(observer);
    }
}

void CQuoteServer::RemoveObserver(CQuoteServerObserver* observer)
{
    std::erase(m_observers, observer);
}

// ---- connection ------------------------------------------------------------

bool CQuoteServer::Connect(const std::string& host, unsigned port)
{
    if (GetSocketHandle() == INVALID_SOCKET && !Create(0, SOCK_STREAM, FD_READ | FD_WRITE | FD_CONNECT | FD_CLOSE)) {
        m_lastError = GetLastError();
        return false;
    }
    const bool connected = CTWLStreamSocket::Connect(host, port);
    if (connected || m_lastError == WSAEWOULDBLOCK) {
        // OnConnect follows; whatever it brings, observers hear of the end once.
        m_disconnectDue = true;
    }
    return connected;
}

void CQuoteServer::ReceivePending()
{
    if (m_parsing) {
        // An observer pumped the loop from inside a line: the buffer is in
        // use. The read in progress reads again when the parse is over.
        DeferRead();
        return;
    }
    FlushPendingSend();
    CTWLStreamSocket::ReceivePending();
}

void CQuoteServer::OnReceive(int error)
{
    if (error != 0) {
        CTWLStreamSocket::OnReceive(error);
        return;
    }
    ReceivePending();
}

int CQuoteServer::Receive(void* data, int length, int flags)
{
    return CTWLStreamSocket::Receive(data, std::min(length, kMaxReadSize), flags);
}

void CQuoteServer::OnSend(int error)
{
    if (error == 0) {
        FlushPendingSend();
    }
    CTWLStreamSocket::OnSend(error);
}

void CQuoteServer::Disconnect()
{
    if (GetSocketHandle() == INVALID_SOCKET) {
        return;
    }
    if (GetStatus() == CSocketStats::kConnected) {
        SendDisconnect();
    }
    ShutDown(SD_BOTH);
    if (m_parsing || m_inClose) {
        m_closeRequested = true;
        return;
    }
    Close();
}

void CQuoteServer::OnConnect(int error)
{
    if (error != 0) {
        Log().Log(LOG_CONNECTIVITY, LOG_STATUS, "Socket error code received for quote server connection: {}", error);
        ShutDown(SD_BOTH);
        Close();
        CTWLStreamSocket::OnConnect(error);
        return;
    }
    m_lastSequence = 0;
    m_mode = kModeText;
    m_bytesHeld = 0;
    m_buffer[0] = '\0';
    m_skipLineFeed = false;
    m_closeRequested = false;
    m_readErrorLogged = false;
    m_disconnectDue = true;
    // The base marks the statistics connected (Status, connect time) first,
    // so that commands sent by the observer below see a connected link.
    CTWLStreamSocket::OnConnect(0);
    GetStats()->LastActivityTime = COleDateTime::GetCurrentTime();
    Log().Log(LOG_CONNECTIVITY, LOG_STATUS, "Cleared QuoteServer Send Buffer");
    m_pendingSend.clear();
    if (!m_observers.empty()) {
        m_observers.front()->OnServerConnected();
    }
}

void CQuoteServer::OnClose(int error)
{
    const bool nested = m_inClose;
    m_inClose = true;
    if (!nested) {
        ReceivePending();
    }
    const char* level = IsLevel2() ? "2" : "1";
    if (GetSocketHandle() == INVALID_SOCKET) {
        Log().Log(LOG_CONNECTIVITY, LOG_STATUS, "Level {} socket closed closed with code {}.", level, error);
    } else {
        Log().Log(LOG_CONNECTIVITY, LOG_STATUS, "Level {} socket closed while valid with code {}, closing.", level,
                  error);
        Close(); // runs OnClose(0) once more, nested
    }
    m_closeRequested = false;
    NotifyDisconnected();
    m_inClose = nested;
    CTWLStreamSocket::OnClose(error);
}

void CQuoteServer::NotifyDisconnected()
{
    if (!m_disconnectDue) {
        return;
    }
    m_disconnectDue = false;
    for (size_t i = 0; i < m_observers.size(); ++i) {
        m_observers[i]->OnServerDisconnected();
    }
}

void CQuoteServer::RequestClose()
{
    m_closeRequested = true;
    if (GetSocketHandle() != INVALID_SOCKET) {
        // Nothing more is read or sent; the close itself waits for the
        // parse to end, as the buffer is still in use.
        ShutDown(SD_BOTH);
    }
}

// ---- reading ---------------------------------------------------------------

void CQuoteServer::OnDataReceived(int count)
{
    if (count < 1) {
        const int error = m_lastError;
        if (error == WSAEWOULDBLOCK) {
            return;
        }
        if (error == WSAENOTCONN && GetStatus() == CSocketStats::kNotConnected) {
            return;
        }
        // Once per connection: the close notification follows, but further
        // reads may come first.
        if (!m_readErrorLogged) {
            m_readErrorLogged = true;
            Log().Log(m_errorCategory, LOG_STATUS, "Unable to read from server.  Error:{} - {} - {}", error,
                      m_bufferSize, m_bytesHeld);
        }
        return;
    }
    char* data = m_buffer.get();
    const int total = std::min(m_bytesHeld + count, m_bufferSize - 1);
    data[total] = '\0';
    m_bytesHeld = 0;
    m_parsing = true;
    m_linesProcessed = false;

    int pos = 0;
    if (m_mode != kModeBinary) {
        pos = ParseText(data, total);
    }
    if (m_mode == kModeBinary && !m_closeRequested) {
        if (m_skipLineFeed && pos < total) {
            // The switch line ended in CR at the end of the last read.
            if (data[pos] == '\n') {
                ++pos;
            }
            m_skipLineFeed = false;
        }
        pos += ParseFrames(data + pos, total - pos);
    }
    m_parsing = false;

    if (m_linesProcessed) {
        GetStats()->LastActivityTime = COleDateTime::GetCurrentTime();
        if (!m_closeRequested) {
            for (size_t i = 0; i < m_observers.size(); ++i) {
                m_observers[i]->OnLinesRead();
            }
        }
    }
    if (m_closeRequested) {
        // What follows a fault or a control line is not the stream any more.
        m_bytesHeld = 0;
        data[0] = '\0';
        if (!m_inClose && GetSocketHandle() != INVALID_SOCKET) {
            Close();
        }
        return;
    }
    const int tail = total - pos;
    if (tail > 0 && pos > 0) {
        std::memmove(data, data + pos, static_cast<size_t>(tail));
    }
    m_bytesHeld = tail;
    data[tail] = '\0';
    if (m_bytesHeld >= m_bufferSize - 1) {
        // Only an unterminated text line can fill the buffer.
        Log().Log(m_errorCategory, LOG_FROM_SERVER, "Server line longer than {} bytes.  Closing the connection.",
                  m_bufferSize - 1);
        RequestClose();
        m_bytesHeld = 0;
        data[0] = '\0';
        if (!m_inClose) {
            Close();
        }
    }
}

int CQuoteServer::ParseText(char* data, int total)
{
    int pos = 0;
    int start = 0;
    while (pos < total) {
        const char c = data[pos];
        if (!IsLineEnd(c)) {
            ++pos;
            continue;
        }
        data[pos] = '\0';
        const int length = pos - start;
        ++pos;
        if (length >= 2) {
            ProcessLine(std::string_view(data + start, static_cast<size_t>(length)), false);
        }
        start = pos;
        if (m_closeRequested) {
            return total;
        }
        if (m_mode == kModeBinary) {
            // The switch line: frames start right after its one terminator
            // byte. A CR LF pair is taken whole, so its LF never reads as
            // the first byte of a frame.
            if (c == '\r') {
                if (pos < total) {
                    if (data[pos] == '\n') {
                        ++pos;
                    }
                } else {
                    m_skipLineFeed = true;
                }
            }
            return pos;
        }
    }
    return start;
}

int CQuoteServer::ParseFrames(char* data, int total)
{
    int pos = 0;
    while (total - pos >= 3) {
        const auto* header = reinterpret_cast<const unsigned char*>(data + pos);
        const int length = header[0] | (header[1] << 8);
        const int type = header[2];
        if (length < 3 || (type != 0 && type != 1 && type != 3)) {
            // Nothing after this can be trusted to start a frame.
            Log().Log(m_errorCategory, LOG_FROM_SERVER, "Server Data decoding error: type:{} size:{}", type, length);
            Log().Log(LOG_CONNECTIVITY, LOG_STATUS, "Closing the quote server connection after a decoding error.");
            RequestClose();
            return total;
        }
        if (length > total - pos) {
            break; // incomplete: kept for the next read
        }
        char* payload = data + pos + 3;
        const int payloadLength = length - 3;
        const int rest = total - pos - length;
        const auto* next = reinterpret_cast<const unsigned char*>(data + pos + length);
        const bool lastOfRead = rest < 3 || (next[0] | (next[1] << 8)) > rest;
        if (type == 0) {
            ProcessFrameLines(payload, payloadLength, lastOfRead);
        } else {
            int outLength = 0;
            if (!DecompressFrame(type, payload, payloadLength, outLength)) {
                Log().Log(LOG_CONNECTIVITY, LOG_STATUS, "Closing the quote server connection after a decoding error.");
                RequestClose();
                return total;
            }
            ProcessFrameLines(m_inflate.get(), outLength, lastOfRead);
        }
        pos += length;
        if (m_closeRequested) {
            return total;
        }
    }
    return pos;
}

bool CQuoteServer::DecompressFrame(int type, const char* payload, int length, int& outLength)
{
    int code = 0;
    if (type == 1) {
        uLongf size = kMaxFrameOutput;
        code = uncompress(reinterpret_cast<Bytef*>(m_inflate.get()), &size, reinterpret_cast<const Bytef*>(payload),
                          static_cast<uLong>(length));
        if (code == Z_OK) {
            outLength = static_cast<int>(size);
            return true;
        }
    } else {
        code = LZ4_decompress_safe(payload, m_inflate.get(), length, static_cast<int>(kMaxFrameOutput));
        if (code >= 0) {
            outLength = code;
            return true;
        }
    }
    LogDecompressError(type, code);
    return false;
}

void CQuoteServer::LogDecompressError(int type, int code)
{
    std::string text;
    if (type == 1) {
        switch (code) {
        case Z_BUF_ERROR:
            text = "There was not enough room in the output buffer to uncompress!";
            break;
        case Z_MEM_ERROR:
            text = "There was not enough memory to uncompress!";
            break;
        case Z_DATA_ERROR:
            text = "Incorrect data check!";
            break;
        case Z_STREAM_ERROR:
            text = "The level parameter is invalid!";
            break;
        default:
            text = fmt::format("Unknown compress error {}", code);
            break;
        }
    } else {
        text = fmt::format("Unable to decompress server message.  Compression Type:{}, Error Code:{}", type, code);
    }
    Log().Log(m_errorCategory, LOG_FROM_SERVER, "Uncompress ERROR:{}", text);
}

void CQuoteServer::LookAhead(const char* data, const char* end, bool lastOfRead)
{
    // A frame's lines are mostly of different symbols, and what each line
    // reads of its record and of the fan-out's per-symbol data is far from
    // what the line before it read: found line by line, every piece is a
    // wait for memory of its own. Found here for all lines together, in
    // short loops whose look-ups do not depend on one another, the waits
    // overlap.
    std::array<std::string_view, kLookAheadLines> symbols;
    size_t count = 0;
    bool lastIsUpdate = false; // the last line seen is one of symbols
    const char* start = data;
    while (start < end && count < kLookAheadLines) {
        const char* const lineEnd = FindLineEnd(start, end);
        if (lineEnd == end) {
            break;
        }
        const std::string_view line(start, static_cast<size_t>(lineEnd - start));
        lastIsUpdate = false;
        if (line.size() >= 2 && (line[0] == 'U' || line[0] == 'P')) {
            sVendorHeader header;
            const char* error = nullptr;
            if (ParseVendorHeader(line, header, error)) {
                symbols[count++] = header.symbol;
                lastIsUpdate = true;
            }
        }
        start = lineEnd + 1;
        while (start < end && IsLineEndByte(*start)) {
            ++start;
        }
    }
    std::array<const sSymbolData*, kLookAheadLines> records;
    size_t found = 0;
    for (size_t i = 0; i < count; ++i) {
        if (const sSymbolData* record = m_symbols.FindSymbolNoCreate(symbols[i])) {
            records[found++] = record;
        }
    }
    if (found == 0) {
        return;
    }
    for (size_t i = 0; i < found; ++i) {
        records[i]->PrefetchLevel1();
    }
    // With one update line the walk went through the whole frame.
    const bool last = lastOfRead && count == 1 && found == 1 && lastIsUpdate;
    for (size_t i = 0; i < m_observers.size(); ++i) {
        m_observers[i]->OnLinesAhead(records.data(), found);
        if (last) {
            m_observers[i]->OnLastLineAhead(records[0]);
        }
    }
}

void CQuoteServer::ProcessFrameLines(char* data, int length, bool lastOfRead)
{
    char* const end = data + length;
    char* start = data;
    LookAhead(data, end, lastOfRead);
    while (start < end) {
        char* const lineEnd = const_cast<char*>(FindLineEnd(start, end));
        if (lineEnd == end) {
            break;
        }
        *lineEnd = '\0';
        if (lineEnd - start >= 2) {
            ProcessLine(std::string_view(start, static_cast<size_t>(lineEnd - start)), false);
            if (m_closeRequested) {
                return;
            }
        }
        // The line ends that follow (the LF of a CR LF) end empty lines,
        // which are skipped without another search.
        start = lineEnd + 1;
        while (start < end && IsLineEndByte(*start)) {
            *start++ = '\0';
        }
    }
    // Bytes after the last line end are dropped: lines never span frames.
}

void CQuoteServer::ProcessLine(std::string_view line, bool quiet)
{
    GetStats()->MessagesReceived.Increment();
    m_linesProcessed = true;
    const char letter = line[0];
    m_message.Letter = letter;
    (this->*m_handlers[static_cast<unsigned char>(letter)])(line);
    m_message.Letter = letter;
    // Emptied and appended to rather than assigned: the copy into the
    // capacity the previous lines left skips assign's general replace.
    m_message.Line.clear();
    m_message.Line.append(line);
    if (m_message.Record != nullptr) {
        m_message.Record->ComputeDerivedFields(letter);
    }
    for (size_t i = 0; i < m_observers.size(); ++i) {
        m_observers[i]->OnServerMessage(m_message, quiet);
    }
    m_message.EndLine();
}

// ---- line handlers -----------------------------------------------------------

void CQuoteServer::OnSystemLine(std::string_view line)
{
    if (line == kBinarySwitchLine) {
        m_mode = kModeBinary;
        for (size_t i = 0; i < m_observers.size(); ++i) {
            m_observers[i]->OnStreamStart();
        }
        return;
    }
    if (line.starts_with(kTokenPrefix)) {
        if (m_hooks.OnServerToken) {
            m_hooks.OnServerToken(std::string(line.substr(kTokenPrefix.size())));
        }
        return;
    }
    if (line.starts_with(kServerPrefix)) {
        const std::string_view rest = line.substr(kServerPrefix.size());
        const size_t comma = rest.find(',');
        if (comma == std::string_view::npos) {
            return;
        }
        const std::string_view word = rest.substr(0, comma);
        const auto known = std::find_if(std::begin(ServerKindWords), std::end(ServerKindWords),
                                        [&](const sServerKindWord& w) { return w.word == word; });
        if (known == std::end(ServerKindWords)) {
            return;
        }
        if (known->kind == kServerLogin) {
            // Where the password goes is decided by the login host alone;
            // a quote server's word must never redirect it.
            Log().Log(LOG_CONNECTIVITY, LOG_FROM_SERVER, "Ignored a login server address sent by the quote server.");
            return;
        }
        const std::string_view address = rest.substr(comma + 1);
        const size_t colon = address.rfind(':');
        int port = 0;
        if (colon == std::string_view::npos || !IsHostText(address.substr(0, colon)) ||
            !ParsePort(address.substr(colon + 1), port)) {
            Log().Log(m_errorCategory, LOG_FROM_SERVER, "Ignored a malformed server address line: {}",
                      VendorLineForLog(line));
            return;
        }
        if (m_hooks.StoreServerAddress) {
            m_hooks.StoreServerAddress(std::string(address.substr(0, colon)), port, known->kind);
        }
        return;
    }
    const uint64_t n = LeadingNumber(line.substr(2));
    if (n == 0 || n == 4294967295ULL) {
        return;
    }
    if (n != m_lastSequence + 1 && n != 1 && n != 14) {
        Log().Log(m_errorCategory, LOG_FROM_SERVER,
                  "Expected sequence number {} got {}.  Possible loss of data from server to local machine.",
                  m_lastSequence + 1, n);
    }
    m_lastSequence = n;
}

void CQuoteServer::OnControlLine(std::string_view line)
{
    if (line == "K,notauthorized") {
        Log().Log(LOG_CONNECTIVITY, LOG_STATUS, "The user is not authorized for this action.");
        m_notAuthorized = true;
    } else if (line == "K,multi") {
        Log().Log(LOG_CONNECTIVITY, LOG_STATUS, "Please verify that you are only connecting from one machine");
        Post(WM_FEED_NOT_AUTHORIZED, m_notAuthorized ? 1 : 0);
    } else if (line == "K,relogin") {
        Log().Log(LOG_CONNECTIVITY, LOG_STATUS, "Received relogin request from the server.  Attempting to relogin");
        Post(WM_STOP_FEED, 0);
        Post(WM_START_FEED, 0);
    }
    RequestClose();
}

void CQuoteServer::OnQuietLine(std::string_view line)
{
    // One level only: a quiet line inside a quiet line is not unwrapped
    // again, so a run of '-' cannot nest calls without bound.
    if (m_inQuiet || line.size() < 3) {
        return;
    }
    m_inQuiet = true;
    ProcessLine(line.substr(1), true);
    m_inQuiet = false;
}

void CQuoteServer::OnUpdateLine(std::string_view line)
{
    m_level1.OnUpdateLine(line, m_message, m_symbols);
}

void CQuoteServer::OnFundamentalLine(std::string_view line)
{
    m_level1.OnFundamentalLine(line, m_message, m_symbols);
}

void CQuoteServer::OnCorrectionLine(std::string_view line)
{
    m_level1.OnCorrectionLine(line, m_message, m_symbols);
}

void CQuoteServer::OnDepthLine(std::string_view line)
{
    m_depth.OnDepthLine(line, m_message, m_symbols);
}

// ---- commands ----------------------------------------------------------------

void CQuoteServer::SendCommand(std::string_view text)
{
    if (QueueCommand('\0', text)) {
        FlushPendingSend();
    }
}

void CQuoteServer::ReleaseSymbolCommands()
{
    if (m_symbolCommandHolds > 0 && --m_symbolCommandHolds == 0) {
        FlushPendingSend();
    }
}

bool CQuoteServer::QueueCommand(char verb, std::string_view text)
{
    const size_t size = text.size() + (verb != '\0' ? 1 : 0) + 1;
    if (m_pendingSend.size() + size > kMaxPendingSend && m_symbolCommandHolds > 0) {
        // Held commands have not been offered to the socket yet: offer them
        // before judging the server as not taking commands.
        FlushPendingSend();
    }
    if (m_pendingSend.size() + size > kMaxPendingSend) {
        if (GetStatus() == CSocketStats::kConnected) {
            Log().Log(LOG_CONNECTIVITY, LOG_STATUS,
                      "Quote server is not taking commands ({} bytes waiting).  Closing the connection.",
                      m_pendingSend.size());
            RequestClose();
            if (!m_parsing && !m_inClose) {
                Close();
            }
        } else {
            // Discarded at the next connect anyway; the stream start sends
            // every watch again.
            Log().Log(m_errorCategory, LOG_TO_SERVER, "Command dropped: not connected and the send buffer is full.");
        }
        return false;
    }
    if (verb != '\0') {
        m_pendingSend.push_back(verb);
    }
    m_pendingSend.append(text);
    m_pendingSend.push_back('\n');
    GetStats()->MessagesSent.Increment();
    return true;
}

void CQuoteServer::FlushPendingSend()
{
    // Until the connect has completed, what waits here is left over from
    // the last connection (and dropped when the connect completes): the
    // login string must be the first thing the server reads.
    if (m_pendingSend.empty() || GetSocketHandle() == INVALID_SOCKET ||
        GetStatus() != CSocketStats::kConnected) {
        return;
    }
    const int sent = Send(m_pendingSend.data(), static_cast<int>(m_pendingSend.size()));
    if (sent == SOCKET_ERROR || sent <= 0) {
        return;
    }
    if (static_cast<size_t>(sent) >= m_pendingSend.size()) {
        m_pendingSend.clear();
    } else {
        m_pendingSend.erase(0, static_cast<size_t>(sent));
    }
}

bool CQuoteServer::SendSymbolCommand(char verb, std::string_view symbol)
{
    if (symbol.empty()) {
        return false;
    }
    // A line end (or NUL) inside a symbol would smuggle further commands
    // to the server.
    if (std::any_of(symbol.begin(), symbol.end(), [](char c) { return c == '\r' || c == '\n' || c == '\0'; })) {
        Log().Log(m_errorCategory, LOG_TO_SERVER, "Refused to send a symbol holding a line end: {}",
                  VendorLineForLog(symbol));
        return false;
    }
    if (QueueCommand(verb, symbol) && m_symbolCommandHolds == 0) {
        FlushPendingSend();
    }
    return true;
}

void CQuoteServer::SendWatch(std::string_view symbol)
{
    SendSymbolCommand('w', symbol);
}

void CQuoteServer::SendUnwatch(std::string_view symbol)
{
    if (SendSymbolCommand('r', symbol)) {
        DropSymbol(symbol);
    }
}

void CQuoteServer::DropSymbol(std::string_view symbol)
{
    sSymbolData* record = m_symbols.FindSymbolNoCreate(symbol);
    if (record == nullptr) {
        return;
    }
    if (m_message.Record == record) {
        // Unwatched while its own line is being handed on: the line must
        // not end on a deleted record.
        m_message.Record = nullptr;
    }
    m_symbols.RemoveSymbol(symbol);
}

void CQuoteServer::SendRegionalWatch(std::string_view symbol)
{
    SendSymbolCommand('g', symbol);
}

void CQuoteServer::SendMarketMakerWatch(std::string_view symbol)
{
    SendSymbolCommand('m', symbol);
}

void CQuoteServer::SendLoginString(int serverKind)
{
    const std::string login = m_hooks.GetServerLoginString ? m_hooks.GetServerLoginString(serverKind) : std::string();
    if (login.empty()) {
        Log().Log(LOG_CONNECTIVITY, LOG_STATUS, "No login string for server kind {}.", serverKind);
        return;
    }
    SendCommand(login); // carries the account's token: never logged
}

void CQuoteServer::SelectLevel2()
{
    SendCommand("cL2");
    m_errorCategory = LOG_L2ERROR;
}

// ---- queries -------------------------------------------------------------------

std::string CQuoteServer::GetStatus() const
{
    const CSocketStats* stats = GetStats();
    return stats ? stats->Status.Value : std::string(CSocketStats::kNotConnected);
}

COleDateTime CQuoteServer::GetLastActivityTime() const
{
    const CSocketStats* stats = GetStats();
    return stats ? stats->LastActivityTime : COleDateTime::GetCurrentTime();
}

COleDateTime CQuoteServer::GetConnectTime() const
{
    const CSocketStats* stats = GetStats();
    return stats ? stats->ConnectTime : COleDateTime::GetCurrentTime();
}

int64_t CQuoteServer::GetBytesSent() const
{
    const CSocketStats* stats = GetStats();
    return stats ? stats->BytesSent.Value : -1;
}

int64_t CQuoteServer::GetBytesReceived() const
{
    const CSocketStats* stats = GetStats();
    return stats ? stats->BytesReceived.Value : -1;
}

bool CQuoteServer::GetDepthLists(std::string_view symbol, const PriceLevelList*& bids,
                                 const PriceLevelList*& asks) const
{
    const sSymbolData* record = m_symbols.FindSymbolNoCreate(symbol);
    if (record == nullptr) {
        bids = nullptr;
        asks = nullptr;
        return false;
    }
    bids = &record->BidLevels;
    asks = &record->AskLevels;
    return true;
}

} // namespace tw
