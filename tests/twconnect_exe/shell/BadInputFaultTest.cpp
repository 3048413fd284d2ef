// Random bytes and over-long lines on every port twconnect listens on.
// Each port answers a request it cannot take with its own error line, and
// after the flood either still answers a proper question or has closed the
// connection with a line in the log. A Level1 client watching a symbol the
// whole time keeps receiving its quotes, and the program keeps running.
#include "tests/twconnect_exe/shell/ProgramRig.h"

#include <atomic>
#include <poll.h>
#include <random>
#include <sys/socket.h>

namespace {

using namespace faulttest;

struct sPortCase {
    const char* port;
    std::string badRequest;   // answered with errorPrefix
    std::string errorPrefix;
    std::string question;     // a proper request, answered with answerPrefix
    std::string answerPrefix;
    std::string closeLog;     // the log text when the port closes the connection
};

const sPortCase kCases[] = {
    {"Level1", "w" + std::string(80, 'Z') + "\n", "E,!SYNTAX_ERROR!,", "S,ECHO\n", "S,ECHO,Got it", "Level1"},
    {"Level2", "WPL," + std::string(80, 'Z') + "\r\n", "", "S,SET PROTOCOL,6.2\r\n", "S,CURRENT PROTOCOL,6.2", "Level2"},
    {"Derivative", "BW,,\r\n", "E,", "S,REQUEST WATCHES\r\n", "S,WATCHES", "Derivative"},
    {"Admin", "S,SET PROTOCOL,0.7\r\n", "E,0.7 is not a valid protocol.", "S,SET PROTOCOL,6.2\r\n",
     "S,CURRENT PROTOCOL,6.2", "Closing Admin client"},
    {"Lookup", "NOT A REQUEST\r\n", "E,!SYNTAX_ERROR!,", "S,SET PROTOCOL,6.2\r\n", "S,CURRENT PROTOCOL,6.2",
     "Lookup"},
};

// Lines of random bytes of every value, CR and LF included.
std::string Garbage(uint32_t seed, size_t lines)
{
    std::mt19937 random(seed);
    std::uniform_int_distribution<int> length(0, 400);
    std::uniform_int_distribution<int> byte(0, 255);
    std::string out;
    for (size_t i = 0; i < lines; ++i) {
        const int n = length(random);
        for (int k = 0; k < n; ++k) {
            out.push_back(static_cast<char>(byte(random)));
        }
        out += "\r\n";
    }
    return out;
}

// True when the peer has closed the connection (no data waiting, end of stream or reset).
bool PeerClosed(int fd, std::chrono::milliseconds timeout)
{
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    char buffer[65536];
    while (std::chrono::steady_clock::now() < deadline) {
        pollfd p{fd, POLLIN, 0};
        if (::poll(&p, 1, 200) <= 0) {
            continue;
        }
        const ssize_t n = ::recv(fd, buffer, sizeof buffer, 0);
        if (n <= 0) {
            return true;
        }
    }
    return false;
}

class BadInput : public ProgramRig {};

TEST_F(BadInput, GarbageAndOverlongLinesOnEveryPortLeaveOtherClientsServed)
{
    StartSim({"--rate", "20"});
    StartTwconnect();
    ASSERT_TRUE(WaitForLevel1Stream()) << Log();
    const std::vector<sLocalPort> ports = OpenPorts();
    ASSERT_EQ(ports.size(), 5u);

    // The bystander: watches KRNX and counts its quote lines.
    LineClient bystander;
    ASSERT_TRUE(bystander.Connect(level1Port));
    ASSERT_TRUE(bystander.Send("wKRNX\n"));
    std::string first;
    ASSERT_TRUE(bystander.WaitForLine("F,KRNX,", first, 10s));
    std::atomic<size_t> quotes{0};
    std::atomic<bool> stop{false};
    std::thread reader([&] {
        std::string line;
        while (!stop) {
            if (bystander.ReadLine(line, 200ms) && line.starts_with("Q,KRNX,")) {
                ++quotes;
            }
        }
    });

    for (const sLocalPort& p : ports) {
        const sPortCase* c = nullptr;
        for (const sPortCase& k : kCases) {
            c = std::string(k.port) == p.name ? &k : c;
        }
        ASSERT_NE(c, nullptr);
        SCOPED_TRACE(p.name);
        LineClient client;
        ASSERT_TRUE(client.Connect(p.port, 10s));
        std::string line;

        // A request the port cannot take: its error line.
        if (!c->errorPrefix.empty()) {
            ASSERT_TRUE(client.Send(c->badRequest));
            EXPECT_TRUE(client.WaitForLine(c->errorPrefix, line, 10s)) << Log();
        }

        // Random bytes, then one line of 4 MB, then a proper question.
        const bool sent = client.Send(Garbage(static_cast<uint32_t>(p.port), 300)) &&
                          client.Send(std::string(4u * 1024u * 1024u, 'A') + "\n") && client.Send(c->question);
        const size_t before = quotes;
        if (sent && client.WaitForLine(c->answerPrefix, line, 15s)) {
            continue; // the connection survived
        }
        EXPECT_TRUE(PeerClosed(client.Fd(), 5s)) << "neither answered nor closed";
        EXPECT_TRUE(WaitFor([&] { return Log().find(c->closeLog) != std::string::npos; }, 5s))
            << "closed without a log line";
        EXPECT_TRUE(twconnect.Running());
        EXPECT_TRUE(WaitFor([&] { return quotes > before; }, 20s)) << "the bystander stopped receiving";
    }

    const size_t before = quotes;
    EXPECT_TRUE(WaitFor([&] { return quotes > before; }, 20s)) << "the bystander stopped receiving";
    stop = true;
    reader.join();
    EXPECT_TRUE(twconnect.Running());
}

} // namespace
