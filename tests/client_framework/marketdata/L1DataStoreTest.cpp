#include <gtest/gtest.h>

#include "tests/client_framework/marketdata/L1Fakes.h"
#include "client_framework/marketdata/SymbolHash.h"

namespace tw::marketdata::test {
namespace {

class L1DataStoreTest : public ::testing::Test {
protected:
    FakeNames names;
    FakePoster poster;
    FakeConnection connection;
    CL1DataStore store{poster, names};

    const sQuoteData& Quote(const char* symbol)
    {
        const CL1SymbolRec* record = store.FindSymbol(symbol);
        EXPECT_NE(record, nullptr);
        return record->GetQuote();
    }
};

TEST_F(L1DataStoreTest, SymbolHashMatchesTheRule)
{
    EXPECT_EQ(SymbolHash(""), 0u);
    EXPECT_EQ(SymbolHash("A"), 65u);
    EXPECT_EQ(SymbolHash("AB"), 66u * 33u + 65u);
    EXPECT_EQ(SymbolHash("\xff"), 0xFFFFFFFFu); // a high byte counts as negative
}

TEST_F(L1DataStoreTest, WatchSendsOnceAndPostsToEveryRegistration)
{
    store.SetConnection(&connection);
    store.Watch("ABC", 1);
    store.Watch("ABC", 1);
    EXPECT_EQ(connection.lines, std::vector<std::string>{"wABC\n"});
    // The second registration posts to both entries of the list.
    EXPECT_EQ(poster.notices.size(), 3u);
    poster.notices.clear();
    store.OnUpdate(QuoteLine('Q', {{kSymbol, "ABC"}, {kBid, "10"}}));
    EXPECT_EQ(poster.notices, (std::vector<Notice>{{1, 1, SymbolHash("ABC")}, {1, 1, SymbolHash("ABC")}}));
    store.Unwatch("ABC", 1); // one unwatch removes both
    EXPECT_EQ(connection.lines.back(), "rABC\n");
    EXPECT_EQ(store.FindSymbol("ABC"), nullptr);
    store.Watch("ABC", 2); // a fresh record and a new watch line
    EXPECT_EQ(connection.lines.back(), "wABC\n");
    EXPECT_FALSE(store.FindSymbol("ABC")->QuoteReceived());
}

TEST_F(L1DataStoreTest, PartialSendResendsEverySymbol)
{
    store.SetConnection(&connection);
    store.Watch("AAA", 1);
    store.Watch("BBB", 1);
    connection.lines.clear();
    connection.cutNext = 1;
    store.Watch("CCC", 1);
    ASSERT_EQ(connection.lines.size(), 4u);
    EXPECT_EQ(connection.lines[0], "wCCC\n");
    std::vector<std::string> resent(connection.lines.begin() + 1, connection.lines.end());
    std::sort(resent.begin(), resent.end());
    EXPECT_EQ(resent, (std::vector<std::string>{"wAAA\n", "wBBB\n", "wCCC\n"}));
}

TEST_F(L1DataStoreTest, SymbolsWatchedBeforeTheConnectionAreSentWhenItComes)
{
    store.Watch("AAA", 1);
    store.Watch("BBB", 1);
    EXPECT_NE(store.FindSymbol("AAA"), nullptr);
    store.SetConnection(&connection);
    std::vector<std::string> sent = connection.lines;
    std::sort(sent.begin(), sent.end());
    EXPECT_EQ(sent, (std::vector<std::string>{"wAAA\n", "wBBB\n"}));
    connection.lines.clear();
    store.SetConnection(&connection); // a second greeting repeats nothing
    store.Watch("AAA", 2);
    EXPECT_TRUE(connection.lines.empty());
}

TEST_F(L1DataStoreTest, SymbolsALineCannotCarryAreNeverSent)
{
    store.SetConnection(&connection);
    for (const char* bad : {"AB\nwEVIL", "A,B", "A;B", "A:B", "A\rB", "", "X\x7f"}) {
        EXPECT_FALSE(store.Watch(bad, 1)) << bad;
    }
    EXPECT_FALSE(store.Watch("A,B--NYSE", 1));
    EXPECT_TRUE(connection.lines.empty());
    EXPECT_EQ(store.GetCount(), 0u);
    EXPECT_TRUE(store.Watch("BRK.B", 1));
}

TEST_F(L1DataStoreTest, UpdateForcesVolumeCodeAndNamesMarketCenters)
{
    store.SetConnection(&connection);
    store.Watch("ABC", 1);
    store.OnUpdate(QuoteLine('Q', {{kSymbol, "ABC"}, {kTotalVolume, "1200"}, {kLastMarketCenter, "12"},
                                    {kMostRecentTradeMarketCenter, "300"}}));
    store.OnUpdate(QuoteLine('Q', {{kSymbol, "ABC"}, {kTotalVolume, "1500"}, {kLastMarketCenter, "x"}}));
    const sQuoteData& q = Quote("ABC");
    EXPECT_EQ(q.TotalVolume.code, kSame);
    EXPECT_EQ(q.LastMarketCenter.value, "ZERO");
    EXPECT_EQ(q.LastMarketCenter.code, kSame);
    store.OnUpdate(QuoteLine('Q', {{kSymbol, "ABC"}, {kLastMarketCenter, "12"}, {kMostRecentTradeMarketCenter, "300"}}));
    EXPECT_EQ(Quote("ABC").LastMarketCenter.value, "NYSE");
    EXPECT_EQ(Quote("ABC").MostRecentTradeMarketCenter.value, "");
}

TEST_F(L1DataStoreTest, ALineChangesOnlyTheFieldsItCarries)
{
    store.Watch("ABC", 1);
    store.OnUpdate(QuoteLine('Q', {{kSymbol, "ABC"}, {kBid, "10"}, {kAsk, "11"}, {kTick, "173"},
                                    {kAvailableRegions, "7-11"}, {kLast, "10.5"}, {kLastMarketCenter, "12"}}));
    // Lines that end early: the fields they do not reach keep value and
    // code (a kept market center keeps its name; it is not read as an id
    // again), those they reach change.
    struct Case {
        const char* what;
        std::string line;
        double bid;
        std::int32_t bidCode;
    };
    const Case cases[] = {
        {"through Bid", QuoteLine('Q', {{kSymbol, "ABC"}, {kBid, "10.25"}}, kBid + 1), 10.25, kHigher},
        {"symbol only", QuoteLine('Q', {{kSymbol, "ABC"}}, 1), 10.25, kHigher},
        {"summary through Bid", QuoteLine('P', {{kSymbol, "ABC"}, {kBid, "9"}, {kTick, "175"}}, kBid + 1), 9.0, kSame},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        poster.notices.clear();
        if (c.line[0] == 'P') {
            store.OnSummary(c.line);
        } else {
            store.OnUpdate(c.line);
        }
        const sQuoteData& q = Quote("ABC");
        EXPECT_DOUBLE_EQ(q.Bid.value, c.bid);
        EXPECT_EQ(q.Bid.code, c.bidCode);
        EXPECT_DOUBLE_EQ(q.Ask.value, 11.0);
        EXPECT_EQ(q.Ask.code, kSame);
        EXPECT_DOUBLE_EQ(q.Last.value, 10.5);
        EXPECT_EQ(q.LastMarketCenter.value, "NYSE");
        EXPECT_EQ(q.AvailableRegions.names.value, "A-B");
        EXPECT_EQ(q.Tick.value, "+");
        EXPECT_EQ(q.tickDirection, kHigher);
        EXPECT_FALSE(poster.notices.empty()); // every decoded line is announced
    }

    // A program whose fields hold no market center never names one.
    CL1DataStore own(poster, names);
    own.SetUpdateFieldNames("Symbol,Last,Bid");
    own.Watch("XYZ", 1);
    own.OnUpdate("Q,XYZ,4.5,4.4,");
    const sQuoteData& q = own.FindSymbol("XYZ")->GetQuote();
    EXPECT_DOUBLE_EQ(q.Last.value, 4.5);
    EXPECT_EQ(q.LastMarketCenter.value, "");
    EXPECT_EQ(q.LastMarketCenter.code, kNoValue);
}

TEST_F(L1DataStoreTest, FieldsNobodyReadsArePassedOverUntilNeeded)
{
    store.SetConnection(&connection);
    store.Watch("ABC", 1);
    store.OnUpdate(QuoteLine('Q', {{kSymbol, "ABC"}, {kBid, "10"}, {kAsk, "11"}, {kHigh, "12"}, {kLast, "10.5"}}));
    // Only Bid is asked for (beside what the store reads itself).
    std::vector<bool> read(kQuoteFieldCount, false);
    read[kBid] = true;
    store.SetQuoteFieldsRead(read);
    store.OnUpdate(QuoteLine('Q', {{kSymbol, "ABC"}, {kBid, "10.25"}, {kAsk, "11.25"}, {kHigh, "13"},
                                    {kLast, "10.75"}, {kChange, "0.5"}, {kTick, "173"}}));
    EXPECT_EQ(Quote("ABC").Bid.value, 10.25);
    EXPECT_EQ(Quote("ABC").Bid.code, kHigher);
    EXPECT_EQ(Quote("ABC").Ask.value, 11.0); // passed over: the value it had
    EXPECT_EQ(Quote("ABC").High.value, 12.0);
    // What the store reads itself is read whatever the list says.
    EXPECT_EQ(Quote("ABC").Last.value, 10.75);
    EXPECT_EQ(Quote("ABC").Change.value, 0.5);
    EXPECT_EQ(Quote("ABC").tickDirection, kHigher);

    // Ask is needed again: read at once from the last line, as restated
    // (no move up), and the window is told.
    poster.notices.clear();
    read[kAsk] = true;
    store.SetQuoteFieldsRead(read);
    EXPECT_EQ(Quote("ABC").Ask.value, 11.25);
    EXPECT_EQ(Quote("ABC").Ask.code, kSame);
    EXPECT_EQ(Quote("ABC").High.value, 12.0);
    EXPECT_EQ(poster.notices, (std::vector<Notice>{{1, 1, SymbolHash("ABC")}}));
    // Every field again.
    store.SetQuoteFieldsRead({});
    EXPECT_EQ(Quote("ABC").High.value, 13.0);
    store.OnUpdate(QuoteLine('Q', {{kSymbol, "ABC"}, {kBid, "10.25"}, {kAsk, "11"}, {kHigh, "14"}}));
    EXPECT_EQ(Quote("ABC").High.value, 14.0);
    EXPECT_EQ(Quote("ABC").High.code, kHigher);
}

// A market center is named as it is decoded, so one nobody reads is neither
// decoded nor named; once something reads it, it is named from the last line.
TEST_F(L1DataStoreTest, AMarketCenterIsNamedOnlyWhileSomethingReadsIt)
{
    store.SetConnection(&connection);
    store.Watch("ABC", 1);
    std::vector<bool> read(kQuoteFieldCount, false);
    read[kBid] = true;
    store.SetQuoteFieldsRead(read);
    const auto update = [&](const char* last, const char* mostRecent) {
        store.OnUpdate(QuoteLine('Q', {{kSymbol, "ABC"}, {kBid, "10"}, {kLastMarketCenter, last},
                                        {kMostRecentTradeMarketCenter, mostRecent}}));
    };
    // Two lines, so that a center named without being decoded would name
    // its own kept text (an id 0 here) the second time.
    update("12", "7");
    update("12", "7");
    EXPECT_EQ(Quote("ABC").LastMarketCenter.value, "");
    EXPECT_EQ(Quote("ABC").LastMarketCenter.code, kNoValue);
    EXPECT_EQ(Quote("ABC").MostRecentTradeMarketCenter.value, "");

    read[kLastMarketCenter] = true;
    store.SetQuoteFieldsRead(read);
    EXPECT_EQ(Quote("ABC").LastMarketCenter.value, "NYSE");
    EXPECT_EQ(Quote("ABC").LastMarketCenter.code, kSame);
    EXPECT_EQ(Quote("ABC").MostRecentTradeMarketCenter.value, "");
    update("11", "7");
    EXPECT_EQ(Quote("ABC").LastMarketCenter.value, "B");
    EXPECT_EQ(Quote("ABC").MostRecentTradeMarketCenter.value, "");
    // Kept once nobody reads it again; every field read names both.
    read[kLastMarketCenter] = false;
    store.SetQuoteFieldsRead(read);
    update("12", "7");
    EXPECT_EQ(Quote("ABC").LastMarketCenter.value, "B");
    store.SetQuoteFieldsRead({});
    EXPECT_EQ(Quote("ABC").LastMarketCenter.value, "NYSE");
    EXPECT_EQ(Quote("ABC").MostRecentTradeMarketCenter.value, "A");
    update("11", "12");
    EXPECT_EQ(Quote("ABC").LastMarketCenter.value, "B");
    EXPECT_EQ(Quote("ABC").MostRecentTradeMarketCenter.value, "NYSE");
}

TEST_F(L1DataStoreTest, ChangeSignDecidesChangeAndPercentCodes)
{
    store.Watch("ABC", 1);
    store.OnUpdate(QuoteLine('Q', {{kSymbol, "ABC"}, {kChange, "-0.5"}, {kPercentChange, "0.01"}}));
    EXPECT_EQ(Quote("ABC").Change.code, kLower);
    EXPECT_EQ(Quote("ABC").PercentChange.code, kLower);
    store.OnUpdate(QuoteLine('Q', {{kSymbol, "ABC"}, {kChange, "0"}}));
    EXPECT_EQ(Quote("ABC").Change.code, kSame);
    EXPECT_EQ(Quote("ABC").PercentChange.code, kSame);
}

TEST_F(L1DataStoreTest, SummaryMarksNothingUpOrDown)
{
    store.Watch("ABC", 1);
    store.OnUpdate(QuoteLine('Q', {{kSymbol, "ABC"}, {kBid, "10"}, {kHigh, "11"}, {kTick, "173"},
                                    {kChange, "0.5"}, {kMessageContents, "C"}}));
    store.OnSummary(QuoteLine('P', {{kSymbol, "ABC"}, {kBid, "9"}, {kHigh, "12"}, {kTick, "175"},
                                     {kChange, "0.7"}}));
    const sQuoteData& q = Quote("ABC");
    EXPECT_DOUBLE_EQ(q.Bid.value, 9.0);
    EXPECT_EQ(q.Bid.code, kSame);
    EXPECT_EQ(q.High.code, kSame);
    EXPECT_EQ(q.Tick.value, "+");
    EXPECT_EQ(q.Tick.code, kHigher);
    EXPECT_EQ(q.tickDirection, kHigher);
    EXPECT_EQ(q.Change.code, kHigher); // the sign codes still apply
    EXPECT_EQ(q.MessageContents.value, "SUMMARY");
}

TEST_F(L1DataStoreTest, FundamentalLineCreatesAndFillsTheRecord)
{
    store.Watch("ABC", 4);
    poster.notices.clear();
    store.OnFundamental("F,ABC,5A," + std::string(55, ','));
    const CL1SymbolRec* record = store.FindSymbol("ABC");
    ASSERT_NE(record, nullptr);
    EXPECT_TRUE(record->FundamentalsReceived());
    EXPECT_EQ(record->GetFundamentals().ExchangeID.value, 90);
    EXPECT_EQ(poster.notices, (std::vector<Notice>{{4, 1, SymbolHash("ABC")}}));
}

TEST_F(L1DataStoreTest, QuoteAndFundamentalsReadBlankUntilTheirOwnLineInEitherOrder)
{
    // A record holds its quote and fundamentals only once a line brings
    // them; until then each reads blank, and filling one record's part
    // leaves every other blank read blank.
    store.Watch("ABC", 1);
    store.Watch("XYZ", 2);
    const CL1SymbolRec* abc = store.FindSymbol("ABC");
    const CL1SymbolRec* xyz = store.FindSymbol("XYZ");
    ASSERT_NE(abc, nullptr);
    ASSERT_NE(xyz, nullptr);
    auto blankQuote = [](const sQuoteData& q) {
        return q.Bid.code == kNoValue && q.Bid.value == 0.0 && q.Symbol.value.empty() && q.LastDate.code == kNoValue;
    };
    auto blankFundamentals = [](const sFundamentalData& f) {
        return f.ExchangeID.code == kNoValue && f.ExchangeID.value == 0 && f.CompanyName.value.empty() &&
               f.StrikePrice.code == kNoValue;
    };
    EXPECT_FALSE(abc->QuoteReceived());
    EXPECT_FALSE(abc->FundamentalsReceived());
    EXPECT_TRUE(blankQuote(abc->GetQuote()));
    EXPECT_TRUE(blankFundamentals(abc->GetFundamentals()));
    sQuoteData copied;
    copied.Bid = {4.5, kHigher};
    ASSERT_TRUE(store.GetQuoteData("ABC", copied));
    EXPECT_TRUE(blankQuote(copied)); // the copy is the blank quote, not what the caller held

    // Quote first, fundamentals after.
    store.OnUpdate(QuoteLine('Q', {{kSymbol, "ABC"}, {kBid, "1.5"}}));
    EXPECT_DOUBLE_EQ(abc->GetQuote().Bid.value, 1.5);
    EXPECT_TRUE(blankFundamentals(abc->GetFundamentals()));
    store.OnFundamental("F,ABC,5A,");
    EXPECT_EQ(abc->GetFundamentals().ExchangeID.value, 90);
    EXPECT_DOUBLE_EQ(abc->GetQuote().Bid.value, 1.5);

    // Fundamentals first, quote after; the other record's blank reads held.
    EXPECT_TRUE(blankQuote(xyz->GetQuote()));
    EXPECT_TRUE(blankFundamentals(xyz->GetFundamentals()));
    store.OnFundamental("F,XYZ,6B,");
    EXPECT_TRUE(xyz->FundamentalsReceived());
    EXPECT_EQ(xyz->GetFundamentals().ExchangeID.value, 107);
    EXPECT_TRUE(blankQuote(xyz->GetQuote()));
    store.OnUpdate(QuoteLine('Q', {{kSymbol, "XYZ"}, {kBid, "2"}}));
    EXPECT_DOUBLE_EQ(xyz->GetQuote().Bid.value, 2.0);
    EXPECT_EQ(xyz->GetFundamentals().ExchangeID.value, 107);
    EXPECT_EQ(abc->GetFundamentals().ExchangeID.value, 90);

    // A quote set whole makes the part too.
    store.Watch("NEW", 3);
    sQuoteData set;
    set.Symbol.value = "NEW";
    set.Ask = {3.25, kSame};
    store.SetQuoteData(set);
    EXPECT_DOUBLE_EQ(store.FindSymbol("NEW")->GetQuote().Ask.value, 3.25);
    EXPECT_TRUE(blankFundamentals(store.FindSymbol("NEW")->GetFundamentals()));
}

TEST_F(L1DataStoreTest, LinesForSymbolsNoWindowWatchesAreDropped)
{
    store.Watch("ABC", 4);
    poster.notices.clear();
    // A flood of fundamentals, quotes and regionals of unwatched symbols
    // makes no record and posts nothing; the watched symbol still updates.
    for (int i = 0; i < 2000; ++i) {
        const std::string symbol = "U" + std::to_string(i);
        store.OnFundamental("F," + symbol + ",1,");
        store.OnUpdate(QuoteLine('Q', {{kSymbol, symbol}, {kBid, "1"}}));
        store.OnRegional("R," + symbol + ",1,2,3,4,5,6,7,8,9,7,");
    }
    EXPECT_EQ(store.GetCount(), 1u);
    EXPECT_EQ(store.FindSymbol("U7"), nullptr);
    EXPECT_TRUE(poster.notices.empty());
    EXPECT_EQ(store.GetDroppedLineCount(), 6000u);
    store.OnFundamental("F,ABC,5A,");
    EXPECT_TRUE(store.FindSymbol("ABC")->FundamentalsReceived());
    EXPECT_EQ(store.GetDecodedLineCount(), 1u);
    // Once the last window goes, the symbol's late lines are dropped too.
    store.Unwatch("ABC", 4);
    store.OnUpdate(QuoteLine('Q', {{kSymbol, "ABC"}, {kBid, "2"}}));
    EXPECT_EQ(store.GetCount(), 0u);
}

TEST_F(L1DataStoreTest, KeptLineFieldsSplitAtEveryComma)
{
    // Lines long enough to cross several eight-byte words, with commas at
    // the first and last byte of a word, runs of commas and no comma at the end.
    struct Case {
        const char* line;
        std::vector<std::string> fields;
    };
    const Case cases[] = {
        {"Q,ABC,1234,,12345678,,,x,", {"Q", "ABC", "1234", "", "12345678", "", "", "x"}},
        {"Q,ABC,,,,,,,,,,,,,,,,,7", {"Q", "ABC", "", "", "", "", "", "", "", "", "", "", "", "", "", "", "", "", "7"}},
        {"Q,ABCDE,12345678901234,12345678901234567890,", {"Q", "ABCDE", "12345678901234", "12345678901234567890"}},
        {"Q,ABC,1,22,333,4444,55555,666666,7777777,88888888",
         {"Q", "ABC", "1", "22", "333", "4444", "55555", "666666", "7777777", "88888888"}},
    };
    store.SetKeepLineFields(true);
    store.Watch("ABC", 1);
    store.Watch("ABCDE", 1);
    for (const Case& c : cases) {
        store.OnUpdate(c.line);
        const std::string_view symbol = std::string_view(c.line).substr(2, std::string_view(c.line).find(',', 2) - 2);
        const CL1SymbolRec* record = store.FindSymbol(symbol);
        ASSERT_NE(record, nullptr) << c.line;
        std::vector<std::string> fields;
        for (size_t k = 0; k < record->GetLineFieldCount(); ++k) {
            fields.emplace_back(record->GetLineField(k));
        }
        EXPECT_EQ(fields, c.fields) << c.line;
    }
}

// The fields read and a program's own field list together: the market
// centers are found where that list puts them, among the fields read, after
// either changes (a center found in another table than the one decoded
// would be left as its id, or name another field).
TEST_F(L1DataStoreTest, ProgramFieldListAndFieldsReadPlaceTheMarketCentersTogether)
{
    std::vector<bool> read(kQuoteFieldCount, false);
    read[kBid] = true;
    read[kLastMarketCenter] = true;
    store.SetQuoteFieldsRead(read);
    store.SetUpdateFieldNames("Symbol,Bid,Ask,Most Recent Trade Market Center,Last Market Center");
    store.SetConnection(&connection);
    store.Watch("ABC", 1);
    store.OnUpdate("Q,ABC,10,10.5,7,12,");
    EXPECT_EQ(Quote("ABC").Bid.value, 10.0);
    EXPECT_EQ(Quote("ABC").Ask.code, kNoValue); // not read
    EXPECT_EQ(Quote("ABC").LastMarketCenter.value, "NYSE");
    EXPECT_EQ(Quote("ABC").MostRecentTradeMarketCenter.value, "");

    // The most recent trade's center is read from now on: decoded and named
    // from the last line at once, then from each line.
    read[kMostRecentTradeMarketCenter] = true;
    store.SetQuoteFieldsRead(read);
    EXPECT_EQ(Quote("ABC").MostRecentTradeMarketCenter.value, "A");
    EXPECT_EQ(Quote("ABC").LastMarketCenter.value, "NYSE");
    store.OnUpdate("Q,ABC,10,10.5,11,7,");
    EXPECT_EQ(Quote("ABC").MostRecentTradeMarketCenter.value, "B");
    EXPECT_EQ(Quote("ABC").LastMarketCenter.value, "A");
    EXPECT_EQ(Quote("ABC").Ask.code, kNoValue);

    // Every field read, in the program's own order.
    store.SetQuoteFieldsRead({});
    store.OnUpdate("Q,ABC,10,10.75,12,11,");
    EXPECT_EQ(Quote("ABC").Ask.value, 10.75);
    EXPECT_EQ(Quote("ABC").MostRecentTradeMarketCenter.value, "NYSE");
    EXPECT_EQ(Quote("ABC").LastMarketCenter.value, "B");
}

TEST_F(L1DataStoreTest, ProgramFieldListDecodesByNameAndKeepsTheLineTexts)
{
    // A program selecting its own fields (an unknown name among them) gets
    // them decoded by name, and its records keep the texts as received.
    store.SetUpdateFieldNames("Symbol,Exchange ID,Last,No Such Field,Total Volume,Bid");
    store.SetKeepLineFields(true);
    store.SetConnection(&connection);
    store.Watch("ABC", 1);
    store.OnUpdate("Q,ABC,5,1 3/8,kept,120,UNC,");
    const CL1SymbolRec* record = store.FindSymbol("ABC");
    ASSERT_NE(record, nullptr);
    EXPECT_DOUBLE_EQ(record->GetQuote().Last.value, 1.0);
    EXPECT_EQ(record->GetQuote().TotalVolume.value, 120u);
    EXPECT_EQ(record->GetQuote().Change.code, kNoValue); // not selected, never touched
    ASSERT_EQ(record->GetLineFieldCount(), 7u);
    EXPECT_EQ(record->GetLineField(0), "Q");
    EXPECT_EQ(record->GetLineField(3), "1 3/8");
    EXPECT_EQ(record->GetLineField(6), "UNC");
    EXPECT_EQ(record->GetLineField(7), "");
    store.OnFundamental("F,ABC,5,,last");
    EXPECT_EQ(record->GetLineFieldCount(), 5u);
    EXPECT_EQ(record->GetLineField(0), "F");
    EXPECT_EQ(record->GetLineField(4), "last");
    // Forgetting every record sends no line; a later watch starts afresh.
    connection.lines.clear();
    store.ForgetAll();
    EXPECT_EQ(store.GetCount(), 0u);
    EXPECT_TRUE(connection.lines.empty());
    store.Watch("ABC", 1);
    EXPECT_EQ(connection.lines, std::vector<std::string>{"wABC\n"});
}

TEST_F(L1DataStoreTest, RegionalRowsWatchAndMerge)
{
    store.SetConnection(&connection);
    store.Watch("ABC", 1);
    store.Watch("ABC--NYSE", 2);
    store.Watch("ABC--NYSE", 2);
    EXPECT_EQ(connection.lines, (std::vector<std::string>{"wABC\n", "S,REGON,ABC\n", "S,REGON,ABC\n"}));
    ASSERT_EQ(store.FindSymbol("ABC")->GetRegionalRows().size(), 1u);
    EXPECT_EQ(store.FindSymbol("ABC")->GetRegionalRows()[0].windows.size(), 1u);

    // A lost connection: the next one watches the symbol and its regional
    // quotes again, once.
    store.OnConnectionLost();
    connection.lines.clear();
    store.SetConnection(&connection);
    EXPECT_EQ(connection.lines, (std::vector<std::string>{"wABC\n", "S,REGON,ABC\n"}));

    // A market center not seen before: a new row without windows, no notice.
    poster.notices.clear();
    store.OnRegional("R,ABC,,10.1,100,09:30:05,10.2,200,09:30:06,14,2,7,x");
    EXPECT_TRUE(poster.notices.empty());
    // The row that has a window: replaced, windows kept, notice with the row hash.
    store.OnRegional("R,ABC,,10.5,300,09:30:05,10.6,400,09:30:06,14,2,12,x");
    // twconnect's own form: the market center ends the line, no field after it.
    store.OnRegional("R,ABC,,10.4,300,09:30:05,10.6,400,09:30:06,14,2,12");
    EXPECT_EQ(poster.notices.back(), (Notice{2, 1, SymbolHash("ABC--NYSE")}));
    EXPECT_EQ(store.FindSymbol("ABC")->GetRegionalRows().size(), 2u);
    sQuoteData merged;
    merged.Last.value = 99.0;
    ASSERT_TRUE(store.GetQuoteData("ABC--NYSE", merged));
    EXPECT_EQ(merged.Symbol.value, "ABC--NYSE");
    EXPECT_DOUBLE_EQ(merged.Bid.value, 10.4);
    EXPECT_EQ(merged.Bid.code, kLower);
    EXPECT_EQ(merged.BidSize.value, 300);
    EXPECT_DOUBLE_EQ(merged.Last.value, 0.0);
    EXPECT_EQ(merged.Change.code, kNoValue);

    // Either of plain and regional row keeps the symbol watched; the last sends "r".
    store.Unwatch("ABC", 1);
    EXPECT_NE(connection.lines.back(), "rABC\n");
    store.Unwatch("ABC--NYSE", 2);
    EXPECT_EQ(connection.lines.back(), "rABC\n");
    EXPECT_EQ(store.FindSymbol("ABC"), nullptr);
}

TEST_F(L1DataStoreTest, RegionalRowSymbolsFromAvailableRegions)
{
    store.Watch("ABC", 1);
    store.OnUpdate(QuoteLine('Q', {{kSymbol, "ABC"}, {kAvailableRegions, "7-11"}}));
    std::vector<std::string> rows;
    EXPECT_TRUE(store.GetRegionalRows("ABC", rows));
    EXPECT_EQ(rows, (std::vector<std::string>{"ABC--A", "ABC--B"}));
    EXPECT_FALSE(store.GetRegionalRows("ABC--A", rows));
    EXPECT_FALSE(store.GetRegionalRows("NONE", rows));
}

TEST_F(L1DataStoreTest, TradesKeptNewestFirstUpToTheDepth)
{
    store.SetTimeAndSalesDepth(3);
    store.Watch("ABC", 1);
    for (int i = 1; i <= 5; ++i) {
        store.OnUpdate(QuoteLine('Q', {{kSymbol, "ABC"}, {kMessageContents, "Cb"}, {kExtendedTrade, std::to_string(i)},
                                        {kExtendedTradeTime, "09:30:05.123456789012"}}));
    }
    store.OnUpdate(QuoteLine('Q', {{kSymbol, "ABC"}, {kMessageContents, "b"}}));
    const auto& trades = store.FindSymbol("ABC")->GetTimeAndSales();
    std::vector<int> sequences;
    for (const auto& t : trades) {
        sequences.push_back(t.sequence);
    }
    EXPECT_EQ(sequences, (std::vector<int>{5, 4, 3}));
    EXPECT_EQ(trades.front().time.size(), 17u);
    EXPECT_DOUBLE_EQ(trades.front().price, 5.0);
}

} // namespace
} // namespace tw::marketdata::test
