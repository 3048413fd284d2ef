// CClientMux: the owner of the connections accepted on a listening
// CTWLStreamSocket (the client managers implement it). The listener calls
// AcceptSocket with each new handle; each client socket attached with
// AttachToMux then hands its received lines and its close to the owner.
// All calls arrive on the thread of the listener and its clients.
#pragma once

#include <string_view>

#include "platform/AsyncSocket.h"

namespace tw {

class CTWLStreamSocket;

class CClientMux {
public:
    virtual ~CClientMux() = default;

    // A connection was accepted. The owner takes the handle: it attaches it
    // to a client object (AttachToMux) or closes it. The default refuses
    // the connection by closing the handle.
    virtual void AcceptSocket(SOCKET handle);
    // A client object takes over the connection of handle (protocol switch).
    virtual void ReplaceClient(SOCKET, CTWLStreamSocket*) {}
    // One received line without its line end. The text is valid only during
    // the call; the byte after it is a NUL.
    virtual void OnClientLine(CTWLStreamSocket*, std::string_view) {}
    // The client's connection closed (error 0: closed in order, or by Close).
    virtual void OnSocketClosed(CTWLStreamSocket* client, int error) = 0;
};

} // namespace tw
