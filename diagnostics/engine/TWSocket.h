// CTWSocket: one of the end-to-end test's connections to twconnect's
// Level1, Level2, Lookup or Derivative port. It announces the client name
// once connected, then hands every unit it receives (a line without its
// line feed, or on the Lookup port a reply without its "!ENDMSG!," end) to
// its owner with the connection's port type. An asynchronous socket of the
// thread that creates it; the owner must outlive it.
#pragma once

#include "diagnostics/engine/TestReplies.h"
#include "platform/AsyncSocket.h"

#include <string>
#include <string_view>

namespace tw::diagnostics {

enum PortType { kPortLevel1 = 0, kPortLevel2 = 1, kPortLookup = 2, kPortDerivative = 4 };

class CTWSocket;

class ITWSocketOwner {
public:
    // One unit received on the connection of that port type.
    virtual void OnSocketText(const std::string& text, int portType) = 0;
    // The connection is made and the client name sent.
    virtual void OnSocketConnected(CTWSocket& socket) = 0;
    // Bytes the connection had to drop (an unending unit); for the log.
    virtual void OnSocketOverflow(int portType) { (void)portType; }

protected:
    ~ITWSocketOwner() = default;
};

class CTWSocket : public CAsyncSocket {
public:
    static constexpr int kReceiveSize = 4096;

    CTWSocket(ITWSocketOwner* owner, int portType);
    ~CTWSocket() override;

    int PortType() const { return m_portType; }
    // Sends all of text (a short send continues with the rest); true when
    // everything went.
    bool SendText(std::string_view text);

    void OnReceive(int error) override;
    void OnConnect(int error) override;

private:
    ITWSocketOwner* m_owner;
    int m_portType;
    CUnitSplitter m_splitter;
};

// Sends all of text on a non-blocking socket, retrying a send that would
// block a bounded number of times; true when everything went.
bool SendAllText(CAsyncSocket& socket, std::string_view text);

} // namespace tw::diagnostics
