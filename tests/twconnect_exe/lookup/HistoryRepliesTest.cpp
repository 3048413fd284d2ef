// History reply lines in each protocol version, from the same records.
#include <gtest/gtest.h>

#include "tests/twconnect_exe/lookup/HistoryTestSupport.h"
#include "tests/twconnect_exe/lookup/LookupTestSupport.h"
#include "twconnect_exe/lookup/HistoryLookupClientVersions.h"
#include "twconnect_exe/lookup/LookupServiceTable.h"

namespace {

using namespace twtest;

// Builds one tick whose prices are integers scaled by field 3: with precision 2, 1234 prints as
// 12.34. The four c bytes become the condition codes, and basis can be changed because 4.9 treats
// 'O' specially.
Bytes TickRecord(uint8_t c0, uint8_t c1, uint8_t c2, uint8_t c3, char basis = 'C')
{
    // The parts are joined by hand here, so field 19 is written as its id byte followed by exactly
    // four condition bytes. The order of the fields in the record differs from their order in the
    // printed line.
    return DataRecord(FDate(2024, 3, 15) + FTickTime(9, 30, 1, 123456) + FByte(3, 2) + F32(4, 1234) + F32(5, 100) +
                      F32(15, 5000) + F32(7, 1233) + F32(9, 1235) + F32(6, 77) + FByte(18, static_cast<uint8_t>(basis)) +
                      FByte(24, 11) + Bytes{19, static_cast<char>(c0), static_cast<char>(c1), static_cast<char>(c2),
                                            static_cast<char>(c3)} +
                      FByte(34, 1) + FByte(33, 15));
}

// Open, high, low and close sit in fields 11 to 14, but lines print high, low, open, close, hence
// 10.10,9.90,10.00,10.05. Fields 17 (800) and 25 (12) show up in interval bars, field 16 (44) in
// day, week and month bars, so a mixed-up field changes the text.
Bytes BarRecord()
{
    return DataRecord(FDate(2024, 3, 15) + FTime(9, 31, 0) + FByte(3, 2) + F32(11, 1000) + F32(12, 1010) +
                      F32(13, 990) + F32(14, 1005) + F32(15, 123456) + F32(17, 800) + F32(25, 12) + F32(16, 44));
}

// Plays a scripted server against a real lookup service: a test fills m_records, calls Run for a
// protocol row, and compares the exact bytes sent to the client. The handler reads m_records when
// a request arrives, so the records must be set before Run.
class HistoryReplies : public ::testing::Test {
protected:
    HistoryReplies()
        : m_server([this](const sSeenRequest&) {
            Bytes stream;
            for (const auto& r : m_records) {
                stream += Frame(r);
            }
            // The end record follows the data even when m_records is empty; the expected !ENDMSG!
            // lines rest on it.
            return sScript{{stream + Frame(EndRecord())}, {}, false};
        })
    {
        m_thread.Info().SetServer(tw::kServerHistory, "127.0.0.1", m_server.Port());
    }
    std::string Run(int row, const std::string& line)
    {
        // Tests call Run several times on one mux, so the earlier reply is cleared first;
        // otherwise it would be returned again in front of the new one.
        m_thread.Sent().clear();
        // A new service for each request keeps one version's state out of the next; row selects
        // the version under test.
        auto service = tw::CreateLookupService(row, tw::LOOKUP_SLOT_HISTORY, &m_thread, tw::CSocketStats{});
        service->ProcessRequest(line);
        return m_thread.Sent();
    }

    // Declared before m_server, whose handler reads it through this, so it is built earlier and
    // destroyed later than the server.
    std::vector<Bytes> m_records;
    CaptureThreadMux m_thread;
    ScriptedHistoryServer m_server;
};

TEST_F(HistoryReplies, TickLinesPerVersion)
{
    // Condition bytes print as hex up to the first zero: 3D alone, then 01 17 as 0117 with the 09
    // behind the zero lost, and four zeros as 00.
    m_records = {TickRecord(0x3D, 0, 0, 0), TickRecord(0x01, 0x17, 0x00, 0x09), TickRecord(0, 0, 0, 0)};
    const std::string head = "2024-03-15 09:30:01.123456,12.34,100,5000,12.33,12.35,77,C,11,";
    EXPECT_EQ(Run(tw::LOOKUP_ROW_62, "HTX,ABC,10,,R"),
              "R,LH," + head + "3D,1,15,\r\nR,LH," + head + "0117,1,15,\r\nR,LH," + head + "00,1,15,\r\nR,!ENDMSG!,\r\n");
    // 6.1 has no LH field but keeps the two closing values 1 and 15, which 6.0 and older leave
    // out.
    EXPECT_EQ(Run(tw::LOOKUP_ROW_61, "HTX,ABC,10"),
              head + "3D,1,15,\r\n" + head + "0117,1,15,\r\n" + head + "00,1,15,\r\n!ENDMSG!,\r\n");
    EXPECT_EQ(Run(tw::LOOKUP_ROW_60, "HTX,ABC,10"),
              head + "3D,\r\n" + head + "0117,\r\n" + head + "00,\r\n!ENDMSG!,\r\n");
    EXPECT_EQ(Run(tw::LOOKUP_ROW_52, "HTX,ABC,10"),
              head + "3D,\r\n" + head + "0117,\r\n" + head + "00,\r\n!ENDMSG!,\r\n");
    // 5.1 and 5.0 print milliseconds, so 123456 microseconds show as .123.
    const std::string ms = "2024-03-15 09:30:01.123,12.34,100,5000,12.33,12.35,77,C,11,";
    EXPECT_EQ(Run(tw::LOOKUP_ROW_51, "HTX,ABC,10"), ms + "3D,\r\n" + ms + "0117,\r\n" + ms + "00,\r\n!ENDMSG!,\r\n");
    EXPECT_EQ(Run(tw::LOOKUP_ROW_50, "HTX,ABC,10"), ms + "3D,\r\n" + ms + "0117,\r\n" + ms + "00,\r\n!ENDMSG!,\r\n");
}

TEST_F(HistoryReplies, FourNineTickLinesLeaveOutBasisO)
{
    m_records = {TickRecord(0x3D, 0, 0, 0), TickRecord(0, 0, 0, 0, 'O')};
    const std::string line = "2024-03-15 09:30:01,12.34,100,5000,12.33,12.35,77,0,0";
    // The two-letter form ends its data with a blank line, and its end marker has no comma. An id
    // goes before the data line but not before the end marker, while HTX on the same version puts
    // it before both and adds the basis.
    EXPECT_EQ(Run(tw::LOOKUP_ROW_49, "HX,ABC,10"), line + "\r\n\r\n!ENDMSG!\r\n");
    EXPECT_EQ(Run(tw::LOOKUP_ROW_49, "HX,ABC,10,,Q"), "Q," + line + "\r\n\r\n!ENDMSG!\r\n");
    EXPECT_EQ(Run(tw::LOOKUP_ROW_49, "HTX,ABC,10,,Q"), "Q," + line + ",C,\r\nQ,!ENDMSG!,\r\n");
}

TEST_F(HistoryReplies, BarLinesPerVersion)
{
    m_records = {BarRecord()};
    // The 12 from field 25 closes interval lines in 6.2 and 5.1; 5.0 and 4.9 stop after 800.
    EXPECT_EQ(Run(tw::LOOKUP_ROW_62, "HIX,ABC,60,10,,R"),
              "R,LH,2024-03-15 09:31:00,10.10,9.90,10.00,10.05,123456,800,12,\r\nR,!ENDMSG!,\r\n");
    EXPECT_EQ(Run(tw::LOOKUP_ROW_51, "HIX,ABC,60,10"), "2024-03-15 09:31:00,10.10,9.90,10.00,10.05,123456,800,12,\r\n!ENDMSG!,\r\n");
    EXPECT_EQ(Run(tw::LOOKUP_ROW_50, "HIX,ABC,60,10"), "2024-03-15 09:31:00,10.10,9.90,10.00,10.05,123456,800,\r\n!ENDMSG!,\r\n");
    EXPECT_EQ(Run(tw::LOOKUP_ROW_49, "HIX,ABC,60,10,,R"),
              "R,2024-03-15 09:31:00,10.10,9.90,10.00,10.05,123456,800,\r\nR,!ENDMSG!,\r\n");
    // The two-letter bar line has no trailing comma, and the R in this request does not appear in
    // the reply.
    EXPECT_EQ(Run(tw::LOOKUP_ROW_49, "HM,ABC,5,15,,,0,R"),
              "2024-03-15 09:31:00,10.10,9.90,10.00,10.05,123456,800\r\n\r\n!ENDMSG!\r\n");

    // Day, week and month bars: the date only, OpenInterest last; 4.9 prints the time too.
    EXPECT_EQ(Run(tw::LOOKUP_ROW_62, "HDX,ABC,10"), "LH,2024-03-15,10.10,9.90,10.00,10.05,123456,44,\r\n!ENDMSG!,\r\n");
    EXPECT_EQ(Run(tw::LOOKUP_ROW_62, "HMX,ABC,10"), "LH,2024-03-15,10.10,9.90,10.00,10.05,123456,44,\r\n!ENDMSG!,\r\n");
    EXPECT_EQ(Run(tw::LOOKUP_ROW_60, "HWX,ABC,10"), "2024-03-15,10.10,9.90,10.00,10.05,123456,44,\r\n!ENDMSG!,\r\n");
    EXPECT_EQ(Run(tw::LOOKUP_ROW_49, "HDX,ABC,10"), "2024-03-15 09:31:00,10.10,9.90,10.00,10.05,123456,44,\r\n!ENDMSG!,\r\n");
}

TEST_F(HistoryReplies, LinesThatDoNotFitAreDropped)
{
    m_records = {BarRecord(), BarRecord()};
    const std::string id(1020, 'I');
    // Each bar line would take 1020 + 1 + 49 = 1070 bytes and is dropped. The end line, at 1020 +
    // 1 + 11 = 1032, is also past the limit for data lines but must still reach the client.
    EXPECT_EQ(Run(tw::LOOKUP_ROW_62, "HDX,ABC,10,," + id), id + ",!ENDMSG!,\r\n");

    // The line buffer keeps one byte free: a line of 1023 bytes goes, one of 1024 does not.
    const std::string bar = "LH,2024-03-15,10.10,9.90,10.00,10.05,123456,44,\r\n";
    m_records = {BarRecord()};
    // The 1 is the comma between id and line: the bar has 49 bytes, so the id gets 973, and 973 +
    // 1 + 49 = 1023.
    const std::string fits(1023 - 1 - bar.size(), 'K');
    EXPECT_EQ(Run(tw::LOOKUP_ROW_62, "HDX,ABC,10,," + fits), fits + "," + bar + fits + ",!ENDMSG!,\r\n");
    const std::string over(fits.size() + 1, 'K');
    EXPECT_EQ(Run(tw::LOOKUP_ROW_62, "HDX,ABC,10,," + over), over + ",!ENDMSG!,\r\n");
}

// Tick lines at the line buffer's edge, and tick lines whose prices print
// through printf (a precision past 9): a line of 1023 bytes goes, one of
// 1024 does not, whatever the id and prices that make it that long.
TEST_F(HistoryReplies, TickLinesAtTheLineBufferEdge)
{
    const std::string tick = "LH,2024-03-15 09:30:01.123456,12.34,100,5000,12.33,12.35,77,C,11,3D,1,15,\r\n";
    const std::string fits(1023 - 1 - tick.size(), 'K');
    const std::string over(fits.size() + 1, 'K');
    // With precision 12 the value 1234 is expected as 1234.000000000000, not scaled down as at
    // precision 2. Fields 15, 18, 19, 24, 33 and 34 are left out, which gives the zeros, the empty
    // basis and the 00 in wideTick.
    const Bytes wide = FDate(2024, 3, 15) + FTickTime(9, 30, 1, 5) + FByte(3, 12) + F32(4, 1234) + F32(7, 1233) +
                       F32(9, 1235) + F32(5, 100) + F32(6, 77);
    const std::string wideTick =
        "LH,2024-03-15 09:30:01.000005,1234.000000000000,100,0,1233.000000000000,1235.000000000000,77,,0,00,0,0,\r\n";
    const std::string wideFits(1023 - 1 - wideTick.size(), 'W');
    const struct {
        const char* name;
        Bytes record;
        std::string id;
        bool kept;
        std::string line;
    } cases[] = {
        {"a line of 1023 bytes", TickRecord(0x3D, 0, 0, 0), fits, true, tick},
        {"a line of 1024 bytes", TickRecord(0x3D, 0, 0, 0), over, false, tick},
        {"prices through printf, short id", DataRecord(wide), "R", true, wideTick},
        {"prices through printf, a line of 1023 bytes", DataRecord(wide), wideFits, true, wideTick},
        {"prices through printf, a line of 1024 bytes", DataRecord(wide), wideFits + "W", false, wideTick},
    };
    for (const auto& c : cases) {
        m_records = {c.record};
        // The end line is expected in both outcomes, so a dropped tick must not end or spoil the
        // reply.
        const std::string end = c.id + ",!ENDMSG!,\r\n";
        EXPECT_EQ(Run(tw::LOOKUP_ROW_62, "HTX,ABC,10,," + c.id), (c.kept ? c.id + "," + c.line : std::string()) + end)
            << c.name;
    }
}

// A client that takes a little of the reply at a time (every send partial)
// gets the same bytes as one that takes it all, also across the points where
// the reply buffer drops what it has sent.
TEST_F(HistoryReplies, PartialSendsGiveTheWholeReplyInOrder)
{
    m_records.clear();
    // The loop index goes into the microseconds, price and sizes, so every line is different and a
    // lost, repeated or swapped piece changes the reply.
    for (uint32_t i = 0; i < 12000; ++i) {
        m_records.push_back(DataRecord(FDate(2024, 3, 15) + FTickTime(9, 30, i % 60, i) + FByte(3, 2) +
                                       F32(4, 1000 + i) + F32(5, i) + F32(6, i)));
    }
    const std::string whole = Run(tw::LOOKUP_ROW_62, "HTX,ABC,12000,,R");
    // Guards the test itself: a reply too short to pass the compaction threshold would not
    // exercise the buffer dropping sent bytes.
    ASSERT_GT(whole.size(), 2 * tw::CBaseLookup::kReplyCompactBytes);
    // 4096 is a round size, 4099 an odd one that shifts the cut points against it, and 200000
    // gives large pieces.
    for (const size_t limit : {size_t{1} << 12, size_t{4099}, size_t{200000}}) {
        m_thread.SetSendLimit(limit);
        EXPECT_EQ(Run(tw::LOOKUP_ROW_62, "HTX,ABC,12000,,R"), whole) << limit;
    }
    m_thread.SetSendLimit(0);
}

// Field values at the edges of their printed forms, each in a tick line
// (a bid and ask a record does not carry print as "0.0").
TEST_F(HistoryReplies, TickFieldsAtTheEdgesOfTheirForms)
{
    struct sCase {
        const char* name;
        Bytes fields;
        const char* line;
    };
    const Bytes date = FDate(2024, 1, 2);
    // In the second case prices are read as signed (-5 at precision 4 is -0.0005), while
    // 0xFFFFFFFF in a count prints as 4294967295. Its total volume comes from the 64-bit field 35,
    // in the place where other ticks show field 15.
    const sCase cases[] = {
        {"zero time, one condition byte, NUL basis prints nothing",
         date + FTickTime(0, 0, 0, 0) + FByte(3, 0) + F32(4, 0) + FByte(18, 0) + Bytes{19, 0, 0, 0, 0},
         "LH,2024-01-02 00:00:00.000000,0,0,0,0.0,0.0,0,,0,00,0,0,\r\n"},
        {"four condition bytes, negative prices, highest counts",
         date + FTickTime(23, 59, 59, 999999) + FByte(3, 4) + F32(4, static_cast<uint32_t>(-5)) +
             F32(7, static_cast<uint32_t>(-123456)) + F32(9, 99999999) + F32(5, 0xFFFFFFFF) + F32(6, 0xFFFFFFFF) +
             F64(35, 0xFFFFFFFFFFFFFFFFULL) + FByte(18, 'E') + FByte(24, 255) +
             Bytes{19, 0x01, 0x17, 0x02, static_cast<char>(0xAF)} + FByte(34, 255) + FByte(33, 9),
         "LH,2024-01-02 23:59:59.999999,-0.0005,4294967295,18446744073709551615,-12.3456,9999.9999,4294967295,E,255,"
         "011702AF,255,9,\r\n"},
        {"conditions stop at the first zero byte; no precision prints whole numbers",
         date + FTickTime(9, 5, 7, 1000) + FByte(3, 0) + F32(4, 12) + Bytes{19, 0x05, 0, 0x06, 0x07},
         "LH,2024-01-02 09:05:07.001000,12,0,0,0.0,0.0,0,,0,05,0,0,\r\n"},
    };
    for (const auto& c : cases) {
        m_records = {DataRecord(c.fields)};
        EXPECT_EQ(Run(tw::LOOKUP_ROW_62, "HTX,ABC,10"), std::string(c.line) + "!ENDMSG!,\r\n") << c.name;
    }
}

} // namespace
