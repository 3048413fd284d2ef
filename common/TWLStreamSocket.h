// CTWLStreamSocket: the line-oriented TCP socket every local and vendor
// connection is built on. It reads into a fixed receive buffer, splits the
// bytes into lines at CR and LF (a run of CR/LF ends a line; empty lines are
// skipped; an unterminated tail is held for the next read), counts traffic
// in a CSocketStats record, and hands each line to exactly one receiver:
// the owner thread (CThreadMux::OnSocketLine) when one is set, else the
// multiplexer (CClientMux::OnClientLine), else the virtual OnLine.
//
// With an owner thread, connect, close and accept events are also posted
// to that thread as WM_SOCKET_CONNECTED / _CLOSED / _ACCEPTED (wParam the
// error code, lParam 0). A listener with a multiplexer accepts each pending
// connection and hands its handle to CClientMux::AcceptSocket.
//
// A line longer than the buffer can hold (buffer size - 1 bytes without a
// line end) is dropped up to its line end, with a log line; reading goes on.
//
// Ownership: the socket owns its buffer and, unless SetStats gave it a
// shared record, its statistics. Owner thread and multiplexer are not owned
// and must outlive the socket's use of them. Everything runs on the thread
// of the socket's event loop.
//
// A line receiver may close the socket, delete it, or detach its handle:
// delivery of the lines still in the buffer then stops. After a detach
// those lines stay held; the socket that takes the handle over collects
// them with TakeOverInput, so nothing the peer sent is lost in a hand-over.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "common/SocketStats.h"
#include "platform/AsyncSocket.h"

namespace tw {

class CClientMux;
class CLogMux;
class CThreadMux;

constexpr uint32_t WM_SOCKET_CONNECTED = 32769;
constexpr uint32_t WM_SOCKET_CLOSED = 32770;
constexpr uint32_t WM_SOCKET_ACCEPTED = 32771;

class CTWLStreamSocket : public CAsyncSocket {
public:
    static constexpr int kDefaultBufferSize = 4096;

    // bufferSize 0 (or anything below 2) means kDefaultBufferSize.
    explicit CTWLStreamSocket(int bufferSize = 0);
    ~CTWLStreamSocket() override;

    void SetOwnerThread(CThreadMux* thread) { m_ownerThread = thread; }
    CThreadMux* GetOwnerThread() const { return m_ownerThread; }
    CClientMux* GetMux() const { return m_mux; }
    // Replaces the statistics record by a shared one the socket will not
    // delete (the owned one is deleted).
    void SetStats(CSocketStats* shared);
    CSocketStats* GetStats() const { return m_stats; }

    // Listens on 127.0.0.1:port (accept notifications only, backlog 5),
    // creating the socket when needed. False without a multiplexer or on
    // failure (GetLastSocketError tells).
    bool ListenLocal(unsigned port, CClientMux* mux);
    // Takes an accepted handle with all notifications; the statistics are
    // marked connected.
    bool AttachToMux(SOCKET handle, CClientMux* mux);
    // Non-blocking connect; true only when connected at once. OnConnect
    // follows either way.
    bool Connect(const std::string& host, unsigned port) override;
    bool Connect(const sockaddr* address, socklen_t length) override;
    // The platform calls, with the error kept and the bytes counted.
    int Send(const void* data, int length, int flags = 0) override;
    int Receive(void* data, int length, int flags = 0) override;
    // Send(data, length) through CAsyncSocket::SendNow (inline, the system
    // call made directly), with the error kept and the bytes counted alike.
    [[gnu::always_inline]] int SendNow(const void* data, int length)
    {
        const int n = CAsyncSocket::SendNow(data, length);
        if (n == SOCKET_ERROR) [[unlikely]] {
            m_lastError = GetLastError();
        } else {
            m_lastError = 0;
            m_stats->BytesSent.Add(n);
        }
        return n;
    }
    // Empties the buffer, closes the handle and runs OnClose(0).
    void Close() override;
    // Reads what is pending into the buffer and hands on every complete
    // line, without waiting for a notification (sockets read by polling).
    void ReceivePending();

    // Collects the input still held by from, whose handle this socket has
    // taken over: its unterminated tail and, when from is in the middle of
    // handing lines on, the lines it has not handed on yet. This socket
    // must stay alive until from's current delivery ends.
    void TakeOverInput(CTWLStreamSocket& from);

    int GetLastSocketError() const { return m_lastError; }
    // The system's text for code (0: the last error, then the thread's).
    std::string GetErrorText(int code = 0) const;
    bool SetOption(int option, const void* value, socklen_t length, int level = SOL_SOCKET);
    bool GetOption(int option, void* value, socklen_t* length, int level = SOL_SOCKET);

    void OnReceive(int error) override;
    void OnAccept(int error) override;
    void OnConnect(int error) override;
    void OnClose(int error) override;

    // A line for a socket with neither owner thread nor multiplexer.
    virtual void OnLine(std::string_view line);
    // Splits the count bytes just read (after the held bytes) into lines.
    // A count below 1 does nothing.
    virtual void OnDataReceived(int count);

protected:
    // Reads into the free part of the buffer and calls OnDataReceived.
    void ReadIntoBuffer();
    // Asks the read in progress (a derived class's parse that the loop was
    // pumped from) to read once more when it is done.
    void DeferRead() { m_readDeferred = true; }

    int m_bytesHeld = 0;   // unconsumed bytes at the start of the buffer
    int m_bufferSize = 0;
    int m_lastCount = 0;   // result of the last read
    std::unique_ptr<char[]> m_buffer; // m_bufferSize bytes; one kept for a NUL
    CThreadMux* m_ownerThread = nullptr;
    CClientMux* m_mux = nullptr;
    int m_lastError = 0;

private:
    // Keeps the outcome of a connect started now (the error, or the time
    // connected when it connected at once) and returns it.
    bool NoteConnect(bool connected);
    void DeliverLine(std::string_view line);
    void DropOverlongLine();
    void HoldFrom(int start, int total);
    CLogMux& Log();

    std::unique_ptr<CSocketStats> m_ownedStats;
    CSocketStats* m_stats = nullptr;
    std::unique_ptr<CLogMux> m_log; // made on first use
    bool m_discarding = false;      // skipping the rest of an over-long line
    bool m_delivering = false;      // inside OnDataReceived's line loop
    bool m_readDeferred = false;    // a read was asked for while delivering
    uint64_t m_closeCount = 0;
    CTWLStreamSocket* m_successor = nullptr; // takes the undelivered lines
};

} // namespace tw
