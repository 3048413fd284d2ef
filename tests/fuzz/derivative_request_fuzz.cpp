// Fuzzes the Derivative (streaming bars) port: the client's request lines
// ("BW", "BR", "S,..."), cut into lines as the connection cuts them, and
// the Level1 and Lookup lines its loopback connections bring back, so the
// watches the requests made are fed trades and history replies.
//
// Input: lines (CR or LF). A line starting with 0x01 goes to the session as
// a Level1 line, 0x02 as a Lookup line, 0x03 closes the Lookup connection,
// 0x04 reconnects the Level1 connection; any other line is the client's.
#include "tests/fuzz/FuzzSupport.h"

#include "common/LogMux.h"
#include "twconnect_exe/client_services/StreamingBarClient.h"
#include "twconnect_exe/client_services/StreamingBarSession.h"

#include <string>
#include <string_view>

namespace {

class Output : public tw::CStreamingBarOutput {
public:
    void SendToClient(std::string_view line) override
    {
        bytes += line.size();
        client += line.size();
    }
    // As the connection's output limit does (smaller, so an input stays quick).
    bool ClientFull() const override { return client > 1024 * 1024; }
    size_t client = 0;
    void SendToLevel1(std::string_view line) override { bytes += line.size(); }
    void SendToLookup(std::string_view line) override { bytes += line.size(); }
    size_t bytes = 0;
};

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    fuzz::UseTemporaryHome();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static tw::CLogMux log;
    Output output;
    tw::CStreamingBarSession session(output, log);
    std::string buffer(reinterpret_cast<const char*>(data), size);
    buffer.push_back('\n');
    bool discarding = false;
    tw::StreamingBarClient::ProcessLines(buffer, discarding, [&](std::string_view line) {
        switch (line[0]) {
        case '\x01':
            session.OnLevel1Line(line.substr(1));
            break;
        case '\x02':
            session.OnLookupLine(line.substr(1));
            break;
        case '\x03':
            session.OnLookupClosed();
            break;
        case '\x04':
            session.OnLevel1Reconnected();
            break;
        default:
            session.OnClientLine(line);
            break;
        }
    });
    return 0;
}
