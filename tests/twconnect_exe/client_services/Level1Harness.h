// A Level 1 client manager without a vendor link, in the test's event loop.
// Clients connect over socket pairs (the manager gets one end as an accepted
// handle, the test reads and writes the other); vendor lines are decoded
// into records and handed to the manager as the quote link would.
#pragma once

#include "twconnect_exe/client_services/FieldTextCache.h"
#include "twconnect_exe/client_services/QuoteClientCurrent.h"
#include "twconnect_exe/client_services/ClientManager.h"
#include "twconnect_exe/core/DepthDecoder.h"
#include "twconnect_exe/core/Level1Decoder.h"
#include "twconnect_exe/core/SymbolMap.h"
#include "platform/EventLoop.h"

#include <gtest/gtest.h>

#include <chrono>
#include <algorithm>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include <cerrno>
#include <fcntl.h>
#include <sys/socket.h>
#include <unistd.h>

namespace l1test {

using namespace std::chrono_literals;

// The number of commas of a line: its fields less one.
inline size_t Columns(const std::string& line)
{
    return static_cast<size_t>(std::count(line.begin(), line.end(), ','));
}

// The test's end of one client connection.
class Peer {
public:
    Peer() = default;
    ~Peer()
    {
        if (fd >= 0) {
            ::close(fd);
        }
    }
    Peer(const Peer&) = delete;
    Peer& operator=(const Peer&) = delete;

    void Write(std::string_view text) const
    {
        ASSERT_EQ(::send(fd, text.data(), text.size(), MSG_NOSIGNAL), static_cast<ssize_t>(text.size()));
    }
    // Every complete line that has arrived.
    std::vector<std::string> Take()
    {
        char chunk[65536];
        for (;;) {
            const ssize_t n = ::recv(fd, chunk, sizeof chunk, MSG_DONTWAIT);
            if (n <= 0) {
                break;
            }
            pending.append(chunk, static_cast<size_t>(n));
        }
        std::vector<std::string> lines;
        size_t start = 0;
        for (size_t end; (end = pending.find('\n', start)) != std::string::npos; start = end + 1) {
            lines.push_back(pending.substr(start, end - start));
        }
        pending.erase(0, start);
        return lines;
    }

    int fd = -1;
    int serverFd = -1; // the manager's end
    std::string pending;
};

class Harness {
public:
    // The peers are this process's own sockets: the same user.
    Harness()
    {
        hooks.IsPeerSameUser = [](tw::SOCKET) { return true; };
        manager.SetHooks(hooks);
    }

    // A new connection; its greeting is read and dropped.
    void Connect(Peer& peer)
    {
        int fds[2];
        ASSERT_EQ(::socketpair(AF_UNIX, SOCK_STREAM, 0, fds), 0);
        peer.fd = fds[1];
        peer.serverFd = fds[0];
        manager.AcceptSocket(fds[0]);
        Read(peer);
    }

    // Sends request lines and lets the manager handle them.
    void Request(Peer& peer, std::string_view text)
    {
        peer.Write(text);
        Pump();
    }

    void Pump()
    {
        for (int i = 0; i < 5; ++i) {
            loop.PumpOnce(2ms);
        }
    }

    // Flushes every client and returns what reached this peer.
    std::vector<std::string> Read(Peer& peer)
    {
        Pump();
        manager.FlushClients();
        return peer.Take();
    }

    // The client object now serving the peer (a protocol switch hands the
    // same handle to a new object).
    tw::CQuoteClientCurrent* ClientOf(const Peer& peer) const
    {
        for (tw::CQuoteClientCurrent* client : manager.GetClients()) {
            if (client->GetSocketHandle() == peer.serverFd) {
                return client;
            }
        }
        return nullptr;
    }

    // One vendor line through the decoders, the derived fields and the manager.
    void Vendor(std::string_view line, bool quiet = false)
    {
        message.Reset();
        if (!line.empty()) {
            switch (line[0]) {
            case 'U':
            case 'P':
                level1.OnUpdateLine(line, message, symbols);
                break;
            case 'F':
                level1.OnFundamentalLine(line, message, symbols);
                break;
            case 'X':
            case 'I':
            case 'C':
                level1.OnCorrectionLine(line, message, symbols);
                break;
            default:
                break;
            }
            message.Letter = line[0];
        }
        message.Line.assign(line);
        if (message.Record != nullptr) {
            message.Record->ComputeDerivedFields(message.Letter);
        }
        manager.OnServerMessage(message, quiet);
        message.EndLine();
    }

    tw::sSymbolData* Record(std::string_view symbol) { return symbols.FindSymbolNoCreate(symbol); }

    tw::CEventLoop loop;
    tw::sClientManagerHooks hooks;
    tw::CClientManager manager;
    tw::CSymbolMap symbols;
    tw::sQuoteServerMessage message;
    tw::CLevel1Decoder level1;

};

} // namespace l1test
