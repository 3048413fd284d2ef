// CAdminTWCSocket: the forwarder of a second start of twconnect. It turns
// the start's command line into Admin port lines for the running instance
// (product to register, login id, auto-connect, save-login), sends them over
// one blocking loopback connection (retried while the port refuses, up to
// the time limit) and waits briefly for the answer.
// Passwords and server overrides are never forwarded. Queued lines are
// wiped when the object goes.
//
// The lines go only to a listener of the user's own: one held by another
// user (or whose owner cannot be told) gets nothing, is tried again until
// the time limit in case the running instance takes the port meanwhile,
// and is then named by ForeignListener().
#pragma once

#include "common/LogMux.h"

#include <chrono>
#include <string>
#include <string_view>
#include <vector>

namespace tw {

class CAdminTWCSocket {
public:
    static constexpr size_t kReplySize = 16383;
    static constexpr std::chrono::milliseconds kTimeout{5000};
    // Pause between connection attempts while the Admin port refuses
    // (the running instance has not started listening yet).
    static constexpr std::chrono::milliseconds kConnectRetry{50};
    // Pause between attempts while another user's process holds the port.
    static constexpr std::chrono::milliseconds kForeignRetry{250};

    CAdminTWCSocket() = default;
    ~CAdminTWCSocket();
    CAdminTWCSocket(const CAdminTWCSocket&) = delete;
    CAdminTWCSocket& operator=(const CAdminTWCSocket&) = delete;

    // The lines a command line gives, in sending order.
    static std::vector<std::string> BuildLines(std::string_view commandLine);

    // Builds the lines and, when there is at least one, sends them to the
    // Admin port on 127.0.0.1 and reads one reply. The reply (possibly
    // empty) is returned; failures are logged.
    std::string ForwardCommandLine(std::string_view commandLine, uint16_t adminPort);

    const std::vector<std::string>& Lines() const { return m_lines; }
    // Who held the Admin port when the lines could not go for that reason
    // ("Tidewell's Admin port N is held by ..."); empty otherwise.
    const std::string& ForeignListener() const { return m_foreignListener; }

private:
    int Connect(uint16_t port);
    bool SendAll(int fd);

    std::vector<std::string> m_lines;
    std::string m_foreignListener;
    CLogMux m_log;
};

} // namespace tw
