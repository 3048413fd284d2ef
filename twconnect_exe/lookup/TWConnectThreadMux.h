// CTWConnectThreadMux: a worker thread that serves one local connection and
// lends the lookup services (CBaseLookup) what they need of it: sending to
// the local client, the vendor servers' addresses and login strings, the
// user's login id, and the connection's id and name. The base answers with
// harmless defaults (nothing sent, empty texts), so a service can also run
// without a real connection.
//
// Besides those, a serving thread tells its services when to give up
// (IsStopping: the program shuts down or the client is gone), lets them wait
// for the client to take data instead of spinning, and names the mutex that
// guards the statistics the main thread reads while the thread writes them.
// All calls come from the thread itself, except where noted.
#pragma once

#include <chrono>
#include <cstdint>
#include <mutex>
#include <string>
#include <string_view>

#include "common/ThreadMux.h"
#include "twconnect_exe/lookup/LookupServerInfo.h"

namespace tw {

class CTWConnectThreadMux : public CThreadMux {
public:
    using CThreadMux::CThreadMux;

    // Sends what the client socket takes now (at most 8 MiB): the count
    // sent, or the negated socket error (-10035: would block; try later).
    virtual int32_t SendToClient(std::string_view) { return -1; }
    virtual sServerAddress GetServerAddress(int /*kind*/) { return {}; }
    virtual std::string GetServerLoginString(int /*kind*/) { return {}; }
    virtual std::string GetUserLogin() { return {}; }
    virtual int32_t GetClientId() { return -1; }
    virtual std::string GetClientName() { return {}; }

    // True once the work in hand should be abandoned: shut-down, or the
    // client can no longer be served. Any thread may ask.
    virtual bool IsStopping() const { return false; }
    // Returns once the client socket can take data, or after the timeout.
    virtual void WaitClientWritable(std::chrono::milliseconds timeout);
    // Guards the statistics of this thread's services against the main
    // thread's copies; null when nobody else reads them.
    virtual std::mutex* GetStatsMutex() { return nullptr; }
};

} // namespace tw
