// History requests in each protocol version: field counts, checks and
// their error replies, and what reaches the history server.
#include <gtest/gtest.h>

#include "tests/twconnect_exe/lookup/HistoryTestSupport.h"
#include "tests/twconnect_exe/lookup/LookupTestSupport.h"
#include "twconnect_exe/lookup/HistoryLookupClientVersions.h"
#include "twconnect_exe/lookup/LookupServiceTable.h"

namespace {

using namespace twtest;

// Text that matches none of the listed versions falls through to the 6.2 row, so a mistyped
// version in a test runs as 6.2 without any failure here.
int Row(const std::string& version)
{
    if (version == "4.9") return tw::LOOKUP_ROW_49;
    if (version == "5.0") return tw::LOOKUP_ROW_50;
    if (version == "5.1") return tw::LOOKUP_ROW_51;
    if (version == "5.2") return tw::LOOKUP_ROW_52;
    if (version == "6.0") return tw::LOOKUP_ROW_60;
    if (version == "6.1") return tw::LOOKUP_ROW_61;
    return tw::LOOKUP_ROW_62;
}

// The server answers each request with just an end record, so an accepted request yields a no-data
// reply. The tests therefore check two things: the text the client gets, and the fields of the
// request the server recorded.
class HistoryRequests : public ::testing::Test {
protected:
    HistoryRequests()
        : m_server([](const sSeenRequest&) { return sScript{{Frame(EndRecord())}, {}, false}; })
    {
        m_thread.Info().SetServer(tw::kServerHistory, "127.0.0.1", m_server.Port());
    }
    // The client's reply; seen is the request the server got (if any).
    std::string Run(const std::string& version, const std::string& line, sSeenRequest* seen = nullptr,
                    bool* taken = nullptr)
    {
        // The server's list grows over the whole test, so the count before the call is what tells
        // a new request from earlier ones.
        const size_t before = m_server.Seen().size();
        m_thread.Sent().clear();
        auto service = tw::CreateLookupService(Row(version), tw::LOOKUP_SLOT_HISTORY, &m_thread, tw::CSocketStats{});
        const bool ok = service->ProcessRequest(line);
        // The result says whether the service took the line at all, which an empty reply alone
        // would not prove.
        if (taken) {
            *taken = ok;
        }
        const auto all = m_server.Seen();
        m_contacted = all.size() > before;
        // When the server was not contacted, seen keeps the fields of an earlier request; check
        // m_contacted where that could mislead.
        if (seen && m_contacted) {
            *seen = all.back();
        }
        return m_thread.Sent();
    }
    // Builds the error reply in the three-letter form, with the id before both lines when there is
    // one. A comma is added after text, so "!NO_DATA!," gives "E,!NO_DATA!,,".
    std::string Error(const std::string& text, const std::string& id = {})
    {
        const std::string prefix = id.empty() ? "" : id + ",";
        return prefix + "E," + text + ",\r\n" + prefix + "!ENDMSG!,\r\n";
    }

    CaptureThreadMux m_thread;
    ScriptedHistoryServer m_server;
    // Describes the latest Run and is overwritten by the next, so it has to be checked straight
    // after the call it belongs to.
    bool m_contacted = false;
};

struct sRefusal {
    const char* version;
    const char* line;
    const char* reply;
};

TEST_F(HistoryRequests, RefusedRequestsNeverReachTheServer)
{
    const std::string dp = "Invalid Parameter - ";
    // Many rows sit right at a limit: 86400 for 's', 99 for 'v', 1 for 't', and 65536 days, one
    // more than 16 bits hold. The 6.0 HIT row has both a lowercase symbol and no interval, and the
    // interval error is the one reported. "A\x01" "B" is split because B is a hex digit and would
    // otherwise be read as part of the escape.
    const sRefusal cases[] = {
        {"6.2", "HTX,ABC", "E,Invalid number of parameters.,\r\n!ENDMSG!,\r\n"},
        {"6.2", "HTX,A,1,0,R,5,6", "E,Invalid number of parameters.,\r\n!ENDMSG!,\r\n"},
        {"6.2", "HTX,abc,100", "E,Invalid symbol.,\r\n!ENDMSG!,\r\n"},
        {"6.2", "HTX,AB?,100", "E,Invalid symbol.,\r\n!ENDMSG!,\r\n"},
        {"6.0", "HTX,abc,100", "E,Invalid symbol format.,\r\n!ENDMSG!,\r\n"},
        {"6.2", "HTX,ABC,,0,R1",
         "R1,E,Invalid Parameter - MaxDatapoints must be greater than or equal to 0.,\r\nR1,!ENDMSG!,\r\n"},
        {"6.2", "HTX,ABC,-5,0,R1",
         "R1,E,Invalid Parameter - MaxDatapoints must be greater than or equal to 0.,\r\nR1,!ENDMSG!,\r\n"},
        {"6.2", "HIX,ABC,60,10,,R,,x",
         "R,E,Invalid Parameter - IntervalType must be 't' or 's' or 'v'.,\r\nR,!ENDMSG!,\r\n"},
        {"6.2", "HIX,ABC,86400,10,,R,,s",
         "R,E,Invalid Parameter - Interval must be greater than 0 and less than 86400.,\r\nR,!ENDMSG!,\r\n"},
        {"6.2", "HIX,ABC,99,10,,R,,v",
         "R,E,Invalid Parameter - Interval must be greater than or equal to 100.,\r\nR,!ENDMSG!,\r\n"},
        {"6.2", "HIX,ABC,1,10,,R,,t", "R,E,Invalid Parameter - Interval must be greater than 1.,\r\nR,!ENDMSG!,\r\n"},
        {"6.2", "HIX,ABC,60,10,,R,,s,2",
         "R,E,Invalid Parameter - LabelAtBeginning must be '0' or '1'.,\r\nR,!ENDMSG!,\r\n"},
        {"6.0", "HIT,abc,,20240315 093000", "E,Invalid interval value.,\r\n!ENDMSG!,\r\n"},
        {"6.2", "HID,ABC,60,65536",
         "E,Invalid Parameter - MaxDays must be greater than or equal to 0 and less than 65536.,\r\n!ENDMSG!,\r\n"},
        {"6.2", "HTD,ABC,,10",
         "E,Invalid Parameter - MaxDays must be greater than or equal to 0 and less than 65536.,\r\n!ENDMSG!,\r\n"},
        {"6.2", "HTT,ABC,,",
         "E,Invalid Parameter - Either EndDateTime or BeginDateTime must be provided.,\r\n!ENDMSG!,\r\n"},
        {"6.2", "HTT,ABC,20240230 093000,",
         "E,Invalid Parameter - BeginDateTime must be a valid date/time in the format YYYYMMDD HHmmSS.,\r\n"
         "!ENDMSG!,\r\n"},
        {"6.2", "HTT,ABC,,20240315 246000",
         "E,Invalid Parameter - EndDateTime must be a valid date/time in the format YYYYMMDD HHmmSS.,\r\n"
         "!ENDMSG!,\r\n"},
        {"6.2", "HTD,ABC,1,,0930,",
         "E,Invalid Parameter - BeginFilterTime must be a valid time in the format HHmmSS.,\r\n!ENDMSG!,\r\n"},
        {"6.2", "HDT,ABC,2023,",
         "E,Invalid Parameter - BeginDate must be a valid date in the format YYYYMMDD.,\r\n!ENDMSG!,\r\n"},
        {"6.2", "HDT,ABC,,",
         "E,Invalid Parameter - Either EndDateTime or BeginDateTime must be provided.,\r\n!ENDMSG!,\r\n"},
        {"6.2", "HTX,ABC,10,2", "E,Invalid Parameter - DataDirection must be '0' or '1'.,\r\n!ENDMSG!,\r\n"},
        {"6.2", "HTX,ABC,10,,R,007",
         "R,E,Invalid Parameter - DatapointsPerSend must be greater than or equal to 0.,\r\nR,!ENDMSG!,\r\n"},
        {"6.2", "HDX,ABC,10,,R,,2", "R,E,Invalid Parameter - EndOfDayFlag must be '0' or '1'.,\r\nR,!ENDMSG!,\r\n"},
        {"6.2", "HTX,A\x01" "B,10", "E,Invalid symbol.,\r\n!ENDMSG!,\r\n"},
        // The request id comes back with what is not printable as '?'.
        {"6.2", "HTX,ABC,-5,0,R\x1b" "\xff",
         "R??,E,Invalid Parameter - MaxDatapoints must be greater than or equal to 0.,\r\nR??,!ENDMSG!,\r\n"},
        {"4.9", "HX,ABC", "!ERROR! Invalid number of parameters.\r\n\r\n!ENDMSG!\r\n"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(Run(c.version, c.line), c.reply) << c.version << " " << c.line;
        // The reply alone does not show this: a request could be forwarded and still be answered
        // with an error.
        EXPECT_FALSE(m_contacted) << c.line;
    }
}

TEST_F(HistoryRequests, AcceptedRequestsCarryTheirFields)
{
    sSeenRequest seen;

    // This is the normal answer here, because the server sends no data records before its end
    // record.
    EXPECT_EQ(Run("6.2", "HTX,ABC,100", &seen), Error("!NO_DATA!,"));
    EXPECT_EQ(seen.kind, 1);
    EXPECT_EQ(seen.FieldU32(4), 100u);
    // A direction left out of the request is left out of the message too; the HTD request below
    // gives 1 and field 14 appears.
    EXPECT_FALSE(seen.Has(14));

    Run("6.2", "HTD,ABC,5,,093000,160000,1", &seen);
    EXPECT_EQ(seen.FieldU32(3), 5u);
    EXPECT_FALSE(seen.Has(4)); // an empty MaxDatapoints asks for no limit
    // Times travel as three binary bytes for hour, minute and second, so 093000 becomes 9, 30, 0.
    EXPECT_EQ(seen.Field(9), (Bytes{9, 30, 0}));
    EXPECT_EQ(seen.Field(10), (Bytes{16, 0, 0}));
    EXPECT_EQ(seen.Field(14), Bytes(1, '\1'));

    Run("6.2", "HTT,ABC,20240315 093000,20240315 160000,5000000", &seen);
    // The year is split into two bytes, so 20240315 becomes 20, 24, 3, 15.
    EXPECT_EQ(seen.Field(5), (Bytes{20, 24, 3, 15}));
    EXPECT_EQ(seen.Field(7), (Bytes{9, 30, 0}));
    EXPECT_EQ(seen.Field(8), (Bytes{16, 0, 0}));
    EXPECT_EQ(seen.FieldU32(4), 5000000u);

    // Interval bars: kind by type, label default 1 in 6.x, 0 in 5.2 and older.
    Run("6.2", "HIX,ABC,300,10,,R,,v", &seen);
    // The interval type picks the kind: 'v' gives 4, 's' gives 2 and 't' gives 5.
    EXPECT_EQ(seen.kind, 4);
    EXPECT_EQ(seen.FieldU32(2), 300u);
    EXPECT_EQ(seen.Field(12), Bytes(1, '\1'));
    Run("6.2", "HIX,ABC,60,10,,R,,s,0", &seen);
    EXPECT_EQ(seen.kind, 2);
    // The explicit 0 has to win over the 6.x default of 1.
    EXPECT_EQ(seen.Field(12), Bytes(1, '\0'));
    Run("5.2", "HIX,ABC,60,10,,R,,t", &seen);
    EXPECT_EQ(seen.kind, 5);
    EXPECT_EQ(seen.Field(12), Bytes(1, '\0'));

    // End of day: flag, period and the 16-bit MaxDatapoints.
    Run("6.2", "HDX,ABC,10,,R,,0", &seen);
    // Field 2 carries the period for these requests: 1 for HDX, 2 for HWX and 3 for HMX.
    EXPECT_EQ(seen.FieldU32(2), 1u);
    EXPECT_EQ(seen.Field(21), Bytes(1, '\0'));
    Run("6.2", "HDX,ABC,10,,R,", &seen);
    // An empty flag means 1 in 6.2, whereas 6.0 sends 0 when the flag is missing.
    EXPECT_EQ(seen.Field(21), Bytes(1, '\1'));
    Run("6.2", "HMX,ABC,10", &seen);
    EXPECT_EQ(seen.FieldU32(2), 3u);
    Run("6.2", "HWX,ABC,70000", &seen);
    EXPECT_EQ(seen.FieldU32(2), 2u);
    EXPECT_EQ(seen.FieldU32(3), 65535u); // the most the field carries, not 70000 modulo 65536
    Run("6.0", "HDX,ABC,10", &seen);
    EXPECT_EQ(seen.Field(21), Bytes(1, '\0'));

    // 6.0 and older: everything passes, intervals default by kind.
    Run("6.0", "HTT,ABC?,,", &seen);
    // Version 6.2 refuses both a '?' in the symbol and an HTT without any date; here the request
    // must get through, with the symbol unchanged and no begin date field.
    EXPECT_TRUE(m_contacted);
    EXPECT_EQ(seen.symbol, "ABC?");
    EXPECT_FALSE(seen.Has(5));
    Run("6.0", "HIX,ABC,0,10,,R,,V", &seen);
    EXPECT_EQ(seen.kind, 4);
    // An interval of 0 is replaced by 100000 for volume bars, and the capital V is accepted as the
    // type.
    EXPECT_EQ(seen.FieldU32(2), 100000u);
    Run("6.0", "HID,ABC,60,70000", &seen);
    EXPECT_EQ(seen.FieldU32(3), 65535u); // MaxDays beyond its 16 bits: the most it carries
    Run("6.0", "HTX,ABC,10,x", &seen);
    // A direction that is not a number, here x, is sent as 1, while 6.2 answers an error for a
    // value outside 0 and 1.
    EXPECT_EQ(seen.Field(14), Bytes(1, '\1'));

    Run("6.2", "HTX,ABC,10,,R,7", &seen);
    // A plain 7 in the DatapointsPerSend place is accepted; the refusal table has 007 in the same
    // place turned down.
    EXPECT_TRUE(m_contacted);
}

TEST_F(HistoryRequests, TwoLetterCodesExistOnlyInFourNine)
{
    sSeenRequest seen;
    bool taken = false;
    // HM takes days, then minutes: 5 days of 15-minute bars, sent as 15 * 60 = 900 seconds. The
    // empty result uses the 4.9 wording, with a blank line before the end marker.
    EXPECT_EQ(Run("4.9", "HM,ABC,5,15,,,0,,,s", &seen, &taken), "!ERROR! !NONE!\r\n\r\n!ENDMSG!\r\n");
    EXPECT_TRUE(taken);
    EXPECT_EQ(seen.kind, 2);
    EXPECT_EQ(seen.FieldU32(2), 900u); // minutes
    EXPECT_EQ(seen.FieldU32(3), 5u);
    EXPECT_FALSE(seen.Has(4));

    Run("4.9", "HN,ABC,10", &seen);
    // HN asks for the same period value, 3, as the three-letter HMX.
    EXPECT_EQ(seen.FieldU32(2), 3u);

    // A three-letter code on 4.9 is answered in the new form.
    EXPECT_EQ(Run("4.9", "HTX,ABC,10,,Q"), Error("!NO_DATA!,", "Q"));

    // A code the version does not know is different from a refused request: ProcessRequest returns
    // false and nothing is sent, not even an error or end line.
    EXPECT_EQ(Run("5.0", "HX,ABC,10", nullptr, &taken), "");
    EXPECT_FALSE(taken);
    // The same holds for a three-letter code that the history service does not handle.
    EXPECT_EQ(Run("6.2", "SLM,ABC", nullptr, &taken), "");
    EXPECT_FALSE(taken);
}

} // namespace
