// Test helpers for the simulator's end-to-end tests: SimProcess starts the
// real twvendorsim and reads its startup lines; FeedTestClient is a raw
// socket client of a quote server that reads the text phase, the binary
// switch and then frames, decompressing them itself (zlib, LZ4) so that the
// server's framing is checked independently of its own code.
#pragma once

#include "tests/support/Process.h"

#include <chrono>
#include <cstdint>
#include <map>
#include <string>
#include <vector>

namespace vsimtest {

class SimProcess {
public:
    // Starts twvendorsim with args plus "--control-port 0" and waits for READY.
    bool Start(const std::vector<std::string>& args);
    int Port(const std::string& server) const;
    // One control command; returns the reply lines (up to "END" for
    // multi-line replies, else the single line).
    std::vector<std::string> Control(const std::string& command);
    std::string Output() const { return process_.Output(); }
    twtest::TestProcess& Process() { return process_; }

private:
    twtest::TestProcess process_;
    std::map<std::string, int> ports_;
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
