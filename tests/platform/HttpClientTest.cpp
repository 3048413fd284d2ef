// CHttpClient against twvendorsim's web host: status and body, the size
// limit, the time-out against a peer that never answers, schemes other than
// http(s), and saving a body to a file.
#include "platform/HttpClient.h"

#include "tests/support/SimulatorProcess.h"

#include <gtest/gtest.h>
#include "tests/support/Process.h"

#include <arpa/inet.h>
#include <chrono>
#include <cstdlib>
#include <fstream>
#include <netinet/in.h>
#include <sstream>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

using namespace std::chrono_literals;

using twtest::Home;

// Each test gets a simulator of its own, started in SetUp, and a base URL holding the port that
// this simulator reported.
class HttpClientSim : public ::testing::Test {
protected:
    void SetUp() override
    {
        appPath = Home() + "/app.bin";
        std::ofstream app(appPath, std::ios::binary);
        // 2 MiB is chosen to lie between the two limits of the body-size test: over 1 MiB, under 4
        // MiB.
        for (int i = 0; i < 2 * 1024 * 1024; ++i) {
            app.put(static_cast<char>('A' + i % 26));
        }
        // Closing flushes the stream's buffer, so the file has its full length before the
        // simulator is told about it.
        app.close();
        // Port 0 leaves the choice to the system, so runs side by side do not collide; the port
        // really used is read back on the next line. A failed ASSERT here keeps the test body from
        // running.
        ASSERT_TRUE(sim.Start({"--web-port", "0", "--web-app", appPath, "--web-app-version", "2.1.0.7"}));
        base = "http://127.0.0.1:" + std::to_string(sim.Port("WEB"));
    }

    twtest::SimulatorProcess sim;
    std::string appPath;
    std::string base;
};

TEST_F(HttpClientSim, GetsAPageAndItsStatus)
{
    tw::CHttpClient client(base + "/trader/kpr_config.cfm");
    // One ordinary header, one that competes with the host in the URL, and one with a line end in
    // its middle that would become two headers on the wire. The loop below expects neither of the
    // last two to arrive.
    client.SetAdditionalRequestHeaders({"Accept: */*\r\n", "Host: elsewhere.invalid\r\n", "X-Two: a\r\nX-Three: b"});
    ASSERT_TRUE(client.SendHttpRequest("GET")) << client.GetErrorText();
    EXPECT_EQ(client.GetResponseStatusCode(), "200");
    EXPECT_NE(client.GetResponseContent().find("Version:2.1.0.7<br/>"), std::string::npos);

    // A 404 is still a completed exchange: the call returns true and only the status tells the
    // page is missing.
    tw::CHttpClient missing(base + "/no/such/page");
    ASSERT_TRUE(missing.SendHttpRequest());
    EXPECT_EQ(missing.GetStatus(), 404);

    // The request line went out as asked; the header with a line end in it did not.
    auto commands = sim.Commands("WEB");
    ASSERT_FALSE(commands.empty());
    EXPECT_EQ(commands.front(), "GET /trader/kpr_config.cfm HTTP/1.1");
    bool smuggled = false;
    bool forgedHost = false;
    for (const auto& c : commands) {
        // rfind from position 0 can match only at the start, so this asks whether X-Three arrived
        // as a line of its own.
        smuggled = smuggled || c.rfind("X-Three", 0) == 0;
        forgedHost = forgedHost || c.find("elsewhere.invalid") != std::string::npos;
    }
    EXPECT_FALSE(smuggled);
    EXPECT_FALSE(forgedHost);
}

TEST_F(HttpClientSim, ABodyOverTheLimitIsRefusedAndOneWithinItSaved)
{
    const std::string url = base + "/downloads/download_file.cfm?type=kpr";
    tw::CHttpClient small(url);
    // 1 MiB against a 2 MiB body: the request fails as a whole, and no partial content is left to
    // be taken for the real one.
    small.SetMaxBodyBytes(1024 * 1024);
    EXPECT_FALSE(small.SendHttpRequest());
    EXPECT_EQ(small.GetErrorCode(), tw::CHttpClient::kErrorBodyTooLarge);
    EXPECT_TRUE(small.GetResponseContent().empty());

    tw::CHttpClient large(url);
    large.SetMaxBodyBytes(4 * 1024 * 1024);
    ASSERT_TRUE(large.SendHttpRequest()) << large.GetErrorText();
    EXPECT_EQ(large.GetResponseContent().size(), 2u * 1024u * 1024u);
    const std::string saved = Home() + "/saved.bin";
    ASSERT_TRUE(large.SaveResponseToFile(saved, 0600));
    struct stat st {};
    ASSERT_EQ(::stat(saved.c_str(), &st), 0);
    EXPECT_EQ(st.st_size, 2 * 1024 * 1024);
    // The mask drops the file type bits and leaves the permissions: owner may read and write,
    // nobody else anything.
    EXPECT_EQ(st.st_mode & 0777, 0600u);
    // A missing parent folder is reported as failure, not created.
    EXPECT_FALSE(large.SaveResponseToFile(Home() + "/no/such/folder/x.bin"));
}

TEST(HttpClient, APeerThatNeverAnswersTimesOut)
{
    // Accepted by the kernel's backlog, never read or answered.
    int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    ASSERT_GE(fd, 0);
    // Zeroed, so the port is 0 and bind picks a free one; getsockname below tells which.
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ASSERT_EQ(::bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr), 0);
    ASSERT_EQ(::listen(fd, 4), 0);
    socklen_t len = sizeof addr;
    ::getsockname(fd, reinterpret_cast<sockaddr*>(&addr), &len);

    tw::CHttpClient client("http://127.0.0.1:" + std::to_string(ntohs(addr.sin_port)) + "/");
    client.SetTimeouts(500ms, 700ms);
    const auto start = std::chrono::steady_clock::now();
    EXPECT_FALSE(client.SendHttpRequest());
    // The limits are far below 5 s, which leaves room for a slow machine yet still catches a wait
    // without end.
    EXPECT_LT(std::chrono::steady_clock::now() - start, 5s);
    EXPECT_EQ(client.GetErrorCode(), 28); // the transfer library's "operation timed out"
    EXPECT_TRUE(client.GetResponseStatusCode().empty());
    ::close(fd);
}

TEST(HttpClient, OnlyWebSchemesAreSpoken)
{
    // The file URL names a file that normally exists, so a client that did speak that scheme would
    // succeed and be noticed here.
    for (const char* url : {"file:///etc/passwd", "ftp://127.0.0.1/", "gopher://127.0.0.1/"}) {
        tw::CHttpClient client(url);
        EXPECT_FALSE(client.SendHttpRequest()) << url;
        EXPECT_NE(client.GetErrorCode(), 0) << url;
        EXPECT_TRUE(client.GetResponseContent().empty()) << url;
    }
}

TEST(HttpClient, UrlEncodeEscapesEverythingButUnreservedCharacters)
{
    EXPECT_EQ(tw::UrlEncode("demo"), "demo");
    // A space becomes %20, not a plus sign, and the separators & = / ? # are escaped, so a value
    // cannot add a parameter or change the path. Dots stay as they are.
    EXPECT_EQ(tw::UrlEncode("a b&page=x/../?#"), "a%20b%26page%3Dx%2F..%2F%3F%23");
    EXPECT_EQ(tw::UrlEncode("A-z_0.9~"), "A-z_0.9~");
    EXPECT_EQ(tw::UrlEncode(""), "");
}

} // namespace
