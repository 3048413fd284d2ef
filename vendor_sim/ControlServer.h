// CControlServer: a loopback text port through which tests steer the
// simulator. One command per line, answered with "OK ..." / "ERR ..." lines,
// or several lines ended by "END". Commands:
//   PING                        -> OK PONG
//   STATUS                      -> one line per server, END
//   NOW                         -> the market clock as a 'T' line
//   ADVANCE <seconds>           -> moves the market clock on
//   QUIT                        -> stops the simulator
//   <VERB> <SERVER> [args]      -> handed to the named server (LEVEL1,
//                                  LEVEL2...): COMMANDS, CLEARCMDS, DROP,
//                                  K, RAW, RAWBYTES, SEQSKIP, NEWS [symbol],
//                                  TRADE (LEVEL1 only), ...
// Only enabled when asked for on the command line.
#pragma once

#include "vendor_sim/SimClock.h"
#include "vendor_sim/SimServer.h"

#include <vector>

namespace tw::vsim {

class CControlServer : public CSimServer {
public:
    CControlServer(CSimEventLoop& loop, CSimClock& clock);

    // The servers commands may name; not owned, must outlive this object.
    void AddServer(CSimServer* server) { servers_.push_back(server); }

protected:
    void OnAccepted(CSimConnection& /*conn*/) override {}
    void OnLine(CSimConnection& conn, const std::string& line) override;

private:
    CSimClock& clock_;
    std::vector<CSimServer*> servers_;
};

} // namespace tw::vsim
