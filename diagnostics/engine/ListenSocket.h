// CListenSocket: the port tester's listening socket. An asynchronous socket
// of the thread that creates it; accepting and serving are the port
// tester's. It closes its handle when destroyed.
#pragma once

#include "platform/AsyncSocket.h"

namespace tw::diagnostics {

class CListenSocket : public CAsyncSocket {
public:
    CListenSocket() = default;
    ~CListenSocket() override = default;
};

} // namespace tw::diagnostics
