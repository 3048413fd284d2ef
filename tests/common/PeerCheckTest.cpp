// Who is at the other end of a loopback connection, asked of the kernel:
// the listener a client reached (its own user's, or another user's before
// and after the listener took the connection), and the client a listener
// accepted. The other user is a child process running as "nobody".
#include "common/PeerCheck.h"

#include "tests/support/ForeignPeer.h"
#include "tests/support/Process.h"

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <functional>
#include <string>

namespace {

using namespace tw;

// A blocking connect to 127.0.0.1:port; -1 on failure.
int PeerCheckConnect(int port)
{
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    address.sin_port = htons(static_cast<uint16_t>(port));
    if (::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
        ::close(fd);
        return -1;
    }
    return fd;
}

int PeerCheckAccept(int listener)
{
    pollfd p{listener, POLLIN, 0};
    return ::poll(&p, 1, 5000) == 1 ? ::accept4(listener, nullptr, nullptr, SOCK_CLOEXEC) : -1;
}

} // namespace

TEST(PeerCheck, TheListenerAClientReachedIsKnownByItsUser)
{
    if (!twtest::ForeignPeer::Available()) {
        GTEST_SKIP() << "needs root to run a process as another user";
    }
    int ownPort = 0;
    const int own = twtest::ListenLoopback(4, ownPort);
    ASSERT_GE(own, 0);
    twtest::ForeignPeer foreign = twtest::ForeignPeer::Listener();
    ASSERT_TRUE(foreign.Ready());

    struct Case {
        const char* name;
        int port;
        bool accept; // the listener takes the connection before the check
        bool own;
        uid_t uid;
    };
    const Case cases[] = {
        {"own listener, connection still queued", ownPort, false, true, ::geteuid()},
        {"own listener, connection accepted", ownPort, true, true, ::geteuid()},
        {"another user's listener", foreign.Port(), false, false, twtest::ForeignPeer::kUid},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const int client = PeerCheckConnect(c.port);
        ASSERT_GE(client, 0);
        const int accepted = c.accept ? PeerCheckAccept(own) : -1;
        const sListenerOwner owner = CheckListenerOwner(client);
        EXPECT_TRUE(owner.known);
        EXPECT_EQ(owner.own, c.own);
        EXPECT_EQ(owner.uid, c.uid);
        if (!c.own) {
            // Root sees the other user's process, so it is named.
            EXPECT_GT(owner.pid, 0);
            EXPECT_FALSE(owner.process.empty());
        }
        ::close(client);
        if (accepted >= 0) {
            ::close(accepted);
        }
    }
    ::close(own);
}

TEST(PeerCheck, TwconnectBelievesOnlyClientsOfItsOwnUser)
{
    if (!twtest::ForeignPeer::Available()) {
        GTEST_SKIP() << "needs root to run a process as another user";
    }
    int port = 0;
    const int listener = twtest::ListenLoopback(4, port);
    ASSERT_GE(listener, 0);

    const int ownClient = PeerCheckConnect(port);
    const int fromOwn = PeerCheckAccept(listener);
    ASSERT_GE(fromOwn, 0);
    EXPECT_TRUE(IsPeerSameUser(fromOwn));
    sPeerSocket peer;
    ASSERT_TRUE(FindPeerSocket(fromOwn, false, peer));
    EXPECT_EQ(peer.uid, ::geteuid());
    EXPECT_NE(peer.inode, 0u);
    EXPECT_FALSE(peer.listener);

    twtest::ForeignPeer stranger = twtest::ForeignPeer::Client(port);
    ASSERT_TRUE(stranger.Ready());
    const int fromStranger = PeerCheckAccept(listener);
    ASSERT_GE(fromStranger, 0);
    EXPECT_FALSE(IsPeerSameUser(fromStranger));
    ASSERT_TRUE(FindPeerSocket(fromStranger, false, peer));
    EXPECT_EQ(peer.uid, twtest::ForeignPeer::kUid);

    // No connection at all is a stranger.
    EXPECT_FALSE(IsPeerSameUser(INVALID_SOCKET));
    ::close(ownClient);

    ::close(fromOwn);
    ::close(fromStranger);
    ::close(listener);
}

// A listener that closes right after a client's connect (twconnect killed
// as a program reaches it) leaves nothing to ask about: the check says the
// peer is gone, so the client counts a refusal and does not say that an
// unknown process holds the port. A live own listener is never taken for
// gone.
TEST(PeerCheck, AListenerThatClosedAfterTheConnectIsGoneNotHeld)
{
    struct Case {
        const char* name;
        bool accept;        // the listener took the connection before closing
        bool closeAccepted; // and closed it again
        bool closeListener;
        bool gone;
    };
    const Case cases[] = {
        {"queued, listener closed", false, false, true, true},
        {"accepted and closed, listener closed", true, true, true, true},
        {"queued, listener open", false, false, false, false},
        {"accepted, listener closed", true, false, true, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        int port = 0;
        int listener = twtest::ListenLoopback(4, port);
        ASSERT_GE(listener, 0);
        const int client = PeerCheckConnect(port);
        ASSERT_GE(client, 0);
        int accepted = c.accept ? PeerCheckAccept(listener) : -1;
        if (c.closeAccepted) {
            ::close(accepted);
            accepted = -1;
        }
        if (c.closeListener) {
            ::close(listener);
            listener = -1;
        }
        const sListenerOwner owner = CheckListenerOwner(client);
        EXPECT_EQ(owner.gone, c.gone);
        if (c.gone) {
            EXPECT_FALSE(owner.known);
        } else {
            EXPECT_TRUE(owner.known && owner.own);
        }
        ::close(client);
        if (accepted >= 0) {
            ::close(accepted);
        }
        if (listener >= 0) {
            ::close(listener);
        }
    }
}
