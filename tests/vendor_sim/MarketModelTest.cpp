// Unit tests of the simulated market: determinism, the agreement between
// day plans, realized minutes, daily bars and live streams, the symbol list
// and the value encodings of the vendor lines.
#include "vendor_sim/DepthStream.h"
#include "vendor_sim/FeedValues.h"
#include "vendor_sim/FrameWriter.h"
#include "vendor_sim/Level1Encoder.h"
#include "vendor_sim/MarketModel.h"
#include "vendor_sim/QuoteStream.h"
#include "vendor_sim/SymbolUniverse.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <lz4.h>
#include <set>
#include <zlib.h>

using namespace tw::vsim;

namespace {

// Checks that the simulated market agrees with itself at different levels of detail. A day plan
// holds one bar per minute; realizing a minute must give trades that add up to its bar, daily bars
// must chain from close to close, and a quote stream must reach the same state wherever it starts.
// The fixture builds the universe for this day with seed 42 and the model on top of it. The
// remaining tests cover the text and binary forms in which such values are sent: sizes,
// timestamps, compressed frames and the fundamental line.
const int64_t kPlanDay = DaysFromCivil(2024, 4, 15);

class MarketModelTest : public ::testing::Test {
protected:
    // Must stay ahead of model, which is constructed from it.
    CSymbolUniverse universe{kPlanDay, 42};
    CMarketModel model{42, universe};
    // Find returns null for an unknown symbol and the result is dereferenced at once, so pass
    // names that the universe contains.
    const sSimSymbol& Sym(const char* s) { return *universe.Find(s); }
};

} // namespace

TEST_F(MarketModelTest, UniverseHasEveryKindWithValidUniqueSymbols)
{
    const auto& all = universe.Symbols();
    EXPECT_GE(all.size(), 300u);
    std::set<std::string> seen;
    std::map<eSecurityKind, int> kinds;
    for (const auto& s : all) {
        EXPECT_TRUE(CSymbolUniverse::IsValidSymbolText(s.symbol)) << s.symbol;
        EXPECT_TRUE(seen.insert(s.symbol).second) << s.symbol;
        // These characters delimit fields in the vendor lines, as the fundamental line shows with
        // its bars and braces, so a name containing one would break the parsing.
        EXPECT_EQ(s.name.find_first_of("|{}"), std::string::npos) << s.name;
        kinds[s.kind]++;
        if (s.kind == eSecurityKind::Option) {
            EXPECT_GT(s.expiration, 20240415) << s.symbol; // expirations follow the session
            EXPECT_NE(universe.Find(s.root), nullptr);
        }
    }
    EXPECT_GE(kinds[eSecurityKind::Equity], 200);
    EXPECT_GE(kinds[eSecurityKind::Index], 8);
    EXPECT_GE(kinds[eSecurityKind::Option], 100);
}

TEST_F(MarketModelTest, SymbolFileAddsGoodLinesAndReportsBadOnes)
{
    std::string path = std::string(std::getenv("TIDEWELL_HOME")) + "/symbols.txt";
    // The stream is a temporary that closes at the end of this statement, so the file is complete
    // before LoadFile opens it. The option line comes after ZZTOP, the root it refers to.
    std::ofstream(path) << "# extra symbols\n"
                           "ZZTOP,EQUITY,Zz Top Holdings,12.5,8\n"
                           "ZZIDX.X,INDEX,Zz Index,1000\n"
                           "ZZTOP240419C12,OPTION,Zz call,1.2,ZZTOP,20240419,12,C\n"
                           "bad,EQUITY,Lower case,10\n"
                           "KRNX,EQUITY,Duplicate,10\n"
                           "ZZNOPRICE,EQUITY,No price,abc\n"
                           "ZZPIPE,EQUITY,Pipe | name,10\n";
    std::vector<std::string> errors;
    // Success means that the file could be read. Bad lines are reported in errors and do not stop
    // the good ones from being added.
    ASSERT_TRUE(universe.LoadFile(path, errors));
    EXPECT_NE(universe.Find("ZZTOP"), nullptr);
    EXPECT_NE(universe.Find("ZZIDX.X"), nullptr);
    ASSERT_NE(universe.Find("ZZTOP240419C12"), nullptr);
    EXPECT_EQ(universe.Find("ZZTOP240419C12")->right, 'C');
    // The four are the lower-case symbol, the duplicate, the price that is not a number and the
    // name with a bar in it.
    ASSERT_EQ(errors.size(), 4u);
    EXPECT_NE(errors[0].find(":5:"), std::string::npos) << errors[0];
    EXPECT_FALSE(universe.LoadFile(path + ".missing", errors));
}

TEST_F(MarketModelTest, SameSeedSamePlanOtherSeedOther)
{
    // Both extra models share the fixture's universe, so a difference in their plans can only come
    // from the seed.
    CMarketModel again{42, universe};
    CMarketModel other{43, universe};
    auto a = model.DayPlan(Sym("KRNX"), kPlanDay);
    auto b = again.DayPlan(Sym("KRNX"), kPlanDay);
    auto c = other.DayPlan(Sym("KRNX"), kPlanDay);
    int differ = 0;
    for (size_t m = 0; m < 1440; ++m) {
        EXPECT_EQ(a->minutes[m].ref, b->minutes[m].ref);
        EXPECT_EQ(a->minutes[m].volume, b->minutes[m].volume);
        differ += a->minutes[m].ref != c->minutes[m].ref ? 1 : 0;
    }
    // Two seeds may give the same price in some minutes by chance, so the test asks for more than
    // 100 differences out of 1440 instead of a difference everywhere.
    EXPECT_GT(differ, 100);
}

TEST_F(MarketModelTest, RealizedMinutesAddUpToTheirBars)
{
    for (const char* name : {"KRNX", "HBRL", "TWCOMP.X", "KRNX240419C190"}) {
        const auto& s = Sym(name);
        auto plan = model.DayPlan(s, kPlanDay);
        // Minutes count from midnight: 571 is 9:31, 959 is 15:59, and 0 and 1439 are the two ends
        // of the day.
        for (int m : {0, 300, 571, 700, 959, 1100, 1439}) {
            const auto& bar = plan->minutes[static_cast<size_t>(m)];
            auto events = model.RealizeMinute(s, *plan, m);
            int64_t volume = 0, high = 0, low = 0, first = 0, last = 0;
            int trades = 0;
            SimTime prev = 0;
            for (const auto& e : events) {
                // Events may share a time but must not go backwards. prev starts at zero for each
                // realized minute, so order is checked within a minute.
                EXPECT_GE(e.time, prev);
                prev = e.time;
                EXPECT_EQ(MinuteOfDay(e.time), m);
                if (e.kind != sRawEvent::Trade) {
                    continue;
                }
                // The first trade seeds the open, high and low. Starting the low from its initial
                // 0 would keep it there whatever the prices were.
                if (trades++ == 0) {
                    first = high = low = e.price;
                }
                high = std::max(high, e.price);
                low = std::min(low, e.price);
                last = e.price;
                volume += e.size;
            }
            // Stops at a wrong trade count, since the price checks would mean little then. A
            // minute without trades is valid and has no prices to compare.
            ASSERT_EQ(trades, bar.trades) << name << " minute " << m;
            if (trades > 0) {
                EXPECT_EQ(first, bar.open) << name << " " << m;
                EXPECT_EQ(last, bar.close);
                EXPECT_EQ(high, bar.high);
                EXPECT_EQ(low, bar.low);
                EXPECT_EQ(volume, bar.volume);
            }
        }
    }
}

TEST_F(MarketModelTest, DailyBarsChainAndMatchTheirPlans)
{
    const auto& s = Sym("HBRL");
    // These four days run from Friday to Monday, so the positive volume expected below applies to
    // the weekend as well.
    for (int64_t d = kPlanDay - 3; d <= kPlanDay; ++d) {
        sDailyBar bar = model.DailyBar(s, d);
        EXPECT_EQ(bar.close, model.DailyClose(s, d)); // the last trade prints the walk's close
        // The next day's plan must start from this day's close, which is what joins separately
        // computed days into one price history.
        EXPECT_EQ(model.DayPlan(s, d + 1)->prevClose, bar.close);
        EXPECT_GE(bar.high, std::max(bar.open, bar.close));
        EXPECT_LE(bar.low, std::min(bar.open, bar.close));
        EXPECT_GT(bar.volume, 0);
    }
}

TEST_F(MarketModelTest, StreamStartedLaterMatchesStreamRunUpToThen)
{
    const auto& s = Sym("GLDM");
    const SimTime t0 = kPlanDay * kMicrosPerDay + 10 * 3600 * kMicrosPerSecond;
    const SimTime t1 = t0 + 90 * kMicrosPerSecond;
    CQuoteStream early(model, s, t0);
    sQuoteChange change;
    // PeekTime is tested before Next, so the first event after t1 stays in the stream. Events at
    // exactly t1 are applied, and the stream started at t1 must already include them.
    while (early.PeekTime() <= t1 && early.Next(change)) {
    }
    CQuoteStream late(model, s, t1);
    const auto& a = early.State();
    const auto& b = late.State();
    EXPECT_EQ(a.trades, b.trades);
    EXPECT_EQ(a.volume, b.volume);
    EXPECT_EQ(a.high, b.high);
    EXPECT_EQ(a.low, b.low);
    EXPECT_EQ(a.last.price, b.last.price);
    EXPECT_EQ(a.last.time, b.last.time);
    // From here on both see the same events.
    for (int i = 0; i < 50; ++i) {
        sQuoteChange ca, cb;
        ASSERT_TRUE(early.Next(ca));
        ASSERT_TRUE(late.Next(cb));
        EXPECT_EQ(ca.time, cb.time);
        EXPECT_EQ(ca.kind, cb.kind);
    }
    EXPECT_EQ(early.State().last.price, late.State().last.price);
    EXPECT_EQ(early.State().volume, late.State().volume);
}

TEST_F(MarketModelTest, QuotesNeverCrossAndBooksStayOrdered)
{
    CQuoteStream q(model, Sym("KRNX"), kPlanDay * kMicrosPerDay + 11 * 3600 * kMicrosPerSecond);
    sQuoteChange change;
    for (int i = 0; i < 3000 && q.Next(change); ++i) {
        // Strictly less: equal bid and ask fail as well.
        ASSERT_LT(q.State().bid, q.State().ask) << "event " << i;
    }
    for (const char* name : {"HBRL", "GLDM", "KRNX"}) {
        CDepthStream d(model, Sym(name), kPlanDay * kMicrosPerDay + 11 * 3600 * kMicrosPerSecond);
        std::vector<sDepthChange> out;
        for (int i = 0; i < 2000 && d.Next(out); ++i) {
        }
        EXPECT_GT(out.size(), 500u) << name;
        EXPECT_GT(d.EntryCount(), 0u);
    }
}

TEST(FeedValuesTest, SizesUseTheShortestForm)
{
    // Whole hundreds are written as hundreds, so 12300 becomes 123. Whole ten thousands get a plus
    // sign, so 20000 becomes +2. A size that is not a multiple of 100 is written in shares after a
    // minus sign, so 150 becomes -150.
    const std::pair<uint64_t, const char*> cases[] = {
        {0, "0"}, {100, "1"}, {500, "5"}, {10000, "+1"}, {20000, "+2"}, {12300, "123"}, {37, "-37"}, {150, "-150"},
    };
    for (const auto& [shares, text] : cases) {
        EXPECT_EQ(FeedValues::Size(shares), text) << shares;
    }
}

TEST(FeedValuesTest, TimestampLineHasDateAndTimeInFixedPlaces)
{
    // Hours, minutes and seconds add up to 11045 seconds for 03:04:05. The 123456 microseconds do
    // not show in the timestamp line and are returned by SubSecond.
    SimTime t = DaysFromCivil(2024, 1, 2) * kMicrosPerDay + ((3 * 60 + 4) * 60 + 5) * kMicrosPerSecond + 123456;
    std::string line = FeedValues::TimestampLine(t);
    EXPECT_EQ(line, "T,20240102 03:04:05");
    EXPECT_EQ(line.substr(2, 8), "20240102");
    EXPECT_EQ(line.substr(11, 8), "03:04:05");
    EXPECT_EQ(FeedValues::SubSecond(t), "123456");
    EXPECT_EQ(FeedValues::Time(t), "030405");
    EXPECT_EQ(FeedValues::SlashDate(20240415), "04/15/2024");
}

TEST(FrameWriterTest, FramesRoundTripInEveryCompression)
{
    for (eCompression c : {eCompression::None, eCompression::Zlib, eCompression::Lz4}) {
        CFrameWriter w(c);
        std::string expected;
        // Lines are added while 40 more bytes fit. The first is 22 characters plus CR LF, well
        // inside that margin, so AddLine must succeed whenever the loop is entered.
        for (int i = 0; w.Fits(40); ++i) {
            std::string line = "U,2|KRNXf2b" + std::to_string(18000 + i) + "a" + std::to_string(18001 + i);
            ASSERT_TRUE(w.AddLine(line));
            expected += line + "\r\n";
        }
        std::string frame;
        ASSERT_TRUE(w.Flush(frame));
        EXPECT_TRUE(w.Empty());
        ASSERT_GE(frame.size(), 3u);
        // The first two bytes hold a little-endian length that covers the whole frame, including
        // the three header bytes. The third byte names the compression.
        size_t length = static_cast<uint8_t>(frame[0]) | (static_cast<size_t>(static_cast<uint8_t>(frame[1])) << 8);
        EXPECT_EQ(length, frame.size());
        EXPECT_EQ(static_cast<uint8_t>(frame[2]), static_cast<uint8_t>(c));
        std::string payload = frame.substr(3), text(65536, '\0');
        if (c == eCompression::None) {
            text = payload;
        } else if (c == eCompression::Zlib) {
            uLongf len = text.size();
            ASSERT_EQ(uncompress(reinterpret_cast<Bytef*>(text.data()), &len,
                                 reinterpret_cast<const Bytef*>(payload.data()), payload.size()),
                      Z_OK);
            text.resize(len);
        } else {
            int len = LZ4_decompress_safe(payload.data(), text.data(), static_cast<int>(payload.size()), 65536);
            // LZ4 reports failure with a negative number, which must be caught before the cast to
            // size_t below turns it into a huge length.
            ASSERT_GT(len, 0);
            text.resize(static_cast<size_t>(len));
        }
        EXPECT_EQ(text, expected) << CompressionName(c);
        EXPECT_LE(text.size(), CFrameWriter::kMaxPayload);
    }
    CFrameWriter w;
    // A line as long as the payload limit leaves no room for its CR LF, so even an empty writer
    // must refuse it.
    EXPECT_FALSE(w.AddLine(std::string(CFrameWriter::kMaxPayload, 'U')));
}

TEST_F(MarketModelTest, FundamentalLineKeepsItsLayout)
{
    const auto& s = Sym("KRNX");
    std::string line = CLevel1Encoder::Fundamental(s, model.Fundamentals(s, kPlanDay), kPlanDay);
    size_t bar = line.find('|');
    ASSERT_NE(bar, std::string::npos);
    EXPECT_EQ(line.substr(0, bar), "F,2");
    EXPECT_EQ(line.substr(bar + 9, 4), "KRNX"); // eight characters skipped
    size_t r = line.find(" r", bar);
    EXPECT_EQ(line.substr(r, 6), " r02,{");
    EXPECT_EQ(line.back(), '}');
    EXPECT_LT(line.size(), 1468u);
    // Commas inside values would turn into blanks (the ',' tag itself is fine).
    std::string body = line.substr(r + 6, line.size() - r - 7);
    size_t start = 0;
    // The comparison includes the end of the text, so a trailing bar produces one more, empty item
    // and fails the check below instead of passing unnoticed.
    while (start <= body.size()) {
        size_t end = body.find('|', start);
        std::string item = body.substr(start, end == std::string::npos ? std::string::npos : end - start);
        ASSERT_FALSE(item.empty());
        EXPECT_EQ(item.find(',', 1), std::string::npos) << item;
        if (end == std::string::npos) {
            break;
        }
        start = end + 1;
    }
}
