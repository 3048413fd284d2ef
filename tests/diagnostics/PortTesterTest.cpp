// The port tester's steps and texts on loopback ports.
#include "diagnostics/engine/PortTester.h"

#include <gtest/gtest.h>

#include "common/RegValue.h"
#include "platform/EventLoop.h"
#include "tests/support/Process.h"

using namespace tw;
using namespace tw::diagnostics;

namespace {

TEST(PortTester, ExplainsEachErrorCode)
{
    // Code 0 gives an empty text. 10013 and 10035 have no text of their own and fall back to the
    // general sentence with the number in it.
    const std::pair<int, const char*> cases[] = {
        {0, ""},
        {10048, "WSAEADDRINUSE (10048): The specified address is already in use."},
        {10013, "Unsupported error description. CAsyncSocket error code 10013"},
        {10035, "Unsupported error description. CAsyncSocket error code 10035"},
        {10093, "WSANOTINITIALISED (10093): A successful AfxSocketInit must occur before using this API."},
        {10014, "WSAEFAULT (10014): The nSockAddrLen argument is incorrect."},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(PortTesterErrorText(c.first), c.second) << c.first;
    }
}

TEST(PortTester, ListensOnAFreePortAndFailsOnATakenOne)
{
    // Declared before the testers so that it outlives them.
    CEventLoop loop;
    CPortTester tester;
    EXPECT_EQ(tester.Port(), 5009u);
    const unsigned port = static_cast<unsigned>(twtest::FreePort());
    tester.SetPort(port);
    tester.StartOrStop();
    EXPECT_EQ(tester.Log(), "Calling WSAStartup...Success!\r\nCreating listening socket on port " +
                                std::to_string(port) + "...Success!\r\nSocket->Listen(10)...Success!\r\n");
    EXPECT_TRUE(tester.ControlsLocked());
    EXPECT_STREQ(tester.ButtonCaption(), "Stop Listening");
    EXPECT_TRUE(twtest::WaitForPort(static_cast<int>(port)));

    // The second tester fails because the first holds the port. It must end up idle, with its
    // controls unlocked and the caption back to start.
    CPortTester second;
    second.SetPort(port);
    second.StartOrStop();
    EXPECT_TRUE(second.Log().ends_with("...Failure!\r\nWSAEADDRINUSE (10048): The specified address is already in "
                                       "use.\r\n"))
        << second.Log();
    EXPECT_FALSE(second.ControlsLocked());
    EXPECT_STREQ(second.ButtonCaption(), "Start Listening");

    tester.StartOrStop();
    EXPECT_TRUE(tester.Log().ends_with("Deleting Socket...\r\n---------\r\n"));
    EXPECT_FALSE(tester.ControlsLocked());
    // StartOrStop goes by the current state. The failed attempt left this tester idle, so the call
    // starts it again instead of stopping it.
    second.StartOrStop();
    EXPECT_TRUE(second.Listening()) << "the port is free again";
    second.StartOrStop();

    // 70000 - 65536 = 4464 is what would be left if the number were cut to 16 bits.
    CPortTester beyond;
    beyond.SetPort(70000); // typed: no such port, and not cut to 4464
    beyond.StartOrStop();
    EXPECT_TRUE(beyond.Log().ends_with("Creating listening socket on port 70000...Failure!\r\nWSAEADDRNOTAVAIL "
                                       "(10049): The specified address is not available from the local machine.\r\n"))
        << beyond.Log();
    EXPECT_FALSE(beyond.Listening());
}

TEST(PortTester, OnlyAWholeNumberFromOneTo65535IsAPort)
{
    CEventLoop loop;
    // Several of these would get through a lenient conversion: " 5009" and "+5009" are accepted by
    // strtoul, "5009x" is read up to the x, and 4294967296 is 2^32, which wraps to 0 in 32 bits.
    // Port 0 would make the system choose a port.
    for (const char* typed : {"abc", "-1", "5009x", "1e3", "99999999999", "4294967296", "0", "", " 5009", "+5009",
                              "50\n09"}) {
        CPortTester tester;
        tester.SetPortText(typed);
        tester.StartOrStop();
        EXPECT_TRUE(tester.Log().ends_with("...Failure!\r\nWSAEADDRNOTAVAIL (10049): The specified address is not "
                                           "available from the local machine.\r\n"))
            << typed << ": " << tester.Log();
        // "Success!" followed by "Socket" appears only when the listening socket was created; the
        // success of WSAStartup is followed by "Creating" and does not match.
        EXPECT_EQ(tester.Log().find("Success!\r\nSocket"), std::string::npos) << typed;
        EXPECT_FALSE(tester.Listening()) << typed;
    }
    const unsigned port = static_cast<unsigned>(twtest::FreePort());
    CPortTester tester;
    tester.SetPortText(std::to_string(port));
    EXPECT_EQ(tester.Port(), port);
    tester.StartOrStop();
    EXPECT_TRUE(tester.Listening()) << tester.Log();
    tester.StartOrStop();
}

TEST(PortTester, TakesRadioPortsFromTheDefaultsOrTheRegistry)
{
    // Only Level 1 is stored, so the ports logged for the other kinds are the defaults.
    WriteRegistryString("Software\\Korvex\\Tidewell\\Startup\\Level1Port", "5010");
    CPortTester tester;
    tester.ChooseKind(CPortTester::Lookup);
    EXPECT_EQ(tester.Port(), 9100u);
    tester.ToggleRegistryPorts();
    EXPECT_TRUE(tester.Log().ends_with("Loading ports from registry...\r\nLevel1 = 5010\r\nLevel2 = 9200\r\n"
                                       "Lookup = 9100\r\nAdmin = 9300\r\nDerivative = 9400\r\n"));
    tester.ChooseKind(CPortTester::Level1);
    EXPECT_EQ(tester.Port(), 5010u);
    // Switching back changes the port of the chosen kind at once, from 5010 to 5009, without
    // choosing the kind again.
    tester.ToggleRegistryPorts();
    EXPECT_EQ(tester.Port(), 5009u);
    tester.ChooseKind(CPortTester::Admin);
    EXPECT_EQ(tester.Port(), 9300u);
}

} // namespace
