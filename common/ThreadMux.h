// CThreadMux: a worker thread (CWinThread) that owns line sockets. A
// CTWLStreamSocket whose owner thread is set hands every received line to
// OnSocketLine, called directly on the socket's thread (which is this
// thread when the socket was made or attached here), and posts its connect,
// close and accept events to this thread's queue as messages.
#pragma once

#include <string_view>

#include "platform/WinThread.h"

namespace tw {

class CThreadMux : public CWinThread {
public:
    using CWinThread::CWinThread;

    // One received line without its line end; valid only during the call.
    virtual void OnSocketLine(std::string_view) {}
};

} // namespace tw
