// The Level1 request grammar on its own: which handler a line reaches and
// with what argument, and the field selection list read against a table.
#include "twconnect_exe/client_services/Level1Requests.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

namespace {

using tw::ILevel1Requests;

// Records every handler call as "Name(argument)".
class CRecorder final : public ILevel1Requests {
public:
    // Holds the calls in the order they were made; the tests compare the whole vector, so an extra
    // or repeated call fails just as a missing one does.
    std::vector<std::string> calls;

    void Watch(std::string_view s) override { Note("Watch", s); }
    void WatchTradesOnly(std::string_view s) override { Note("WatchTradesOnly", s); }
    void Unwatch(std::string_view s) override { Note("Unwatch", s); }
    void RefreshSymbol(std::string_view s) override { Note("RefreshSymbol", s); }
    void SendTime(std::string_view s) override { Note("SendTime", s); }
    // Adds no entry of its own: it passes the line to ReadLevel1SystemCommand with this same
    // object as the target, so a system command ends in one of the handlers noted below.
    bool ProcessSystemCommand(std::string_view line) override { return tw::ReadLevel1SystemCommand(*this, line); }
    void SetProtocol(std::string_view s) override { Note("SetProtocol", s); }
    void SetZuvu(bool on) override { Note("SetZuvu", on ? "on" : "off"); }
    void SetTimestamps(bool on) override { Note("SetTimestamps", on ? "on" : "off"); }
    void WatchRegional(std::string_view s) override { Note("WatchRegional", s); }
    void UnwatchRegional(std::string_view s) override { Note("UnwatchRegional", s); }
    // A handler without an argument notes an empty one and shows as "RequestDisconnect()", the
    // same form as a handler that was given an empty text, such as "SetProtocol()".
    void RequestDisconnect() override { Note("RequestDisconnect", ""); }
    void RequestConnect() override { Note("RequestConnect", ""); }
    void SendStats() override { Note("SendStats", ""); }
    void SendCurrentUpdateFieldNames() override { Note("SendCurrentUpdateFieldNames", ""); }
    void SendAllUpdateFieldNames() override { Note("SendAllUpdateFieldNames", ""); }
    void SendFundamentalFieldNames() override { Note("SendFundamentalFieldNames", ""); }
    void SelectUpdateFields(std::string_view s) override { Note("SelectUpdateFields", s); }
    void SendWatches() override { Note("SendWatches", ""); }
    void UnwatchAll() override { Note("UnwatchAll", ""); }
    void SetLogLevels(std::string_view s) override { Note("SetLogLevels", s); }
    void SetClientName(std::string_view s) override { Note("SetClientName", s); }
    // This is a reply to the client, not a request. Recording it like the rest lets the table
    // check fixed answers such as "S,KEYOK".
    void SendLine(std::string_view s) override { Note("SendLine", s); }

private:
    void Note(const char* name, std::string_view argument)
    {
        // The argument is copied into the entry, so a record stays valid whatever becomes of the
        // text the view points into.
        calls.push_back(std::string(name) + "(" + std::string(argument) + ")");
    }
};

TEST(Level1Requests, EachLineReachesItsHandlerWithItsArgument)
{
    struct Case {
        const char* line;
        const char* call; // "" when the line names nothing
    };
    // Rows that look alike differ on purpose: "S,SET PROTOCOL" without an argument still reaches
    // its handler with an empty text, while "S,REGON," reaches none. A trailing blank makes
    // "S,NEWSON " an unknown command, and SetLogLevels gets the whole line where SetClientName
    // gets just the part behind the comma.
    const Case cases[] = {
        {"wIBM", "Watch(IBM)"},
        {"tIBM", "WatchTradesOnly(IBM)"},
        {"rIBM", "Unwatch(IBM)"},
        {"fIBM", "RefreshSymbol(IBM)"},
        {"T", "SendTime()"},
        {"S,SET PROTOCOL,6.1", "SetProtocol(6.1)"},
        {"S,SET PROTOCOL", "SetProtocol()"},
        {"S,NEWSON", "SetZuvu(on)"},
        {"S,NEWSOFF", "SetZuvu(off)"},
        {"S,TIMESTAMPSON", "SetTimestamps(on)"},
        {"S,TIMESTAMPSOFF", "SetTimestamps(off)"},
        {"S,REGON,IBM", "WatchRegional(IBM)"},
        {"S,REGOFF,IBM", "UnwatchRegional(IBM)"},
        {"S,REGON,", ""},
        {"S,REGOFF,", ""},
        {"S,KEY,anything", "SendLine(S,KEYOK)"},
        {"S,DISCONNECT", "RequestDisconnect()"},
        {"S,CONNECT", "RequestConnect()"},
        {"S,ECHO", "SendLine(S,ECHO,Got it)"},
        {"S,REQUEST STATS", "SendStats()"},
        {"S,REQUEST CURRENT UPDATE FIELDNAMES", "SendCurrentUpdateFieldNames()"},
        {"S,REQUEST ALL UPDATE FIELDNAMES", "SendAllUpdateFieldNames()"},
        {"S,REQUEST FUNDAMENTAL FIELDNAMES", "SendFundamentalFieldNames()"},
        {"S,SELECT UPDATE FIELDS,Bid,Ask", "SelectUpdateFields(Bid,Ask)"},
        {"S,SELECT UPDATE FIELDS,", ""},
        {"S,REQUEST WATCHES", "SendWatches()"},
        {"S,UNWATCH ALL", "UnwatchAll()"},
        {"S,SET LOG LEVELS,Debug", "SetLogLevels(S,SET LOG LEVELS,Debug)"},
        {"S,SET CLIENT NAME,TWTest", "SetClientName(TWTest)"},
        {"S,SET CLIENT NAME", "SetClientName()"},
        {"S,NEWSON ", ""},
        {"S,WHATEVER", ""},
        {"x", ""},
        {"", ""},
    };
    for (const Case& c : cases) {
        CRecorder target;
        const bool read = tw::ReadLevel1Request(target, c.line);
        // An empty call text becomes an empty vector, not a vector with one empty string, so such
        // a row demands that no handler ran at all.
        const std::vector<std::string> expected =
            *c.call != '\0' ? std::vector<std::string>{c.call} : std::vector<std::string>{};
        EXPECT_EQ(target.calls, expected) << c.line;
        // The return value must agree with the record: true when a handler was reached, false when
        // the line named nothing.
        EXPECT_EQ(read, *c.call != '\0') << c.line;
    }
}

TEST(Level1Requests, FieldSelectionListIsReadAgainstTheTable)
{
    const tw::CFieldTable& table = tw::GetUpdateFieldTable(tw::UpdateFieldTable::V61_62);
    // Blanks around names go, a name given again and "Symbol" are skipped.
    const tw::sFieldSelectionRequest read = tw::ReadFieldSelection(" Bid ,Ask,Bid,Symbol,,Ask Size", table);
    ASSERT_TRUE(read.valid);
    // Traced: " Bid " is trimmed to "Bid", "Ask" follows, the second "Bid" and "Symbol" are
    // dropped, the empty piece between two commas is passed over, and "Ask Size" keeps its inner
    // blank. "Symbol" leads the names without being asked for.
    EXPECT_EQ(read.selectedNames, "Symbol,Bid,Ask,Ask Size");
    // The ids are looked up by name, so the test holds if the table is renumbered. They follow the
    // order of the request, and "Symbol" adds none.
    const std::vector<uint16_t> expected = {table.FindName("Bid").id, table.FindName("Ask").id,
                                            table.FindName("Ask Size").id};
    EXPECT_EQ(read.ids, expected);
    // A '-' separates the codes of the selected fields: three fields, two separators.
    EXPECT_EQ(std::count(read.codes.begin(), read.codes.end(), '-'), 2) << read.codes;

    // An empty list is a valid selection of "Symbol" alone here, although the request "S,SELECT
    // UPDATE FIELDS," with nothing behind it does not reach its handler.
    const tw::sFieldSelectionRequest empty = tw::ReadFieldSelection("", table);
    ASSERT_TRUE(empty.valid);
    EXPECT_EQ(empty.selectedNames, "Symbol");
    EXPECT_EQ(empty.codes, "");

    // The first unknown name is named; nothing is selected.
    const tw::sFieldSelectionRequest bad = tw::ReadFieldSelection("Bid,Nonsense,Other", table);
    // One bad name refuses the whole list, even though "Bid" before it is known.
    EXPECT_FALSE(bad.valid);
    EXPECT_EQ(bad.unknownName, "Nonsense");
}

} // namespace
