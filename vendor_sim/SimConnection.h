// CSimConnection: one accepted TCP connection of a simulated server. It
// reads CR/LF- or LF-terminated command lines and hands them to its line
// handler, and queues outgoing bytes, writing as fast as the peer takes
// them. Limits: a command line longer than kMaxLine bytes, or more than
// kMaxOutput bytes queued for a peer that does not read, ends the
// connection (with a log line). Owned by its server; after it closed
// (Open() false) the server deletes it outside the loop's handlers.
//
// Handing lines on stops once a call has taken kLineTimeSlice (a watch at
// a high market rate takes long to set up): the remaining lines wait,
// nothing more is read, and the server's tick hands them on with
// HandleWaitingLines, a slice at a time. The loop keeps serving every other
// connection and its ticks in between.
#pragma once

#include "vendor_sim/SimEventLoop.h"

#include <chrono>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

namespace tw::vsim {

class CSimConnection {
public:
    static constexpr size_t kMaxLine = 8192;
    static constexpr size_t kMaxOutput = 256u * 1024u * 1024u;
    static constexpr std::chrono::milliseconds kLineTimeSlice{50};

    CSimConnection(CSimEventLoop& loop, int fd, uint64_t id, std::string serverName);
    ~CSimConnection();
    CSimConnection(const CSimConnection&) = delete;
    CSimConnection& operator=(const CSimConnection&) = delete;

    bool Start(std::function<void(const std::string&)> onLine, std::function<void()> onClose);
    // Lines end at LF only (a CR before it is dropped) and empty lines are
    // handed over too, as HTTP needs; by default CR, LF and CR LF all end a
    // line and empty lines are skipped.
    void DeliverBlankLines(bool on) { blankLines_ = on; }

    uint64_t Id() const { return id_; }
    bool Open() const { return fd_ >= 0; }
    // Queues bytes (ignored once closing or closed).
    void Send(std::string_view bytes);
    // While held, Send only queues; releasing starts writing. A burst made
    // up front then leaves as one stream, not piece by piece as it is made.
    void Hold(bool on);
    size_t Pending() const { return out_.size() - outPos_; }
    uint64_t BytesSent() const { return bytesSent_; }
    // Stops reading; closes once everything queued went out.
    void CloseAfterFlush();
    // Closes at once; queued bytes are dropped.
    void CloseNow();
    // Hands on lines left waiting by the time slice (another slice of them);
    // nothing to do when none wait.
    void HandleWaitingLines();
    bool HasWaitingLines() const { return linesWaiting_; }

private:
    void OnEvents(uint32_t events);
    void ReadSome();
    // Hands on the complete lines of in_ for one time slice; false when it
    // stopped before the end (lines left waiting, or the connection closed).
    bool HandleLines();
    bool TailTooLong();
    void WriteSome();
    void UpdateInterest();

    CSimEventLoop& loop_;
    int fd_;
    uint64_t id_;
    std::string serverName_;
    uint64_t token_ = 0;
    std::string in_;
    std::string out_;
    size_t outPos_ = 0;
    uint64_t bytesSent_ = 0;
    bool closing_ = false;
    bool blankLines_ = false;
    bool held_ = false;
    bool linesWaiting_ = false; // complete lines wait in in_ for the next slice
    uint32_t interest_ = 0;
    std::function<void(const std::string&)> onLine_;
    std::function<void()> onClose_;
};

} // namespace tw::vsim
