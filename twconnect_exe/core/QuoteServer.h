// CQuoteServer: twconnect's long-lived TCP link to one of the vendor's
// streaming servers, the level 1 quote server or the level 2 depth server.
//
// The stream starts as CR/LF-terminated text lines and, at the server's line
// "S,BINARY_HEADER1,COMPRESSION_TYPE1", turns into frames: a 16-bit
// little-endian length of the whole frame (3-byte header included), a
// compression byte (0 none, 1 zlib, 3 LZ4) and a payload of whole CR/LF
// lines. Every line of 2 or more characters goes through one pipeline:
// dispatch by its first byte (system 'S', control 'K', quiet '-', level 1
// 'U' 'P' 'F' 'X' 'I' 'C', depth '2' to '7' 'Z'), the decoders fill the
// symbol's record, the record computes its derived fields, every observer
// sees the message (OnServerMessage), and the line is ended on the record.
//
// Use (the main dialog owns one link per server for the program's life):
//   CQuoteServer link;               // on the UI thread, whose loop it uses
//   link.SetHooks(hooks);            // the application's services
//   link.AddObserver(&manager);      // before the first connect
//   link.Connect(host, port);        // creates the socket when it has none
//   link.Disconnect();               // sends "x", shuts down and closes
// The link reads whenever its socket is readable and sends the commands it
// holds back whenever the socket can take them again; ReceivePending reads
// at once (tests, and the close path).
// A closed link can be connected again; records and observers survive.
//
// Observers are told synchronously, on the UI thread: OnServerConnected
// (primary observer only: it sends the login string and the opening
// commands), OnStreamStart (every observer, at the binary switch),
// OnServerMessage (every observer, every line) and OnServerDisconnected
// (every observer, once per connection attempt). An observer must not
// remove itself or delete the link during a call; it may send commands,
// and remove records only through SendUnwatch or ClearSymbols (the line
// then ends without its record). The message and its record are lent for
// the call only.
//
// Faults of the server end the connection rather than guess: a frame that
// cannot be decoded, an over-long text line, a 'K' control line, or a
// server that stops taking our commands closes the link with a log line;
// the owner's reconnection starts again. Not thread-safe: UI thread only.
#pragma once

#include "common/LogMux.h"
#include "common/TWLStreamSocket.h"
#include "platform/OleDateTime.h"
#include "twconnect_exe/core/DepthDecoder.h"
#include "twconnect_exe/core/FeedIds.h"
#include "twconnect_exe/core/Level1Decoder.h"
#include "twconnect_exe/core/QuoteServerMessage.h"
#include "twconnect_exe/core/SymbolMap.h"

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace tw {

// An observer of a quote link: the client manager of its port.
class CQuoteServerObserver {
public:
    virtual ~CQuoteServerObserver() = default;
    // After every processed line; quiet only for the inner line of a '-' line.
    virtual void OnServerMessage(sQuoteServerMessage& message, bool quiet) = 0;
    virtual void OnServerConnected() {}
    virtual void OnServerDisconnected() {}
    virtual void OnStreamStart() {}
    // The lines of one read from the server have all been processed: what
    // they queued for clients may leave now rather than at the end of the
    // round, after the other work the round holds.
    virtual void OnLinesRead() {}
    // Before the lines of a frame are processed: the records of its update
    // and summary lines that exist already, in line order, so that the
    // observer can have the memory it will read for them loaded at once
    // rather than line by line. A hint only: the lines may still change
    // anything, and the records are lent for the call.
    virtual void OnLinesAhead(const sSymbolData* const* records, size_t count)
    {
        (void)records;
        (void)count;
    }
    // After OnLinesAhead, when the frame's only update or summary line is
    // its last line, of the record given, and no whole frame follows it in
    // the read: no line of the read comes after that one, so what it
    // queues for a client with nothing waiting may leave at once. A hint
    // for that line only; the record is lent for the call.
    virtual void OnLastLineAhead(const sSymbolData* record) { (void)record; }
};

// What the link needs of the application. Every hook may be left empty
// (then nothing happens and an empty login string is assumed).
struct sQuoteServerHooks {
    // The login string the login server issued for a server kind (15, 16).
    std::function<std::string(int kind)> GetServerLoginString;
    // The server's token from "S,TOKEN,".
    std::function<void(const std::string& token)> OnServerToken;
    // A server address from "S,SERVER,"; never the login server's.
    std::function<void(const std::string& host, int port, int kind)> StoreServerAddress;
    // Posts a message to the main window, lParam 0: one of
    // WM_FEED_NOT_AUTHORIZED, WM_STOP_FEED, WM_START_FEED (FeedIds.h).
    std::function<void(uint32_t message, uintptr_t wParam)> PostToMainWindow;
};

class CQuoteServer : public CTWLStreamSocket {
public:
    static constexpr int kReceiveBufferSize = 8388608;
    static constexpr size_t kMaxFrameOutput = 65536; // decompressed payload
    // The most one read takes: what the server sent beyond it waits in the
    // socket for the next round of the loop. Reading a backlog of megabytes
    // at once made its lines leave for the clients in one burst that their
    // sockets could not hold, and touched pages of the buffer and the
    // clients' queues that are otherwise never used, each a page fault.
    static constexpr int kMaxReadSize = 256 * 1024;
    // Commands waiting for the socket beyond this close a connected link
    // (the server no longer reads) or are dropped while not connected.
    static constexpr size_t kMaxPendingSend = 4u * 1024u * 1024u;
    static constexpr std::string_view kBinarySwitchLine = "S,BINARY_HEADER1,COMPRESSION_TYPE1";

    enum eMode : int { kModeNone = -1, kModeText = 0, kModeBinary = 1 };

    CQuoteServer();
    ~CQuoteServer() override;

    void SetHooks(sQuoteServerHooks hooks) { m_hooks = std::move(hooks); }
    // Not owned; the first one added is the primary observer.
    void AddObserver(CQuoteServerObserver* observer);
    void RemoveObserver(CQuoteServerObserver* observer);

    // Starts a non-blocking connect (dotted IPv4 host), creating the socket
    // with connect and close notifications when it has none. OnConnect
    // follows unless this returns false with an error other than 10035.
    bool Connect(const std::string& host, unsigned port) override;
    using CTWLStreamSocket::Connect;
    // Sends what is still pending, then reads and processes what arrived.
    void ReceivePending();
    // Stops the feed: "x" when connected, shut down, close (observers hear
    // OnServerDisconnected). Nothing when not connected.
    void Disconnect();

    // ---- commands (each a line ended by "\n") ----
    // Appends text + "\n" to the pending send buffer and sends what the
    // socket takes; the rest goes out with the next command or poll. Nothing
    // is sent before the connect completed, which empties the buffer.
    void SendCommand(std::string_view text);
    // While held (holds nest), symbol commands (watch, unwatch, regional and
    // market maker watches) only join the pending buffer; the last release
    // sends them together, and any other command sends them first, in order.
    // A client's request batch holds them, so its watches leave in one send.
    void HoldSymbolCommands() { ++m_symbolCommandHolds; }
    void ReleaseSymbolCommands();
    void SendWatch(std::string_view symbol);            // "w" + symbol
    void SendUnwatch(std::string_view symbol);          // "r" + symbol; deletes the record
    // Deletes the symbol's record without telling the server (it was told).
    void DropSymbol(std::string_view symbol);
    void SendRegionalWatch(std::string_view symbol);    // "g" + symbol
    void SendMarketMakerWatch(std::string_view symbol); // "m" + symbol
    void SendLoginString(int serverKind);               // the application's login string
    void RequestAll() { SendCommand("aALL"); }
    void RequestLZ4() { SendCommand("eLZ4"); }
    void RequestSon() { SendCommand("son"); }
    void ZuvuOn() { SendCommand("n"); }
    void ZuvuOff() { SendCommand("N"); }
    // "cL2": from now on this is the level 2 link (errors under "L2Error").
    void SelectLevel2();
    void SendDisconnect() { SendCommand("x"); }
    size_t GetPendingSendSize() const { return m_pendingSend.size(); }

    // ---- queries ----
    int GetMode() const { return m_mode; }
    bool IsLevel2() const { return m_errorCategory == LOG_L2ERROR; }
    bool IsNotAuthorized() const { return m_notAuthorized; }
    uint64_t GetLastSequenceNumber() const { return m_lastSequence; }
    std::string GetStatus() const;
    COleDateTime GetLastActivityTime() const;
    COleDateTime GetConnectTime() const;
    int64_t GetBytesSent() const;
    int64_t GetBytesReceived() const;
    sSymbolData* FindSymbol(std::string_view symbol, bool create) { return m_symbols.FindSymbol(symbol, create); }
    sSymbolData* FindSymbolNoCreate(std::string_view symbol) const { return m_symbols.FindSymbolNoCreate(symbol); }
    size_t GetSymbolCount() const { return m_symbols.GetSymbolCount(); }
    // Deletes every record; safe during a line (the line then ends without one).
    void ClearSymbols()
    {
        m_message.Record = nullptr;
        m_symbols.ClearSymbols();
    }
    // The symbol's bid and ask price levels; false when it has no record.
    bool GetDepthLists(std::string_view symbol, const PriceLevelList*& bids, const PriceLevelList*& asks) const;

    void OnConnect(int error) override;
    void OnClose(int error) override;
    void OnReceive(int error) override;
    void OnSend(int error) override;
    void OnDataReceived(int count) override;
    // Reads at most kMaxReadSize bytes.
    int Receive(void* data, int length, int flags = 0) override;

private:
    using Handler = void (CQuoteServer::*)(std::string_view line);

    int ParseText(char* data, int total);
    int ParseFrames(char* data, int total);
    bool DecompressFrame(int type, const char* payload, int length, int& outLength);
    void LogDecompressError(int type, int code);
    // lastOfRead: no whole frame follows this one in the read.
    void ProcessFrameLines(char* data, int length, bool lastOfRead);
    // Finds the records of the frame's update and summary lines and has
    // their memory, and the observers' memory for them, loaded ahead.
    void LookAhead(const char* data, const char* end, bool lastOfRead);
    void ProcessLine(std::string_view line, bool quiet);
    // Ends the connection once the current parse is over.
    void RequestClose();
    void NotifyDisconnected();
    void FlushPendingSend();
    bool SendSymbolCommand(char verb, std::string_view symbol);
    // Appends verb (none when '\0') + text + "\n" to the pending buffer;
    // false when the buffer is full (the connection is then closing).
    bool QueueCommand(char verb, std::string_view text);

    void OnSystemLine(std::string_view line);
    void OnControlLine(std::string_view line);
    void OnQuietLine(std::string_view line);
    void OnUpdateLine(std::string_view line);
    void OnFundamentalLine(std::string_view line);
    void OnCorrectionLine(std::string_view line);
    void OnDepthLine(std::string_view line);
    void OnNothing(std::string_view) {}

    CLogMux& Log();
    void Post(uint32_t message, uintptr_t wParam);

    sQuoteServerHooks m_hooks;
    int m_mode = kModeNone;
    std::unique_ptr<char[]> m_inflate; // kMaxFrameOutput + 1 bytes
    std::array<Handler, 256> m_handlers{};
    std::vector<CQuoteServerObserver*> m_observers;
    CSymbolMap m_symbols;
    std::string m_pendingSend;
    int m_symbolCommandHolds = 0;
    uint64_t m_lastSequence = 0;
    unsigned m_errorCategory = LOG_L1ERROR;
    bool m_notAuthorized = false;
    CLogMux m_log;
    sQuoteServerMessage m_message;
    CLevel1Decoder m_level1;
    // The lines of a frame LookAhead looks at, from its first.
    static constexpr size_t kLookAheadLines = 64;
    CDepthDecoder m_depth;

    bool m_parsing = false;         // inside OnDataReceived's parse
    bool m_inQuiet = false;         // running the inner line of a '-' line
    bool m_inClose = false;         // inside OnClose
    bool m_closeRequested = false;  // end the connection after the parse
    bool m_skipLineFeed = false;    // the switch line ended in CR: a LF may follow
    bool m_disconnectDue = false;   // observers still to hear of the close
    bool m_readErrorLogged = false; // once per connection
    bool m_linesProcessed = false;  // some line of this read went through
};

} // namespace tw
