// CSimServer: base of every simulated vendor server. It listens on a
// loopback port, accepts connections (at most kMaxConnections at once),
// hands their command lines to the derived class, keeps a bounded log of
// the commands received (for tests: "did the server receive wIBM?"), and
// answers the control commands every server shares. Derived servers add
// their protocol in OnAccepted / OnLine / OnClosed / Tick and may take
// further control commands in OnControl.
//
// Connections are owned here; a closed connection is deleted in Tick,
// never inside its own handlers. Everything runs on the event loop's thread.
#pragma once

#include "vendor_sim/SimConnection.h"
#include "vendor_sim/SimEventLoop.h"

#include <cstdint>
#include <deque>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace tw::vsim {

class CSimServer {
public:
    static constexpr size_t kMaxConnections = 64;
    static constexpr size_t kMaxCommandLog = 20000;

    CSimServer(CSimEventLoop& loop, std::string name);
    virtual ~CSimServer();
    CSimServer(const CSimServer&) = delete;
    CSimServer& operator=(const CSimServer&) = delete;

    // Listens on 127.0.0.1:port (0 picks a free port); false on failure.
    bool Listen(int port);
    int Port() const { return port_; }
    // The name the control channel and the startup lines use ("LEVEL1"...).
    const std::string& Name() const { return name_; }

    // Called by the owner every loop tick.
    virtual void Tick();

    // A control command addressed to this server (words[0] is the verb,
    // words[1] the server name). Returns false when the verb is unknown.
    // The base knows COMMANDS, CLEARCMDS and DROP.
    virtual bool OnControl(const std::vector<std::string>& words, const std::string& rest, std::string& reply);
    // One status line (for STATUS).
    virtual std::string StatusLine() const;

protected:
    virtual void OnAccepted(CSimConnection& conn) = 0;
    virtual void OnLine(CSimConnection& conn, const std::string& line) = 0;
    virtual void OnClosed(CSimConnection& /*conn*/) {}
    // Text of a command as it goes into the command log (a login line's
    // secret is masked here).
    virtual std::string LoggedText(const std::string& line) const { return line; }

    void DropAll();
    const std::map<uint64_t, std::unique_ptr<CSimConnection>>& Connections() const { return connections_; }

    CSimEventLoop& loop_;

private:
    void Accept();

    std::string name_;
    int listenFd_ = -1;
    uint64_t listenToken_ = 0;
    int port_ = 0;
    uint64_t nextId_ = 1;
    std::map<uint64_t, std::unique_ptr<CSimConnection>> connections_;
    std::deque<std::string> commandLog_;
};

} // namespace tw::vsim
