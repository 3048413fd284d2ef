// Fuzzes the Level2 port's request lines: every protocol version's depth
// client object (a "S,SET PROTOCOL" line switches versions inside one
// input), the socket's line splitting, and the fan-out of depth vendor
// lines to the price-level and order watches the requests made. See
// ClientPortFuzz.h for the input layout.
#include "tests/fuzz/ClientPortFuzz.h"

#include "twconnect_exe/client_services/ClientManagerDepth.h"

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    fuzz::UseTemporaryHome();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    return fuzz::RunClientPort<tw::CClientManagerDepth>(data, size);
}
