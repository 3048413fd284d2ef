// A small blocking TCP server for the services of the simulated login host
// (the address-list service and the login server): one accept thread and one
// thread per connection, at most kMaxConnections at once (more are closed at
// once). Lines end at LF (a CR before it is dropped); a line longer than
// kMaxLineLength ends the connection.
//
// Start binds and returns at once; Stop (also run by the destructor of the
// derived class, which must call it) closes the listener and every
// connection and joins all threads. Serve runs on a connection's own thread
// and must return soon after the server stops (ReadLine gives false then).
#pragma once

#include <atomic>
#include <chrono>
#include <cstdint>
#include <list>
#include <mutex>
#include <string>
#include <string_view>
#include <thread>

namespace tw::vsim {

class CLoginHostServer {
public:
    static constexpr int kMaxConnections = 32;
    static constexpr size_t kMaxLineLength = 4096;

    CLoginHostServer() = default;
    virtual ~CLoginHostServer();
    CLoginHostServer(const CLoginHostServer&) = delete;
    CLoginHostServer& operator=(const CLoginHostServer&) = delete;

    // Port 0 takes any free port (see Port()).
    bool Start(const std::string& bindAddress, uint16_t port);
    void Stop();
    uint16_t Port() const { return m_port; }

protected:
    class CConnection {
    public:
        CConnection(int fd, const std::atomic<bool>& stopping) : m_fd(fd), m_stopping(stopping) {}
        // Sends the text followed by CR LF.
        bool SendLine(std::string_view text);
        // Next line without its line end; false on close, error, timeout,
        // an overlong line or server stop.
        bool ReadLine(std::string& line, std::chrono::milliseconds timeout);
        // Waits until the peer closes (true) or the time runs out.
        bool WaitForClose(std::chrono::milliseconds timeout);

    private:
        int m_fd;
        const std::atomic<bool>& m_stopping;
        std::string m_pending;
    };

    virtual void Serve(CConnection& connection) = 0;

private:
    struct Worker {
        int fd = -1;
        std::thread thread;
        std::atomic<bool> done{false};
    };

    void AcceptLoop();
    void ReapFinished();

    int m_listenFd = -1;
    uint16_t m_port = 0;
    std::atomic<bool> m_stopping{false};
    std::thread m_acceptThread;
    std::mutex m_mutex;
    std::list<Worker> m_workers;
};

} // namespace tw::vsim
