// CStatsServer: the vendor's usage statistics server. Each connection sends
// one report (any bytes, no framing) and closes; the server keeps what came,
// up to kMaxReport bytes (a longer report is cut off and marked so), and
// writes every report as its own file "report-<n>.xml" (n from 1) into the
// folder given, through a temporary name and a rename so a reader never sees
// half a report. Runs on the simulator's event loop; at most kMaxConnections
// at once.
#pragma once

#include "vendor_sim/SimEventLoop.h"

#include <cstdint>
#include <map>
#include <string>

namespace tw::vsim {

class CStatsServer {
public:
    static constexpr size_t kMaxReport = 4u * 1024u * 1024u;
    static constexpr size_t kMaxConnections = 16;

    // folder: where the reports go; empty: they are only counted.
    CStatsServer(CSimEventLoop& loop, std::string folder);
    ~CStatsServer();
    CStatsServer(const CStatsServer&) = delete;
    CStatsServer& operator=(const CStatsServer&) = delete;

    // Listens on 127.0.0.1:port (0 picks a free port).
    bool Listen(int port);
    int Port() const { return port_; }
    int Reports() const { return reports_; }

private:
    struct sPeer {
        int fd = -1;
        uint64_t token = 0;
        std::string data;
        bool cut = false;
    };
    void Accept();
    void Read(int fd);
    void Finish(int fd);

    CSimEventLoop& loop_;
    std::string folder_;
    int listenFd_ = -1;
    uint64_t listenToken_ = 0;
    int port_ = 0;
    int reports_ = 0;
    std::map<int, sPeer> peers_;
};

} // namespace tw::vsim
