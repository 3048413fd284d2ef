// Fuzzes the Admin port's request lines through one connection object,
// serviced as the listener services it (reads of at most 1,023 bytes,
// split into lines, each handled, replies sent).
//
// Input: one flags byte, then the client's text. Flags bit 0: the client
// connects over loopback TCP from this process (the same user, so the
// credential and feed commands run); otherwise over a socket pair, whose
// peer counts as another user (those commands are refused).
#include "tests/fuzz/FuzzSupport.h"

#include "platform/EventLoop.h"
#include "twconnect_exe/client_services/AdminClientProxySocket.h"
#include "twconnect_exe/client_services/AdminHost.h"
#include "twconnect_exe/client_services/AdminServerListenSocket.h"

#include <memory>
#include <tuple>
#include <string_view>

namespace {

// The program around the port: takes every credential, posts nowhere.
class Host : public tw::IAdminHost {
public:
    bool SetUserLogin(std::string_view login) override { return !login.empty(); }
    bool StoreProtectedPassword(const std::vector<uint8_t>&) override { return true; }
    void SetSaveLoginInfo(bool) override {}
    void SetAutoConnect(bool) override {}
    void ProcessCommandLine(std::string_view) override {}
    void PostToMainWindow(uint32_t, uintptr_t) override {}
    bool PostToLoginWindow(uint32_t, uintptr_t) override { return false; }
};

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    fuzz::UseTemporaryHome();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static tw::CEventLoop loop;
    static Host host;
    static tw::CAdminServerListenSocket listener(host); // never listens; the harness owns the client
    static fuzz::LoopbackListener tcp;
    if (size < 1) {
        return 0;
    }
    const std::string_view input(reinterpret_cast<const char*>(data) + 1, size - 1);

    int peer = -1;
    int server = -1;
    if ((data[0] & 1) != 0) {
        std::tie(peer, server) = tcp.ConnectedPair();
    } else {
        int fds[2];
        if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, fds) != 0) {
            return 0;
        }
        server = fds[0];
        peer = fds[1];
    }
    auto client = std::make_unique<tw::CAdminClientProxySocket>(listener, host);
    if (!client->Attach(server, tw::FD_CLOSE)) {
        ::close(server);
        ::close(peer);
        return 0;
    }
    client->IdentifyPeer();

    size_t written = 0;
    while (!client->IsFinished()) {
        if (written < input.size()) {
            const ssize_t n = ::send(peer, input.data() + written, input.size() - written, MSG_NOSIGNAL | MSG_DONTWAIT);
            if (n > 0) {
                written += static_cast<size_t>(n);
            }
        }
        client->SendQueued();
        fuzz::Drain(peer);
        // Every read takes at most 1,023 bytes; once everything is written
        // one more service round takes the rest.
        pollfd p{client->GetSocketHandle(), POLLIN, 0};
        if (written >= input.size() && (client->GetSocketHandle() < 0 || ::poll(&p, 1, 0) <= 0)) {
            break;
        }
    }
    ::close(peer);
    if (!client->IsFinished()) {
        client->SendQueued();
    }
    client.reset();
    return 0;
}
