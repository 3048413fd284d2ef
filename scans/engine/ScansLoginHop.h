// The login hop: the scans program asks the scans login server (named in
// field 11 of twconnect's "S,IP," greeting line) where the scans server is.
// The login server answers on connect with 22 to 63 bytes: the four
// address groups and the port, each scrambled as common/LoginScramble.h
// orders them, and closes.
//
// RunScansLoginHop blocks the calling thread, but never without limit: the
// connect and the read each end after `limit`. It receives once, at most
// kHopReceiveSize bytes, and does not wait for the server to close.
// CLoginHopTask does the same hop on the calling thread's event loop
// without blocking it, for a window thread that must go on answering.
#pragma once

#include "platform/EventLoop.h"

#include <chrono>
#include <functional>
#include <string>
#include <string_view>

namespace tw::scans {

struct sScansAddress {
    std::string host;
    int port = 0;
    bool operator==(const sScansAddress&) const = default;
};

// "host port" (field 11 of "S,IP,"): false, address untouched, unless it
// splits at blanks into exactly two parts.
bool ParseLoginServerField(std::string_view field, sScansAddress& address);

enum class eHopReply {
    Decoded,   // address holds the scans server
    TooShort,  // 18 characters or fewer before a zero byte: address untouched
    Malformed, // not four octets 0 to 255 and a port 1 to 65535
};
eHopReply DecodeScansLoginReply(std::string_view reply, sScansAddress& address);

struct sHopResult {
    enum Kind { Ok, NoSocket, ConnectFailed, CommunicationFailed } kind = Ok;
    int error = 0;    // the socket error number
    int received = 0; // bytes received, -1 for a receive error
    std::string reply;
};

inline constexpr int kMinHopReply = 22;
inline constexpr int kMaxHopReply = 63;
inline constexpr int kHopReceiveSize = 64;

sHopResult RunScansLoginHop(const sScansAddress& loginServer,
                            std::chrono::milliseconds limit = std::chrono::seconds(5));

// One hop at a time on the event loop of the thread that starts it: the
// loop waits for the connect and then for the one receive, each for at most
// the limit, and done gets the result on that thread - always from the
// loop, never from inside Start. Done may start the next hop. Destroying the
// task (or Stop) abandons a hop under way without calling done. The loop
// must outlive the task. Owning thread only.
class CLoginHopTask : private CFdHandler {
public:
    using Done = std::function<void(const sHopResult& result)>;

    CLoginHopTask() = default;
    ~CLoginHopTask();
    CLoginHopTask(const CLoginHopTask&) = delete;
    CLoginHopTask& operator=(const CLoginHopTask&) = delete;

    // False, nothing started, while a hop runs or without an event loop on
    // the calling thread.
    bool Start(const sScansAddress& loginServer, std::chrono::milliseconds limit, Done done);
    bool Running() const { return m_fd >= 0 || m_finished; }
    void Stop();

private:
    void OnFdEvents(uint32_t events) override;
    void OnLoopClosing() override;
    void ArmTimer(std::chrono::milliseconds after);
    void Finish(sHopResult result);

    CEventLoop* m_loop = nullptr;
    int m_fd = -1;
    bool m_connected = false;
    bool m_timerArmed = false;
    bool m_finished = false; // m_result is the outcome, told at the timer
    std::chrono::milliseconds m_limit{0};
    sHopResult m_result;
    Done m_done;
};

// The box texts of a failed hop.
std::string HopConnectError(int error);
std::string HopCommunicationError(int error, int received);

} // namespace tw::scans
