// The Port Tester page without the page: which port is tested (a radio
// button's default or registry port, or one typed), the log of each step,
// and a listening socket on 127.0.0.1 held until Stop. The page shows
// Port(), Log(), ButtonCaption() and ControlsLocked() after each call.
//
// Lives on a thread with an event loop (the socket is asynchronous, asking
// only for accept notifications, and never accepts).
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>

#include "platform/AsyncSocket.h"

namespace tw::diagnostics {

// "WSAEADDRINUSE (10048): The specified address is already in use." and
// the rest of the table; empty for 0; the unsupported-error text for a code
// without a row.
std::string PortTesterErrorText(int code);

class CPortTester {
public:
    enum ePortKind { Level1, Level2, Lookup, Admin, Derivative, PortKindCount };
    static constexpr std::array<unsigned, PortKindCount> kDefaultPorts = {5009, 9200, 9100, 9300, 9400};
    using SocketFactory = std::function<std::unique_ptr<CAsyncSocket>()>;

    explicit CPortTester(SocketFactory factory = {});
    ~CPortTester();

    unsigned Port() const { return m_port; }
    void SetPort(unsigned port)
    {
        m_port = port;
        m_portText.clear();
    }
    // The port as typed: only a whole number 1 to 65535 is a port; any
    // other text makes the next start fail with the address error.
    void SetPortText(std::string_view text);
    const std::string& Log() const { return m_log; }
    ePortKind Kind() const { return m_kind; }
    bool UseRegistryPorts() const { return m_useRegistry; }
    bool Listening() const { return !m_readyToStart; }
    bool ControlsLocked() const { return m_locked; }
    const char* ButtonCaption() const { return m_readyToStart ? "Start Listening" : "Stop Listening"; }

    // A radio button: the port of that kind (the registry's when loaded).
    void ChooseKind(ePortKind kind);
    // "Load Ports from Registry" toggled.
    void ToggleRegistryPorts();
    // "Start Listening" / "Stop Listening".
    void StartOrStop();

private:
    void Start();
    void Stop();

    SocketFactory m_factory;
    std::unique_ptr<CAsyncSocket> m_socket;
    unsigned m_port = kDefaultPorts[Level1];
    std::string m_portText; // a typed text that is no port, shown in the log
    ePortKind m_kind = Level1;
    bool m_useRegistry = false;
    std::array<uint16_t, PortKindCount> m_registryPorts{};
    std::string m_log;
    bool m_readyToStart = true;
    bool m_locked = false;
};

} // namespace tw::diagnostics
