// The login hop: the scans program asks the scans login server (named in
// field 11 of twconnect's "S,IP," greeting line) where the scans server is.
// The login server answers on connect with 22 to 63 bytes: the four
// address groups and the port, each scrambled as common/LoginScramble.h
// orders them, and closes.
//
// RunScansLoginHop blocks the calling thread, but never without limit: the
// connect and the read each end after `limit`. It receives once, at most
// kHopReceiveSize bytes, and does not wait for the server to close.
#pragma once

#include <chrono>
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

// The box texts of a failed hop.
std::string HopConnectError(int error);
std::string HopCommunicationError(int error, int received);

} // namespace tw::scans
