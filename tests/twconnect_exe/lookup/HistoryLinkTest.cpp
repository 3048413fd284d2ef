// The history server link: the binary messages sent, and the decoding of
// the reply stream (frames, zlib blocks, data, error and end records) into
// the client's reply, against a scripted history server on loopback.
#include <gtest/gtest.h>

#include <climits>
#include <cstdio>

#include "tests/twconnect_exe/lookup/HistoryTestSupport.h"
#include "tests/twconnect_exe/lookup/LookupTestSupport.h"
#include "twconnect_exe/lookup/HistoryLookupClientCurrent.h"
#include "twconnect_exe/lookup/HistoryLookupServer.h"
#include "twconnect_exe/lookup/HistoryWire.h"
#include "tests/support/Wait.h"

namespace {

using namespace std::chrono_literals;
using namespace twtest;

// A tick record with every field the 6.2 line prints.
Bytes Tick(int second, uint32_t micros, int32_t last, uint32_t tickId)
{
    return DataRecord(FDate(2024, 3, 15) + FTickTime(9, 30, second, micros) + FByte(3, 2) + F32(4, static_cast<uint32_t>(last)) +
                      F32(5, 100) + F64(35, 123456789012ULL) + F32(7, static_cast<uint32_t>(last - 1)) +
                      F32(9, static_cast<uint32_t>(last + 1)) + F32(6, tickId) + FByte(18, 'C') + FByte(24, 11) +
                      Bytes{19, 0x3D, 0, 0, 0} + FByte(34, 1) + FByte(33, 15));
}

class HistoryLink : public ::testing::Test {
protected:
    void Serve(ScriptedHistoryServer::Responder responder)
    {
        m_server = std::make_unique<ScriptedHistoryServer>(std::move(responder));
        m_thread.Info().SetServer(tw::kServerHistory, "127.0.0.1", m_server->Port(), "LOGIN-9");
    }
    // Serves the same bytes, in the given chunks, to every request.
    void ServeChunks(std::vector<Bytes> chunks, bool holdOpen = false)
    {
        Serve([chunks, holdOpen](const sSeenRequest&) { return sScript{chunks, 0ms, holdOpen}; });
    }
    std::string Request(const std::string& line)
    {
        m_thread.Sent().clear();
        tw::CHistoryLookupClientCurrent service(&m_thread, tw::CSocketStats{});
        EXPECT_TRUE(service.ProcessRequest(line));
        return m_thread.Sent();
    }

    CaptureThreadMux m_thread;
    std::unique_ptr<ScriptedHistoryServer> m_server;
};

TEST_F(HistoryLink, SendsLoginAndRequestInOneExchange)
{
    ServeChunks({Frame(EndRecord())});
    Request("HTX,ABC,100,,R1");
    const auto seen = m_server->Seen();
    ASSERT_EQ(seen.size(), 1u);
    EXPECT_EQ(seen[0].login, (U16(11) + Bytes{1, 9, 2} + "LOGIN-9" + Bytes(1, '\0')));
    EXPECT_EQ(seen[0].messageClass, 3);
    EXPECT_EQ(seen[0].kind, 1);
    EXPECT_EQ(seen[0].symbol, "ABC");
    ASSERT_EQ(seen[0].fields.size(), 1u);
    EXPECT_EQ(seen[0].FieldU32(4), 100u);
}

TEST(HistoryWire, FieldOrderPresenceAndLimits)
{
    uint8_t buffer[tw::kHistoryMessageBufferSize];
    sSeenRequest seen;

    tw::HistoryTickRequest tick;
    tick.Symbol = "ABC";
    size_t n = tw::BuildHistoryTickRequest(buffer, sizeof buffer, tick);
    ASSERT_TRUE(ParseSeenRequest(Bytes(reinterpret_cast<char*>(buffer), n), seen));
    EXPECT_TRUE(seen.fields.empty()); // MaxDays 0 and MaxDatapoints 0 carry nothing

    tick.MaxDatapoints = 4000000000u; // beyond the int32 field: the most it carries
    tick.MaxDays = 5;
    tick.BeginDate = tw::sHistoryDate::FromParts(2024, 3, 15);
    tick.EndTime = tw::sHistoryTime::FromParts(16, 0, 0);
    tick.DataDirection = 1;
    n = tw::BuildHistoryTickRequest(buffer, sizeof buffer, tick);
    seen = {};
    ASSERT_TRUE(ParseSeenRequest(Bytes(reinterpret_cast<char*>(buffer), n), seen));
    std::vector<int> codes;
    for (const auto& f : seen.fields) {
        codes.push_back(f.first);
    }
    EXPECT_EQ(codes, (std::vector<int>{4, 3, 5, 8, 14}));
    EXPECT_EQ(seen.FieldU32(4), 0x7FFFFFFFu);
    EXPECT_EQ(seen.Field(5), (Bytes{20, 24, 3, 15}));

    tw::HistoryEODRequest eod;
    eod.Symbol = "ABC";
    eod.Period = 3;
    eod.EndOfDayFlag = 0;
    n = tw::BuildHistoryEODRequest(buffer, sizeof buffer, eod);
    seen = {};
    ASSERT_TRUE(ParseSeenRequest(Bytes(reinterpret_cast<char*>(buffer), n), seen));
    EXPECT_EQ(seen.kind, 3);
    EXPECT_EQ(seen.FieldU32(2), 3u);
    EXPECT_EQ(seen.Field(21), Bytes(1, '\0'));
    EXPECT_FALSE(seen.Has(3));

    // Fields that do not fit behind a long symbol are left out from the
    // first one that does not fit on.
    tw::HistoryIntervalRequest bars;
    bars.Symbol = std::string(40, 'X');
    bars.Interval = 60;
    bars.MaxDatapoints = 10;
    const size_t fixed = 5 + 41;
    n = tw::BuildHistoryIntervalRequest(buffer, fixed + 5 + 5 + 1, bars);
    seen = {};
    ASSERT_TRUE(ParseSeenRequest(Bytes(reinterpret_cast<char*>(buffer), n), seen));
    EXPECT_TRUE(seen.Has(2));
    EXPECT_TRUE(seen.Has(4));
    EXPECT_FALSE(seen.Has(12));
    EXPECT_EQ(tw::BuildHistoryTickRequest(buffer, 8, tick), 0u); // the symbol itself does not fit

    // A login string of 2043 characters or more is left out.
    n = tw::BuildHistoryLogin(buffer, sizeof buffer, std::string(2043, 'L'));
    EXPECT_EQ(Bytes(reinterpret_cast<char*>(buffer), n), (U16(3) + Bytes{1, 9, 2}));
}

// The integer path must print what "%.*f" of the double quotient prints,
// on both sides of the 2^52 bound and for precisions without a divisor.
TEST(HistoryWire, ScaledValuesPrintAsTheirFloatingPointText)
{
    const auto printf = [](int64_t value, int32_t precision, int32_t divisor) {
        char text[400];
        std::snprintf(text, sizeof text, "%.*f", precision, static_cast<double>(value) / divisor);
        return std::string(text);
    };
    const int64_t bound = int64_t{1} << 52;
    struct sCase {
        int64_t value;
        int32_t precision;
        int32_t divisor;
    };
    std::vector<sCase> cases = {
        {0, 2, 100},      {5, 2, 100},          {-5, 2, 100},          {-100, 2, 100},     {123456, 4, 10000},
        {7, 0, 1},        {-7, 0, 1},           {bound - 1, 9, 1000000000}, {-(bound - 1), 3, 1000},
        {bound, 2, 100},  {bound + 1, 9, 1000000000}, {INT64_MIN, 2, 100}, {INT64_MAX, 9, 1000000000},
        {12345, 12, 1},   {12345, 200, 1},      {12345, 5, 1},         {INT32_MIN, 9, 1000000000},
    };
    uint64_t state = 0x9E3779B97F4A7C15ULL; // a fixed sequence of values of every size
    for (int i = 0; i < 20000; ++i) {
        state ^= state << 13;
        state ^= state >> 7;
        state ^= state << 17;
        const int32_t precision = static_cast<int32_t>(state % 10);
        int32_t divisor = 1;
        for (int32_t k = 0; k < precision; ++k) {
            divisor *= 10;
        }
        const int shift = static_cast<int>((state >> 8) % 64);
        cases.push_back({static_cast<int64_t>(state) >> shift, precision, divisor});
    }
    for (const auto& c : cases) {
        ASSERT_EQ(tw::FormatScaledValue(c.value, c.precision, c.divisor), printf(c.value, c.precision, c.divisor))
            << c.value << " " << c.precision << " " << c.divisor;
    }
}

TEST_F(HistoryLink, TickLinesThenTheEndLineWithTheRequestId)
{
    ServeChunks({Frame(Tick(1, 123456, 1234, 7)) + Frame(Tick(2, 5, 1235, 8)) + Frame(EndRecord())});
    EXPECT_EQ(Request("HTX,ABC,100,,R"),
              "R,LH,2024-03-15 09:30:01.123456,12.34,100,123456789012,12.33,12.35,7,C,11,3D,1,15,\r\n"
              "R,LH,2024-03-15 09:30:02.000005,12.35,100,123456789012,12.34,12.36,8,C,11,3D,1,15,\r\n"
              "R,!ENDMSG!,\r\n");
}

TEST_F(HistoryLink, FramesSplitOrJoinedGiveTheSameReply)
{
    const Bytes stream = Frame(Tick(1, 0, 1000, 1)) + ZlibBlock({Tick(2, 0, 1001, 2), Tick(3, 0, 1002, 3)}) +
                         Frame(Tick(4, 0, 1003, 4)) + Frame(EndRecord());
    ServeChunks({stream});
    const std::string whole = Request("HTX,ABC,100");
    EXPECT_EQ(std::count(whole.begin(), whole.end(), '\n'), 5);

    std::vector<Bytes> bytes;
    for (const char c : stream) {
        bytes.emplace_back(1, c);
    }
    Serve([bytes](const sSeenRequest&) { return sScript{bytes, 0ms, false}; });
    EXPECT_EQ(Request("HTX,ABC,100"), whole);
}

// The same records give the same reply whether they come as plain frames or
// inside compressed blocks, however many blocks follow one another (the
// inflater is reset between blocks, never made anew).
TEST_F(HistoryLink, CompressedBlocksGiveTheRepliesOfPlainFrames)
{
    std::vector<Bytes> ticks;
    Bytes plain;
    for (int i = 1; i <= 7; ++i) {
        ticks.push_back(Tick(i, 0, 1000 + i, static_cast<uint32_t>(i)));
        plain += Frame(ticks.back());
    }
    ServeChunks({plain + Frame(EndRecord())});
    const std::string expected = Request("HTX,ABC,100");
    ASSERT_EQ(std::count(expected.begin(), expected.end(), '\n'), 8) << expected;

    const Bytes blocks = ZlibBlock({ticks[0]}) + ZlibBlock({ticks[1], ticks[2], ticks[3]}) + ZlibBlock({ticks[4]}) +
                         Frame(ticks[5]) + ZlibBlock({ticks[6]}) + Frame(EndRecord());
    ServeChunks({blocks});
    EXPECT_EQ(Request("HTX,ABC,100"), expected);
}

struct sReplyCase {
    const char* name;
    std::vector<Bytes> chunks;
    const char* reply;
};

// Blocks inflate ahead of the records being formatted: whatever the number
// of blocks in flight, the plain frames between them, and how the stream
// ends (its end record inside a block, a bad block, the server closing),
// the reply is that of the same records handled one after the other.
TEST_F(HistoryLink, BlocksInflatedAheadAreHandledInTheirTurn)
{
    std::vector<Bytes> ticks;
    Bytes plain;
    for (int i = 1; i <= 12; ++i) {
        ticks.push_back(Tick(i, static_cast<uint32_t>(i), 1000 + i, static_cast<uint32_t>(i)));
        plain += Frame(ticks.back());
    }
    ServeChunks({plain + Frame(EndRecord())});
    const std::string all = Request("HTX,ABC,100,,R");
    std::vector<std::string> lines; // the line of each tick, in order
    for (size_t start = 0, end; (end = all.find("\r\n", start)) != std::string::npos; start = end + 2) {
        lines.push_back(all.substr(start, end + 2 - start));
    }
    ASSERT_EQ(lines.size(), 13u) << all;
    const auto upTo = [&](size_t count) {
        std::string text;
        for (size_t i = 0; i < count; ++i) {
            text += lines[i];
        }
        return text;
    };
    const auto block = [&](size_t first, size_t count) {
        return ZlibBlock(std::vector<Bytes>(ticks.begin() + static_cast<long>(first),
                                            ticks.begin() + static_cast<long>(first + count)));
    };
    Bytes manyBlocks; // more blocks than inflate at once, and two plain frames
    manyBlocks += block(0, 1) + block(1, 2) + Frame(ticks[3]);
    for (size_t i = 4; i < 9; ++i) {
        manyBlocks += block(i, 1);
    }
    manyBlocks += Frame(ticks[9]) + block(10, 2);
    Bytes fiveBlocks;
    for (size_t i = 0; i < 5; ++i) {
        fiveBlocks += block(i, 1);
    }
    const Bytes endInBlock = block(0, 1) + ZlibBlock({ticks[1], EndRecord(), ticks[2]}) + block(3, 1) + Frame(ticks[4]);
    const struct {
        const char* name;
        Bytes stream;
        std::string reply;
    } cases[] = {
        {"many blocks and plain frames", manyBlocks + Frame(EndRecord()), upTo(13)},
        {"a bad block after good ones", fiveBlocks + Frame(Bytes{21, 1, 'x', 'y', 'z'}) + block(5, 1) + Frame(EndRecord()),
         upTo(5) + "R,E,Decompress Error - Corrupt Data.,\r\nR,!ENDMSG!,\r\n"},
        {"the end record inside a block", endInBlock + Frame(EndRecord()), upTo(2) + "R,!ENDMSG!,\r\n"},
        {"closed after blocks without an end", fiveBlocks,
         upTo(5) + "R,E,Connection Timeout Error.,\r\nR,!ENDMSG!,\r\n"},
    };
    for (const auto& c : cases) {
        ServeChunks({c.stream});
        EXPECT_EQ(Request("HTX,ABC,100,,R"), c.reply) << c.name;
        // The same bytes a few at a time: reads that find nothing new while
        // blocks wait must hand over to them, not wait.
        std::vector<Bytes> pieces;
        for (size_t at = 0; at < c.stream.size(); at += 37) {
            pieces.push_back(c.stream.substr(at, 37));
        }
        Serve([pieces](const sSeenRequest&) { return sScript{pieces, 1ms, false}; });
        EXPECT_EQ(Request("HTX,ABC,100,,R"), c.reply) << c.name << " (in pieces)";
    }
}

// A compressed block of two ticks whose deflate data stops halfway.
Bytes ZlibBlockCutShort()
{
    const Bytes whole = ZlibBlock({Tick(1, 0, 1, 1), Tick(2, 0, 1, 1)});
    const Bytes payload = whole.substr(2); // without the frame's length
    return Frame(payload.substr(0, payload.size() / 2));
}

TEST_F(HistoryLink, EndsOfTheReply)
{
    const sReplyCase cases[] = {
        {"only an end record", {Frame(EndRecord())}, "R,E,!NO_DATA!,,\r\nR,!ENDMSG!,\r\n"},
        {"the only data record fails to parse",
         {Frame(DataRecord(FDate(2024, 2, 30))) + Frame(EndRecord())},
         "R,!ENDMSG!,\r\n"},
        {"error then end", {Frame(ErrorRecord(20001)) + Frame(EndRecord())}, "R,E,Invalid symbol.,\r\nR,!ENDMSG!,\r\n"},
        {"unknown error code", {Frame(ErrorRecord(20019))}, "R,E,Unknown Server Error code 20019.,\r\nR,!ENDMSG!,\r\n"},
        {"closed before any frame", {}, "R,E,Unknown Server Error code 0.,\r\nR,!ENDMSG!,\r\n"},
        {"closed after data without an end",
         {Frame(DataRecord(FDate(2024, 3, 15) + FTickTime(9, 30, 0, 0)))},
         "R,LH,2024-03-15 09:30:00.000000,0.0,0,0,0.0,0.0,0,,0,00,0,0,\r\n"
         "R,E,Connection Timeout Error.,\r\nR,!ENDMSG!,\r\n"},
        {"a block of another compression type ends the reply",
         {ZlibBlock({Tick(1, 0, 1, 1)}, 2) + Frame(Tick(2, 0, 1, 1)) + Frame(EndRecord())},
         "R,E,Unsupported Compression Type detected.,\r\nR,!ENDMSG!,\r\n"},
        {"corrupt zlib data",
         {Frame(Bytes{21, 1, 'x', 'y', 'z'}) + Frame(EndRecord())},
         "R,E,Decompress Error - Corrupt Data.,\r\nR,!ENDMSG!,\r\n"},
        {"a zlib block cut short",
         {ZlibBlockCutShort() + Frame(EndRecord())},
         "R,E,Decompress Error - Corrupt Data.,\r\nR,!ENDMSG!,\r\n"},
        {"a zlib block that inflates past the buffer",
         {ZlibBlock({Bytes(40000, '\0'), Bytes(40000, '\0')}) + Frame(EndRecord())},
         "R,E,Decompress Error - Buffer Size.,\r\nR,!ENDMSG!,\r\n"},
        {"nothing is read after the end record",
         {Frame(EndRecord()) + Frame(Tick(1, 0, 1, 1))},
         "R,E,!NO_DATA!,,\r\nR,!ENDMSG!,\r\n"},
    };
    for (const auto& c : cases) {
        ServeChunks(c.chunks);
        EXPECT_EQ(Request("HTX,ABC,100,,R"), c.reply) << c.name;
    }
    // The request id that starts every line is the client's own text: what
    // is not printable in it comes back as '?'.
    ServeChunks({Frame(DataRecord(FDate(2024, 3, 15) + FTickTime(9, 30, 0, 0))) + Frame(EndRecord())});
    EXPECT_EQ(Request("HTX,ABC,100,,R\x01" "\xc3"),
              "R??,LH,2024-03-15 09:30:00.000000,0.0,0,0,0.0,0.0,0,,0,00,0,0,\r\nR??,!ENDMSG!,\r\n");
}

TEST_F(HistoryLink, RecordFieldsCarryOverAndBadRecordsAreDropped)
{
    ServeChunks({Frame(Tick(1, 0, 1000, 1)) +
                 // only a time: the date and every other value carry over
                 Frame(DataRecord(FTickTime(9, 31, 0, 0))) +
                 // 1000000 microseconds drops the record
                 Frame(DataRecord(FTickTime(9, 32, 0, 1000000))) +
                 // codes 36 to 255 are skipped one byte each
                 Frame(DataRecord(Bytes{static_cast<char>(200), 36} + FTickTime(9, 33, 0, 0))) +
                 // a field running past its record drops the record
                 Frame(DataRecord(FTickTime(9, 34, 0, 0) + Bytes{4, 1, 2})) +
                 // a text field (23) ends at its NUL; the fields behind it are read
                 Frame(DataRecord(Bytes{23, 'a', 'b', 0} + FTickTime(9, 35, 0, 0))) + Frame(EndRecord())});
    const std::string reply = Request("HTX,ABC,100");
    EXPECT_NE(reply.find("LH,2024-03-15 09:31:00.000000,10.00,100,"), std::string::npos) << reply;
    EXPECT_EQ(reply.find("09:32:00"), std::string::npos);
    EXPECT_NE(reply.find("LH,2024-03-15 09:33:00.000000"), std::string::npos);
    EXPECT_EQ(reply.find("09:34:00"), std::string::npos);
    EXPECT_NE(reply.find("LH,2024-03-15 09:35:00.000000"), std::string::npos);
}

TEST_F(HistoryLink, RecordLengthsThatRunPastTheirBlockAreNotRead)
{
    // An inflated record claiming 60000 bytes ends the block; the stream goes on.
    Bytes block;
    {
        Bytes plain = U16(60000) + Tick(1, 0, 1, 1);
        uLongf size = compressBound(plain.size());
        Bytes packed(size, '\0');
        compress(reinterpret_cast<Bytef*>(packed.data()), &size, reinterpret_cast<const Bytef*>(plain.data()),
                 plain.size());
        packed.resize(size);
        block = Frame(Bytes{21, 1} + packed);
    }
    ServeChunks({block + Frame(Tick(2, 0, 1, 1)) + Frame(EndRecord())});
    const std::string reply = Request("HTX,ABC,100");
    EXPECT_EQ(std::count(reply.begin(), reply.end(), '\n'), 2) << reply;
}

TEST_F(HistoryLink, ASilentServerEndsWithTheTimeOutReply)
{
    const auto saved = tw::CBaseLookup::GetDefaultServerReceiveTimeout();
    tw::CBaseLookup::SetDefaultServerReceiveTimeout(300ms);
    ServeChunks({Frame(Tick(1, 0, 1, 1))}, true);
    const auto start = std::chrono::steady_clock::now();
    const std::string reply = Request("HTX,ABC,100,,R");
    tw::CBaseLookup::SetDefaultServerReceiveTimeout(saved);
    EXPECT_LT(std::chrono::steady_clock::now() - start, 5s);
    EXPECT_NE(reply.find("R,E,Connection Timeout Error.,\r\nR,!ENDMSG!,\r\n"), std::string::npos) << reply;
}

TEST_F(HistoryLink, UnreachableServerGetsTheConnectErrorReply)
{
    m_thread.Info().SetServer(tw::kServerHistory, "127.0.0.1", FreePort());
    EXPECT_EQ(Request("HTX,ABC,100,,R"), "R,E,Could not connect to History socket.,\r\nR,!ENDMSG!,\r\n");
    m_thread.Info().SetServer(tw::kServerHistory, "", 0);
    EXPECT_EQ(Request("HTX,ABC,100"), "E,Could not connect to History socket.,\r\n!ENDMSG!,\r\n");
}

TEST_F(HistoryLink, ClientGoneAbortsTheServerRequest)
{
    std::vector<Bytes> many;
    for (int i = 0; i < 50; ++i) {
        many.push_back(Frame(Tick(1, 0, 1, 1)));
    }
    Serve([many](const sSeenRequest&) { return sScript{many, 5ms, true}; });
    m_thread.SetSendResult(-tw::WSAECONNRESET);
    tw::CHistoryLookupClientCurrent service(&m_thread, tw::CSocketStats{});
    EXPECT_TRUE(service.ProcessRequest("HTX,ABC,100,,R,1"));
    twtest::WaitUntil([&] { return !m_server->Trailing().empty(); }, std::chrono::seconds(10));
    EXPECT_EQ(m_server->Trailing(), Bytes(1, '\2'));
}

} // namespace
