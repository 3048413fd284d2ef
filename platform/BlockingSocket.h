// CBlockingSocket: a plain TCP client for one short request and its reply
// on the loopback interface, where the caller may wait but must not wait for
// ever. Every step has a time-out: the connect, each send and each receive;
// a step that runs out fails with 10060 (timed out), a refused connect with
// 10061, in the socket error numbering of AsyncSocket.h.
//
// The object owns its descriptor and closes it when destroyed. It is not
// tied to any event loop and may be used on any one thread at a time; it
// blocks that thread for at most the time-outs given.
#pragma once

#include <chrono>
#include <string>
#include <string_view>

namespace tw {

class CBlockingSocket {
public:
    CBlockingSocket() = default;
    ~CBlockingSocket();
    CBlockingSocket(const CBlockingSocket&) = delete;
    CBlockingSocket& operator=(const CBlockingSocket&) = delete;

    // Connects to 127.0.0.1:port. False with LastError() on failure.
    bool ConnectLoopback(unsigned port, std::chrono::milliseconds timeout);
    // Sends all of text; false when the peer does not take it in time.
    bool SendAll(std::string_view text, std::chrono::milliseconds timeout);
    // Waits up to timeout for bytes and reads at most capacity of them.
    // Bytes read, 0 when the peer closed, -1 on error or time-out.
    int Receive(char* buffer, int capacity, std::chrono::milliseconds timeout);
    // Shuts both directions down and closes; safe to call twice.
    void Close();

    bool IsOpen() const { return m_fd >= 0; }
    int LastError() const { return m_lastError; }

private:
    bool WaitFor(short events, std::chrono::milliseconds timeout);

    int m_fd = -1;
    int m_lastError = 0;
};

} // namespace tw
