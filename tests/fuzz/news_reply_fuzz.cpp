// Fuzzes the news server's answers: the block framing, the zlib blocks and
// the XML documents inside them, turned into every client form (XML lines,
// configuration, headlines, story, story counts) of every protocol
// version, behind a real Lookup connection whose news server is a loopback
// stand-in.
//
// Input: one byte choosing the request (bit 7: send the rest raw), then the
// answer as a frame description (LookupFuzz.h BuildFrames: parts separated
// by FF FE, a part starting 15 01 is a zlib block given uncompressed).
#include "tests/fuzz/LookupFuzz.h"

#include <array>

namespace {

constexpr std::array<std::string_view, 16> kRequests = {
    "S,SET PROTOCOL,6.2\r\nNCG,t\r\n",
    "S,SET PROTOCOL,6.2\r\nNCG,x\r\n",
    "S,SET PROTOCOL,6.2\r\nNHL,TWN:HBW,KRNX,t,2,20240112,H\r\n",
    "S,SET PROTOCOL,6.2\r\nNHL,TWN,KRNX,x,2,,H\r\n",
    "S,SET PROTOCOL,6.2\r\nNSY,12,t,,S\r\n",
    "S,SET PROTOCOL,6.2\r\nNSY,12,x,,S\r\n",
    "S,SET PROTOCOL,6.2\r\nNSC,KRNX:IBM,t,,20240112,C\r\n",
    "S,SET PROTOCOL,6.2\r\nNSC,KRNX,x,,20240112,C\r\n",
    "S,SET PROTOCOL,6.1\r\nNHL,TWN,KRNX,t,2\r\n",
    "S,SET PROTOCOL,5.0\r\nNSY,12,t\r\n",
    "S,SET PROTOCOL,5.0\r\nNCG,t\r\n",
    "NEWSON\r\nNHL\r\n",
    "NCG\r\n",
    "NCT\r\n",
    "NSY,12,t;",
    "S,SET PROTOCOL,6.0\r\nNSC,KRNX,t\r\n",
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
