/*
 * Exercises the alert store and the text helpers around it without sockets or windows. A fake
 * document supplies the real column catalogue, and a fake window records what the store posts and
 * stands in for the alerts dialog. Values go in through EvaluateAlert and headlines through
 * FireZuvuAlerts. An alert that fires is disabled and stays quiet until ResetAlert arms it again.
 * The tests also fix the saved text format, the copying between the live and working stores during
 * editing, and the parsing and wording of thresholds and messages.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <functional>

#include "watchlist/engine/AlertText.h"
#include "watchlist/engine/AlertsMap.h"
#include "watchlist/engine/ColumnMap.h"

namespace tw::watchlist::test {
namespace {

// Builds the catalogue in its constructor, because every column lookup, including those that
// initialise the fixture's members, depends on it.
class FakeAlertsDocument : public IAlertsDocument {
public:
    CColumnMap columns;
    FakeAlertsDocument() { columns.BuildCatalogue(); }
    const CColumnMap& GetAlertColumns() const override { return columns; }
    int GetZuvuColumnIndex() const override { return columns.FindColumnByName("Zuvu"); }
    sAlertChoices GetAlertChoices() const override
    {
        // The first two lists run in parallel: a field index and, at the same position, the name
        // shown for it. A value field is stored as its catalogue index minus one, while the news
        // field keeps its index unshifted.
        return {{columns.FindColumnByName("Last") - 1, GetZuvuColumnIndex()}, {"Last", "Zuvu"}, {"AAPL"}};
    }
};

class FakeAlertsWindow : public IAlertsWindow {
public:
    std::vector<sFiredAlert> posted;
    std::vector<sFiredAlert> notices;
    // Runs inside ShowAlertNotice, so a test can change the alerts while the store is still
    // walking them.
    std::function<void(const sFiredAlert&)> onNotice;
    std::function<bool(CAlertsMap&)> dialog;
    void PostAlertFired(const sFiredAlert& alert) override { posted.push_back(alert); }
    void ShowAlertNotice(const sFiredAlert& alert) override
    {
        notices.push_back(alert);
        if (onNotice) {
            onNotice(alert);
        }
    }
    // With no dialog function set this returns false, which the store treats like Cancel.
    bool RunAlertsDialog(CAlertsMap& alerts, const sAlertChoices&) override { return dialog && dialog(alerts); }
};

// Member order matters: alerts is built on document, and last and zuvu are looked up in its
// columns, so document has to be declared before them.
class AlertsMapTest : public ::testing::Test {
protected:
    FakeAlertsDocument document;
    FakeAlertsWindow window;
    CAlertsMap alerts{document};
    int last = document.columns.FindColumnByName("Last") - 1;
    int zuvu = document.GetZuvuColumnIndex();

    void SetUp() override { alerts.SetWindow(&window); }
    // Passes one number as both the value and the last price, with the bid 0.1 below and the ask
    // 0.1 above. For example, 10.5 gives a bid of 10.4 and an ask of 10.6.
    bool Evaluate(const std::string& symbol, int index, double value)
    {
        return alerts.EvaluateAlert(symbol, index, value, value, value - 0.1, value + 0.1);
    }
};

TEST_F(AlertsMapTest, ValueAlertFiresOnceWhenItsConditionHolds)
{
    alerts.LoadAlertsText("AAPL:Last,>,10.000000,TRUE,TRUE,1,FALSE,;");
    ASSERT_EQ(alerts.GetAlertCount("AAPL", CAlertsMap::kLive), 1);
    EXPECT_FALSE(Evaluate("AAPL", 0, 0.0));
    EXPECT_FALSE(Evaluate("AAPL", 0, 10.0));
    EXPECT_TRUE(Evaluate("AAPL", 0, 10.01));
    ASSERT_EQ(window.posted.size(), 1u);
    EXPECT_EQ(window.posted[0].operationText, "greater than");
    EXPECT_EQ(window.posted[0].fieldName, "Last");
    EXPECT_DOUBLE_EQ(window.posted[0].value, 10.01);
    // Firing changes only the enabled flag, the first of the two TRUE/FALSE parts after the
    // threshold. The second one is the skip-zero flag.
    EXPECT_EQ(alerts.GetAlertsText(), "AAPL:Last,>,10.000000,FALSE,TRUE,1,FALSE,;");
    // The document evaluates only enabled alerts: the reset arms it again.
    EXPECT_TRUE(alerts.ResetAlert("AAPL", 0, 12.0));
    EXPECT_EQ(alerts.GetAlertsText(), "AAPL:Last,>,12.000000,TRUE,TRUE,1,FALSE,;");
    // The symbol has one alert, so index 3 is out of range and the reset is refused. In the same
    // way, a symbol without alerts never fires.
    EXPECT_FALSE(alerts.ResetAlert("AAPL", 3, 1.0));
    EXPECT_FALSE(Evaluate("MSFT", 0, 100.0));
}

TEST_F(AlertsMapTest, OperationsCompareValueWithThreshold)
{
    struct Case {
        int operation;
        double value;
        bool fires;
    };
    // Operations 0 to 4 are equal, greater, greater or equal, less, and less or equal, all against
    // a threshold of 10. An unknown code such as 7 does not fire, and neither does NaN.
    const Case cases[] = {
        {0, 10.0, true},  {0, 10.000001, false}, {0, 9.99, false}, {1, 10.0, false}, {1, 10.5, true},
        {2, 10.0, true},  {2, 9.9, false},       {3, 9.9, true},    {3, 10.0, false}, {4, 10.0, true},
        {4, 10.1, false}, {7, 10.0, false},      {1, std::nan(""), false},
    };
    for (const Case& c : cases) {
        // Clearing first keeps the alert under test at index 0, the index Evaluate is given.
        alerts.ClearAlerts(CAlertsMap::kLive);
        // After the symbol come the enabled flag, field index, operation, threshold, skip-zero
        // flag, sound number, repeat flag, sound file and the store to add to.
        alerts.AddAlert("X", 1, last, c.operation, 10.0, 0, 0, 0, "", CAlertsMap::kLive);
        EXPECT_EQ(Evaluate("X", 0, c.value), c.fires) << c.operation << " " << c.value;
    }
    // Skip-zero keeps a 0 from firing even where the comparison holds.
    alerts.ClearAlerts(CAlertsMap::kLive);
    alerts.AddAlert("X", 1, last, CAlertsMap::kLess, 10.0, 1, 0, 0, "", CAlertsMap::kLive);
    EXPECT_FALSE(Evaluate("X", 0, 0.0));
    // Skip-zero holds back only the value 0; a negative value below the threshold still fires.
    EXPECT_TRUE(Evaluate("X", 0, -1.0));
}

TEST_F(AlertsMapTest, FiredAlertCarriesTheOtherThresholdsAsNumbers)
{
    alerts.AddAlert("X", 1, last, CAlertsMap::kGreater, 10.0, 0, 2, 1, "/snd/a,b.wav", CAlertsMap::kLive);
    alerts.AddAlert("X", 1, last, CAlertsMap::kLess, 20.0, 0, 0, 0, "", CAlertsMap::kLive);
    alerts.AddAlert("X", 1, last, CAlertsMap::kLess, -5.0, 0, 0, 0, "", CAlertsMap::kLive);
    alerts.AddAlert("X", 1, last, CAlertsMap::kLess, 10.0, 0, 0, 0, "", CAlertsMap::kLive); // equal: not listed
    alerts.AddAlert("X", 1, last + 1, CAlertsMap::kLess, 30.0, 0, 0, 0, "", CAlertsMap::kLive); // other field
    ASSERT_TRUE(Evaluate("X", 0, 10.5));
    const sFiredAlert& fired = window.posted.at(0);
    // Collected from the same symbol and field whatever the operation, in the order added, leaving
    // out any threshold equal to the one that fired.
    EXPECT_EQ(fired.otherThresholds, (std::vector<double>{20.0, -5.0}));
    EXPECT_EQ(fired.soundFile, "/snd/a,b.wav"); // a "," in the path shifts nothing
    EXPECT_EQ(fired.index, 0);
    // Each other threshold is followed by "-", so 20 and -5 come out as "20.000000-" and
    // "-5.000000-", which join to "20.000000--5.000000-". The "0" before them is the alert's
    // index.
    EXPECT_EQ(fired.FormatText(), "greater than,X,10.500000,10.500000,10.400000,10.600000,10.000000,Last,2,1,"
                                  "/snd/a,b.wav,0,20.000000--5.000000-,");
    EXPECT_TRUE(IsOtherThreshold(fired.otherThresholds, -5.0));
    EXPECT_FALSE(IsOtherThreshold(fired.otherThresholds, 10.0));

    alerts.ClearAlerts(CAlertsMap::kLive);
    alerts.AddAlert("Y", 1, last, CAlertsMap::kGreater, 10.0, 0, 0, 0, "", CAlertsMap::kLive);
    ASSERT_TRUE(Evaluate("Y", 0, 11.0));
    EXPECT_TRUE(window.posted.back().otherThresholds.empty());
    // With no other thresholds the list is empty, so the text ends with index 0 and two commas.
    EXPECT_EQ(window.posted.back().FormatText().substr(window.posted.back().FormatText().size() - 4), ",0,,");
}

TEST_F(AlertsMapTest, AlertsValueReadingCases)
{
    struct Case {
        const char* text;
        const char* written; // what the live alerts write back
    };
    // Operations are accepted as symbols or as words and written back as symbols, and an unknown
    // operation becomes "=". A record with an unknown field or an empty symbol is dropped. When
    // two records merge, the first one's sound settings stay: sound 1 with x.wav from the second
    // is not taken over.
    const Case cases[] = {
        // A news alert is written under "Latest Headline" and read back as one.
        {"AAPL:Latest Headline,=,1.000000,TRUE,FALSE,1,FALSE,;", "AAPL:Latest Headline,=,1.000000,TRUE,FALSE,1,FALSE,;"},
        {"AAPL:Zuvu,=,1.000000,TRUE,FALSE,0,FALSE,;", "AAPL:Latest Headline,=,1.000000,TRUE,FALSE,0,FALSE,;"},
        // Ends after the enabled flag: skip zero on, no sound; after the skip flag: that flag.
        {"A:Last,>=,2.5,TRUE;", "A:Last,>=,2.500000,TRUE,TRUE,0,FALSE,;"},
        {"A:Last,<,2.5,TRUE,FALSE;", "A:Last,<,2.500000,TRUE,FALSE,0,FALSE,;"},
        {"A:Bid,less than or equal to,1,FALSE,TRUE,2,TRUE,/home/u/snd/ding, dong.wav;",
         "A:Bid,<=,1.000000,FALSE,TRUE,2,TRUE,/home/u/snd/ding, dong.wav;"},
        // Identical in field, operation, threshold and skip flag: one alert, the last enabled flag.
        {"A:Last,>,1,TRUE,FALSE,0,FALSE,;A:Last,>,1,FALSE,FALSE,1,TRUE,x.wav;", "A:Last,>,1.000000,FALSE,FALSE,0,FALSE,;"},
        {"A:No Such Field,>,1,TRUE;", ""},
        {":Last,>,1,TRUE;", ""},
        {"A:Last,bogus,1,TRUE;", "A:Last,=,1.000000,TRUE,TRUE,0,FALSE,;"},
        // Text after the last ";" is no record.
        {"A:Last,>,1,TRUE;B:Last,>,2,TRUE", "A:Last,>,1.000000,TRUE,TRUE,0,FALSE,;"},
        {"", ""},
    };
    for (const Case& c : cases) {
        alerts.ClearAlerts(CAlertsMap::kLive);
        alerts.LoadAlertsText(c.text);
        EXPECT_EQ(alerts.GetAlertsText(), c.written) << c.text;
        // What is written reads back to the same alerts.
        const std::string written = alerts.GetAlertsText();
        // Without this the alerts would still be in the map, and the comparison could pass even if
        // loading the written text did nothing.
        alerts.ClearAlerts(CAlertsMap::kLive);
        alerts.LoadAlertsText(written);
        EXPECT_EQ(alerts.GetAlertsText(), written) << c.text;
    }
    alerts.ClearAlerts(CAlertsMap::kLive);
    alerts.LoadAlertsText("AAPL:Zuvu,=,1,TRUE;");
    // The index stored is that of the news column, although the alert is written out under "Latest
    // Headline".
    EXPECT_EQ(alerts.GetAlert("AAPL", 0, CAlertsMap::kLive)->FieldIndex, zuvu);
}

TEST_F(AlertsMapTest, NewsAlertsFireOnceEachWithTheirNotice)
{
    alerts.AddAlert("AAPL", 1, zuvu, 0, 1.0, 0, 1, 1, "", CAlertsMap::kLive);
    alerts.AddAlert("AAPL", 1, last, CAlertsMap::kGreater, 1.0, 0, 1, 0, "", CAlertsMap::kLive);
    alerts.AddAlert("AAPL", 1, zuvu, 0, 2.0, 0, 2, 0, "b.wav", CAlertsMap::kLive);
    alerts.AddAlert("IBM", 0, zuvu, 0, 1.0, 0, 0, 0, "", CAlertsMap::kLive);
    alerts.FireZuvuAlerts("");
    EXPECT_TRUE(window.notices.empty());
    // The symbols come as a list with a comma after each. IBM's only alert is disabled, so just
    // AAPL's news alerts at indexes 0 and 2 give notices; the value alert between them is left
    // alone.
    alerts.FireZuvuAlerts("IBM,AAPL,");
    ASSERT_EQ(window.notices.size(), 2u);
    EXPECT_EQ(window.notices[0].fieldName, "Zuvu");
    EXPECT_EQ(window.notices[0].operationText, "");
    EXPECT_EQ(window.notices[0].index, 0);
    EXPECT_TRUE(window.notices[0].repeatSound);
    EXPECT_EQ(window.notices[1].index, 2);
    EXPECT_EQ(window.notices[1].soundFile, "b.wav");
    EXPECT_EQ(alerts.GetAlert("AAPL", 0, CAlertsMap::kLive)->Enabled, 0);
    EXPECT_EQ(alerts.GetAlert("AAPL", 1, CAlertsMap::kLive)->Enabled, 1);
    alerts.FireZuvuAlerts("AAPL,");
    EXPECT_EQ(window.notices.size(), 2u);

    // A notice during which the symbol's alerts go away ends the walk safely.
    alerts.ResetAlert("AAPL", 0, 1.0);
    alerts.ResetAlert("AAPL", 2, 1.0);
    window.onNotice = [&](const sFiredAlert& fired) { alerts.RemoveSymbolAlerts(fired.symbol); };
    alerts.FireZuvuAlerts("AAPL,");
    // Only the alert at index 0 adds a notice. Its callback removes all of AAPL's alerts, so the
    // one at index 2 is gone before its turn.
    EXPECT_EQ(window.notices.size(), 3u);
    EXPECT_EQ(alerts.GetAlertCount("AAPL", CAlertsMap::kLive), 0);
}

TEST_F(AlertsMapTest, ResetTextAndRemoval)
{
    alerts.AddAlert("X", 0, last, 1, 10.0, 0, 0, 0, "", CAlertsMap::kLive);
    alerts.AddAlert("X", 0, last, 1, 11.0, 0, 0, 0, "", CAlertsMap::kLive);
    std::string symbol;
    // The text holds symbol, index and new threshold. The symbol is handed back even when the
    // reset fails, as with "Q" below.
    EXPECT_TRUE(alerts.ResetAlert("X,1,12.000000", symbol));
    EXPECT_EQ(symbol, "X");
    EXPECT_EQ(alerts.GetAlert("X", 1, CAlertsMap::kLive)->Threshold, 12.0);
    EXPECT_EQ(alerts.GetAlert("X", 1, CAlertsMap::kLive)->Enabled, 1);
    EXPECT_EQ(alerts.GetAlert("X", 0, CAlertsMap::kLive)->Enabled, 0);
    EXPECT_FALSE(alerts.ResetAlert("Q,0,1", symbol));
    EXPECT_EQ(symbol, "Q");
    // An index out of range removes nothing, so both alerts are still there for the next call.
    alerts.RemoveAlert("X", 5, CAlertsMap::kLive);
    alerts.RemoveAlert("X", 0, CAlertsMap::kLive);
    EXPECT_EQ(alerts.GetAlert("X", 0, CAlertsMap::kLive)->Threshold, 12.0); // indexes close up
    alerts.RemoveAlert("X", 0, CAlertsMap::kLive);
    EXPECT_TRUE(alerts.GetStore(CAlertsMap::kLive).empty()); // the key goes with its last alert
}

TEST_F(AlertsMapTest, EditingChangesTheLiveAlertsOnlyOnOk)
{
    alerts.AddAlert("A", 1, last, 1, 10.0, 0, 0, 0, "", CAlertsMap::kLive);
    const std::string before = alerts.GetAlertsText();
    // SetEnabled takes no store argument and acts on the working copy, which is why a false return
    // leaves the live text unchanged.
    window.dialog = [&](CAlertsMap& m) {
        m.SetEnabled("A", 0, 0);
        m.AddAlert("B", 1, last, 3, 5.0, 1, 1, 0, "", CAlertsMap::kWorking);
        return false;
    };
    EXPECT_FALSE(alerts.EditAlerts());
    EXPECT_EQ(alerts.GetAlertsText(), before);
    EXPECT_TRUE(alerts.GetStore(CAlertsMap::kWorking).empty());

    window.dialog = [&](CAlertsMap& m) {
        // The working store starts as a copy of the live alerts. It replaces them on true, and it
        // is empty again after either answer.
        EXPECT_EQ(m.GetAlertCount("A", CAlertsMap::kWorking), 1);
        m.SetEnabled("A", 0, 0);
        m.AddAlert("B", 1, last, 3, 5.0, 1, 1, 0, "", CAlertsMap::kWorking);
        return true;
    };
    EXPECT_TRUE(alerts.EditAlerts());
    EXPECT_EQ(alerts.GetAlertsText(), "A:Last,>,10.000000,FALSE,FALSE,0,FALSE,;B:Last,<,5.000000,TRUE,TRUE,1,FALSE,;");
    EXPECT_TRUE(alerts.GetStore(CAlertsMap::kWorking).empty());

    // Without a window there is no dialog and nothing changes.
    alerts.SetWindow(nullptr);
    EXPECT_FALSE(alerts.EditAlerts());
    EXPECT_TRUE(Evaluate("B", 0, 1.0)); // fires without a notice
    // The recording window was detached above, so it sees nothing, yet the alert still fires and
    // is disabled.
    EXPECT_EQ(window.posted.size(), 0u);
    EXPECT_EQ(alerts.GetAlert("B", 0, CAlertsMap::kLive)->Enabled, 0);
}

TEST(AlertText, ValueTexts)
{
    struct Case {
        const char* text;
        bool ok;
        double value;
    };
    // Accepts a decimal, a fraction, or a whole number and a fraction at most two spaces apart:
    // "12 3/8" is 12 + 0.375 = 12.375. Empty text counts as 0 and letters after a number are
    // ignored, but a zero, missing or non-numeric denominator fails.
    const Case cases[] = {
        {"12 3/8", true, 12.375}, {"25/2", true, 12.5},   {"-1.5", true, -1.5},   {"", true, 0.0},
        {"  7  ", true, 7.0},     {"12  1/2", true, 12.5}, {"1 / 4", true, 0.25}, {"3abc", true, 3.0},
        {"1/0", false, 0},        {"1//2", false, 0},     {"1 2 3", false, 0},   {"1..2", false, 0},
        {"./2", false, 0},        {"/2", false, 0},       {"2/", false, 0},      {".", false, 0},
        {"1/2/3", false, 0},      {"12   1/2", false, 0}, {"1/x", false, 0},
    };
    for (const Case& c : cases) {
        // A starting value that no case expects shows whether a successful parse really wrote its
        // result, as it must even for empty text.
        double value = -99.0;
        EXPECT_EQ(ParseAlertValueText(c.text, value), c.ok) << c.text;
        if (c.ok) {
            EXPECT_DOUBLE_EQ(value, c.value) << c.text;
        }
    }
    // Filters character by character, keeping digits, ".", "-", "/" and spaces. It does not check
    // that the result is a valid number.
    EXPECT_EQ(FilterAlertValueText("1a2.5-/ x3"), "12.5-/ 3");
}

TEST(AlertText, LinesMessagesAndResetNumbers)
{
    const sAlertChoices choices{{63, 151}, {"Last", "Zuvu"}, {"AAPL"}};
    CAlertsMap::A_INFO news;
    news.FieldIndex = 151;
    EXPECT_EQ(AlertLineText("AAPL", news, choices), "\"AAPL\" when \"Zuvu\" is received");
    CAlertsMap::A_INFO value;
    value.FieldIndex = 63;
    value.Operation = 2;
    value.Threshold = 10.5;
    value.SkipZeroValues = 1;
    const std::string line = AlertLineText("AAPL", value, choices);
    EXPECT_EQ(line, "\"AAPL\" when the \"Last\" is greater than or equal to 10.500000 (Do NOT fire alert for zero values)");
    // Takes the text between the first pair of quotes, so the quoted field name later in the line
    // does not matter.
    EXPECT_EQ(SymbolOfAlertLine(line), "AAPL");
    EXPECT_EQ(SymbolOfAlertLine("no quotes"), "");

    EXPECT_DOUBLE_EQ(ResetValueFromPercent(50.0, 10.0), 55.0);
    EXPECT_DOUBLE_EQ(ResetPercentFromValue(50.0, 45.0), -10.0);
    // The percentage is taken of the magnitude, so a positive percent always moves the value up:
    // -50 + 10% of 50 = -45.
    EXPECT_DOUBLE_EQ(ResetValueFromPercent(-50.0, 10.0), -45.0);
    EXPECT_DOUBLE_EQ(ResetPercentFromValue(0.0, 45.0), 0.0); // no percent of nothing
    EXPECT_EQ(DuplicateThresholdMessage("X", 20.0, "Last"),
              "For symbol\"X,\" an alert of \"20.00\" already exists for field \"Last.\"");

    std::tm at{};
    // Months in std::tm count from 0, so 11 is December.
    at.tm_mon = 11;
    at.tm_mday = 4;
    at.tm_hour = 9;
    at.tm_min = 5;
    sFiredAlert fired;
    fired.operationText = "greater than";
    fired.symbol = "AAPL";
    fired.value = fired.last = 10.5;
    fired.bid = 10.4;
    fired.ask = 10.6;
    fired.threshold = 10.0;
    fired.fieldName = "Last";
    EXPECT_EQ(AlertNoticeMessage(fired, at),
              "The symbol \"AAPL\" received a value of \"10.500000\" for field \"Last\" which is greater than your "
              "alert of \"10.000000.\"\r\n\r\nFired on December 04 at 09:05.\r\n\r\n"
              "Bid: 10.400000\r\nAsk: 10.600000\r\nLast: 10.500000");
    fired.fieldName = "Zuvu";
    // Only the field name has changed since the previous check. It alone switches to the news
    // wording, which leaves out the prices still set in the alert.
    EXPECT_EQ(AlertNoticeMessage(fired, at),
              "The symbol \"AAPL\" received a news story.\r\n\r\nFired on December 04 at 09:05.\r\n\r\n");
    // A ";" ends a record in the saved alerts text, so a path containing one could not be read
    // back. A "," is fine because the path is the record's last part.
    EXPECT_FALSE(IsStorableSoundFile("/a;b.wav"));
    EXPECT_TRUE(IsStorableSoundFile("/a,b.wav"));
}

} // namespace
} // namespace tw::watchlist::test
