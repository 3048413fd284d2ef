/*
 * Replays single feed lines through the decoder and checks the symbol record they leave behind.
 * Each test builds a fresh Feed, runs optional setup lines to give the record a past, then runs
 * the line under test and reads the record inside the callback or after the line ended. The two
 * moments differ: update and change sets are filled while observers see the line and emptied when
 * it ends, while values such as prices stay. Later tests push number, price and time forms to
 * their limits, where a line is either read whole or dropped without creating a record. The last
 * two compare the decoder with the fields' own flags and with the plain value readers.
 */
#include "FeedHarness.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

using namespace tw;
using twtest::Feed;
using twtest::Ids;

namespace {

// One replayed line and its expectations. Setup lines run on the same Feed before it, so
// precision, times and trades they set are still held when the line under test arrives.
struct ReplayCase {
    // Becomes the suffix of the generated test name, so it must be unique in the table and use
    // only letters, digits and underscores, as GoogleTest requires.
    const char* name;
    std::vector<std::string> setup; // lines replayed first
    std::string line;               // the line under test
    // May be left empty, as may the one below; the test checks each before calling it.
    std::function<void(const sSymbolData&)> atObserver; // checks while observers see the line
    std::function<void(const sSymbolData&)> after;      // checks after the line ended
};

// True when every listed id is in the set. Extra members of the set are ignored, so a passing
// check doesn't prove the set holds nothing else; absence needs its own check with contains.
bool Contains(const CFieldSet& set, std::initializer_list<int> ids)
{
    for (int id : ids) {
        if (!set.contains(id)) {
            return false;
        }
    }
    return true;
}

const std::vector<ReplayCase>& Cases()
{
    // Built on the first call and kept for the whole run, so the reference stays valid and both
    // the generator and the tests see the same order, on which the index parameter relies.
    static const std::vector<ReplayCase> cases = {
        {"QuoteScaledByPrecisionWithSizePrefixes",
         {},
         "U,1A|ABCf2,m11b1234a1236j5k+2",
         [](const sSymbolData& r) {
             const auto& m = r.MarketData;
             // f2, sets two decimals before the prices arrive, so b1234 reads as 1234 / 100 =
             // 12.34 and a1236 as 12.36.
             EXPECT_DOUBLE_EQ(m.Bid.Price.GetValue(), 12.34);
             EXPECT_DOUBLE_EQ(m.Ask.Price.GetValue(), 12.36);
             // A plain size counts hundreds, so j5 gives 5 * 100 = 500. A leading plus counts ten
             // thousands, so k+2 gives 2 * 10000 = 20000. A leading minus, used in later cases,
             // gives the exact number.
             EXPECT_EQ(m.Bid.Size.GetValue(), 500u);
             EXPECT_EQ(m.Ask.Size.GetValue(), 20000u);
             // The market center of m11 is taken by both prices that follow it on the line.
             EXPECT_EQ(m.Bid.MarketCenter.GetValue(), 11);
             EXPECT_EQ(m.Ask.MarketCenter.GetValue(), 11);
             // The exchange in front of the bar is read as hexadecimal, so 1A is 26 and not a bad
             // decimal number.
             EXPECT_EQ(m.ExchangeId.GetValue(), 0x1A);
             EXPECT_EQ(r.KeyData.ExchangeId, 0x1A);
             EXPECT_TRUE(Contains(m.UpdatedFields, {33, 34, 37, 39, 40, 43, 51, 82, 94}));
             EXPECT_TRUE(Contains(m.ChangedFields, {33, 34, 37, 39, 40, 43, 51, 82, 94, 102}));
             EXPECT_FALSE(m.UpdatedFields.contains(102)); // message contents travel as a change only
             // One letter for each kind of content, here b for the bid and a for the ask.
             EXPECT_EQ(m.MessageContents.GetValue(), "ba");
             // 12.36 - 12.34 isn't exactly 0.02 in binary floating point, so the check needs a
             // tolerance.
             EXPECT_NEAR(m.Spread.GetValue(), 0.02, 1e-9);
         },
         [](const sSymbolData& r) {
             // Once the line has ended both sets and the field's own changed flag are reset. Code
             // that needs to know what a line changed has to look while observers are being
             // called.
             EXPECT_TRUE(r.MarketData.UpdatedFields.empty());
             EXPECT_TRUE(r.MarketData.ChangedFields.empty());
             EXPECT_FALSE(r.MarketData.Bid.Price.IsChanged());
         }},
        {"UnchangedPrecisionIsNeitherChangedNorUpdated",
         {"U,1|ABCf4,b1"},
         "U,1|ABCf4,b12345",
         [](const sSymbolData& r) {
             const auto& m = r.MarketData;
             // Precision is special: a repeated one isn't even reported as updated, while a
             // repeated price is updated but not changed, as SameValueTwiceIsUpdatedButNotChanged
             // shows. The held precision still scales the new price, 12345 / 10000 = 1.2345.
             EXPECT_FALSE(m.UpdatedFields.contains(51));
             EXPECT_FALSE(m.ChangedFields.contains(51));
             EXPECT_DOUBLE_EQ(m.Bid.Price.GetValue(), 1.2345);
         },
         {}},
        {"PrecisionAppliesToLaterPricesOfTheLine",
         {"U,1|ABCf2,"},
         "U,1|ABCb12345f4,a12345",
         [](const sSymbolData& r) {
             // The bid comes before f4, and is scaled by the 2 held from the setup line. The ask
             // comes after it, so the same digits give 1.2345. A precision change doesn't rescale
             // prices already read.
             EXPECT_DOUBLE_EQ(r.MarketData.Bid.Price.GetValue(), 123.45);
             EXPECT_DOUBLE_EQ(r.MarketData.Ask.Price.GetValue(), 1.2345);
         },
         {}},
        {"LastTradeWithSubSecondTime",
         {},
         "U,1|ABCf2,m7d55g41,250000g37,Cg42,093015g43,20240415g44,1234g45,-57",
         [](const sSymbolData& r) {
             const auto& t = r.MarketData.LastTrade;
             // g37,C selects the last trade as the target of the block tags after it, so g42 to
             // g45 land there. m7, d55 and the sub-second part of g41 stand before the selection
             // and are still taken into the trade.
             EXPECT_DOUBLE_EQ(t.Price.GetValue(), 12.34);
             // The minus in g45,-57 marks an exact size; without it the trade would count 5700.
             EXPECT_EQ(t.Size.GetValue(), 57u);
             EXPECT_EQ(t.Time.GetValue(), CTWTimeSubsecond(9, 30, 15, 250000));
             EXPECT_EQ(t.Date.GetValue(), 20240415u);
             EXPECT_EQ(t.MarketCenter.GetValue(), 7);
             EXPECT_EQ(t.TickId.GetValue(), 55u);
             EXPECT_EQ(r.MarketData.TradeKind.GetValue(), 'C');
             // A last trade also fills the most recent trade with the same price, size and time.
             const auto& recent = r.MarketData.MostRecentTrade;
             EXPECT_DOUBLE_EQ(recent.Price.GetValue(), 12.34);
             EXPECT_EQ(recent.Size.GetValue(), 57u);
             EXPECT_EQ(recent.Time.GetValue(), CTWTimeSubsecond(9, 30, 15, 250000));
             EXPECT_EQ(r.MarketData.Tick.GetValue(), "183");
             EXPECT_EQ(r.MarketData.MessageContents.GetValue().substr(0, 1), "C");
         },
         [](const sSymbolData& r) { EXPECT_TRUE(r.MarketData.TradeKind.HasValue()); }},
        {"UnknownBlockLetterSelectsNothing",
         {},
         "U,1|ABCf2,g37,Xg44,1234g45,1",
         [](const sSymbolData& r) {
             // The letter X names no block, so the price and size that follow have nowhere to go
             // and are passed over. The line is still accepted and the letter itself is stored.
             EXPECT_FALSE(r.MarketData.LastTrade.Price.HasValue());
             EXPECT_FALSE(r.MarketData.TradeE.Price.HasValue());
             EXPECT_EQ(r.MarketData.TradeKind.GetValue(), 'X');
         },
         {}},
        {"SettlementBlock",
         {},
         "U,1|ABCf2,g37,Sg44,1500g43,20240412g42,160000",
         [](const sSymbolData& r) {
             const auto& s = r.MarketData.Settlement;
             // The block letter decides where shared tags go: g42 to g44 here fill the settlement
             // with the same numbers that fill a trade after g37,C. The time comes with no g41
             // before it, so its sub-second part is zero.
             EXPECT_DOUBLE_EQ(s.Price.GetValue(), 15.0);
             EXPECT_EQ(s.Date.GetValue(), 20240412u);
             EXPECT_EQ(s.Time.GetValue(), CTWTimeSubsecond(16, 0, 0, 0));
             EXPECT_EQ(r.MarketData.MessageContents.GetValue(), "s");
         },
         {}},
        {"ClearListResetsQuotesAndRegionals",
         {"U,1|ABCf2,m11b100a101q99r102m12q98"},
         "U,1|ABCg40,ABM0",
         [](const sSymbolData& r) {
             const auto& m = r.MarketData;
             // g40 carries a list of what to clear, not a value. Cleared fields lose their value
             // instead of being set to zero, so readers must ask HasValue.
             EXPECT_FALSE(m.Ask.Price.HasValue());
             EXPECT_FALSE(m.Ask.MarketCenter.HasValue());
             EXPECT_FALSE(m.Bid.Price.HasValue());
             EXPECT_FALSE(m.Bid.MarketCenter.HasValue());
             // Losing a value counts as a change, so observers learn of the clearing through the
             // same set as of new values.
             EXPECT_TRUE(Contains(m.ChangedFields, {33, 37, 39, 43}));
             // Both regionals of the setup line, centers 11 and 12, are reported as touched during
             // the line although the clearing removes them; once the line has ended the map is
             // empty.
             EXPECT_EQ(m.TouchedRegionals.size(), 2u);
         },
         [](const sSymbolData& r) { EXPECT_TRUE(r.MarketData.Regionals.empty()); }},
        {"ClearListOfATradeBlock",
         {"U,1|ABCf2,g37,Cg44,100g45,1"},
         "U,1|ABCg40,G37CY",
         [](const sSymbolData& r) {
             // The list can name a whole trade block: the price and size stored by the setup line
             // go, and so does the letter of the selected trade.
             EXPECT_FALSE(r.MarketData.LastTrade.Price.HasValue());
             EXPECT_FALSE(r.MarketData.LastTrade.Size.HasValue());
             EXPECT_FALSE(r.MarketData.TradeKind.HasValue());
         },
         {}},
        {"RegionalQuotesPerMarketCenter",
         {"U,1|ABCf2,g12,093000"},
         "U,1|ABCm3q1000p2m5r1010x+1",
         [](const sSymbolData& r) {
             const auto& regs = r.MarketData.Regionals;
             // Each m switches the regional that the following q, p, r and x tags write to, so one
             // line fills centers 3 and 5. The ASSERT stops before at() would throw on a missing
             // center.
             ASSERT_EQ(regs.size(), 2u);
             const auto& three = *regs.at(3);
             EXPECT_DOUBLE_EQ(three.Bid.Price.GetValue(), 10.0);
             EXPECT_EQ(three.Bid.Size.GetValue(), 200u);
             // The line carries no time of its own; the regional bid takes the 09:30:00 that g12
             // left on the record in the setup line.
             EXPECT_EQ(three.Bid.Time.GetValue(), CTWTimeSubsecond(9, 30, 0, 0));
             EXPECT_EQ(three.Bid.MarketCenter.GetValue(), 3);
             const auto& five = *regs.at(5);
             EXPECT_DOUBLE_EQ(five.Ask.Price.GetValue(), 10.10);
             EXPECT_EQ(five.Ask.Size.GetValue(), 10000u);
             // Centers with a regional quote, joined with a dash.
             EXPECT_EQ(r.MarketData.AvailableRegions.GetValue(), "3-5");
         },
         {}},
        {"RegionalTagsBeforeAMarketCenterChangeNothing",
         {},
         "U,1|ABCq100x5f68,7",
         [](const sSymbolData& r) { EXPECT_TRUE(r.MarketData.Regionals.empty()); },
         {}},
        {"LineWithoutTagsOnlyCreatesTheRecord",
         {},
         "U,3|NEW",
         [](const sSymbolData& r) {
             // Only the derived description of the line (empty) holds a value.
             EXPECT_EQ(Ids(r.MarketData.ValueFields), std::vector<int>{102});
             // An empty text still counts as a value, which is why id 102 is the one member of
             // ValueFields.
             EXPECT_EQ(r.MarketData.MessageContents.GetValue(), "");
             // The 3 in front of the bar isn't taken over when no tag follows the symbol; compare
             // the first case, where 1A reaches the key data.
             EXPECT_EQ(r.KeyData.ExchangeId, 0);
         },
         {}},
        {"ReceivedChangeAndVolumeAreNotDerived",
         {"U,1|ABCf2,y1000g37,Cg44,1100"},
         "U,1|ABCn50v12u3",
         [](const sSymbolData& r) {
             const auto& m = r.MarketData;
             // n50 at the held precision of 2 gives 0.50. A change that the line carries is kept
             // as received, not replaced by one computed from the trade and the y price, and
             // IsDerived tells the two apart.
             EXPECT_DOUBLE_EQ(m.Change.GetValue(), 0.5);
             EXPECT_FALSE(m.Change.IsDerived());
             // v counts hundreds like a plain size: 12 * 100 = 1200.
             EXPECT_EQ(m.TotalVolume.GetValue(), 1200u);
             EXPECT_EQ(m.RestrictedCode.GetValue(), 'R');
             EXPECT_EQ(m.MessageContents.GetValue(), "v");
         },
         {}},
        {"TradeCorrection",
         {},
         "C,1|ABCf2,m7d99g37,Tg41,5g42,093015g43,20240415g44,1234g45,3g23,@F",
         [](const sSymbolData& r) {
             const auto& c = r.Correction;
             // A line starting with C uses the same tags as an update but writes them to
             // Correction, leaving the market data without a single value, as the last check of
             // this case proves.
             EXPECT_EQ(c.TypeLetter.GetValue(), 'T');
             EXPECT_EQ(c.TickId.GetValue(), 99u);
             EXPECT_EQ(c.Precision.GetValue(), 2);
             EXPECT_EQ(c.MarketCenter.GetValue(), 7);
             // g41 is a count of microseconds and not a decimal fraction: 5 means 0.000005
             // seconds, not half a second.
             EXPECT_EQ(c.Time.GetValue(), CTWTimeSubsecond(9, 30, 15, 5));
             EXPECT_EQ(c.Date.GetValue(), 20240415u);
             EXPECT_DOUBLE_EQ(c.Price.GetValue(), 12.34);
             EXPECT_EQ(c.Size.GetValue(), 300u);
             EXPECT_EQ(c.TradeConditions.GetValue(), "@F");
             EXPECT_FALSE(r.RemovedTrade.Price.HasValue());
             EXPECT_TRUE(r.MarketData.ValueFields.empty());
         },
         {}},
        {"RemovedTradeAndPriorTradeSelection",
         {},
         "X,1|ABCf3,t12345i2",
         [](const sSymbolData& r) {
             // A line starting with X fills the removed trade from t and i: 12345 / 1000 = 12.345
             // and 2 * 100 = 200. Correction stays empty, so the two kinds of line don't mix.
             EXPECT_DOUBLE_EQ(r.RemovedTrade.Price.GetValue(), 12.345);
             EXPECT_EQ(r.RemovedTrade.Size.GetValue(), 200u);
             EXPECT_FALSE(r.Correction.Price.HasValue());
         },
         {}},
        {"FundamentalLine",
         {},
         "F,5|XXXXXXXXABC r07 {'01/02/2024|(04/15/2024|9Acme,Inc|)2|R12345|!1500|L20991231|F1000|O42.50|"
         "P093000|Q250000|/2.5|+4|,7|;AAA|ABBB|a2|b20240102}",
         [](const sSymbolData& r) {
             const auto& f = r.FundamentalData;
             // The exchange comes from the body of a fundamental line, not from the 5 in front of
             // the bar.
             EXPECT_EQ(r.KeyData.ExchangeId, 7);
             // Dates written as month/day/year are stored as one number, year first: 01/02/2024
             // becomes 20240102.
             EXPECT_EQ(f.PayDate.GetValue(), 20240102u);
             EXPECT_EQ(f.ExDividendDate.GetValue(), 20240415u);
             // A comma inside the name is turned into a space.
             EXPECT_EQ(f.CompanyName.GetValue(), "Acme Inc");
             // The precision set by the ) entry scales later prices of the braces: R12345 with )2
             // gives 123.45.
             EXPECT_DOUBLE_EQ(f.High52Week.GetValue(), 123.45);
             // The ! entry counts thousands: 1500 * 1000 = 1500000.
             EXPECT_EQ(f.AverageVolume.GetValue(), 1500000u);
             EXPECT_EQ(f.ExpirationDate.GetValue(), 20991231u);
             // Some entries are copied to the market data as well, among them expiration and
             // strike, so both places must be kept in step when such an entry is set or cleared.
             EXPECT_EQ(r.MarketData.ExpirationDate.GetValue(), 20991231u);
             EXPECT_EQ(r.MarketData.SharesOutstanding.GetValue(), 1000u);
             EXPECT_DOUBLE_EQ(f.StrikePrice.GetValue(), 42.5);
             EXPECT_EQ(f.StrikeDecimals.GetValue(), 2);
             EXPECT_DOUBLE_EQ(r.MarketData.Strike.GetValue(), 42.5);
             EXPECT_EQ(f.SessionOpenTime.GetValue(), CTWTimeSubsecond(9, 30, 0, 0));
             // An impossible time leaves this field without a value but doesn't reject the line,
             // unlike a bad g12 time on an update line, which drops it whole.
             EXPECT_FALSE(f.SessionCloseTime.HasValue()); // hour 25
             EXPECT_EQ(f.MessageId.GetValue(), 'F');
             // The eight characters in front of the symbol are skipped.
             EXPECT_EQ(f.Symbol.GetValue(), "ABC");
             EXPECT_EQ(f.ExchangeId.GetValue(), 7);
             EXPECT_EQ(f.SecurityType.GetValue(), 4);
             EXPECT_EQ(f.ListedMarket.GetValue(), 7);
             // The root is sent in pieces, here AAA and BBB, which are joined with a space.
             EXPECT_EQ(f.RootOptionSymbol.GetValue(), "AAA BBB");
             // Built from two entries, the factor a2 printed with two decimals and the date
             // b20240102 turned back into month/day/year.
             EXPECT_EQ(f.SplitFactor1.GetValue(), "2.00 01/02/2024");
             EXPECT_GT(r.MarketData.DaysToExpiration.GetValue(), 0u);
         },
         {}},
        {"FundamentalClearList",
         {"F,5|XXXXXXXXABC r{9Acme|O1.5|/2}"},
         "F,5|XXXXXXXXABC r{Z9O}",
         [](const sSymbolData& r) {
             // Z lists the entries to clear by their tag characters, here 9 and O. The strike
             // disappears from the market data too, while the earnings entry, not listed, keeps
             // its value.
             EXPECT_FALSE(r.FundamentalData.CompanyName.HasValue());
             EXPECT_FALSE(r.FundamentalData.StrikePrice.HasValue());
             EXPECT_FALSE(r.MarketData.Strike.HasValue());
             EXPECT_TRUE(r.FundamentalData.CurrentYearEps.HasValue());
             EXPECT_TRUE(r.FundamentalData.ChangedFields.contains(21));
         },
         {}},
        {"FundamentalPrecisionUnchanged",
         {"F,5|XXXXXXXXABC r{)2}"},
         "F,5|XXXXXXXXABC r{)2|9X}",
         [](const sSymbolData& r) {
             // Id 5 is the precision and follows the same rule as on update lines: sent again with
             // the same value, it isn't reported. The name next to it, id 21, is.
             EXPECT_FALSE(r.FundamentalData.UpdatedFields.contains(5));
             EXPECT_TRUE(r.FundamentalData.UpdatedFields.contains(21));
         },
         {}},
    };
    return cases;
}

// The parameter is an index into Cases(), so a failure is reported under the case's name and no
// functions have to be printed.
class Level1Replay : public ::testing::TestWithParam<size_t> {};

} // namespace

TEST_P(Level1Replay, LineSetsRecord)
{
    const ReplayCase& c = Cases()[GetParam()];
    Feed feed;
    for (const std::string& line : c.setup) {
        // A setup line that fails ends the test here, since the checks below would then run
        // against a record without the expected past.
        ASSERT_TRUE(feed.Run(line)) << line;
    }
    bool observed = false;
    ASSERT_TRUE(feed.Run(c.line, [&](const sQuoteServerMessage& m) {
        // This ASSERT leaves only the callback, not the test; observed then stays false and the
        // check after the run fails as well.
        ASSERT_NE(m.Record, nullptr);
        observed = true;
        if (c.atObserver) {
            c.atObserver(*m.Record);
        }
    }));
    // Without this a line that never reached an observer would pass, as none of its checks would
    // have run.
    EXPECT_TRUE(observed);
    if (c.after) {
        // Fundamental cases must use the symbol ABC, and all others a symbol of exactly three
        // characters right after the bar: for U,1A|ABCf2 the bar is at 4, so characters 5 to 7 are
        // taken.
        const std::string symbol = c.line[0] == 'F' ? "ABC" : c.line.substr(c.line.find('|') + 1, 3);
        c.after(*feed.Record(symbol));
    }
}

INSTANTIATE_TEST_SUITE_P(Lines, Level1Replay, ::testing::Range<size_t>(0, Cases().size()),
                         [](const auto& info) { return std::string(Cases()[info.param].name); });

TEST(Level1Decoder, SameValueTwiceIsUpdatedButNotChanged)
{
    Feed feed;
    feed.Run("U,1|ABCf2,m1b100");
    // Carries no precision, so b100 is scaled by the held 2 to 1.00 again, equal to the stored
    // bid.
    feed.Run("U,1|ABCb100", [](const sQuoteServerMessage& m) {
        const auto& mk = m.Record->MarketData;
        EXPECT_TRUE(mk.UpdatedFields.contains(39));
        EXPECT_FALSE(mk.ChangedFields.contains(39));
        EXPECT_FALSE(mk.ChangedFields.contains(89)); // bid change computed only on a change
    });
    // Now the bid moves from 1.00 to 1.01 and the bid change is computed against the previous bid.
    feed.Run("U,1|ABCb101", [](const sQuoteServerMessage& m) {
        EXPECT_NEAR(m.Record->MarketData.BidChange.GetValue(), 0.01, 1e-9);
    });
}

TEST(Level1Decoder, SummaryAndUpdateKeepRecordsApart)
{
    Feed feed;
    feed.Run("P,1|AAAf2,b100");
    feed.Run("P,1|BBBf2,b200");
    // Returns to AAA after a line for BBB. The precision belongs to the record, so b101 still
    // reads as 1.01, and BBB keeps its own price.
    feed.Run("U,1|AAAb101");
    EXPECT_DOUBLE_EQ(feed.Record("BBB")->MarketData.Bid.Price.GetValue(), 2.0);
    EXPECT_DOUBLE_EQ(feed.Record("AAA")->MarketData.Bid.Price.GetValue(), 1.01);
    const auto& m = feed.Record("AAA")->MarketData;
    // The summary and the latest message are remembered separately: the later update doesn't
    // overwrite the P, and an update line is stored as Q, not as its own first letter.
    EXPECT_EQ(m.SummaryMessageId.GetValue(), 'P');
    EXPECT_EQ(m.MessageId.GetValue(), 'Q');
    EXPECT_EQ(m.Symbol.GetValue(), "AAA");
    EXPECT_EQ(feed.symbols.GetSymbolCount(), 2u);
}

// Values at the edges of each number form, read where the line is decoded:
// the longest accepted forms set the field, one step further drops the line.
namespace {

// Runs the line and expects it read (its record made, check passed on it)
// or dropped whole.
void ExpectLineRead(const std::string& line, bool accepted,
                    const std::function<void(const sSymbolMarketData&)>& check)
{
    // A new Feed for each line, so the symbol count at the end can only be 0 or 1 and shows
    // whether this line made a record.
    Feed feed;
    bool observed = false;
    EXPECT_EQ(feed.Run(line,
                       [&](const sQuoteServerMessage& m) {
                           // The callback may come without a record, so being called isn't taken
                           // as proof that the line was read.
                           observed = m.Record != nullptr;
                           if (observed && check) {
                               check(m.Record->MarketData);
                           }
                       }),
              accepted)
        << line;
    EXPECT_EQ(observed, accepted) << line;
    // A dropped line must leave no half-made record behind, even when tags before the bad one were
    // good.
    EXPECT_EQ(feed.symbols.GetSymbolCount(), accepted ? 1u : 0u) << line;
}

} // namespace

TEST(Level1Decoder, NumberFormsAtTheirLimits)
{
    struct sCase {
        const char* tags;
        bool accepted;
        std::function<void(const sSymbolMarketData&)> check;
    };
    // An empty price is 0, but a sign without digits is refused. Sizes are limited after scaling:
    // j42949672 gives 4294967200 and fits 32 bits, while j42949673 would give 4294967300.
    // j-00000000001 is refused for its length although its value is 1, while leading zeros before
    // 255 are accepted for m. Only the first six digits of g41 count: a seventh is cut off and an
    // X there is ignored, but an X in sixth place drops the line.
    const sCase cases[] = {
        {"b999999999999999999", true,
         [](const auto& m) { EXPECT_DOUBLE_EQ(m.Bid.Price.GetValue(), 999999999999999999.0); }},
        {"b-000000000000000012", true, [](const auto& m) { EXPECT_DOUBLE_EQ(m.Bid.Price.GetValue(), -12.0); }},
        {"b", true, [](const auto& m) { EXPECT_DOUBLE_EQ(m.Bid.Price.GetValue(), 0.0); }},
        {"b1000000000000000000", false, {}},
        {"b+", false, {}},
        {"b12,5", false, {}},
        {"j-4294967295", true, [](const auto& m) { EXPECT_EQ(m.Bid.Size.GetValue(), 4294967295u); }},
        {"j42949672", true, [](const auto& m) { EXPECT_EQ(m.Bid.Size.GetValue(), 4294967200u); }},
        {"j+429496", true, [](const auto& m) { EXPECT_EQ(m.Bid.Size.GetValue(), 4294960000u); }},
        {"j42949673", false, {}},
        {"j+429497", false, {}},
        {"j-00000000001", false, {}},
        {"j-", false, {}},
        {"m0000000000000000255b1", true, [](const auto& m) { EXPECT_EQ(m.Bid.MarketCenter.GetValue(), 255); }},
        {"m256", false, {}},
        {"m+1", false, {}},
        // The short forms most lines carry, mid-line and at the end.
        {"b-12h+5", true,
         [](const auto& m) {
             // Prices take either sign, unlike tick ids and market centers, where a plus drops the
             // line.
             EXPECT_DOUBLE_EQ(m.Bid.Price.GetValue(), -12.0);
             EXPECT_DOUBLE_EQ(m.High.GetValue(), 5.0);
         }},
        {"j-5k+3w7", true,
         [](const auto& m) {
             // All three size forms in a row: exact 5, 3 * 10000 = 30000 and 7 * 100 = 700. The
             // next tag letter ends each number.
             EXPECT_EQ(m.Bid.Size.GetValue(), 5u);
             EXPECT_EQ(m.Ask.Size.GetValue(), 30000u);
             EXPECT_EQ(m.PreviousDayVolume.GetValue(), 700u);
         }},
        {"m255b1", true, [](const auto& m) { EXPECT_EQ(m.Bid.MarketCenter.GetValue(), 255); }},
        {"m300b1", false, {}},
        {"d+5", false, {}},
        {"f73,7g46,9g47,255", true,
         [](const auto& m) {
             EXPECT_EQ(m.Delay.GetValue(), 7);
             EXPECT_EQ(m.TradeDayCode.GetValue(), 9);
             EXPECT_EQ(m.TradeAggressor.GetValue(), 255);
         }},
        {"g47,256", false, {}},
        {"d4294967295", true, [](const auto& m) { EXPECT_EQ(m.TickId.GetValue(), 4294967295u); }},
        {"d4294967296", false, {}},
        {"u18446744073709551615", true, [](const auto& m) { EXPECT_EQ(m.RestrictedCode.GetValue(), 'R'); }},
        {"u18446744073709551616", false, {}},
        {"g41,1234567g12,235959", true,
         [](const auto& m) { EXPECT_EQ(m.Bid.Time.GetValue(), CTWTimeSubsecond(23, 59, 59, 123456)); }},
        {"g41,123456Xg12,000000", true,
         [](const auto& m) { EXPECT_EQ(m.Bid.Time.GetValue(), CTWTimeSubsecond(0, 0, 0, 123456)); }},
        {"g41,12345X", false, {}},
        {"g12,", true, [](const auto& m) { EXPECT_TRUE(m.Bid.Time.GetValue().IsCleared()); }},
        {"g12,240000", false, {}},
        {"g12,235960", false, {}},
        {"g12,2359590", false, {}},
        {"g12,23595", false, {}},
        {"g12,-23595", false, {}},
    };
    for (const sCase& c : cases) {
        ExpectLineRead(std::string("U,1|ABC") + c.tags, c.accepted, c.check);
    }
}

// Numbers of every length, mid-line and at the line's end, read as the
// digits say, and a byte just outside the digits (either side of '0'..'9',
// or not ASCII) right after them drops the line.
TEST(Level1Decoder, NumbersOfEveryLengthReadTheSameAnywhereInTheLine)
{
    // Nineteen digits, one more than a price may have, so the last round of the loop tests the
    // refusal.
    const std::string digits = "9081726354453627180";
    for (size_t length = 1; length <= digits.size(); ++length) {
        const std::string number = digits.substr(0, length);
        const bool fits = length <= 18; // the longest price
        // The number ends the line, has two bytes after it, or has many, so a reader that takes
        // several bytes at once is tried with and without room behind the number.
        for (const std::string after : {"", "k7", "k7a1000000000j12345678"}) {
            Feed feed;
            const std::string line = "U,1|ABCf0b" + number + after;
            // No number tried here is negative, so -1 left in place shows that the callback never
            // read a bid.
            double bid = -1;
            EXPECT_EQ(feed.Run(line,
                               [&](const sQuoteServerMessage& m) {
                                   if (m.Record != nullptr) {
                                       bid = m.Record->MarketData.Bid.Price.GetValue();
                                   }
                               }),
                      fits)
                << line;
            if (fits) {
                // With f0 the price is the integer itself. Eighteen digits are more than a double
                // holds exactly, but both sides round the same integer, so exact comparison is
                // right.
                EXPECT_EQ(bid, static_cast<double>(std::stoll(number))) << line;
            }
        }
        for (const std::string after : {":", "/", "\xff", " ", ":k7a1000000000"}) {
            Feed feed;
            const std::string line = "U,1|ABCf0b" + number + after;
            EXPECT_FALSE(feed.Run(line)) << line;
            EXPECT_EQ(feed.symbols.GetSymbolCount(), 0u) << line;
        }
    }
}

// A time followed by another tag reads as the same time at the line's end:
// good times, times out of range, too short or long, and a byte just
// outside the digits (either side of '0'..'9', or not ASCII) in each place.
TEST(Level1Decoder, TimesReadTheSameAnywhereInTheLine)
{
    struct sCase {
        std::string text;
        bool accepted;
        // Compared only for accepted lines. For the empty text it is a default time, which means
        // cleared and not midnight.
        CTWTimeSubsecond time;
    };
    // The value -23595 is six characters long like a good time, so checking the length alone
    // wouldn't refuse it.
    std::vector<sCase> cases = {
        {"000000", true, CTWTimeSubsecond(0, 0, 0, 0)},
        {"235959", true, CTWTimeSubsecond(23, 59, 59, 0)},
        {"093015", true, CTWTimeSubsecond(9, 30, 15, 0)},
        {"", true, CTWTimeSubsecond()},
        {"240000", false, {}},
        {"236000", false, {}},
        {"235960", false, {}},
        {"2359590", false, {}},
        {"23595", false, {}},
        {"-23595", false, {}},
    };
    // Puts each of four bad bytes in each of six places, adding 24 cases to the ten above; with
    // three endings that makes 102 lines.
    for (size_t at = 0; at < 6; ++at) {
        for (const char bad : {'/', ':', ' ', '\xff'}) {
            std::string text = "235959";
            text[at] = bad;
            cases.push_back({text, false, {}});
        }
    }
    for (const sCase& c : cases) {
        for (const std::string after : {"", "k7", "k7a1000000000j12345678"}) {
            Feed feed;
            const std::string line = "U,1|ABCg12," + c.text + after;
            // A start value that no case expects, so a time that was never read can't pass for a
            // good one.
            CTWTimeSubsecond time(1, 2, 3, 4);
            EXPECT_EQ(feed.Run(line,
                               [&](const sQuoteServerMessage& m) {
                                   if (m.Record != nullptr) {
                                       time = m.Record->MarketData.Bid.Time.GetValue();
                                   }
                               }),
                      c.accepted)
                << line;
            EXPECT_EQ(feed.symbols.GetSymbolCount(), c.accepted ? 1u : 0u) << line;
            if (c.accepted) {
                EXPECT_EQ(time, c.time) << line;
            }
        }
    }
}

// Short numbers of every kind read the same mid-line as at the line's end,
// at the limits of their kinds.
TEST(Level1Decoder, ShortNumbersOfEveryKindReadTheSameAnywhereInTheLine)
{
    struct sCase {
        const char* tags;
        bool accepted;
        std::function<void(const sSymbolMarketData&)> check;
    };
    // Values of up to seven digits, where leading zeros don't change the result: f2b0000001 is
    // 0.01. In j12A and d12: the byte after the digits drops the line, while an unknown lower-case
    // tag, such as z7 in the price test below, is skipped.
    const sCase cases[] = {
        {"f0b7", true, [](const auto& m) { EXPECT_DOUBLE_EQ(m.Bid.Price.GetValue(), 7.0); }},
        {"f2b9999999", true, [](const auto& m) { EXPECT_DOUBLE_EQ(m.Bid.Price.GetValue(), 99999.99); }},
        {"f2b0000001", true, [](const auto& m) { EXPECT_DOUBLE_EQ(m.Bid.Price.GetValue(), 0.01); }},
        {"j9999999", true, [](const auto& m) { EXPECT_EQ(m.Bid.Size.GetValue(), 999999900u); }},
        {"j0", true, [](const auto& m) { EXPECT_EQ(m.Bid.Size.GetValue(), 0u); }},
        {"m255b1", true, [](const auto& m) { EXPECT_EQ(m.Bid.MarketCenter.GetValue(), 255); }},
        {"m0000255b1", true, [](const auto& m) { EXPECT_EQ(m.Bid.MarketCenter.GetValue(), 255); }},
        {"m256b1", false, {}},
        {"m999b1", false, {}},
        {"d9999999", true, [](const auto& m) { EXPECT_EQ(m.TickId.GetValue(), 9999999u); }},
        {"g41,999999g12,000001", true,
         [](const auto& m) { EXPECT_EQ(m.Bid.Time.GetValue(), CTWTimeSubsecond(0, 0, 1, 999999)); }},
        {"g41,1234567g12,000001", true,
         [](const auto& m) { EXPECT_EQ(m.Bid.Time.GetValue(), CTWTimeSubsecond(0, 0, 1, 123456)); }},
        {"u7", true, [](const auto& m) { EXPECT_EQ(m.RestrictedCode.GetValue(), 'R'); }},
        {"g11,1234567", true, [](const auto& m) { EXPECT_EQ(m.NumberOfTrades.GetValue(), 1234567u); }},
        {"j12A", false, {}},
        {"d12:", false, {}},
    };
    for (const sCase& c : cases) {
        for (const std::string after : {"", "k7", "k7a1000000000o1"}) {
            ExpectLineRead(std::string("U,1|ABC") + c.tags + after, c.accepted, c.check);
        }
    }
}

// Prices come out exactly as the price reader scales them, for every
// precision a line can set, a precision held from an earlier line, and one
// changed between the prices of a line; tags without an action (unknown
// letters and numbers, numbers too long) between them change nothing.
TEST(Level1Decoder, PricesScaledExactlyByTheirPrecision)
{
    struct sCase {
        // Run first on the same Feed, to leave a precision on the record.
        std::vector<std::string> setup;
        std::string tags;
        int64_t bid; // the integer of each price and the precision it is scaled by
        int bidPrecision;
        int64_t ask;
        int askPrecision;
    };
    // With no precision ever set, prices are whole numbers. A precision between two prices affects
    // the later one: b1f0,a1 after f3 gives 0.001 and 1. f50,3 must not be mistaken for a
    // precision of 5 or 3, nor the overlong f number for 4, so the ask there keeps 2. A g without
    // a number is skipped as well.
    std::vector<sCase> cases = {
        {{}, "b123a-987654321", 123, 0, -987654321, 0},
        {{"U,1|ABCf7,"}, "b123a-987654321", 123, 7, -987654321, 7},
        {{"U,1|ABCf3,"}, "f3,b1a1", 1, 3, 1, 3},
        {{"U,1|ABCf3,"}, "b1f0,a1", 1, 3, 1, 0},
        {{}, "f9,b999999999999999999f1,a-99999999999999999", 999999999999999999, 9, -99999999999999999, 1},
        {{}, "f2,b12345z7a12346", 12345, 2, 12346, 2},
        {{}, "f2,b12345g99,xa12346", 12345, 2, 12346, 2},
        {{}, "f2,b1f50,3a2f1234567890,4", 1, 2, 2, 2},
        {{}, "f4,b7g,a8", 7, 4, 8, 4},
    };
    // Adds all ten precisions from 0 to 9, each with a positive bid and a negative ask.
    for (int precision = 0; precision <= 9; ++precision) {
        cases.push_back({{}, "f" + std::to_string(precision) + "b314159265358979a-271828182845904", 314159265358979,
                         precision, -271828182845904, precision});
    }
    for (const sCase& c : cases) {
        Feed feed;
        for (const std::string& line : c.setup) {
            ASSERT_TRUE(feed.Run(line)) << line;
        }
        const std::string line = "U,1|ABC" + c.tags;
        ASSERT_TRUE(feed.Run(line)) << line;
        const auto& m = feed.Record("ABC")->MarketData;
        // Compared exactly, not within a tolerance: the decoder has to give the same double as
        // ScaleVendorPrice, down to the last bit.
        EXPECT_EQ(m.Bid.Price.GetValue(), ScaleVendorPrice(c.bid, c.bidPrecision)) << line;
        EXPECT_EQ(m.Ask.Price.GetValue(), ScaleVendorPrice(c.ask, c.askPrecision)) << line;
    }
}

// A time on a line takes the sub-second part read before it on that line
// (none: zero), and a later line with a time that differs in any one part
// changes the field; the same time again leaves it unchanged, and an empty
// value clears it.
TEST(Level1Decoder, TimesTakeTheirSubSecondAndChangeInEveryPart)
{
    struct sCase {
        std::string first;
        std::string second;
        CTWTimeSubsecond time; // after the second line
        bool changed;
    };
    // A g41 after the time comes too late: g12,093015g41,5 stays at zero microseconds and counts
    // as unchanged. Tags between the two don't disturb it, and of several g41 the nearest one
    // before the time is used. g12, followed by 000000 is a change, since midnight is a time and
    // cleared is none. A time of another field, g13, leaves the bid time without a value, so the
    // first g12 after it is a change.
    const sCase cases[] = {
        {"g41,000001g12,093015", "g41,000001g12,093015", CTWTimeSubsecond(9, 30, 15, 1), false},
        {"g41,000001g12,093015", "g41,000002g12,093015", CTWTimeSubsecond(9, 30, 15, 2), true},
        {"g41,000001g12,093015", "g41,000001g12,093016", CTWTimeSubsecond(9, 30, 16, 1), true},
        {"g41,000001g12,093015", "g41,000001g12,093115", CTWTimeSubsecond(9, 31, 15, 1), true},
        {"g41,000001g12,093015", "g41,000001g12,103015", CTWTimeSubsecond(10, 30, 15, 1), true},
        {"g12,093015", "g12,093015g41,5", CTWTimeSubsecond(9, 30, 15, 0), false},
        {"g12,093015", "g41,999999k1g12,093015", CTWTimeSubsecond(9, 30, 15, 999999), true},
        {"g12,235959", "g12,", CTWTimeSubsecond(), true},
        {"g12,", "g12,", CTWTimeSubsecond(), false},
        {"g12,", "g41,000000g12,000000", CTWTimeSubsecond(0, 0, 0, 0), true},
        {"g41,7g13,000000", "g41,7g13,000000g12,010203", CTWTimeSubsecond(1, 2, 3, 7), true},
        {"g12,", "g41,1g13,000000g41,2g12,010203g41,3", CTWTimeSubsecond(1, 2, 3, 2), true},
        {"g12,", "g41,1234567890g12,010203", CTWTimeSubsecond(1, 2, 3, 123456), true},
    };
    for (const sCase& c : cases) {
        Feed feed;
        ASSERT_TRUE(feed.Run("U,1|ABC" + c.first));
        const std::string line = "U,1|ABC" + c.second;
        // Starts as the opposite of the expected answer, so a callback that never ran fails the
        // check.
        bool changed = !c.changed;
        ASSERT_TRUE(feed.Run(line, [&](const sQuoteServerMessage& m) {
            // Has to be read here, since the set is emptied before Run returns; the time itself is
            // read afterwards.
            changed = m.Record->MarketData.ChangedFields.contains(m.Record->MarketData.Bid.Time.GetId());
        }));
        const auto& time = feed.Record("ABC")->MarketData.Bid.Time.GetValue();
        EXPECT_EQ(time, c.time) << line;
        // Tells a cleared time from midnight directly, without relying on the comparison above to
        // separate them.
        EXPECT_EQ(time.IsCleared(), c.time.IsCleared()) << line;
        EXPECT_EQ(changed, c.changed) << line;
    }
}

// Whatever the decoding of a line stores enters the part's sets as its own
// flags say: a field holds a value exactly when it is in ValueFields, is
// updated exactly when in UpdatedFields, and a field flagged changed is in
// ChangedFields (which keeps a field changed earlier in the line and then
// stored again unchanged, so only members of it must be flagged updated).
// Fields left flagged by the derived steps of the line before, which keep
// some flags apart from the sets on purpose, are passed over. Lines for every
// action, first on a new record and then again (the same values, then
// others) on one that holds them.
TEST(Level1Decoder, EveryStoredFieldEntersTheSetsItsFlagsSay)
{
    const std::vector<std::string> lines = {
        "P,1A|ABCf2,m11b1234a1236j5k+2g41,5g12,093015g13,093016d7e9h1300l1200n-5o1250y1240v+120w99c3u1",
        "U,1|ABCm3g37,Cg41,250000g42,093015g43,20240415g44,1234g45,-57g23,@Fg47,2g11,5g14,1233",
        "U,1|ABCm4g37,Eg42,093016g43,20240415g44,1235g45,1g37,Og42,093017g44,1236g45,2",
        "U,1|ABCg37,Sg42,160000g43,20240415g44,1240",
        "U,1|ABCm5q1233p3r1237x4f68,9",
        "U,1|ABCg1,14g3,Yg4,5g5,6g6,txtg7,1g8,2g9,3g10,4g15,Ng46,1f73,0f85,7",
        "U,1|ABCg40,bag37,cm5g41,3",
    };
    const auto run = [](Feed& feed, const std::string& line) {
        // Stays all false when the record doesn't exist yet, so on the first line every field is
        // checked.
        std::vector<bool> flaggedBefore(sSymbolMarketData::kFieldCount, false);
        if (const sSymbolData* before = feed.Record("ABC")) {
            for (int id = 0; id < sSymbolMarketData::kFieldCount; ++id) {
                // Not every id below the count has a field; such ids give null and are skipped
                // here and in the loop below.
                const CBaseField* f = before->MarketData.FieldById(id);
                flaggedBefore[static_cast<size_t>(id)] = f != nullptr && (f->IsUpdated() || f->IsChanged());
            }
        }
        // Calls the decoder directly instead of Feed::Run, so that the checks below see the record
        // after decoding but before the derived fields are computed, which would set flags of
        // their own.
        ASSERT_TRUE(feed.level1.OnUpdateLine(line, feed.message, feed.symbols)) << line;
        const sSymbolMarketData& m = feed.message.Record->MarketData;
        for (int id = 0; id < sSymbolMarketData::kFieldCount; ++id) {
            const CBaseField* f = m.FieldById(id);
            if (f == nullptr) {
                continue;
            }
            // Checked even for fields flagged before the line, since the exception for derived
            // steps concerns only the update and change flags.
            EXPECT_EQ(f->HasValue(), m.ValueFields.contains(id)) << line << " id " << id;
            if (!flaggedBefore[static_cast<size_t>(id)]) {
                EXPECT_EQ(f->IsUpdated(), m.UpdatedFields.contains(id)) << line << " id " << id;
                EXPECT_TRUE(!f->IsChanged() || m.ChangedFields.contains(id)) << line << " id " << id;
                // A field in the changed set must at least be flagged updated. Its changed flag
                // isn't required, because a second store of the same value in the line may have
                // taken it back.
                EXPECT_TRUE(!m.ChangedFields.contains(id) || f->IsUpdated()) << line << " id " << id;
            }
        }
        // Finishes the line by hand in this order: derived fields need what the line stored, and
        // EndLine then resets the sets so that the next line starts with empty ones. Leaving
        // either out would carry the wrong state into the next round.
        feed.message.Record->ComputeDerivedFields(line[0]);
        feed.message.EndLine();
    };
    // The same tags in the same order as above with nearly every value moved a little, so that
    // fields already holding a value are stored again as changed.
    const std::vector<std::string> others = {
        "P,1A|ABCf3,m12b1235a1237j6k+3g41,6g12,093017g13,093018d8e8h1301l1201n-6o1251y1241v+121w98c4u0",
        "U,1|ABCm4g37,Cg41,250001g42,093016g43,20240416g44,1235g45,-58g23,@Gg47,3g11,6g14,1234",
        "U,1|ABCm5g37,Eg42,093017g43,20240416g44,1236g45,2g37,Og42,093018g44,1237g45,3",
        "U,1|ABCg37,Sg42,160001g43,20240416g44,1241",
        "U,1|ABCm6q1234p4r1238x5f68,8",
        "U,1|ABCg1,15g3,Ng4,6g5,7g6,txug7,2g8,3g9,4g10,5g15,Dg46,2f73,1f85,8",
        "U,1|ABCg40,qxg37,om6g41,4",
    };
    // Two passes, each on a new Feed: the seven lines followed by themselves, then the seven lines
    // followed by the altered ones.
    for (const auto* second : {&lines, &others}) {
        Feed feed;
        for (const std::string& line : lines) {
            run(feed, line);
        }
        for (const std::string& line : *second) {
            run(feed, line);
        }
    }
}

// Numbers of every length, signed where the kind takes a sign, read by the
// decoder exactly as the plain value readers read the same text: accepted or
// not, and the same value. Each at the line's end and mid-line, on lines
// long and short (a one-letter symbol, so that a value near the end lies
// within eight bytes of the line's start).
TEST(Level1Decoder, NumbersReadAsThePlainReadersReadThem)
{
    // Twenty digits, longer than any kind here accepts as a plain number, so each limit is crossed
    // inside the length loop.
    const std::string digits = "98172635445362718090";
    const auto unsignedUpTo = [](uint64_t max) {
        // The limit is captured by value because the returned reader outlives this call.
        return [max](std::string_view v, double& out) {
            uint64_t n = 0;
            const bool ok = ReadVendorUnsigned(v, max, n);
            out = static_cast<double>(n);
            return ok;
        };
    };
    struct sKind {
        const char* tag;
        std::function<bool(std::string_view, double&)> read; // the plain reader's verdict and value
        std::function<double(const sSymbolMarketData&)> field;
    };
    // Every kind pairs the plain reader with the field where the decoder stores the value. Results
    // are compared as doubles; prices stay unscaled because no line sets a precision.
    const sKind kinds[] = {
        {"b",
         [](std::string_view v, double& out) {
             int64_t n = 0;
             const bool ok = ReadVendorPrice(v, n);
             out = static_cast<double>(n);
             return ok;
         },
         [](const sSymbolMarketData& m) { return m.Bid.Price.GetValue(); }},
        {"j",
         [](std::string_view v, double& out) {
             uint32_t n = 0;
             const bool ok = ReadVendorSize(v, n);
             out = n;
             return ok;
         },
         [](const sSymbolMarketData& m) { return static_cast<double>(m.Bid.Size.GetValue()); }},
        {"g47,",
         unsignedUpTo(255),
         [](const sSymbolMarketData& m) { return static_cast<double>(m.TradeAggressor.GetValue()); }},
        {"d",
         unsignedUpTo(0xFFFFFFFFu),
         [](const sSymbolMarketData& m) { return static_cast<double>(m.TickId.GetValue()); }},
        {"g41,",
         [](std::string_view v, double& out) {
             // A sub-second part has no field of its own, so it is read back from the bid time
             // that takes it.
             uint32_t n = 0;
             const bool ok = ReadVendorSubSecond(v, n);
             out = n;
             return ok;
         },
         [](const sSymbolMarketData& m) { return static_cast<double>(m.Bid.Time.GetValue().Microseconds); }},
    };
    for (const sKind& kind : kinds) {
        const std::string tag = kind.tag;
        for (const std::string sign : {"", "-", "+"}) {
            // Starts at 0, so an empty value and a lone sign are tried too.
            for (size_t length = 0; length <= digits.size(); ++length) {
                const std::string value = sign + digits.substr(0, length);
                double expected = 0;
                // The plain reader sees the value alone. Its verdict must match whether the whole
                // line is accepted, since one bad value drops the line.
                const bool accepted = kind.read(value, expected);
                for (const std::string symbol : {"A", "ABCDEFGH"}) {
                    // The tag at the end, mid-line, and followed by the tag
                    // that shows a sub-second part.
                    const std::string sub = tag == "g41," ? "g12,000001" : "";
                    // With symbol A and tag b, a one-digit value ends at the seventh byte of the
                    // line, which tries a reader that looks back over eight bytes. The other forms
                    // put two bytes behind the value, or a tag in front and a long price behind.
                    for (const std::string& line :
                         {"U,1|" + symbol + tag + value + sub, "U,1|" + symbol + tag + value + sub + "k7",
                          "U,1|" + symbol + "k7" + tag + value + sub + "a1000000000"}) {
                        Feed feed;
                        // Can't be a real result: the digits start with 9, so no value tried
                        // equals -1.
                        double read = -1;
                        EXPECT_EQ(feed.Run(line,
                                           [&](const sQuoteServerMessage& m) {
                                               if (m.Record != nullptr) {
                                                   read = kind.field(m.Record->MarketData);
                                               }
                                           }),
                                  accepted)
                            << line;
                        if (accepted) {
                            EXPECT_EQ(read, expected) << line;
                        }
                    }
                }
            }
        }
    }
}
