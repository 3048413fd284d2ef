// The real twvendorsim and twconnect, logged in, with one client of this
// test connected to twconnect's Level1 port: what the connection-table
// tests look for in the machine's tables.
#pragma once

#include <gtest/gtest.h>
#include <netinet/in.h>
#include <string>
#include <sys/socket.h>

#include "tests/support/SimulatorProcess.h"
#include "tests/support/TwconnectProcess.h"

namespace twtest {

struct RunningTwconnect {
    SimulatorProcess sim;
    TwconnectProcess twconnect;
    LineClient client;
    std::string clientEnd; // the client's own address:port
    std::string level1;    // twconnect's Level1 address:port

    // Call with ASSERT_NO_FATAL_FAILURE.
    void Start()
    {
        const std::string password = "net-stat";
        ASSERT_TRUE(sim.Start(twconnect.LoginHostArgs(WriteDemoAccount(password)))) << sim.Output();
        ASSERT_TRUE(twconnect.StartLoggedIn(password, {}, twconnect.level1Port)) << twconnect.Output();
        ASSERT_TRUE(client.Connect(twconnect.level1Port));
        sockaddr_in own{};
        socklen_t length = sizeof own;
        getsockname(client.Fd(), reinterpret_cast<sockaddr*>(&own), &length);
        clientEnd = "127.0.0.1:" + std::to_string(ntohs(own.sin_port));
        level1 = "127.0.0.1:" + std::to_string(twconnect.level1Port);
    }
};

} // namespace twtest
