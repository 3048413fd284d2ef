// What an attacker on the same machine tried against the running program:
// a burst of connections, requests ended in every way, binary bytes that
// come back in error lines, the account token in the data log, and the
// vendor's servers killed and started again.
#include "tests/twconnect_exe/shell/ProgramRig.h"

#include <arpa/inet.h>
#include <cstring>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

namespace {

using namespace faulttest;

class Attack : public ProgramRig {
protected:
    void StartLoggedIn()
    {
        StartSim();
        StartTwconnect();
        ASSERT_TRUE(WaitForLevel1Stream()) << Log();
    }
};

// A Level1 connection's greeting line "S,CUST,...", read off a new client.
std::string CustomerLine(int port)
{
    LineClient client;
    std::string line;
    if (!client.Connect(port) || !client.WaitForLine("S,CUST,", line, 10s)) {
        return {};
    }
    return line;
}

// 200 clients connect at the same moment; every one is greeted. The
// kernel's queue of connections not yet accepted must hold the burst.
TEST_F(Attack, BurstOfLevel1ClientsIsServedWhole)
{
    StartLoggedIn();
    constexpr int kClients = 200;
    struct sConn {
        int fd = -1;
        std::string received;
        bool greeted = false;
    };
    std::vector<sConn> conns(kClients);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(static_cast<uint16_t>(level1Port));
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    for (sConn& c : conns) {
        c.fd = ::socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK, 0);
        ASSERT_GE(c.fd, 0);
        const int rc = ::connect(c.fd, reinterpret_cast<sockaddr*>(&address), sizeof address);
        ASSERT_TRUE(rc == 0 || errno == EINPROGRESS);
    }
    size_t greeted = 0;
    const auto deadline = std::chrono::steady_clock::now() + 40s;
    while (greeted < conns.size() && std::chrono::steady_clock::now() < deadline) {
        std::vector<pollfd> polls;
        for (const sConn& c : conns) {
            polls.push_back({c.fd, static_cast<short>(c.greeted ? 0 : POLLIN), 0});
        }
        if (::poll(polls.data(), polls.size(), 200) <= 0) {
            continue;
        }
        for (size_t i = 0; i < conns.size(); ++i) {
            if ((polls[i].revents & POLLIN) == 0) {
                continue;
            }
            char buffer[4096];
            const ssize_t n = ::recv(conns[i].fd, buffer, sizeof buffer, 0);
            if (n > 0) {
                conns[i].received.append(buffer, static_cast<size_t>(n));
                if (!conns[i].greeted && conns[i].received.find("S,CUST,") != std::string::npos) {
                    conns[i].greeted = true;
                    ++greeted;
                }
            } else {
                polls[i].events = 0;
            }
        }
    }
    EXPECT_EQ(greeted, conns.size());
    for (sConn& c : conns) {
        ::close(c.fd);
    }
    EXPECT_TRUE(twconnect.Running());
}

// A request ended by CR alone, by LF alone or by CR LF is answered on the
// Lookup port as on the others.
TEST_F(Attack, LookupTakesEveryLineEnd)
{
    StartLoggedIn();
    ASSERT_TRUE(twtest::WaitForPort(lookupPort, 10s));
    LineClient client;
    ASSERT_TRUE(client.Connect(lookupPort));
    std::string line;
    ASSERT_TRUE(client.Send("S,SET PROTOCOL,6.2\r"));
    ASSERT_TRUE(client.WaitForLine("S,CURRENT PROTOCOL,", line, 10s));
    for (const char* end : {"\r", "\n", "\r\n"}) {
        const std::string id = std::string("S") + std::to_string(std::strlen(end)) + (end[0] == '\n' ? "L" : "C");
        SCOPED_TRACE(id);
        ASSERT_TRUE(client.Send("SBF,s,KRNX,,," + id + end));
        Lines seen;
        ASSERT_TRUE(client.WaitForLine(id + ",!ENDMSG!,", line, 10s, &seen));
        EXPECT_EQ(std::count_if(seen.begin(), seen.end(),
                                [&](const std::string& l) { return l.starts_with(id + ",LS,KRNX,"); }),
                  1);
    }
}

// Text a client sent that an error line quotes comes back without control
// or non-ASCII bytes.
TEST_F(Attack, ErrorLinesQuoteOnlyPrintableText)
{
    StartLoggedIn();
    ASSERT_TRUE(twtest::WaitForPort(lookupPort, 10s));
    const std::string binary = std::string("x\x01\x7f\xff\x1b[2J", 8);
    struct sCase {
        const char* port;
        int number;
        std::string request;
        std::string error;
    };
    const sCase cases[] = {
        {"Level1", level1Port, "S,SET PROTOCOL," + binary + "\n", "E,x????[2J is not a valid protocol.,"},
        {"Level1", level1Port, "S,SET PROTOCOL,6.2\nS,SELECT UPDATE FIELDS,Bid,B\x02id\xc3\xa9\n",
         "E,B?id?? is not a valid fieldset field.,"},
        {"Level2", level2Port, "S,SET PROTOCOL," + binary + "\r\n", "E,x????[2J is not a valid protocol.,"},
        {"Admin", adminPort, "S,SET PROTOCOL," + binary + "\r\n", "E,x????[2J is not a valid protocol.,"},
        {"Lookup", lookupPort, "S,SET PROTOCOL," + binary + "\r\n", "E,x????[2J is not a valid protocol.,"},
        // The request id that starts a lookup's error line.
        {"Lookup", lookupPort, "S,SET PROTOCOL,6.2\r\nHTX,KRNX,-5,0," + binary + "\r\n",
         "x????[2J,E,Invalid Parameter - MaxDatapoints must be greater than or equal to 0.,"},
    };
    for (const sCase& c : cases) {
        SCOPED_TRACE(std::string(c.port) + " " + c.error);
        LineClient client;
        ASSERT_TRUE(client.Connect(c.number));
        ASSERT_TRUE(client.Send(c.request));
        std::string line;
        ASSERT_TRUE(client.WaitForLine(c.error.substr(0, c.error.find("E,") + 2), line, 10s));
        EXPECT_EQ(line, c.error);
    }
}

// Everything a connection receives until its end, and how it ended: 0 for
// an orderly close, the error (ECONNRESET for a reset) otherwise; -1 when it
// did not end within the time.
std::pair<std::string, int> ReadToEnd(int fd, std::chrono::milliseconds timeout)
{
    std::string text;
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    while (std::chrono::steady_clock::now() < deadline) {
        pollfd p{fd, POLLIN, 0};
        if (::poll(&p, 1, 100) <= 0) {
            continue;
        }
        char buffer[8192];
        const ssize_t n = ::recv(fd, buffer, sizeof buffer, 0);
        if (n > 0) {
            text.append(buffer, static_cast<size_t>(n));
        } else {
            return {text, n == 0 ? 0 : errno};
        }
    }
    return {text, -1};
}

// How often part occurs in text.
size_t Occurrences(const std::string& text, const std::string& part)
{
    size_t count = 0;
    for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + part.size())) {
        ++count;
    }
    return count;
}

// A client that sends its request and then shuts down its sending side (as
// "nc -N" does) gets the whole reply, also when it comes from the vendor
// after the shut-down, and the connection is then closed, not reset.
TEST_F(Attack, HalfClosedClientGetsItsWholeReplyAndAClose)
{
    StartLoggedIn();
    ASSERT_TRUE(twtest::WaitForPort(lookupPort, 10s));
    struct sCase {
        const char* port;
        int number;
        std::string request;
        std::string reply; // a part of the reply
        size_t times;      // how often it comes
    };
    const sCase cases[] = {
        {"Lookup", lookupPort, "S,SET PROTOCOL,6.2\r\nSBF,s,KRNX,,,H1\r\n", "H1,!ENDMSG!,\r\n", 1},
        {"Admin", adminPort, "S,SET PROTOCOL,6.2\r\n", "S,CURRENT PROTOCOL,6.2,", 1},
        // No client watched the symbol yet: its summary comes from the vendor.
        {"Level1", level1Port, "S,SET PROTOCOL,6.2\r\nwVTRA\r\n", "\nP,VTRA,", 1},
        // The book of price levels comes from the vendor after the shut-down.
        {"Level2", level2Port, "S,SET PROTOCOL,6.2\r\nWPL,HBRL,5\r\n", ",HBRL,", 10},
        // The last four minute bars of the history, asked for by the
        // connection's own thread over the Level1 and Lookup ports.
        {"Derivative", derivativePort, "BW,KRNX,60,20240415 095000,,4,,,H2\r\nS,REQUEST WATCHES\r\n", "H2,BH,KRNX,",
         4},
    };
    // The depth link is opened by the first status tick that finds a Level2
    // client connected (after the level 1 stream is up), and the clients are
    // greeted again once its stream starts. A client that left at once would
    // only be seen by a tick that happened to fall within its short life, so
    // this one stays until the greeting says the link is up.
    LineClient depthWaiter;
    ASSERT_TRUE(depthWaiter.Connect(level2Port));
    std::string greeting;
    ASSERT_TRUE(depthWaiter.WaitForLine("S,SERVER CONNECTED", greeting, 30s));
    for (const sCase& c : cases) {
        SCOPED_TRACE(c.port);
        LineClient client;
        ASSERT_TRUE(client.Connect(c.number));
        ASSERT_TRUE(client.Send(c.request));
        ASSERT_EQ(::shutdown(client.Fd(), SHUT_WR), 0);
        const auto [text, end] = ReadToEnd(client.Fd(), 40s);
        EXPECT_EQ(Occurrences(text, c.reply), c.times) << text;
        EXPECT_EQ(end, 0) << (end > 0 ? std::strerror(end) : "no end");
    }
}

// With the level 1 data log on, the greeting goes to the log with the
// account token masked.
TEST_F(Attack, DataLogMasksTheGreetingToken)
{
    StartLoggedIn();
    LineClient admin;
    ASSERT_TRUE(admin.Connect(level1Port));
    ASSERT_TRUE(admin.Send("S,SET LOG LEVELS,L1Data\n"));
    std::string line;
    ASSERT_TRUE(admin.WaitForLine("S,CURRENT LOG LEVELS,", line, 10s));
    const std::string customer = CustomerLine(level1Port);
    std::vector<std::string> fields;
    for (size_t at = 0, comma; (comma = customer.find(',', at)) != std::string::npos; at = comma + 1) {
        fields.push_back(customer.substr(at, comma - at));
    }
    ASSERT_GT(fields.size(), 5u) << customer;
    const std::string token = fields[5];
    ASSERT_GE(token.size(), 4u) << customer;
    // The log is written while it is read, and a line may show up in
    // pieces: the greeting's line is read once it has its end.
    const auto greetingLogged = [&] {
        const std::string text = Log();
        const size_t at = text.find("S,CUST,");
        return at != std::string::npos && text.find('\n', at) != std::string::npos;
    };
    ASSERT_TRUE(WaitFor(greetingLogged, 10s)) << Log();
    const std::string log = Log();
    EXPECT_EQ(log.find(token), std::string::npos) << "token " << token << " in the log";
    EXPECT_NE(log.find(",(*****),"), std::string::npos);
}

// The vendor's servers are killed while the program runs and come back on
// the same ports after the first login attempt found them gone: the level 1
// link is back within a few seconds rather than after an attempt's full
// time limit.
TEST_F(Attack, LinkReturnsSoonAfterTheServersDo)
{
    SetStartup("Reconnection", "2");
    StartLoggedIn();
    StopSim();
    ASSERT_TRUE(WaitFor([&] { return Log().find("Connection to server 0 failed.") != std::string::npos; }, 20s))
        << Log();
    StartSim();
    EXPECT_TRUE(WaitForLevel1Stream(10s)) << Log();
    EXPECT_TRUE(twconnect.Running());
}

} // namespace
