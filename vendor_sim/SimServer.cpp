/*
 * Carries clients from one listening socket through the event loop to a derived server. Accept
 * wraps a new socket in a CSimConnection whose line callback writes the command log and then calls
 * OnLine. The connection map is the shared state: Accept fills it, DropAll merely closes entries,
 * and Tick erases the closed ones. Tick therefore has to keep running after Listen, or closed
 * connections pile up.
 */
#include "vendor_sim/SimServer.h"
#include "vendor_sim/LoopbackListener.h"

#include <arpa/inet.h>
#include <cstdio>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/epoll.h>
#include <sys/socket.h>
#include <unistd.h>

namespace tw::vsim {

CSimServer::CSimServer(CSimEventLoop& loop, std::string name) : loop_(loop), name_(std::move(name)) {}

CSimServer::~CSimServer()
{
    // commandLog_ is declared after connections_ and would be destroyed first, so the connections,
    // whose callbacks write to it, are cleared here by hand.
    connections_.clear();
    if (listenFd_ >= 0) {
        loop_.Remove(listenToken_);
        ::close(listenFd_);
    }
}

bool CSimServer::Listen(int port)
{
    listenFd_ = OpenLoopbackListener(port, true, 16, port_);
    if (listenFd_ < 0) {
        return false;
    }
    listenToken_ = loop_.Add(listenFd_, EPOLLIN, [this](uint32_t) { Accept(); });
    return listenToken_ != 0;
}

void CSimServer::Accept()
{
    // At most 16 accepts per wakeup keep a burst of clients from holding up the loop; EPOLLIN is
    // registered without EPOLLET, so a remaining backlog raises the event again.
    for (int i = 0; i < 16; ++i) {
        int fd = ::accept4(listenFd_, nullptr, nullptr, SOCK_NONBLOCK | SOCK_CLOEXEC);
        if (fd < 0) {
            return;
        }
        // Closed connections stay in the map until Tick, so open ones are counted: 70 entries with
        // 10 closed give 60, and the new client still gets in.
        size_t open = 0;
        for (const auto& [id, c] : connections_) {
            open += c->Open() ? 1 : 0;
        }
        if (open >= kMaxConnections) {
            std::fprintf(stderr, "%s: too many connections; refusing one\n", name_.c_str());
            ::close(fd);
            continue;
        }
        int one = 1;
        ::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
        uint64_t id = nextId_++;
        auto conn = std::make_unique<CSimConnection>(loop_, fd, id, name_);
        CSimConnection* raw = conn.get();
        // The callbacks below keep a raw pointer, so the map must own the connection before Start
        // and hold it until Tick.
        connections_[id] = std::move(conn);
        bool ok = raw->Start(
            [this, raw](const std::string& line) {
                // Logged before OnLine, so the entry exists even if the handler closes the
                // connection. Connection 3 sending wIBM is logged as "3 wIBM" unless LoggedText
                // changes the text.
                commandLog_.push_back(std::to_string(raw->Id()) + " " + LoggedText(line));
                if (commandLog_.size() > kMaxCommandLog) {
                    commandLog_.pop_front();
                }
                OnLine(*raw, line);
            },
            [this, raw]() { OnClosed(*raw); });
        if (!ok) {
            raw->CloseNow();
            continue;
        }
        OnAccepted(*raw);
    }
}

void CSimServer::Tick()
{
    for (auto it = connections_.begin(); it != connections_.end();) {
        if (!it->second->Open()) {
            it = connections_.erase(it);
        } else {
            ++it;
        }
    }
    // Lines a connection left waiting when handing them on took too long.
    // A connection closed by a line stays in the map until the next tick.
    for (auto& [id, c] : connections_) {
        c->HandleWaitingLines();
    }
}

void CSimServer::DropAll()
{
    for (auto& [id, c] : connections_) {
        c->CloseNow();
    }
}

bool CSimServer::OnControl(const std::vector<std::string>& words, const std::string& /*rest*/, std::string& reply)
{
    const std::string& verb = words[0];
    if (verb == "COMMANDS") {
        for (const auto& c : commandLog_) {
            reply += c + "\n";
        }
        reply += "END\n";
        return true;
    }
    if (verb == "CLEARCMDS") {
        commandLog_.clear();
        reply = "OK\n";
        return true;
    }
    if (verb == "DROP") {
        // Counted before DropAll, because afterwards none would count as open.
        size_t n = 0;
        for (auto& [id, c] : connections_) {
            n += c->Open() ? 1 : 0;
        }
        DropAll();
        reply = "OK dropped=" + std::to_string(n) + "\n";
        return true;
    }
    return false;
}

std::string CSimServer::StatusLine() const
{
    size_t open = 0;
    for (const auto& [id, c] : connections_) {
        open += c->Open() ? 1 : 0;
    }
    return name_ + " port=" + std::to_string(port_) + " connections=" + std::to_string(open);
}

} // namespace tw::vsim
