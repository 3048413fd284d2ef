/*
 * Carries one connection from the connect notification to its owner. OnConnect checks who owns the
 * listening end before anything is sent, then sends the client name and lets the owner go on;
 * OnReceive cuts the bytes into units and passes them on. An owner call may destroy the socket, so
 * a CAliveGuard is asked before members are touched again.
 */
#include "diagnostics/engine/TWSocket.h"

#include "common/PeerCheck.h"
#include "diagnostics/engine/DiagnosticsConstants.h"

#include <spdlog/spdlog.h>

#include <poll.h>

namespace tw::diagnostics {

bool SendAllText(CAsyncSocket& socket, std::string_view text)
{
    // The texts sent here are a few short commands: a full send buffer is
    // waited out briefly, never without end.
    int waits = 0;
    while (!text.empty()) {
        const int sent = socket.Send(text.data(), static_cast<int>(text.size()));
        if (sent > 0) {
            text.remove_prefix(static_cast<size_t>(sent));
            continue;
        }
        // The count runs over the whole text and progress does not reset it: 50 waits of at most
        // 20 ms hold the thread for about one second in all. Any other error, or a send of 0,
        // gives up with part of the text possibly sent.
        if (sent == SOCKET_ERROR && CAsyncSocket::GetLastError() == WSAEWOULDBLOCK && ++waits <= 50) {
            pollfd p{socket.GetSocketHandle(), POLLOUT, 0};
            ::poll(&p, 1, 20);
            continue;
        }
        return false;
    }
    return true;
}

CTWSocket::CTWSocket(ITWSocketOwner* owner, int portType)
    : m_owner(owner), m_portType(portType), m_splitter(portType == kPortLookup)
{
}

CTWSocket::~CTWSocket() = default;

bool CTWSocket::SendText(std::string_view text) { return SendAllText(*this, text); }

void CTWSocket::OnReceive(int error)
{
    char buffer[kReceiveSize];
    const int received = Receive(buffer, sizeof buffer);
    if (received > 0) {
        bool overflowed = false;
        const std::vector<std::string> units = m_splitter.Add(std::string_view(buffer, static_cast<size_t>(received)),
                                                              &overflowed);
        CAliveGuard guard(this);
        if (overflowed && m_owner != nullptr) {
            m_owner->OnSocketOverflow(m_portType);
        }
        for (const std::string& unit : units) {
            // Alive is asked first, because m_owner of a destroyed socket must not be read; units
            // is a local and outlives the socket.
            if (!guard.Alive() || m_owner == nullptr) {
                return;
            }
            m_owner->OnSocketText(unit, m_portType);
        }
        if (!guard.Alive()) {
            return;
        }
    }
    CAsyncSocket::OnReceive(error);
}

void CTWSocket::OnConnect(int error)
{
    if (error == 0) {
        const sListenerOwner owner = CheckListenerOwner(GetSocketHandle());
        if (!owner.known || !owner.own) {
            // Indexed by port type, so "Admin" fills index 3, which PortType leaves out; a type
            // outside the table is called "local".
            static constexpr const char* kNames[] = {"Level1", "Level2", "Lookup", "Admin", "Derivative"};
            const char* name = m_portType >= 0 && m_portType <= kPortDerivative ? kNames[m_portType] : "local";
            std::string address;
            unsigned port = 0;
            GetPeerName(address, port);
            spdlog::warn("{}: nothing is sent to it", ForeignListenerText(name, static_cast<int>(port), owner));
            // A refused connection, as if nobody listened: nothing is sent.
            Close();
            error = WSAEACCES;
        }
    }
    if (error == 0) {
        SendText("S,SET CLIENT NAME," + std::string(kAppTitle) + "\r\n");
        if (m_owner != nullptr) {
            CAliveGuard guard(this);
            m_owner->OnSocketConnected(*this);
            if (!guard.Alive()) {
                return;
            }
        }
    }
    CAsyncSocket::OnConnect(error);
}

} // namespace tw::diagnostics
