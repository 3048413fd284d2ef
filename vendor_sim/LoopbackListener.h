#pragma once

namespace tw::vsim {

// Opens a TCP listening socket on 127.0.0.1:port (0 picks a free port) with
// SO_REUSEADDR, so every simulated server binds the same way. Returns the
// descriptor (the caller owns and closes it) and sets boundPort to the port
// actually bound, or returns -1 with nothing left open.
int OpenLoopbackListener(int port, bool nonBlocking, int backlog, int& boundPort);

} // namespace tw::vsim
