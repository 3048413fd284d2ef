// Fuzzes the Lookup port's request lines on one connection: the cutting of
// the text into requests ("\n" or ";"), the protocol switch, and every
// service's request parsing in every protocol version (history, symbol
// lookup, option chains, news, market summary), with the vendor's servers
// answered by a loopback stand-in.
//
// Input: the client's text, then optionally a zero byte and the bytes every
// vendor server connection is answered with (raw; empty: the server closes
// at once).
#include "tests/fuzz/LookupFuzz.h"

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    fuzz::LookupRun::Instance();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const std::string_view input(reinterpret_cast<const char*>(data), size);
    const size_t split = input.find('\0');
    const std::string_view client = input.substr(0, split);
    const std::string reply(split == std::string_view::npos ? std::string_view() : input.substr(split + 1));
    fuzz::LookupRun::Instance().Serve(client, reply);
    return 0;
}
