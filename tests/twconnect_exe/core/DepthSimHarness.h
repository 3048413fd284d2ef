// End-to-end harness of the Level2 port: the real twvendorsim, a level 2
// quote link to its depth server, the depth client manager as the link's
// only observer and a Level2 listener on a free loopback port, all driven
// by the test thread's event loop as the main dialog's timer drives them.
// Clients are plain loopback sockets that read without blocking the loop.
#pragma once

#include "tests/support/Pump.h"
#include "tests/support/Process.h"
#include "tests/support/SimulatorProcess.h"
#include "tests/twconnect_exe/core/QuoteLinkTestSupport.h"
#include "twconnect_exe/client_services/ClientManagerDepth.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <regex>
#include <sstream>
#include <string>
#include <sys/socket.h>
#include <thread>
#include <vector>

namespace depthtest {

using namespace std::chrono_literals;

// twvendorsim, asked about what its depth server received.
class Simulator : public twtest::SimulatorProcess {
public:
    std::vector<std::string> Commands() { return SimulatorProcess::Commands("LEVEL2"); }
    size_t CountCommand(const std::string& command) { return SimulatorProcess::CountCommand("LEVEL2", command); }
};

// A Level2 client: sends lines, collects what arrives without blocking.
class Client {
public:
    bool Connect(int port) { return m_socket.Connect(port); }
    bool Send(const std::string& line) { return m_socket.Send(line + "\r\n"); }
    // Takes what the socket holds; whole lines (without CR LF) go to lines.
    void Drain()
    {
        char buffer[65536];
        for (;;) {
            const ssize_t n = ::recv(m_socket.Fd(), buffer, sizeof buffer, MSG_DONTWAIT);
            if (n == 0) {
                closed = true;
                return;
            }
            if (n < 0) {
                return;
            }
            m_pending.append(buffer, static_cast<size_t>(n));
            size_t end;
            while ((end = m_pending.find("\r\n")) != std::string::npos) {
                lines.push_back(m_pending.substr(0, end));
                m_pending.erase(0, end + 2);
            }
        }
    }
    std::vector<std::string> Starting(std::string_view prefix) const
    {
        std::vector<std::string> out;
        for (const auto& line : lines) {
            if (line.starts_with(prefix)) {
                out.push_back(line);
            }
        }
        return out;
    }
    bool Has(std::string_view prefix) const { return !Starting(prefix).empty(); }
    bool HasLine(std::string_view line) const
    {
        for (const auto& l : lines) {
            if (l == line) {
                return true;
            }
        }
        return false;
    }
    std::vector<std::string> Take()
    {
        std::vector<std::string> out;
        out.swap(lines);
        return out;
    }
    // The vendor's once-a-second time line ("T,YYYYMMDD HH:MM:SS"), which
    // may fall between any two answers.
    static bool IsTimeLine(const std::string& line)
    {
        static const std::regex time(R"(T,\d{8} \d\d:\d\d:\d\d)");
        return std::regex_match(line, time);
    }
    // What arrived, without time lines; all of it is taken.
    std::vector<std::string> TakeAnswers()
    {
        std::vector<std::string> out = Take();
        std::erase_if(out, IsTimeLine);
        return out;
    }
    size_t AnswerCount() const
    {
        return static_cast<size_t>(std::count_if(lines.begin(), lines.end(), [](const std::string& l) { return !IsTimeLine(l); }));
    }
    int Fd() const { return m_socket.Fd(); }

    std::vector<std::string> lines;
    bool closed = false;

private:
    twtest::LineClient m_socket;
    std::string m_pending;
};

class DepthSimTest : public ::testing::Test {
protected:
    static constexpr const char* kLogin = "LACC1,,TESTTOKEN,TW6.2.4.2,";

    ~DepthSimTest() override
    {
        link.RemoveObserver(&manager);
        manager.SetLink(nullptr);
    }

    // Starts the simulator, the link, the manager and the listener, and
    // waits for the depth stream to start.
    void StartAll(std::vector<std::string> simArgs = {})
    {
        ASSERT_TRUE(sim.Start(std::move(simArgs)));
        tw::sQuoteServerHooks linkHooks;
        linkHooks.GetServerLoginString = [](int) { return std::string(kLogin); };
        link.SetHooks(linkHooks);
        tw::sClientManagerHooks hooks;
        hooks.GetSymbolLimit = [this] { return symbolLimit; };
        manager.SetHooks(hooks);
        manager.SetLink(&link);
        link.AddObserver(&manager);
        port = twtest::FreePort();
        ASSERT_TRUE(listener.ListenLocal(static_cast<unsigned>(port), &manager));
        ASSERT_TRUE(link.Connect("127.0.0.1", sim.Port("LEVEL2")) ||
                    link.GetLastSocketError() == tw::WSAEWOULDBLOCK);
        ASSERT_TRUE(PumpUntil([&] { return link.GetMode() == tw::CQuoteServer::kModeBinary; }));
    }

    // One tick of the main dialog's timer.
    void Tick()
    {
        loop.PumpOnce(2ms);
        manager.FlushClients();
        link.ReceivePending();
        manager.PurgeClients();
        for (Client* c : m_clients) {
            c->Drain();
        }
    }
    template <typename Pred>
    bool PumpUntil(Pred pred, std::chrono::milliseconds limit = 10s)
    {
        return twtest::RunUntil([this] { Tick(); }, pred, limit);
    }
    void PumpFor(std::chrono::milliseconds span)
    {
        PumpUntil([] { return false; }, span);
    }

    // A connected Level2 client that has read its greeting.
    std::unique_ptr<Client> Connect(const std::string& protocol = "")
    {
        auto client = std::make_unique<Client>();
        EXPECT_TRUE(client->Connect(port));
        m_clients.push_back(client.get());
        EXPECT_TRUE(PumpUntil([&] { return client->HasLine("O"); }));
        if (!protocol.empty()) {
            client->Send("S,SET PROTOCOL," + protocol);
            EXPECT_TRUE(PumpUntil([&] { return client->Has("S,CURRENT PROTOCOL,"); }));
        }
        client->Take();
        return client;
    }
    void Forget(Client* client) { std::erase(m_clients, client); }

    qltest::LogCapture logs;
    tw::CEventLoop loop;
    Simulator sim;
    tw::CQuoteServer link;
    tw::CClientManagerDepth manager;
    tw::CTWLStreamSocket listener;
    int port = 0;
    int32_t symbolLimit = -1;

private:
    std::vector<Client*> m_clients;
};

} // namespace depthtest
