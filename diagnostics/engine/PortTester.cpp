/*
 * Tests whether a local port can be listened on, by opening a socket there and logging each step.
 * The port comes from ChooseKind, using defaults or registry values, or from SetPortText.
 * StartOrStop then alternates between Start, which creates the socket and listens, and Stop, which
 * destroys it, with m_readyToStart deciding which runs. All steps append to m_log, and socket
 * failures are worded by PortTesterErrorText.
 */
#include "diagnostics/engine/PortTester.h"

#include <fmt/format.h>
#include <sys/socket.h>

#include <charconv>

#include "common/KorvexPorts.h"

namespace tw::diagnostics {

// Looks the code up in a table of Winsock numbers. 0 gives an empty text, and a code without a
// row, such as 10060, gives the general sentence with the number in it.
std::string PortTesterErrorText(int code)
{
    struct sRow {
        int code;
        const char* text;
    };
    static constexpr sRow kRows[] = {
        {10014, "WSAEFAULT ({}): The nSockAddrLen argument is incorrect."},
        {10022, "WSAEINVAL ({}): The socket has not been bound with Bind."},
        {10024, "WSAEMFILE ({}): No more file descriptors are available."},
        {10036, "WSAEINPROGRESS ({}): A blocking Windows Sockets operation is in progress."},
        {10038, "WSAENOTSOCK ({}): The descriptor is not a socket."},
        {10039, "WSAEDESTADDRREQ ({}): A destination address is required."},
        {10040, "WSAEMSGSIZE ({}): The datagram was too large to fit into the specified buffer and was truncated."},
        {10041, "WSAEPROTOTYPE ({}): The specified port is the wrong type for this socket."},
        {10043, "WSAEPROTONOSUPPORT ({}): The specified port is not supported."},
        {10044, "WSAESOCKTNOSUPPORT ({}): The specified socket type is not supported in this address family."},
        {10045, "WSAEOPNOTSUPP ({}): MSG_OOB was specified, but the socket is not of type SOCK_STREAM."},
        {10047, "WSAEAFNOSUPPORT ({}): The specified address family is not supported."},
        {10048, "WSAEADDRINUSE ({}): The specified address is already in use."},
        {10049, "WSAEADDRNOTAVAIL ({}): The specified address is not available from the local machine."},
        {10050, "WSAENETDOWN ({}): The Windows Sockets implementation detected that the network subsystem failed."},
        {10051, "WSAENETUNREACH ({}): The network cannot be reached from this host at this time."},
        {10053, "WSAECONNABORTED ({}): The virtual circuit was aborted due to timeout or other failure."},
        {10054, "WSAECONNRESET ({}): The virtual circuit was reset by the remote side."},
        {10055, "WSAENOBUFS ({}): No buffer space is available. The socket cannot be created."},
        {10057, "WSAENOTCONN ({}): The socket is not connected."},
        {10058, "WSAESHUTDOWN ({}): The socket has been shut down; it is not possible to call Receive on a socket "
                "after Shutdown has been invoked with nHow set to 0 or 2."},
        {10061, "WSAECONNREFUSED ({}): The attempt to connect was rejected."},
        {10093, "WSANOTINITIALISED ({}): A successful AfxSocketInit must occur before using this API."},
    };
    if (code == 0) {
        return {};
    }
    for (const sRow& row : kRows) {
        if (row.code == code) {
            // The format string is picked from the table at run time, so fmt needs the runtime
            // wrapper; each row has a single {} for the code.
            return fmt::format(fmt::runtime(row.text), code);
        }
    }
    return fmt::format("Unsupported error description. CAsyncSocket error code {}", code);
}

CPortTester::CPortTester(SocketFactory factory)
    : m_factory(std::move(factory))
{
    // A caller may supply its own sockets; an empty factory is replaced here because Start calls
    // it without a test.
    if (!m_factory) {
        m_factory = [] { return std::make_unique<CAsyncSocket>(); };
    }
    // Sockets need no start-up here; the step is logged as the page always did.
    m_log = "Calling WSAStartup...Success!\r\n";
}

CPortTester::~CPortTester() = default;

void CPortTester::ChooseKind(ePortKind kind)
{
    m_kind = kind;
    // kind indexes both port arrays, so their order has to follow ePortKind.
    m_port = m_useRegistry ? m_registryPorts[kind] : kDefaultPorts[kind];
}

void CPortTester::ToggleRegistryPorts()
{
    if (m_useRegistry) {
        m_useRegistry = false;
    } else {
        m_useRegistry = true;
        m_log += "Loading ports from registry...\r\n";
        CKorvexPorts ports;
        // Read again each time registry ports are switched on, so changed values are picked up.
        // The order of this list must match ePortKind and kNames, or ports would be logged and
        // used under the wrong kind.
        m_registryPorts = {ports.GetLevel1Port(), ports.GetLevel2Port(), ports.GetLookupPort(), ports.GetAdminPort(),
                           ports.GetDerivativePort()};
        static constexpr const char* kNames[] = {"Level1", "Level2", "Lookup", "Admin", "Derivative"};
        for (int i = 0; i < PortKindCount; ++i) {
            m_log += fmt::format("{} = {}\r\n", kNames[i], m_registryPorts[static_cast<size_t>(i)]);
        }
    }
    // Choosing the current kind again moves m_port to the source just selected.
    ChooseKind(m_kind);
}

void CPortTester::StartOrStop()
{
    if (m_readyToStart) {
        Start();
    } else {
        Stop();
    }
}

void CPortTester::SetPortText(std::string_view text)
{
    unsigned value = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    // The whole text must be a number from 1 to 65535. "5009x" fails because parsing stops before
    // the x, "70000" fails the range test, and 99999999999 fails with an out-of-range error.
    // Leading blanks and signs are refused too, since from_chars doesn't skip them.
    if (!text.empty() && error == std::errc() && end == text.data() + text.size() && value >= 1 && value <= 0xFFFF) {
        SetPort(value);
        return;
    }
    // Kept short and printable for the log.
    m_port = 0;
    m_portText.clear();
    // At most 24 characters are kept, and each one outside printable ASCII becomes '?'.
    for (const char c : text.substr(0, 24)) {
        m_portText += c >= 0x20 && c < 0x7F ? c : '?';
    }
    // Empty input is stored as a pair of quotes, because Start recognises a refused entry by
    // m_portText not being empty.
    if (m_portText.empty()) {
        m_portText = "\"\"";
    }
}

void CPortTester::Start()
{
    m_socket = m_factory();
    const bool valid = m_portText.empty() && m_port >= 1 && m_port <= 0xFFFF;
    m_log += fmt::format("Creating listening socket on port {}...",
                         m_portText.empty() ? std::to_string(m_port) : m_portText);
    // An invalid port short-circuits the test, so Create isn't called for it.
    if (!valid || !m_socket->Create(m_port, SOCK_STREAM, FD_ACCEPT, "127.0.0.1")) {
        // Anything but a port 1 to 65535 cannot be tested (0 would bind
        // any free port and report a success that says nothing): the
        // same answer as for a bad address.
        const int code = !valid ? WSAEADDRNOTAVAIL : CAsyncSocket::GetLastError();
        m_log += "Failure!\r\n" + PortTesterErrorText(code) + "\r\n";
        m_socket.reset();
        // Leaves m_readyToStart as it was, so the next StartOrStop tries again instead of
        // stopping.
        return;
    }
    m_log += "Success!\r\nSocket->Listen(10)...";
    // Reached only once Create has succeeded, since listening needs a bound socket.
    if (!m_socket->Listen(10)) {
        m_log += "Failure!\r\n" + PortTesterErrorText(CAsyncSocket::GetLastError()) + "\r\n";
        m_log += "Deleting Socket...\r\n---------\r\n";
        m_socket.reset();
    } else {
        m_log += "Success!\r\n";
    }
    m_readyToStart = false;
    m_locked = true;
}

void CPortTester::Stop()
{
    m_log += "Deleting Socket...\r\n---------\r\n";
    // Destroying the socket object ends the test; the flags below make the next StartOrStop call
    // Start with a new socket from the factory.
    m_socket.reset();
    m_readyToStart = true;
    m_locked = false;
}

} // namespace tw::diagnostics
