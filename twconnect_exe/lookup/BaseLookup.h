// CBaseLookup: base of every lookup service (history, symbol lookup, option
// chains, news, market summary) in every protocol version. One object of
// each service lives in each Lookup connection's thread (CLookupClientThread)
// and is offered that connection's request lines; it is only ever used on
// that thread.
//
// What the Lookup port expects of a service:
//  - ProcessRequest gets one request line, trimmed of CR, LF and ";" at both
//    ends. It returns false when the request code is not the service's (the
//    next service is asked), true when it is: by then the whole reply (data
//    lines and end marker, or an error reply) has been produced and flushed
//    (FlushReplyBuffer).
//  - A service that takes a request starts with Reset (its own override
//    calling the base's) and reads fields with CheckSeparatorCount and
//    SplitRequestFields.
//  - Replies are appended to m_replyBuffer (never read or cut by a service:
//    its front may hold bytes already sent) and handed to the client with
//    FlushToClient while they are still being produced; SendError produces
//    the error reply with its own end marker.
//
// Shared reply forms (new form; the request id and "," before each line
// when the request carried one):
//   data:   [id,]<tag>data\r\n          (the tag "LH,", "LS,", ... in 6.2)
//   end:    [id,]!ENDMSG!,\r\n
//   error:  [id,]E,<text>,\r\n [id,]!ENDMSG!,\r\n
//   empty:  the error reply with the text "!NO_DATA!,"
// Old form (old request codes): "!ERROR! <text>\r\n\r\n!ENDMSG!\r\n" and the
// end "\r\n!ENDMSG!\r\n".
//
// Vendor lookup servers: one new TCP connection per request
// (ConnectToServer: up to m_attempts attempts with growing time-outs), one
// SendToServer, reads with ReceiveFromServer until the server closes or the
// reply ends, then CloseServerSocket. Every wait is bounded: a read that
// gets nothing for the receive time-out fails with -WSAETIMEDOUT, and every
// wait gives up (-WSAEINTR) once the thread is stopping, so no request can
// hold a client, or the program's shut-down, forever.
//
// Statistics (m_stats) are the service's link to its vendor servers; the
// main thread reads them, so they are changed only through the Count*
// helpers and MarkServerConnected, which take the thread's stats mutex.
#pragma once

#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <initializer_list>
#include <string>
#include <string_view>

#include "common/LogMux.h"
#include "common/SocketStats.h"
#include "platform/AsyncSocket.h"
#include "twconnect_exe/lookup/TWConnectThreadMux.h"

namespace tw {

// "Socket Error: %d (WSAE...)." for the codes the services report, "Unknown
// Socket Error: %d." for others, empty for 0.
std::string SocketErrorText(int code);

class CBaseLookup {
public:
    static constexpr int kDefaultTimeoutBase = 1000; // ms, times the attempt number
    static constexpr int kDefaultAttempts = 3;
    static constexpr int kServerBufferSize = 8 * 1024 * 1024;
    // Above this much unsent reply the service waits for the client.
    static constexpr size_t kReplyHoldBytes = 0x2000000; // 32 MiB
    // An emptied reply buffer keeps at most this much memory.
    static constexpr size_t kKeptReplyCapacity = 1024 * 1024;
    // Sent bytes at the front of the reply buffer are dropped once they are
    // at least this many and at least half of it.
    static constexpr size_t kReplyCompactBytes = 256 * 1024;
    // A vendor server that sends nothing for this long has failed the request.
    static constexpr std::chrono::milliseconds kDefaultServerReceiveTimeout{30000};

    // The receive time-out of services made from now on (tests shorten it).
    static void SetDefaultServerReceiveTimeout(std::chrono::milliseconds timeout);
    static std::chrono::milliseconds GetDefaultServerReceiveTimeout();

    // thread may be null (nothing can then be sent); stats are the initial
    // counters, so they continue across a protocol change.
    CBaseLookup(CTWConnectThreadMux* thread, const CSocketStats& stats);
    virtual ~CBaseLookup();
    CBaseLookup(const CBaseLookup&) = delete;
    CBaseLookup& operator=(const CBaseLookup&) = delete;

    virtual bool ProcessRequest(const std::string& request) = 0;
    // Hands the reply buffer to the client; waits only while more than
    // kReplyHoldBytes remain, or while the buffer is the largest and all
    // connections together hold more than CClientQueueBudget allows. Returns the bytes still buffered. When the
    // client is gone the buffer is dropped and the vendor request aborted.
    virtual int32_t FlushToClient();
    virtual void Reset();
    virtual bool IsValidSymbol(const std::string& symbol) const;
    virtual std::string DecompressMemoryErrorText() const;
    virtual std::string DecompressBufferErrorText() const;
    virtual std::string DecompressDataErrorText() const;
    virtual std::string InvalidSymbolText() const;
    // The 6.2 service tag ("LN," ...): appended (append) or put in front.
    virtual void AddServicePrefix(std::string& text, bool append) = 0;
    // The request id and ",", when the request carried an id.
    virtual void AddRequestIdPrefix(std::string& text, bool append);

    // The text for a zlib result code (-6 to -2, else "Unknown compress
    // error %d"); -5, -4 and -3 give the three decompress texts above.
    std::string CompressErrorText(int zlibResult) const;

    // Copy of the service's counters. On the service's thread, or under
    // the thread's stats mutex.
    const CSocketStats& GetStats() const { return m_stats; }
    const std::string& GetRequestId() const { return m_requestId; }
    bool IsOldForm() const { return m_oldForm; }

    // Request field helpers. SplitRequestFields drops every ";", skips the
    // request code (up to the first separator) and fills the given fields
    // in order, each up to the next separator (the field that finds none
    // left takes the rest); the twelfth always takes the whole rest, and a
    // null field ends the list. Fields with no text left are not touched.
    // Spaces are trimmed from both ends of every given field.
    static void SplitRequestFields(char separator, std::string_view request,
                                   std::initializer_list<std::string*> fields);
    // minimum <= number of separators in the whole text <= maximum.
    static bool CheckSeparatorCount(int minimum, int maximum, char separator, std::string_view text);

protected:
    // Connection to the vendor server of the current request. host must
    // be a dotted IPv4 address. True when connected.
    bool ConnectToServer(const std::string& host, int port);
    // Sends all of bytes; false (logged) when not everything went.
    bool SendToServer(std::string_view bytes);
    // Waits for reply bytes: the count read, 0 when the server closed, or
    // the negated socket error (-WSAETIMEDOUT after the receive time-out
    // without data, -WSAEINTR when the thread is stopping). Without wait it
    // returns -WSAEWOULDBLOCK at once when nothing has arrived.
    int ReceiveFromServer(void* buffer, int length, bool wait = true);
    // Reads the server's answer until it closes, handing each non-empty
    // line (without its CR/LF; bytes after a NUL in a read are dropped) to
    // onLine. True when the server closed; false when the receive failed or
    // a line passed maxLine, each already answered with its error reply.
    bool ReadServerLines(size_t maxLine, const std::function<void(std::string&&)>& onLine);
    // Tells the server the request is abandoned (the byte 2), then closes.
    void AbortServerRequest();
    void CloseServerSocket();
    bool HasServerSocket() const { return m_serverSocket != INVALID_SOCKET; }
    int GetLastServerError() const { return m_lastServerError; }

    // The error reply (with its own end marker), flushed at once.
    void SendError(const std::string& text);
    // reply (lines of the reply, or nothing) followed by the end marker in
    // the request's form, logged and flushed at once.
    void SendWithEnd(std::string reply);
    // Flushes until the reply buffer is empty, the client is gone or the
    // thread stops, waiting for the client in between.
    void FlushReplyBuffer();

    sServerAddress GetServerAddress(int kind);
    std::string GetServerLoginString(int kind);
    std::string GetUserLogin();
    int32_t SendToClient(std::string_view text);
    bool IsStopping() const { return m_thread && m_thread->IsStopping(); }

    void CountBytesSent(int64_t count);
    void CountBytesReceived(int64_t count);
    void CountMessageSent();
    void CountMessagesReceived(int64_t count);
    void MarkServerConnected();
    void MarkServerActivity();

    std::string m_replyBuffer;
    SOCKET m_serverSocket = INVALID_SOCKET;
    int m_timeoutBase = kDefaultTimeoutBase;
    int m_attempts = kDefaultAttempts;
    std::chrono::milliseconds m_receiveTimeout;
    bool m_dataSent = false;
    std::string m_requestId;
    bool m_oldForm = false;
    bool m_errorSent = false;
    CTWConnectThreadMux* m_thread = nullptr;
    CSocketStats m_stats;
    CLogMux m_log;
    int32_t m_clientId = -1;

private:
    // Tells the budget the buffer's size; an empty buffer lets its memory go.
    void ReportReplyBuffer();
    // The reply bytes not yet handed to the client.
    size_t PendingReply() const { return m_replyBuffer.size() - m_replySent; }
    void ClearReply();
    bool ConnectOnce(const std::string& host, int port, int timeoutMs);
    // Waits for events on the server socket; 1 ready, 0 time-out, -1 stop.
    int WaitServer(short events, std::chrono::milliseconds timeout);

    int m_lastServerError = 0;
    // How much of m_replyBuffer's front has already gone to the client.
    size_t m_replySent = 0;
};

} // namespace tw
