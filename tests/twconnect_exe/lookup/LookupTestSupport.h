// Helpers for the Lookup port's tests:
//  - LookupPortHarness runs a real CLookupServerListenSocket in its own
//    thread and event loop on a free loopback port (as the main window
//    would), and runs code on that thread for the statistics calls;
//  - CaptureThreadMux stands in for a connection's thread when a service
//    is driven directly: it keeps what the service sends to the client;
//  - RawClient reads the exact bytes of a reply (LineClient drops CR/LF).
#pragma once

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <functional>
#include <future>
#include <memory>
#include <string>
#include <string_view>

#include "platform/EventLoop.h"
#include "platform/WinThread.h"
#include "tests/support/Process.h"
#include "twconnect_exe/lookup/LookupServerInfo.h"
#include "twconnect_exe/lookup/LookupServerListenSocket.h"
#include "twconnect_exe/lookup/TWConnectThreadMux.h"

namespace twtest {

class LookupPortHarness {
public:
    static constexpr uint32_t kRunMessage = tw::WM_APP + 77;

    explicit LookupPortHarness(std::shared_ptr<tw::CLookupServerInfo> info = std::make_shared<tw::CLookupServerTable>(),
                               std::chrono::milliseconds stallTimeout = std::chrono::seconds(60))
        : m_thread([this, info, stallTimeout](tw::CWinThread&) { return Main(info, stallTimeout); })
    {
        m_thread.CreateThread();
        m_port = m_ready.get_future().get();
    }
    ~LookupPortHarness() { Stop(); }

    // The port the listener took (0 when it could not listen).
    int Port() const { return m_port; }

    // Destroys the listener (which stops every connection) and ends the thread.
    void Stop()
    {
        if (!m_stopped) {
            m_stopped = true;
            m_thread.PostThreadMessage(tw::WM_QUIT);
            m_thread.Join(std::chrono::seconds(30));
        }
    }

    // Runs fn on the listener's thread and waits for it.
    void Run(const std::function<void(tw::CLookupServerListenSocket&)>& fn)
    {
        std::packaged_task<void()> task([this, &fn] { fn(*m_listener); });
        auto done = task.get_future();
        m_thread.PostThreadMessage(kRunMessage, 0, reinterpret_cast<intptr_t>(&task));
        done.get();
    }

    size_t ConnectionCount()
    {
        size_t count = 0;
        Run([&](tw::CLookupServerListenSocket& l) { count = l.GetConnectionCount(); });
        return count;
    }

    // Waits until the listener has count live connections.
    bool WaitForConnections(size_t count, std::chrono::milliseconds timeout = std::chrono::seconds(10))
    {
        const auto deadline = std::chrono::steady_clock::now() + timeout;
        while (std::chrono::steady_clock::now() < deadline) {
            if (ConnectionCount() == count) {
                return true;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        return false;
    }

private:
    int Main(std::shared_ptr<tw::CLookupServerInfo> info, std::chrono::milliseconds stallTimeout)
    {
        tw::CEventLoop* loop = tw::CEventLoop::Current();
        auto listener = std::make_unique<tw::CLookupServerListenSocket>(info);
        listener->SetClientStallTimeout(stallTimeout);
        int port = 0;
        for (int attempt = 0; attempt < 20 && port == 0; ++attempt) {
            const int candidate = FreePort();
            if (listener->ListenLocal(static_cast<unsigned>(candidate))) {
                port = candidate;
            }
        }
        m_listener = listener.get();
        loop->SetMessageHandler([](const tw::sThreadMessage& msg) {
            if (msg.message == kRunMessage) {
                (*reinterpret_cast<std::packaged_task<void()>*>(msg.lParam))();
            }
        });
        m_ready.set_value(port);
        loop->Run();
        listener.reset();
        return 0;
    }

    std::promise<int> m_ready;
    tw::CLookupServerListenSocket* m_listener = nullptr;
    tw::CWinThread m_thread;
    int m_port = 0;
    bool m_stopped = false;
};

// A connection thread that is never started: what a service sends to the
// client is appended to Sent(). SendToClient can be told to refuse.
class CaptureThreadMux : public tw::CTWConnectThreadMux {
public:
    int32_t SendToClient(std::string_view text) override
    {
        if (m_sendResult != 0) {
            return m_sendResult;
        }
        if (m_sendLimit != 0 && text.size() > m_sendLimit) {
            text = text.substr(0, m_sendLimit);
        }
        m_sent.append(text);
        return static_cast<int32_t>(text.size());
    }
    tw::sServerAddress GetServerAddress(int kind) override { return m_info.GetServerAddress(kind); }
    std::string GetServerLoginString(int kind) override { return m_info.GetServerLoginString(kind); }
    std::string GetUserLogin() override { return m_info.GetUserLogin(); }
    int32_t GetClientId() override { return 7; }
    bool IsStopping() const override { return m_stopping; }
    void WaitClientWritable(std::chrono::milliseconds) override {}

    std::string& Sent() { return m_sent; }
    tw::CLookupServerTable& Info() { return m_info; }
    // 0: accept everything; otherwise what SendToClient returns.
    void SetSendResult(int32_t result) { m_sendResult = result; }
    // 0: take all; otherwise the most one send takes, as a full socket does.
    void SetSendLimit(size_t bytes) { m_sendLimit = bytes; }
    void SetStopping(bool stopping) { m_stopping = stopping; }

private:
    std::string m_sent;
    tw::CLookupServerTable m_info;
    int32_t m_sendResult = 0;
    size_t m_sendLimit = 0;
    bool m_stopping = false;
};

class RawClient {
public:
    ~RawClient() { Close(); }

    bool Connect(int port)
    {
        Close();
        m_fd = ::socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_port = htons(static_cast<uint16_t>(port));
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        return ::connect(m_fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0;
    }
    bool Send(std::string_view text)
    {
        size_t off = 0;
        while (off < text.size()) {
            const ssize_t n = ::send(m_fd, text.data() + off, text.size() - off, MSG_NOSIGNAL);
            if (n <= 0) {
                return false;
            }
            off += static_cast<size_t>(n);
        }
        return true;
    }
    // Reads until the received text ends with suffix (or time runs out);
    // returns everything read up to and including it, keeping the rest.
    std::string ReadUntil(std::string_view suffix, std::chrono::milliseconds timeout = std::chrono::seconds(10))
    {
        const auto deadline = std::chrono::steady_clock::now() + timeout;
        for (;;) {
            const size_t pos = m_buffer.find(suffix);
            if (pos != std::string::npos) {
                std::string out = m_buffer.substr(0, pos + suffix.size());
                m_buffer.erase(0, pos + suffix.size());
                return out;
            }
            if (!ReadSome(deadline)) {
                std::string out;
                out.swap(m_buffer);
                return out;
            }
        }
    }
    // True once the server closed the connection (within the time).
    bool WaitClosed(std::chrono::milliseconds timeout = std::chrono::seconds(10))
    {
        const auto deadline = std::chrono::steady_clock::now() + timeout;
        while (std::chrono::steady_clock::now() < deadline) {
            pollfd p{m_fd, POLLIN, 0};
            if (::poll(&p, 1, 50) > 0) {
                char buffer[65536];
                const ssize_t n = ::recv(m_fd, buffer, sizeof buffer, 0);
                if (n <= 0) {
                    return true;
                }
            }
        }
        return false;
    }
    void Close()
    {
        if (m_fd >= 0) {
            ::close(m_fd);
            m_fd = -1;
        }
        m_buffer.clear();
    }
    int Fd() const { return m_fd; }

private:
    bool ReadSome(std::chrono::steady_clock::time_point deadline)
    {
        const auto left =
            std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
        if (left.count() <= 0 || m_fd < 0) {
            return false;
        }
        pollfd p{m_fd, POLLIN, 0};
        if (::poll(&p, 1, static_cast<int>(left.count())) <= 0) {
            return false;
        }
        char buffer[65536];
        const ssize_t n = ::recv(m_fd, buffer, sizeof buffer, 0);
        if (n <= 0) {
            return false;
        }
        m_buffer.append(buffer, static_cast<size_t>(n));
        return true;
    }

    int m_fd = -1;
    std::string m_buffer;
};

} // namespace twtest
