/*
 * Default wait for the client: sleeps through the timeout without checking the socket.
 */
#include "twconnect_exe/lookup/TWConnectThreadMux.h"

#include <thread>

namespace tw {

void CTWConnectThreadMux::WaitClientWritable(std::chrono::milliseconds timeout)
{
    std::this_thread::sleep_for(timeout);
}

} // namespace tw
