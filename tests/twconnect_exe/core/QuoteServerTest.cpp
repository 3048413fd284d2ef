// The quote link against a raw loopback peer that plays the server byte by
// byte: text phase, the binary switch, frames and their faults, system and
// control lines, commands and the link's life.
#include "tests/twconnect_exe/core/QuoteLinkTestSupport.h"

#include "tests/support/LoopbackPeer.h"
#include "tests/support/Process.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <lz4.h>
#include <zlib.h>

#include <gtest/gtest.h>

#include <map>
#include <thread>
#include <utility>

namespace {

using namespace qltest;
using tw::CQuoteServer;

using RawPeer = twtest::LoopbackPeer;

std::string RawFrame(int length, int type, std::string_view body)
{
    std::string frame;
    frame.push_back(static_cast<char>(length & 0xFF));
    frame.push_back(static_cast<char>((length >> 8) & 0xFF));
    frame.push_back(static_cast<char>(type));
    frame.append(body);
    return frame;
}

// A frame whose length field is right for its body.
std::string BadFrame(int type, std::string_view body)
{
    return RawFrame(static_cast<int>(body.size() + 3), type, body);
}

std::string Frame(int type, std::string_view payload)
{
    std::string body;
    if (type == 1) {
        uLongf size = compressBound(static_cast<uLong>(payload.size()));
        body.resize(size);
        compress(reinterpret_cast<Bytef*>(body.data()), &size, reinterpret_cast<const Bytef*>(payload.data()),
                 static_cast<uLong>(payload.size()));
        body.resize(size);
    } else if (type == 3) {
        body.resize(static_cast<size_t>(LZ4_compressBound(static_cast<int>(payload.size()))));
        const int n = LZ4_compress_default(payload.data(), body.data(), static_cast<int>(payload.size()),
                                           static_cast<int>(body.size()));
        body.resize(static_cast<size_t>(n));
    } else {
        body = payload;
    }
    return RawFrame(static_cast<int>(body.size() + 3), type, body);
}


const std::string kSwitch = "S,BINARY_HEADER1,COMPRESSION_TYPE1";

class QuoteLinkTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_NE(peer.Port(), 0);
        tw::sQuoteServerHooks hooks;
        hooks.GetServerLoginString = [](int kind) {
            return kind == tw::kServerLevel1 ? std::string("LACC1,,SECRET1,6.2,") : std::string("LACC2,,SECRET2,6.2,");
        };
        hooks.OnServerToken = [this](const std::string& token) { tokens.push_back(token); };
        hooks.StoreServerAddress = [this](const std::string& host, int port, int kind) {
            addresses.push_back(host + ":" + std::to_string(port) + "/" + std::to_string(kind));
        };
        hooks.PostToMainWindow = [this](uint32_t message, uintptr_t wParam) { posts.emplace_back(message, wParam); };
        link.SetHooks(hooks);
        link.AddObserver(&observer);
    }

    // Connects the link and takes the peer's end; returns what the link sent first.
    std::string Open()
    {
        const int before = observer.connected;
        link.Connect("127.0.0.1", static_cast<unsigned>(peer.Port()));
        EXPECT_TRUE(PumpUntil(loop, link, [&] { return observer.connected > before; }));
        EXPECT_TRUE(peer.Accept());
        std::string sent;
        PumpUntil(loop, link, [&] {
            sent += peer.ReadAvailable();
            return sent.ends_with("son\n");
        });
        return sent;
    }

    // Writes bytes as the server and lets the link read them once.
    void Serve(std::string_view bytes)
    {
        peer.Write(bytes);
        link.ReceivePending();
    }

    // Opens and switches to frames; the observer's record starts empty.
    void OpenStreaming()
    {
        Open();
        Serve(kSwitch + "\n");
        ASSERT_EQ(link.GetMode(), CQuoteServer::kModeBinary);
        observer.seen.clear();
    }

    bool Closed()
    {
        return PumpUntil(loop, link, [&] { return link.GetStatus() == tw::CSocketStats::kNotConnected; }, 2s);
    }

    LogCapture logs; // before the link, so its log facades find the loggers
    tw::CEventLoop loop;
    CQuoteServer link;
    RecordingObserver observer{link};
    RawPeer peer;
    std::vector<std::string> tokens;
    std::vector<std::string> addresses;
    std::vector<std::pair<uint32_t, uintptr_t>> posts;
};

TEST_F(QuoteLinkTest, ACommandLeftFromBeforeTheConnectNeverGoesOutAheadOfTheLogin)
{
    // Queued while there was no connection (a local client left meanwhile).
    link.SendCommand("N");
    ASSERT_GT(link.GetPendingSendSize(), 0u);
    link.Connect("127.0.0.1", static_cast<unsigned>(peer.Port()));
    // Polls before the connect notification: on loopback the connection is
    // already usable, but the server must read the login first.
    link.ReceivePending();
    link.ReceivePending();
    ASSERT_TRUE(PumpUntil(loop, link, [&] { return observer.connected > 0; }));
    ASSERT_TRUE(peer.Accept());
    std::string sent;
    PumpUntil(loop, link, [&] {
        sent += peer.ReadAvailable();
        return sent.ends_with("son\n");
    });
    EXPECT_EQ(sent, "LACC1,,SECRET1,6.2,\nN\naALL\neLZ4\nson\n");
}

TEST_F(QuoteLinkTest, ConnectSendsTheOpeningCommandsAndTextLinesReachTheObserver)
{
    EXPECT_EQ(link.GetMode(), CQuoteServer::kModeNone);
    EXPECT_EQ(Open(), "LACC1,,SECRET1,6.2,\nN\naALL\neLZ4\nson\n");
    EXPECT_EQ(link.GetStatus(), "Connected");
    EXPECT_EQ(link.GetMode(), CQuoteServer::kModeText);
    EXPECT_TRUE(logs.Has("Cleared QuoteServer Send Buffer"));
    EXPECT_FALSE(logs.Has("SECRET1")) << "the login string carries the account's token";

    // Lines end at CR or LF; one-character lines are skipped entirely.
    Serve("S,TOKEN,TK42\r\nS,1,LOGIN ACCEPTED\r\nK\r\nS\nT,20240415,10:00:00\n\r\nS,2,");
    EXPECT_EQ(observer.Lines(), (std::vector<std::string>{"S,TOKEN,TK42", "S,1,LOGIN ACCEPTED", "T,20240415,10:00:00"}));
    EXPECT_EQ(link.GetStats()->MessagesReceived.Value, 3);
    EXPECT_EQ(tokens, std::vector<std::string>{"TK42"});
    EXPECT_EQ(link.GetStatus(), "Connected") << "a lone 'K' is no control line";

    Serve("PARTIAL\r\n"); // completes the held "S,2,"
    EXPECT_EQ(observer.seen.back().line, "S,2,PARTIAL");
    EXPECT_EQ(link.GetLastSequenceNumber(), 2u);
}

TEST_F(QuoteLinkTest, ServerAddressLinesStoreKnownKindsButNeverTheLoginServer)
{
    Open();
    Serve("S,SERVER,SYM,10.1.2.3:5001\r\n"
          "S,SERVER,MBO,127.0.0.1:9201\r\n"
          "S,SERVER,QS,10.0.0.1:1\r\n"
          "S,SERVER,XYZ,10.0.0.1:2\r\n"
          "S,SERVER,LOG,6.6.6.6:80\r\n"
          "S,SERVER,CHS,10.0.0.1:notaport\r\n"
          "S,SERVER,NSV,:80\r\n"
          "S,SERVER,OPT,10.0.0.9:70000\r\n");
    EXPECT_EQ(addresses, (std::vector<std::string>{"10.1.2.3:5001/5", "127.0.0.1:9201/16"}));
    EXPECT_TRUE(logs.Has("Ignored a login server address sent by the quote server."));
    EXPECT_EQ(logs.Count("Ignored a malformed server address line"), 3u);
    EXPECT_EQ(observer.seen.size(), 8u) << "every 'S' line still reaches the observers";
}

TEST_F(QuoteLinkTest, SequenceNumbersWarnOnGapsOnly)
{
    Open();
    struct sStep {
        const char* line;
        uint64_t last;      // the link's last sequence number afterwards
        const char* warning; // expected new warning, or nullptr
    };
    const sStep steps[] = {
        {"S,1,", 1, nullptr},
        {"S,2,HELLO", 2, nullptr},
        {"S,57,", 57, "Expected sequence number 3 got 57."},
        {"S,1,", 1, nullptr},   // the server starts again
        {"S,14,", 14, nullptr}, // always accepted
        {"S,16,", 16, "Expected sequence number 15 got 16."},
        {"S,0,", 16, nullptr},
        {"S,KEY,58213", 16, nullptr},
        {"S,4294967295,", 16, nullptr},
        {"S,17,", 17, nullptr},
        {"S,99999999999999999999999,", std::numeric_limits<uint64_t>::max(), "Expected sequence number 18 got"},
    };
    size_t warnings = 0;
    for (const auto& step : steps) {
        Serve(std::string(step.line) + "\r\n");
        EXPECT_EQ(link.GetLastSequenceNumber(), step.last) << step.line;
        const size_t now = logs.Count("Possible loss of data from server to local machine.");
        if (step.warning) {
            ++warnings;
            EXPECT_TRUE(logs.Has(step.warning)) << step.line;
        }
        EXPECT_EQ(now, warnings) << step.line;
    }
    EXPECT_TRUE(logs.Has("L1Error")) << "a level 1 link warns under L1Error";
}

// The switch line's terminator, as a server may send it, and how the bytes
// after it arrive: the frame that follows must decode whole either way.
TEST_F(QuoteLinkTest, SwitchLineTerminatorsNeverLeakIntoTheFirstFrame)
{
    struct sCase {
        const char* name;
        std::vector<std::string> reads; // written and read one after the other
    };
    const std::string frame = Frame(0, "S,2,\r\nT,20240415,10:00:01\r\n");
    const std::vector<sCase> cases = {
        {"LF", {"S,1,A\r\n" + kSwitch + "\n" + frame}},
        {"CR LF", {"S,1,A\r\n" + kSwitch + "\r\n" + frame}},
        {"CR LF split after CR", {"S,1,A\r\n" + kSwitch + "\r", "\n" + frame}},
        {"CR alone", {"S,1,A\r\n" + kSwitch + "\r" + frame}},
        {"LF, frame in a later read", {"S,1,A\r\n" + kSwitch + "\n", frame}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        observer.seen.clear();
        observer.streamStarts = 0;
        Open();
        for (const auto& bytes : c.reads) {
            Serve(bytes);
        }
        EXPECT_EQ(observer.streamStarts, 1);
        EXPECT_EQ(observer.Lines(), (std::vector<std::string>{"S,1,A", kSwitch, "S,2,", "T,20240415,10:00:01"}));
        EXPECT_EQ(link.GetStatus(), "Connected");
        link.Disconnect();
    }
    EXPECT_FALSE(logs.Has("decoding error"));
}

TEST_F(QuoteLinkTest, EveryCompressionKindYieldsTheSameLinesWhereverTheReadsSplit)
{
    const std::string payload = "S,1,\r\nT,20240415,10:00:01\r\nN,TWN,1,KRNX,Kernex results\r\nS,SYMBOL LIMIT REACHED,X\r\n";
    const std::vector<std::string> expected = {"S,1,", "T,20240415,10:00:01", "N,TWN,1,KRNX,Kernex results",
                                               "S,SYMBOL LIMIT REACHED,X"};
    OpenStreaming();
    for (int type : {0, 1, 3}) {
        const std::string frame = Frame(type, payload);
        for (size_t split : {size_t{0}, size_t{1}, size_t{2}, size_t{3}, frame.size() / 2, frame.size() - 1}) {
            SCOPED_TRACE("type " + std::to_string(type) + " split " + std::to_string(split));
            observer.seen.clear();
            if (split > 0) {
                Serve(frame.substr(0, split));
                EXPECT_TRUE(observer.seen.empty()) << "an incomplete frame waits";
            }
            Serve(frame.substr(split));
            EXPECT_EQ(observer.Lines(), expected);
        }
    }
    // Several frames of mixed kinds in one read.
    observer.seen.clear();
    Serve(Frame(3, "T,a\r\n") + Frame(0, "T,b\r\n") + Frame(1, "T,c\r\n"));
    EXPECT_EQ(observer.Lines(), (std::vector<std::string>{"T,a", "T,b", "T,c"}));
    EXPECT_EQ(link.GetStatus(), "Connected");
}

TEST_F(QuoteLinkTest, LinesNeverContinueFromOneFrameIntoTheNext)
{
    OpenStreaming();
    Serve(Frame(0, "T,a\r\nT,b") + Frame(3, "T,c\r\nZ") + Frame(0, "") + Frame(1, "\r\n\r\nT,d\n"));
    EXPECT_EQ(observer.Lines(), (std::vector<std::string>{"T,a", "T,c", "T,d"}));
}

// A frame whose only update line is its last line, with no whole frame
// after it in the read, has that line announced as the read's last (what
// it queues may leave at once); a frame with more update lines or a line
// after its update, or one that another whole frame follows in the read,
// has none, so their lines still go out together at the read's end.
TEST_F(QuoteLinkTest, OnlyTheLastUpdateLineOfAReadIsAnnouncedAsItsLast)
{
    OpenStreaming();
    // The records exist from here on (the hint is for lines of known records).
    Serve(Frame(0, "U,1|KRNXf2,b1234a1236\r\nU,1|ZULUf2,b1234a1236\r\n"));
    const std::string one = "U,1|KRNXb1235\r\n";
    const std::string other = "U,1|ZULUb1236\r\n";
    const std::string time = "T,20240415,10:00:01\r\n";
    struct Case {
        const char* name;
        std::string bytes;
        std::vector<std::string> hints;
    };
    const Case cases[] = {
        {"one update line", Frame(0, one), {"0:KRNX"}},
        {"compressed", Frame(3, one), {"0:KRNX"}},
        {"a time line before the update", Frame(0, time + one), {"0:KRNX"}},
        {"a time line after the update", Frame(0, one + time), {}},
        {"two update lines", Frame(0, one + other), {}},
        {"two frames of one line", Frame(0, one) + Frame(0, other), {"1:ZULU"}},
        {"a line of an unknown symbol", Frame(0, "U,1|NEWSb1\r\n"), {}},
        // Last: the incomplete frame stays held.
        {"an incomplete frame after it", Frame(0, one) + Frame(0, other).substr(0, 5), {"0:KRNX"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        observer.seen.clear();
        observer.lastLineHints.clear();
        Serve(c.bytes);
        EXPECT_EQ(observer.lastLineHints, c.hints);
        EXPECT_FALSE(observer.seen.empty());
    }
}

// Every CR and every LF ends a line, runs of them end empty lines, lines
// shorter than two bytes are passed over, and the bytes after the last line
// end of a frame are dropped: the same lines as a byte-by-byte split, for
// line lengths around the splitter's 16- and 32-byte steps.
TEST_F(QuoteLinkTest, FramesSplitIntoTheLinesOfAByteByByteSplit)
{
    std::string payload;
    const char* const ends[] = {"\r\n", "\n", "\r", "\n\r", "\r\r\n", "\n\n\n"};
    size_t e = 0;
    for (size_t length : {1, 2, 3, 14, 15, 16, 17, 30, 31, 32, 33, 34, 63, 64, 65, 97, 128}) {
        std::string line = "T,";
        for (size_t i = line.size(); i < length; ++i) {
            line.push_back(i % 7 == 0 ? '\x8d' : static_cast<char>('a' + i % 26));
        }
        payload += line.substr(0, length) + ends[e++ % std::size(ends)];
    }
    payload += "T,tail without an end";
    std::vector<std::pair<std::string, size_t>> expected; // each line and where its end is
    size_t start = 0;
    for (size_t i = 0; i < payload.size(); ++i) {
        if (payload[i] == '\r' || payload[i] == '\n') {
            if (i - start >= 2) {
                expected.emplace_back(payload.substr(start, i - start), i);
            }
            start = i + 1;
        }
    }
    ASSERT_EQ(expected.size(), 16u);
    OpenStreaming();
    for (int type : {0, 3}) {
        for (size_t cut = payload.size() - 30; cut <= payload.size(); ++cut) {
            SCOPED_TRACE("type " + std::to_string(type) + " frame of " + std::to_string(cut) + " bytes");
            observer.seen.clear();
            Serve(Frame(type, payload.substr(0, cut)));
            std::vector<std::string> wanted;
            for (const auto& [line, end] : expected) {
                if (end < cut) {
                    wanted.push_back(line);
                }
            }
            EXPECT_EQ(observer.Lines(), wanted);
        }
    }
    EXPECT_EQ(link.GetStatus(), "Connected");
}

// A backlog of several reads' worth is taken kMaxReadSize bytes at a time
// at most, and its frames, cut anywhere by those reads, yield every line in
// order.
TEST_F(QuoteLinkTest, ABacklogIsReadAPieceAtATimeAndLosesNoLine)
{
    OpenStreaming();
    std::string bytes;
    std::vector<std::string> expected;
    for (int i = 0; bytes.size() < 3 * CQuoteServer::kMaxReadSize; ++i) {
        std::string payload;
        for (int j = 0; j <= i % 7; ++j) {
            expected.push_back("T," + std::to_string(i) + "," + std::to_string(j) + std::string(i % 61, 'x'));
            payload += expected.back() + "\r\n";
        }
        bytes += Frame(i % 3 == 0 ? 3 : 0, payload);
    }
    const int fd = peer.Fd();
    std::thread writer([&] { ::send(fd, bytes.data(), bytes.size(), MSG_NOSIGNAL); });
    const auto deadline = std::chrono::steady_clock::now() + 20s;
    int64_t received = link.GetBytesReceived();
    int64_t largest = 0;
    // One read per call; the loop is not pumped, so no notification reads in between.
    while (observer.seen.size() < expected.size() && std::chrono::steady_clock::now() < deadline) {
        link.ReceivePending();
        largest = std::max(largest, link.GetBytesReceived() - received);
        received = link.GetBytesReceived();
    }
    writer.join();
    EXPECT_LE(largest, CQuoteServer::kMaxReadSize);
    EXPECT_EQ(observer.Lines(), expected);
    EXPECT_EQ(link.GetStatus(), "Connected");
}

// A frame that cannot be decoded ends the connection: what follows it is
// never read as lines.
TEST_F(QuoteLinkTest, UndecodableFramesCloseTheLink)
{
    std::string tooBig(70000, 'x');
    const std::string good = Frame(0, "T,after\r\n") + "T,text after\r\n";
    const std::vector<std::pair<std::string, std::string>> cases = {
        {RawFrame(2, 0, "") + good, "Server Data decoding error: type:0 size:2"},
        {RawFrame(0, 3, "") + good, "Server Data decoding error: type:3 size:0"},
        {BadFrame(2, "T,x\r\n") + good, "Server Data decoding error: type:2 size:8"},
        {BadFrame(1, "garbage") + good, "Uncompress ERROR:"},
        {BadFrame(3, "\xff\xff\xff\xff\xff\xff") + good,
         "Uncompress ERROR:Unable to decompress server message.  Compression Type:3, Error Code:"},
        {Frame(1, tooBig) + good, "Uncompress ERROR:There was not enough room in the output buffer to uncompress!"},
    };
    for (const auto& [bytes, message] : cases) {
        SCOPED_TRACE(message);
        OpenStreaming();
        observer.disconnected = 0;
        Serve(Frame(0, "T,before\r\n") + bytes);
        EXPECT_TRUE(Closed());
        EXPECT_EQ(observer.Lines(), std::vector<std::string>{"T,before"});
        EXPECT_EQ(observer.disconnected, 1);
        EXPECT_TRUE(logs.Has(message));
        PumpFor(loop, link, 20ms);
        EXPECT_EQ(observer.Lines(), std::vector<std::string>{"T,before"});
    }
    EXPECT_EQ(logs.Count("Closing the quote server connection after a decoding error."), cases.size());
}

// Observers hear once per read that its lines are all processed (the
// client ports then send what the lines queued): after the read's last
// line, for text lines and frames alike, and not for a read that completed
// no line or ended in a control line that closes the link.
TEST_F(QuoteLinkTest, ObserversHearTheEndOfEveryReadThatProcessedLines)
{
    Open();
    Serve("S,1,ONE\nS,2,TWO\nS,3,");
    EXPECT_EQ(observer.readEnds, std::vector<size_t>{2});
    Serve("THR"); // no line completed
    EXPECT_EQ(observer.readEnds, std::vector<size_t>{2});
    Serve("EE\n" + kSwitch + "\n");
    EXPECT_EQ(observer.readEnds, (std::vector<size_t>{2, 4}));
    observer.readEnds.clear();
    observer.seen.clear();
    Serve(Frame(3, "T,20240415,10:00:00\r\nS,4,FOUR\r\n") + Frame(0, "S,5,FIVE\r\n"));
    EXPECT_EQ(observer.readEnds, std::vector<size_t>{3});
    Serve(Frame(0, "K,multi\r\n"));
    EXPECT_TRUE(Closed());
    EXPECT_EQ(observer.readEnds, std::vector<size_t>{3}) << "a closing control line ends no read";
}

TEST_F(QuoteLinkTest, ControlLinesCloseTheLinkAndTellTheMainWindow)
{
    struct sCase {
        const char* line;
        std::vector<std::pair<uint32_t, uintptr_t>> posts;
        const char* log;
    };
    const std::vector<sCase> cases = {
        {"K,multi", {{tw::WM_FEED_NOT_AUTHORIZED, 0}}, "Please verify that you are only connecting from one machine"},
        {"K,relogin", {{tw::WM_STOP_FEED, 0}, {tw::WM_START_FEED, 0}}, "Received relogin request from the server."},
        {"K,whatever", {}, nullptr},
        {"K,notauthorized", {}, "The user is not authorized for this action."},
        {"K,multi", {{tw::WM_FEED_NOT_AUTHORIZED, 1}}, nullptr}, // after "K,notauthorized"
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.line);
        OpenStreaming();
        posts.clear();
        observer.disconnected = 0;
        Serve(Frame(3, std::string(c.line) + "\r\nT,not read\r\n") + Frame(0, "T,nor this\r\n"));
        EXPECT_TRUE(Closed());
        EXPECT_EQ(observer.Lines(), std::vector<std::string>{c.line}) << "observers see the 'K' line, nothing after";
        EXPECT_EQ(observer.disconnected, 1);
        EXPECT_EQ(posts, c.posts);
        if (c.log) {
            EXPECT_TRUE(logs.Has(c.log));
        }
    }
    EXPECT_TRUE(link.IsNotAuthorized());
    EXPECT_TRUE(logs.Has("Level 1 socket closed"));
}

TEST_F(QuoteLinkTest, QuietLinesRunTheirInnerLineFirst)
{
    OpenStreaming();
    Serve(Frame(0, "-U,1|KRNXf2,b1234a1236\r\n--T,x\r\n-T\r\n"));
    ASSERT_EQ(observer.seen.size(), 5u);
    EXPECT_EQ(observer.seen[0].line, "U,1|KRNXf2,b1234a1236");
    EXPECT_TRUE(observer.seen[0].quiet);
    EXPECT_EQ(observer.seen[0].symbol, "KRNX");
    EXPECT_EQ(observer.seen[1].line, "-U,1|KRNXf2,b1234a1236");
    EXPECT_FALSE(observer.seen[1].quiet);
    EXPECT_EQ(observer.seen[1].letter, '-');
    EXPECT_EQ(observer.seen[1].symbol, "");
    // A quiet line is unwrapped once only.
    EXPECT_EQ(observer.seen[2].line, "-T,x");
    EXPECT_TRUE(observer.seen[2].quiet);
    EXPECT_EQ(observer.seen[3].line, "--T,x");
    EXPECT_EQ(observer.seen[4].line, "-T");
    EXPECT_FALSE(observer.seen[4].quiet) << "an inner line of one character is skipped";

    const tw::sSymbolData* record = link.FindSymbolNoCreate("KRNX");
    ASSERT_NE(record, nullptr);
    EXPECT_DOUBLE_EQ(record->MarketData.Bid.Price.GetValue(), 12.34);
    EXPECT_TRUE(record->MarketData.UpdatedFields.empty()) << "the line was ended on the record";
}

TEST_F(QuoteLinkTest, CommandsGoOutAsLinesAndSymbolsCannotSmuggleCommands)
{
    Open();
    link.SendWatch("KRNX");
    link.SendRegionalWatch("HBRL");
    link.SendMarketMakerWatch("VTRA");
    link.SendUnwatch("GLDM");
    link.SendWatch("");
    link.SendWatch("EVIL\nx");
    link.SendUnwatch("BAD\r");
    link.ZuvuOn();
    link.ZuvuOff();
    std::string sent;
    PumpUntil(loop, link, [&] {
        sent += peer.ReadAvailable();
        return sent.ends_with("N\n");
    });
    EXPECT_EQ(sent, "wKRNX\ngHBRL\nmVTRA\nrGLDM\nn\nN\n");
    EXPECT_EQ(logs.Count("Refused to send a symbol holding a line end"), 2u);
    EXPECT_EQ(link.GetStats()->MessagesSent.Value, 5 + 6) << "five opening commands, six here";
}

TEST_F(QuoteLinkTest, HeldSymbolCommandsLeaveTogetherWithTheSameBytesInOrder)
{
    using Step = std::function<void(CQuoteServer&)>;
    const auto hold = [](CQuoteServer& l) { l.HoldSymbolCommands(); };
    const auto release = [](CQuoteServer& l) { l.ReleaseSymbolCommands(); };
    const auto watch = [](std::string s) { return [s](CQuoteServer& l) { l.SendWatch(s); }; };
    struct Case {
        const char* name;
        std::vector<Step> steps;
        size_t pendingBeforeLastStep; // bytes held when the last step runs
        std::string sent;
    };
    const std::vector<Case> cases = {
        {"every symbol command waits for the release",
         {hold, watch("KRNX"), [](CQuoteServer& l) { l.SendUnwatch("GLDM"); },
          [](CQuoteServer& l) { l.SendRegionalWatch("HBRL"); }, [](CQuoteServer& l) { l.SendMarketMakerWatch("VTRA"); },
          release},
         24, "wKRNX\nrGLDM\ngHBRL\nmVTRA\n"},
        {"another command sends the held ones first",
         {hold, watch("KRNX"), [](CQuoteServer& l) { l.ZuvuOn(); }, watch("HBRL"), release},
         6, "wKRNX\nn\nwHBRL\n"},
        {"holds nest: only the last release sends",
         {hold, hold, watch("KRNX"), release, watch("HBRL"), release},
         12, "wKRNX\nwHBRL\n"},
        {"a refused symbol is refused while held too",
         {hold, watch("EVIL\nx"), watch("KRNX"), release},
         6, "wKRNX\n"},
        {"a release without a hold changes nothing",
         {release, watch("KRNX")},
         0, "wKRNX\n"},
    };
    Open(); // the cases run one after another on one connection
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const int64_t messagesBefore = link.GetStats()->MessagesSent.Value;
        for (size_t i = 0; i < c.steps.size(); ++i) {
            if (i + 1 == c.steps.size()) {
                EXPECT_EQ(link.GetPendingSendSize(), c.pendingBeforeLastStep);
            }
            c.steps[i](link);
        }
        EXPECT_EQ(link.GetPendingSendSize(), 0u);
        std::string sent;
        PumpUntil(loop, link, [&] {
            sent += peer.ReadAvailable();
            return sent.size() >= c.sent.size();
        });
        EXPECT_EQ(sent, c.sent);
        EXPECT_EQ(link.GetStats()->MessagesSent.Value - messagesBefore,
                  static_cast<int64_t>(std::count(c.sent.begin(), c.sent.end(), '\n')));
        link.ReleaseSymbolCommands(); // a case that failed midway leaves no hold behind
        link.ReleaseSymbolCommands();
    }
}

TEST_F(QuoteLinkTest, UnwatchDeletesTheRecordEvenWhileItsLineIsHandedOn)
{
    OpenStreaming();
    Serve(Frame(0, "U,1|KRNXf2,b1234\r\nU,1|HBRLf2,b4215\r\n"));
    ASSERT_NE(link.FindSymbolNoCreate("KRNX"), nullptr);
    link.SendUnwatch("KRNX");
    EXPECT_EQ(link.FindSymbolNoCreate("KRNX"), nullptr);

    // As a manager does when a line comes for a symbol nobody watches.
    observer.onMessage = [&](tw::sQuoteServerMessage& message) {
        if (message.Record && message.Record->KeyData.Symbol == "HBRL") {
            link.SendUnwatch("HBRL");
        }
    };
    Serve(Frame(0, "U,1|HBRLf2,b4216\r\nT,next\r\n"));
    EXPECT_EQ(link.FindSymbolNoCreate("HBRL"), nullptr);
    EXPECT_EQ(observer.seen.back().line, "T,next");
    EXPECT_EQ(link.GetSymbolCount(), 0u);
}

TEST_F(QuoteLinkTest, CommandsTheSocketCannotTakeGoOutLaterInOrder)
{
    Open();
    // The peer reads nothing until the socket buffers are full.
    const std::string symbol(60000, 'A');
    int commands = 0;
    while (link.GetPendingSendSize() == 0 && commands < 1000) {
        link.SendWatch(symbol);
        ++commands;
    }
    ASSERT_GT(link.GetPendingSendSize(), 0u);
    link.SendWatch("AAA");
    link.SendWatch("BBB");
    std::string received;
    const size_t expectedSize = static_cast<size_t>(commands) * (symbol.size() + 2) + 10;
    ASSERT_TRUE(PumpUntil(loop, link, [&] {
        received += peer.ReadAvailable();
        return received.size() >= expectedSize;
    }));
    EXPECT_EQ(link.GetPendingSendSize(), 0u);
    EXPECT_EQ(received.size(), expectedSize);
    EXPECT_TRUE(received.ends_with("\nwAAA\nwBBB\n"));
    EXPECT_EQ(link.GetBytesSent(), static_cast<int64_t>(expectedSize + std::string("LACC1,,SECRET1,6.2,\nN\naALL\neLZ4\nson\n").size()));
}

TEST_F(QuoteLinkTest, AServerThatStopsReadingCommandsIsCutOff)
{
    Open();
    const std::string command(1 << 20, 'A');
    int commands = 0;
    while (link.GetStatus() == "Connected" && commands < 200) {
        link.SendCommand(command);
        ++commands;
    }
    EXPECT_EQ(link.GetStatus(), "Not Connected");
    EXPECT_LE(link.GetPendingSendSize(), CQuoteServer::kMaxPendingSend);
    EXPECT_TRUE(logs.Has("Quote server is not taking commands"));
    EXPECT_EQ(observer.disconnected, 1);

    // While not connected, commands wait (for nothing: a connect clears
    // them) only up to the same limit.
    for (int i = 0; i < 8; ++i) {
        link.SendCommand(command);
    }
    EXPECT_LE(link.GetPendingSendSize(), CQuoteServer::kMaxPendingSend);
    EXPECT_TRUE(logs.Has("Command dropped: not connected"));
    Open();
    EXPECT_EQ(link.GetPendingSendSize(), 0u);
}

TEST_F(QuoteLinkTest, AnEndlessTextLineClosesTheLink)
{
    Open();
    // More than the receive buffer holds, without a line end; written from
    // another thread as the link reads.
    const std::string chunk(1 << 20, 'A');
    const int fd = peer.Fd();
    std::thread writer([&] {
        for (int i = 0; i < 9; ++i) {
            if (::send(fd, chunk.data(), chunk.size(), MSG_NOSIGNAL) < 0) {
                break; // the link closed
            }
        }
    });
    const bool closed = PumpUntil(loop, link, [&] { return observer.disconnected == 1; }, 20s);
    ::shutdown(fd, SHUT_RDWR); // wakes the writer should it still wait
    writer.join();
    peer.CloseConnection();
    EXPECT_TRUE(closed);
    EXPECT_TRUE(logs.Has("Server line longer than"));
    EXPECT_TRUE(observer.seen.empty());
}

TEST_F(QuoteLinkTest, ClearingTheRecordsDuringALineIsSafe)
{
    OpenStreaming();
    observer.onMessage = [&](tw::sQuoteServerMessage& message) {
        if (message.Record) {
            link.ClearSymbols();
        }
    };
    Serve(Frame(0, "U,1|KRNXf2,b1234\r\nT,next\r\n"));
    EXPECT_EQ(link.GetSymbolCount(), 0u);
    EXPECT_EQ(observer.Lines(), (std::vector<std::string>{"U,1|KRNXf2,b1234", "T,next"}));
}

TEST_F(QuoteLinkTest, PeerCloseDeliversWhatCameBeforeAndTellsObserversOnce)
{
    OpenStreaming();
    peer.Write(Frame(0, "T,last words\r\n"));
    peer.CloseConnection();
    ASSERT_TRUE(Closed());
    EXPECT_EQ(observer.Lines(), std::vector<std::string>{"T,last words"});
    EXPECT_EQ(observer.disconnected, 1);
    PumpFor(loop, link, 30ms);
    EXPECT_EQ(observer.disconnected, 1);
    EXPECT_LE(logs.Count("Unable to read from server."), 1u);

    // The link connects again in text mode with a fresh sequence.
    Open();
    EXPECT_EQ(link.GetMode(), CQuoteServer::kModeText);
    EXPECT_EQ(link.GetLastSequenceNumber(), 0u);
    Serve("S,1,\r\n");
    EXPECT_FALSE(logs.Has("Expected sequence number"));
}

TEST_F(QuoteLinkTest, DisconnectSendsXAndCloses)
{
    OpenStreaming();
    link.Disconnect();
    EXPECT_EQ(link.GetStatus(), "Not Connected");
    EXPECT_EQ(observer.disconnected, 1);
    std::string sent;
    PumpUntil(loop, link, [&] {
        sent += peer.ReadAvailable();
        return sent == "x\n";
    }, 1s);
    EXPECT_EQ(sent, "x\n");
    link.Disconnect(); // nothing more
    EXPECT_EQ(observer.disconnected, 1);
}

TEST_F(QuoteLinkTest, RefusedConnectIsReportedAndTheLinkCanTryAgain)
{
    const unsigned deadPort = static_cast<unsigned>(twtest::FreePort());
    link.Connect("127.0.0.1", deadPort);
    ASSERT_TRUE(PumpUntil(loop, link, [&] { return observer.disconnected == 1; }));
    EXPECT_TRUE(logs.Has("Socket error code received for quote server connection: 10061"));
    EXPECT_EQ(observer.connected, 0);
    EXPECT_EQ(link.GetStatus(), "Not Connected");

    EXPECT_EQ(Open(), "LACC1,,SECRET1,6.2,\nN\naALL\neLZ4\nson\n");
    EXPECT_EQ(link.GetStatus(), "Connected");
}

TEST_F(QuoteLinkTest, TheLevel2LinkOpensWithItsOwnCommandsAndLogsUnderL2Error)
{
    CQuoteServer depth;
    RecordingObserver depthObserver(depth, true);
    tw::sQuoteServerHooks hooks;
    hooks.GetServerLoginString = [](int kind) { return "L" + std::to_string(kind); };
    depth.SetHooks(hooks);
    depth.AddObserver(&depthObserver);
    depth.Connect("127.0.0.1", static_cast<unsigned>(peer.Port()));
    ASSERT_TRUE(PumpUntil(loop, depth, [&] { return depthObserver.connected == 1; }));
    ASSERT_TRUE(peer.Accept());
    std::string sent;
    PumpUntil(loop, depth, [&] {
        sent += peer.ReadAvailable();
        return sent.ends_with("son\n");
    });
    EXPECT_EQ(sent, "L16\ncL2\nN\neLZ4\nson\n");
    EXPECT_TRUE(depth.IsLevel2());
    peer.Write("S,5,\r\n");
    depth.ReceivePending();
    EXPECT_TRUE(logs.Has("L2Error"));
    peer.CloseConnection();
    ASSERT_TRUE(PumpUntil(loop, depth, [&] { return depthObserver.disconnected == 1; }));
    EXPECT_TRUE(logs.Has("Level 2 socket closed"));
}

} // namespace
