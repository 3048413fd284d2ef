// Fuzzes the history link's reply decoding: frames, zlib blocks and the
// data, error and end records inside them, for every kind of history
// request and the record formats of every protocol version, behind a real
// Lookup connection whose history server is a loopback stand-in.
//
// Input: one byte choosing the request (bit 7: send the rest raw), then the
// reply as a frame description (LookupFuzz.h BuildFrames: parts separated
// by FF FE, a part starting 15 01 is a zlib block given uncompressed).
#include "tests/fuzz/LookupFuzz.h"

#include <array>

namespace {

constexpr std::array<std::string_view, 16> kRequests = {
    "S,SET PROTOCOL,6.2\r\nHTX,ABC,100,,R\r\n",
    "S,SET PROTOCOL,6.2\r\nHIX,ABC,60,10,,R\r\n",
    "S,SET PROTOCOL,6.2\r\nHDX,ABC,10\r\n",
    "S,SET PROTOCOL,6.2\r\nHWX,ABC,10\r\n",
    "S,SET PROTOCOL,6.2\r\nHMX,ABC,10\r\n",
    "S,SET PROTOCOL,6.2\r\nHIX,ABC,100,10,,R,,v\r\n",
    "S,SET PROTOCOL,6.1\r\nHTX,ABC,100\r\n",
    "S,SET PROTOCOL,6.0\r\nHIX,ABC,60,10\r\n",
    "S,SET PROTOCOL,5.2\r\nHTX,ABC,100\r\n",
    "S,SET PROTOCOL,5.1\r\nHDX,ABC,10\r\n",
    "S,SET PROTOCOL,5.0\r\nHIX,ABC,60,10\r\n",
    "HTX,ABC,100\r\n",
    "HIX,ABC,60,10\r\n",
    "HDX,ABC,10\r\n",
    "HTX,ABC,100;",
    "S,SET PROTOCOL,6.2\r\nHTT,ABC,20240101 093000,20240102 160000\r\n",
};

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    fuzz::LookupRun::Instance();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    return fuzz::ServeOneReply(kRequests, data, size);
}
