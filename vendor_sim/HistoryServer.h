// CHistoryServer: the simulated vendor history server. It listens on a
// loopback port and answers one request per connection in the binary
// history protocol: the client sends a login message and a request (tick,
// interval or day/week/month bars); the server answers with frames of
// records (data, error or end), packed by default into zlib blocks, and
// closes. Answers come from a CHistorySource (the market model in
// twvendorsim), so history agrees with the live quote stream.
//
// Errors are error records with the vendor's codes: 20001 a symbol that is
// not a symbol, 20002 interval, 20004 datapoints, 20005-20010 dates and
// times, 20012 label flag, 20013 a login string that does not match (when
// one is required), 20014 an unknown field, 20016 a request that does not
// parse, 20018 too many connections. A well-formed symbol the market does
// not know gets an empty reply (just the end record).
//
// Each connection is served by a thread of its own (at most
// maxConnections at once). Every read and write waits at most ioTimeout,
// announced lengths are checked before anything is read into memory, and a
// client that sends the byte 2 or closes ends its reply. Stop (or the
// destructor) ends all of it.
#pragma once

#include "vendor_sim/HistoryQuery.h"
#include "vendor_sim/HistorySource.h"

#include <atomic>
#include <chrono>
#include <cstdint>
#include <list>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

namespace tw::vsim {

struct sHistoryServerConfig {
    std::string loginString; // empty: any login is taken
    bool compress = true;
    size_t maxConnections = 64;
    std::chrono::milliseconds ioTimeout{30000};
};

// Decodes a request message (length field included) into a query; 0 when it
// is good, otherwise the error code to answer with.
int32_t DecodeHistoryRequest(const std::string& message, sHistoryQuery& query);

class CHistoryServer {
public:
    static constexpr size_t kMaxMessage = 2048;      // login and request each
    static constexpr size_t kBlockTarget = 32 * 1024; // uncompressed bytes per zlib block

    explicit CHistoryServer(CHistorySource& source, sHistoryServerConfig config = {});
    ~CHistoryServer();
    CHistoryServer(const CHistoryServer&) = delete;
    CHistoryServer& operator=(const CHistoryServer&) = delete;

    // Listens on 127.0.0.1:port (0 picks a free port) and starts serving.
    bool Listen(int port);
    int Port() const { return m_port; }
    void Stop();
    uint64_t RequestsServed() const { return m_served.load(); }

private:
    struct sConnection {
        std::thread thread;
        std::atomic<bool> done{false};
    };
    class CReplyWriter;

    void AcceptLoop();
    void Serve(int fd);
    void ReapConnections(bool all);

    CHistorySource& m_source;
    sHistoryServerConfig m_config;
    int m_listenFd = -1;
    int m_port = 0;
    std::atomic<bool> m_stop{false};
    std::thread m_acceptThread;
    std::mutex m_mutex;
    std::list<std::unique_ptr<sConnection>> m_connections;
    std::atomic<size_t> m_active{0};
    std::atomic<uint64_t> m_served{0};
};

} // namespace tw::vsim
