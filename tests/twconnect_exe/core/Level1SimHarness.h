// The Level1 port in process: a listener with a CClientManager, the manager
// observing a CQuoteServer connected to the real twvendorsim, all driven by
// the test's event loop the way the main dialog's timer drives them. Local
// clients are blocking line clients over loopback.
#pragma once

#include "common/TWLStreamSocket.h"
#include "platform/EventLoop.h"
#include "tests/support/Pump.h"
#include "tests/support/Process.h"
#include "tests/support/SimulatorProcess.h"
#include "twconnect_exe/client_services/ClientManager.h"
#include "twconnect_exe/core/QuoteServer.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <map>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

namespace l1sim {

using namespace std::chrono_literals;

// twvendorsim, asked about what its level 1 server received.
class Simulator : public twtest::SimulatorProcess {
public:
    std::vector<std::string> Commands() { return SimulatorProcess::Commands("LEVEL1"); }
    size_t CountCommand(const std::string& command) { return SimulatorProcess::CountCommand("LEVEL1", command); }
};

class Level1Port {
public:
    static constexpr const char* kGreeting = "S,IP,127.0.0.1,5009\nS,CUST,real_time,sim";

    ~Level1Port()
    {
        link.RemoveObserver(&manager);
        manager.SetLink(nullptr);
    }

    // Starts the simulator with args, connects the link and listens.
    void Start(const std::vector<std::string>& simArgs, int32_t symbolLimit = -1)
    {
        ASSERT_TRUE(sim.Start(simArgs));
        tw::sQuoteServerHooks linkHooks;
        linkHooks.GetServerLoginString = [](int) { return std::string("LACC1,,TESTTOKEN,TW6.2.4.2,"); };
        link.SetHooks(linkHooks);
        link.AddObserver(&manager);
        manager.SetLink(&link);
        hooks.GetSymbolLimit = [symbolLimit] { return symbolLimit; };
        hooks.GetClientGreeting = [] { return std::string(kGreeting); };
        manager.SetHooks(hooks);
        port = twtest::FreePort();
        ASSERT_TRUE(listener.ListenLocal(static_cast<unsigned>(port), &manager));
        ASSERT_TRUE(link.Connect("127.0.0.1", sim.Port("LEVEL1")) ||
                    link.GetLastSocketError() == tw::WSAEWOULDBLOCK);
        ASSERT_TRUE(PumpUntil([&] { return link.GetMode() == tw::CQuoteServer::kModeBinary; }));
    }

    // One round of the main dialog's timer.
    void Tick()
    {
        loop.PumpOnce(2ms);
        manager.FlushClients();
        link.ReceivePending();
        manager.PurgeClients();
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

    // A local client; the connect completes in the kernel, the accept in Tick.
    void Connect(twtest::LineClient& client)
    {
        ASSERT_TRUE(client.Connect(port));
        PumpUntil([&] { return manager.GetClientCount() > clients; }, 5s);
        clients = manager.GetClientCount();
    }

    // Reads lines (pumping meanwhile) until one starts with prefix; every
    // line read goes to seen.
    bool WaitFor(twtest::LineClient& client, const std::string& prefix, std::string& line,
                 std::vector<std::string>* seen = nullptr, std::chrono::milliseconds limit = 10s)
    {
        return PumpUntil(
            [&] {
                std::string next;
                while (client.ReadLine(next, 2ms)) {
                    if (seen) {
                        seen->push_back(next);
                    }
                    if (next.rfind(prefix, 0) == 0) {
                        line = next;
                        return true;
                    }
                }
                return false;
            },
            limit);
    }

    // Every line that arrives within the span.
    std::vector<std::string> Collect(twtest::LineClient& client, std::chrono::milliseconds span)
    {
        std::vector<std::string> lines;
        const auto deadline = std::chrono::steady_clock::now() + span;
        while (std::chrono::steady_clock::now() < deadline) {
            Tick();
            std::string next;
            while (client.ReadLine(next, 2ms)) {
                lines.push_back(next);
            }
        }
        return lines;
    }

    Simulator sim;
    tw::CEventLoop loop;
    tw::CQuoteServer link;
    tw::CClientManager manager;
    tw::sClientManagerHooks hooks;
    tw::CTWLStreamSocket listener;
    int port = 0;
    size_t clients = 0;
};

} // namespace l1sim
