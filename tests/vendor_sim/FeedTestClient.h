// Test helpers for the simulator's end-to-end tests: SimProcess starts the
// real twvendorsim; FeedTestClient is a raw socket client of a quote server
// that reads the text phase, the binary switch and then frames, decompressing them itself (zlib, LZ4) so that the
// server's framing is checked independently of its own code.
#pragma once

#include "tests/support/Process.h"
#include "tests/support/SimulatorProcess.h"

#include <chrono>
#include <cstdint>
#include <map>
#include <string>
#include <vector>

namespace vsimtest {

// twvendorsim with the options a test gives (and its control port): the
// simulator's own defaults for everything else.
class SimProcess : public twtest::SimulatorProcess {
public:
    bool Start(const std::vector<std::string>& args) { return StartAsGiven(args); }
    int Port(const std::string& server) const { return static_cast<int>(SimulatorProcess::Port(server)); }
};

struct sFrame {
    int type = -1;
    size_t length = 0; // the frame's length field
    std::vector<std::string> lines;
};

class FeedTestClient {
public:
    ~FeedTestClient();
    bool Connect(int port);
    bool Send(const std::string& text);
    // Reads text lines until the binary switch line; the lines before it go
    // to textLines. False on timeout, close, or a switch line not followed
    // by exactly one LF terminator.
    bool ReadUntilSwitch(std::vector<std::string>& textLines,
                         std::chrono::milliseconds timeout = std::chrono::seconds(5));
    // Reads the next complete frame; false on timeout or close. A frame
    // whose payload cannot be decoded sets decodeError.
    bool ReadFrame(sFrame& frame, std::chrono::milliseconds timeout = std::chrono::seconds(5));
    // Reads frames until a line starting with prefix; all lines go to seen.
    bool WaitForLine(const std::string& prefix, std::string& line, std::vector<std::string>* seen = nullptr,
                     std::chrono::milliseconds timeout = std::chrono::seconds(5));
    // True when the server closed the connection within the timeout.
    bool WaitClosed(std::chrono::milliseconds timeout = std::chrono::seconds(5));
    size_t Buffered() const { return buffer_.size(); }
    bool decodeError = false;

private:
    bool Fill(std::chrono::steady_clock::time_point deadline);
    int fd_ = -1;
    std::string buffer_;
    bool closed_ = false;
};

} // namespace vsimtest
