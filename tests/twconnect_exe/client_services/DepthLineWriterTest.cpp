// The depth lines of every Level2 protocol version, from records built by the
// real level 2 decoder out of vendor lines.
#include "../core/FeedHarness.h"

#include "twconnect_exe/client_services/DepthLineWriter.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <utility>
#include <vector>

using namespace tw;
using twtest::Feed;

namespace {

// Stands for "no price": no price filter for order watches, and no window bound yet for
// price-level watches.
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

// Catches the output of the writer through its three overridden hooks: text goes to one string,
// while unknown symbols and requests to resend levels go to lists that the tests inspect.
class TestWriter : public CDepthLineWriter {
public:
    explicit TestWriter(int version = kVersionCurrent) : CDepthLineWriter(version) {}

    // The queued lines without their "\r\n"; empties the queue.
    std::vector<std::string> Take()
    {
        std::vector<std::string> lines;
        size_t start = 0;
        while (start < queue.size()) {
            size_t end = queue.find("\r\n", start);
            EXPECT_NE(end, std::string::npos) << "every line ends with CR LF";
            // Without this break a missing line end would loop for ever, because npos + 2 wraps
            // round to 1. The check above is an EXPECT since ASSERT cannot be used in a function
            // that returns a value.
            if (end == std::string::npos) {
                break;
            }
            lines.push_back(queue.substr(start, end - start));
            start = end + 2;
        }
        queue.clear();
        return lines;
    }

    std::string queue;
    int messages = 0;
    std::vector<std::string> notFound;
    std::vector<std::pair<std::string, int32_t>> resends;

protected:
    void QueueDepthText(std::string_view text, int lines) override
    {
        queue.append(text);
        // The count is the one the writer reports, not one derived from the text, so tests can
        // check it separately. Take() does not reset it.
        messages += lines;
    }
    void DepthNotFound(const std::string& symbol) override { notFound.push_back(symbol); }
    void ResendPriceLevels(const std::string& symbol, int32_t levelCount) override
    {
        resends.emplace_back(symbol, levelCount);
    }
};

// A price-level book for ABC (precision 2): bids 10.00, 9.99, ... and asks
// 10.01, 10.02, ..., each level 100 times its position in size.
void PriceLevelBook(Feed& feed, int levels)
{
    // This line opens a book with no orders in it; the levels then follow one by one, and the last
    // line of the function closes the snapshot.
    feed.Run("6,1|ABCg50,0");
    for (int n = 0; n < levels; ++n) {
        // Prices are integers scaled by the precision and sizes are in hundreds: for n = 2 the bid
        // is 998, or 9.98, with size 300 and an order count of 3.
        feed.Run(fmt::format("7,1|ABCg37,Bf2,g44,{}g51,{}g49,{}g41,000001g42,093000g21,20240415", 1000 - n, n + 1,
                             n + 1));
        feed.Run(fmt::format("7,1|ABCg37,Af2,g44,{}g51,{}g49,{}g41,000001g42,093000g21,20240415", 1001 + n, n + 1,
                             n + 1));
    }
    feed.Run("7,1|ABCg50,0");
}

// Runs one vendor line and lets the writer walk the changes of a price-level
// watch, as the manager's fan-out does.
std::vector<std::string> LevelChanges(Feed& feed, TestWriter& writer, std::string_view line, int32_t levels,
                                      double& bid, double& ask)
{
    feed.Run(line, [&](const sQuoteServerMessage& m) {
        // Messages without a record or without touched levels have nothing to walk, and the null
        // check must come first.
        if (m.Record != nullptr && !m.Record->TouchedLevels.empty()) {
            writer.SendPriceLevelChanges(m.Letter, *m.Record, levels, bid, ask);
        }
    });
    // Emptying the queue here makes the result the output of this one vendor line. The window
    // bounds are references and carry over to the next call.
    return writer.Take();
}

// Feeds one vendor line to an order watch and returns the lines it causes. The default side 0 and
// price NaN mean no filter.
std::vector<std::string> OrderChanges(Feed& feed, TestWriter& writer, std::string_view line, char side = 0,
                                      double price = kNaN)
{
    feed.Run(line, [&](const sQuoteServerMessage& m) {
        if (m.Record != nullptr) {
            writer.SendOrderChanges(m.Letter, *m.Record, side, price);
        }
    });
    return writer.Take();
}

using Lines = std::vector<std::string>;

} // namespace

TEST(DepthLineWriter, OrderLinesOfTheCurrentVersion)
{
    Feed feed;
    TestWriter w;
    EXPECT_EQ(OrderChanges(feed, w, "3,1|ABCg37,Bf2,g48,11g44,1050g45,3g52,7g41,000250g42,093000g21,20240415"),
              Lines{"3,ABC,11,,B,10.50,300,7,2,09:30:00.000250,2024-04-15,"});
    // The vendor line names only the new size. Price, time and the other columns come from the
    // stored record, so the client still gets a whole line.
    EXPECT_EQ(OrderChanges(feed, w, "4,1|ABCg37,Bf2,g48,11g45,5"),
              Lines{"4,ABC,11,,B,10.50,500,7,2,09:30:00.000250,2024-04-15,"});
    // An order that is not complete (no size yet) sends nothing.
    EXPECT_EQ(OrderChanges(feed, w, "3,1|ABCg37,Af2,g48,12g44,1060"), Lines{});
    // A delete line has no price or size columns, but it keeps the time and date last stored for
    // the order.
    EXPECT_EQ(OrderChanges(feed, w, "5,1|ABCg37,Bg48,11"), Lines{"5,ABC,11,,B,09:30:00.000250,2024-04-15,"});
    EXPECT_EQ(w.messages, 3);

    // A filter passes orders that are, or were before the change, at its side and price.
    OrderChanges(feed, w, "3,1|ABCg37,Bf2,g48,20g44,1000g45,1g52,1");
    OrderChanges(feed, w, "3,1|ABCg37,Bf2,g48,21g44,990g45,1g52,2");
    // Order 21 is at 9.90 both before and after this change, so a filter on 10.00 holds it back.
    EXPECT_EQ(OrderChanges(feed, w, "4,1|ABCg37,Bf2,g48,21g45,2", 'B', 10.00), Lines{});
    // Order 20 moves from 10.00 to 10.10. It passes because its old price matched, which lets the
    // client see it leave the level; the next change, at 10.10 on both sides, is held back.
    EXPECT_EQ(OrderChanges(feed, w, "4,1|ABCg37,Bf2,g48,20g44,1010", 'B', 10.00).size(), 1u);
    EXPECT_EQ(OrderChanges(feed, w, "4,1|ABCg37,Bf2,g48,20g45,9", 'B', 10.00), Lines{});
    // A filter needs both a side and a price.
    EXPECT_EQ(OrderChanges(feed, w, "4,1|ABCg37,Bf2,g48,21g45,3", 0, 10.00).size(), 1u);

    // Orders at one price, summary of the whole book.
    sSymbolData& r = *feed.Record("ABC");
    w.SendDepthMessage('0', r.Orders.at(21).get(), "ABC");
    // The size is 300 because the last change above went through to the client. Orders that never
    // got a time or date leave those columns empty.
    EXPECT_EQ(w.Take(), Lines{"0,ABC,21,,B,9.90,300,2,2,,,"});
    // The result is 3 although two lines follow: it also counts order 12, which still has no size
    // and so produces no line.
    EXPECT_EQ(w.SendOrderSummary(r, 0, kNaN), 3);
    EXPECT_EQ(w.Take(), (Lines{"6,ABC,20,,B,10.10,900,1,2,,,", "6,ABC,21,,B,9.90,300,2,2,,,"}));
    EXPECT_EQ(w.SendOrderSummary(r, 'B', 9.90), 1);
    EXPECT_EQ(w.SendOrderSummary(r, 'A', 1.0), 0);
}

TEST(DepthLineWriter, MarketMakerLinesOfTheCurrentVersion)
{
    Feed feed;
    TestWriter w;
    // One vendor line with both sides becomes two depth lines, the ask first, each with the time
    // of its own side: the bid at 09:30:00 and the ask at 09:30:01.
    EXPECT_EQ(OrderChanges(feed, w, "Z,1|ABCf2mNITEq1000p2r1010x3g41,000001g20,093000g19,093001g21,20240415"),
              (Lines{"6,ABC,,NITE,A,10.10,300,,2,09:30:01.000001,2024-04-15,",
                     "6,ABC,,NITE,B,10.00,200,,2,09:30:00.000001,2024-04-15,"}));
    // Only the bid is named, so the ask is not sent again.
    EXPECT_EQ(OrderChanges(feed, w, "2,1|ABCf2mNITEq1001p4"),
              Lines{"4,ABC,,NITE,B,10.01,400,,2,09:30:00.000001,2024-04-15,"});
    // A bid size of zero counts as a delete: the line starts with 5 although the vendor line is an
    // update.
    EXPECT_EQ(OrderChanges(feed, w, "2,1|ABCf2mNITEp0"), Lines{"5,ABC,,NITE,B,09:30:00.000001,2024-04-15,"});
}

TEST(DepthLineWriter, ClearCodes)
{
    struct Case {
        int version;
        char code;
        Lines lines;
        int messages;
        int resend; // level count asked for again, -2 when none
    };
    // In the current version codes 1, 2 and 3 clear the bid side, the ask side or both. Code 0
    // writes no line and asks for the levels again, with a count of 0, or 10 for version 4.9.
    // Version 6.1 has no clear line, so code 3 is silent there.
    const Case cases[] = {
        {CDepthLineWriter::kVersionCurrent, '1', {"S,CLEAR DEPTH,ABC,B,"}, 1, -2},
        {CDepthLineWriter::kVersionCurrent, '2', {"S,CLEAR DEPTH,ABC,A,"}, 1, -2},
        {CDepthLineWriter::kVersionCurrent, '3', {"S,CLEAR DEPTH,ABC,B,", "S,CLEAR DEPTH,ABC,A,"}, 2, -2},
        {CDepthLineWriter::kVersionCurrent, '0', {}, 0, 0},
        {CDepthLineWriter::kVersionCurrent, '7', {}, 0, -2},
        {CDepthLineWriter::kVersion61, '3', {}, 0, -2},
        {CDepthLineWriter::kVersion49, '0', {}, 0, 10},
    };
    for (const Case& c : cases) {
        TestWriter w(c.version);
        w.ClearDepth(c.code, "ABC");
        EXPECT_EQ(w.Take(), c.lines) << c.version << " " << c.code;
        EXPECT_EQ(w.messages, c.messages);
        // -2 is free to mean "none", because 0 and 10 are counts in this table and -1 stands for
        // an unlimited watch elsewhere.
        if (c.resend == -2) {
            EXPECT_TRUE(w.resends.empty());
        } else {
            ASSERT_EQ(w.resends.size(), 1u);
            EXPECT_EQ(w.resends[0], std::make_pair(std::string("ABC"), c.resend));
        }
    }
}

TEST(DepthLineWriter, PriceLevelSummaryKeepsTheWindowBounds)
{
    Feed feed;
    PriceLevelBook(feed, 3);
    const sSymbolData& r = *feed.Record("ABC");
    TestWriter w;
    double bid = kNaN;
    double ask = kNaN;
    // The result counts lines over both sides: two bids and two asks. The bounds are set to the
    // worst price shown on each side, here 9.99 and 10.02.
    EXPECT_EQ(w.SendPriceLevelSummary(r, 2, bid, ask), 4);
    EXPECT_EQ(w.Take(), (Lines{"7,ABC,B,10.00,100,1,2,09:30:00.000001,2024-04-15,",
                               "7,ABC,B,9.99,200,2,2,09:30:00.000001,2024-04-15,",
                               "7,ABC,A,10.01,100,1,2,09:30:00.000001,2024-04-15,",
                               "7,ABC,A,10.02,200,2,2,09:30:00.000001,2024-04-15,"}));
    EXPECT_DOUBLE_EQ(bid, 9.99);
    EXPECT_DOUBLE_EQ(ask, 10.02);
    // -1 means no limit, so all three levels of both sides are sent, while 0 sends none.
    EXPECT_EQ(w.SendPriceLevelSummary(r, -1, bid, ask), 6);
    EXPECT_EQ(w.SendPriceLevelSummary(r, 0, bid, ask), 0);
    // A window larger than the book leaves the bounds alone.
    bid = ask = kNaN;
    // Five levels are asked for and only three exist. The window is not full, so there is no edge
    // price to store and the bounds stay NaN.
    EXPECT_EQ(w.SendPriceLevelSummary(r, 5, bid, ask), 6);
    EXPECT_TRUE(std::isnan(bid));
}

TEST(DepthLineWriter, PriceLevelWindowFollowsTheBook)
{
    Feed feed;
    PriceLevelBook(feed, 8);
    TestWriter w;
    double bid = kNaN;
    double ask = kNaN;
    // The summary has to run first because it sets the bounds that the later changes are compared
    // with. Bids go from 10.00 down to 9.93, so the fifth is 9.96.
    w.SendPriceLevelSummary(*feed.Record("ABC"), 5, bid, ask);
    w.Take();
    ASSERT_DOUBLE_EQ(bid, 9.96);

    // A change inside the window is sent; below it nothing.
    EXPECT_EQ(LevelChanges(feed, w, "4,1|ABCg37,Bf2,g44,998g51,30g49,9", 5, bid, ask),
              Lines{"8,ABC,B,9.98,3000,9,2,09:30:00.000001,2024-04-15,"});
    // 9.94 is the seventh bid and lies beyond the bound of 9.96.
    EXPECT_EQ(LevelChanges(feed, w, "4,1|ABCg37,Bf2,g44,994g51,30g49,9", 5, bid, ask), Lines{});

    // A new price at level 5 pushes the old level 5 out of the window.
    EXPECT_EQ(LevelChanges(feed, w, "3,1|ABCg37,Bf3,g44,9965g51,1g49,1", 5, bid, ask),
              (Lines{"9,ABC,B,9.96,09:30:00.000001,2024-04-15,", "8,ABC,B,9.965,100,1,3,,,"}));
    EXPECT_DOUBLE_EQ(bid, 9.965);

    // A level deleted inside the window: its delete, then the level that moves up to level 5.
    EXPECT_EQ(LevelChanges(feed, w, "5,1|ABCg37,Bf2,g44,999", 5, bid, ask),
              (Lines{"9,ABC,B,9.99,09:30:00.000001,2024-04-15,",
                     "7,ABC,B,9.96,500,5,2,09:30:00.000001,2024-04-15,"}));
    EXPECT_DOUBLE_EQ(bid, 9.96);

    // A new best bid pushes the level at the window's edge out as well.
    Lines lines = LevelChanges(feed, w, "3,1|ABCg37,Bf2,g44,1005g51,1g49,1", 5, bid, ask);
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_EQ(lines[0], "9,ABC,B,9.96,09:30:00.000001,2024-04-15,");
    EXPECT_EQ(lines[1], "8,ABC,B,10.05,100,1,2,,,");
    EXPECT_DOUBLE_EQ(bid, 9.965);

    // An unlimited watch sees every change.
    double none = kNaN;
    EXPECT_EQ(LevelChanges(feed, w, "4,1|ABCg37,Af2,g44,1008g51,2g49,2", -1, none, none).size(), 1u);
}

TEST(DepthLineWriter, PriceLevelBookHasNoOrdersForAnOrderWatcher)
{
    Feed feed;
    TestWriter w;
    // The record holds price levels and no orders, so an order watcher is told once that the
    // symbol has no depth. The level line after it must neither repeat that nor send text.
    feed.Run("6,1|ABCg50,0", [&](const sQuoteServerMessage& m) { w.SendOrderChanges(m.Letter, *m.Record, 0, kNaN); });
    EXPECT_EQ(w.notFound, (std::vector<std::string>{"ABC"}));
    feed.Run("7,1|ABCg37,Bf2,g44,1000g51,1g49,1",
             [&](const sQuoteServerMessage& m) { w.SendOrderChanges(m.Letter, *m.Record, 0, kNaN); });
    EXPECT_EQ(w.notFound.size(), 1u);
    EXPECT_TRUE(w.Take().empty());
}

TEST(DepthLineWriter, VersionTexts)
{
    CTWTimeSubsecond valid(9, 30, 5, 123456);
    // Hour 24 is out of range, so this time is invalid in the same way as the default-constructed
    // one checked below.
    CTWTimeSubsecond late(24, 0, 0, 0);
    CTWDate date;
    date.SetFromNumber(20240415);
    CTWDate badMonth;
    badMonth.SetFromNumber(20241315);
    struct Case {
        int version;
        const char* valid;
        const char* invalid;
        const char* badDate;
    };
    // Fractions shrink with the version: six digits from version 3 up, three for 2 and 1, none for
    // 0. Version 6 leaves invalid values blank where the older ones fill them with nines.
    const Case cases[] = {
        {6, "09:30:05.123456", "", ""},
        {5, "09:30:05.123456", "99:99:99.000000", "9999-99-99"},
        {3, "09:30:05.123456", "99:99:99.000000", "9999-99-99"},
        {2, "09:30:05.123", "99:99:99.000", "9999-99-99"},
        {1, "09:30:05.123", "99:99:99.000", "9999-99-99"},
        {0, "09:30:05", "99:99:99", "9999-99-99"},
    };
    for (const Case& c : cases) {
        TestWriter w(c.version);
        EXPECT_EQ(w.FormatDepthTime(valid), c.valid) << c.version;
        EXPECT_EQ(w.FormatDepthTime(late), c.invalid) << c.version;
        EXPECT_EQ(w.FormatDepthTime(CTWTimeSubsecond()), c.invalid) << c.version;
        EXPECT_EQ(w.FormatDepthDate(date), "2024-04-15");
        EXPECT_EQ(w.FormatDepthDate(badMonth), c.badDate) << c.version;
    }

    // Old versions strip trailing zeros but keep the decimal point: 12.00 becomes "12." and 12.50
    // becomes "12.5". With precision 0 there is no point to keep, and the zero of 120 stays.
    TestWriter old(CDepthLineWriter::kVersion61);
    EXPECT_EQ(old.FormatDepthPrice(4, 1.5), "1.5");
    EXPECT_EQ(old.FormatDepthPrice(2, 12), "12.");
    EXPECT_EQ(old.FormatDepthPrice(2, 12.5), "12.5");
    EXPECT_EQ(old.FormatDepthPrice(0, 120), "120");
    EXPECT_EQ(old.FormatDepthPrice(9, 1e30), "");
}

TEST(DepthLineWriter, OverlongLinesAreDroppedNotCut)
{
    Feed feed;
    TestWriter w;
    // A symbol this long makes both the order line and the clear line too long. A cut line would
    // lose its CR LF and run into the next one, so nothing is queued and nothing is counted.
    const std::string symbol(1100, 'Q');
    OrderChanges(feed, w, "3,1|" + symbol + "g37,Bf2,g48,1g44,1000g45,1");
    EXPECT_TRUE(w.queue.empty());
    EXPECT_EQ(w.messages, 0);
    w.ClearDepth('1', symbol);
    EXPECT_TRUE(w.queue.empty());
}

TEST(DepthLineWriter, OldVersionsShowMarketMakers)
{
    // NITE is fed first, so the summary order below comes from the keys of the book and not from
    // arrival.
    const char* book[] = {
        "Z,1A|ABCf2mNITEq1000p2r1010x3g41,000001g20,093000g19,093001g21,20240415",
        "Z,1A|ABCf2mGSCOq999p1r1011x1g41,000001g20,093000g19,093001g21,20240416",
    };
    struct Case {
        int version;
        Lines summary;
        Lines bidChange;
    };
    // These versions put bid and ask of a market maker on one line. Times have six digits in 6.1,
    // three in 5.1 and none in 4.9, which also starts both summaries and changes with U.
    const Case cases[] = {
        {CDepthLineWriter::kVersion61,
         {"Z,ABC,GSCO,9.99,10.11,100,100,09:30:00.000001,2024-04-16,52,09:30:01.000001,T,T,T,",
          "Z,ABC,NITE,10.,10.1,200,300,09:30:00.000001,2024-04-15,52,09:30:01.000001,T,T,T,"},
         {"2,ABC,NITE,10.01,10.1,400,300,09:30:00.000001,2024-04-15,52,09:30:01.000001,T,T,T,"}},
        {CDepthLineWriter::kVersion51,
         {"Z,ABC,GSCO,9.99,10.11,100,100,09:30:00.000,2024-04-16,52,09:30:01.000,T,T,T,",
          "Z,ABC,NITE,10.,10.1,200,300,09:30:00.000,2024-04-15,52,09:30:01.000,T,T,T,"},
         {"2,ABC,NITE,10.01,10.1,400,300,09:30:00.000,2024-04-15,52,09:30:01.000,T,T,T,"}},
        {CDepthLineWriter::kVersion49,
         {"U,ABC,GSCO,9.99,10.11,100,100,09:30:00,2024-04-16,20,52,26,09:30:01,T,T,",
          "U,ABC,NITE,10.,10.1,200,300,09:30:00,2024-04-15,20,52,26,09:30:01,T,T,"},
         {"U,ABC,NITE,10.01,10.1,400,300,09:30:00,2024-04-15,20,52,26,09:30:01,T,T,"}},
    };
    for (const Case& c : cases) {
        Feed feed;
        TestWriter w(c.version);
        for (const char* line : book) {
            feed.Run(line);
        }
        // Keyed by base-36 id: GSCO sorts before NITE.
        EXPECT_EQ(w.SendOrderSummary(*feed.Record("ABC"), 'B', 1.0), 2) << c.version;
        EXPECT_EQ(w.Take(), c.summary) << c.version;
        // Only the bid changed, but the line repeats the stored ask because it always describes
        // both sides.
        EXPECT_EQ(OrderChanges(feed, w, "2,1A|ABCf2mNITEq1001p4"), c.bidChange) << c.version;
        // Current-version requests for lines these versions do not have send nothing.
        w.SendDepthMessage('3', feed.Record("ABC")->Orders.begin()->second.get(), "ABC");
        EXPECT_TRUE(w.Take().empty());
    }
}

TEST(DepthLineWriter, OldVersionsShowAMarketMakerSideWithoutQuoteAsNotComplete)
{
    Feed feed;
    TestWriter w(CDepthLineWriter::kVersion52);
    // The missing bid appears as price "0.", size 0 and a time of nines, and the first of the
    // three flags turns to F. The date comes from the vendor line and stays.
    EXPECT_EQ(OrderChanges(feed, w, "2,1|ABCf2mNITEr1010x3g19,093001g21,20240415"),
              Lines{"2,ABC,NITE,0.,10.1,0,300,99:99:99.000000,2024-04-15,52,09:30:01.000000,F,T,T,"});
    // A new market maker quoting only its bid: one line, the ask not complete.
    EXPECT_EQ(OrderChanges(feed, w, "2,1|ABCf2mGSCOq990p1g20,093002g21,20240415"),
              Lines{"2,ABC,GSCO,9.9,0.,100,0,09:30:02.000000,2024-04-15,52,99:99:99.000000,T,F,T,"});
}

TEST(DepthLineWriter, OldVersionsShowPriceLevelsAsTenMarketMakers)
{
    Feed feed;
    PriceLevelBook(feed, 3);
    TestWriter w(CDepthLineWriter::kVersion60);
    // Three levels give four lines: each MD line pairs the bid and ask of one position, and an
    // empty MD04 follows them.
    EXPECT_EQ(w.SendOrderSummary(*feed.Record("ABC"), 0, kNaN), 4);
    Lines lines = w.Take();
    ASSERT_EQ(lines.size(), 4u);
    EXPECT_EQ(lines[0], "Z,ABC,MD01,10.,10.01,100,100,09:30:00.000001,2024-04-15,52,09:30:00.000001,T,T,F,");
    EXPECT_EQ(lines[2], "Z,ABC,MD03,9.98,10.03,300,300,09:30:00.000001,2024-04-15,52,09:30:00.000001,T,T,F,");
    // The empty level has plain zeros, a date of nines and F for both sides. The third flag is T
    // only on the last line of a series, so it moves here from MD03.
    EXPECT_EQ(lines[3], "Z,ABC,MD04,0,0,0,0,99:99:99.000000,9999-99-99,52,99:99:99.000000,F,F,T,");

    Feed big;
    // Twelve levels are more than the ten positions shown, so the cut at MD10 is tested too.
    PriceLevelBook(big, 12);
    auto changes = [&](std::string_view line) {
        return OrderChanges(big, w, line);
    };
    // A new best bid moves every level.
    lines = changes("3,1|ABCg37,Bf2,g44,1005g51,1g49,1");
    // The bids shift down by one position, so each of the ten has a new bid; the levels beyond
    // MD10 are not sent.
    ASSERT_EQ(lines.size(), 10u);
    EXPECT_EQ(lines[0].substr(0, 21), "2,ABC,MD01,10.05,10.0");
    EXPECT_EQ(lines[9].substr(0, 10), "2,ABC,MD10");
    EXPECT_EQ(lines[9].back(), ',');
    EXPECT_EQ(lines[9].substr(lines[9].size() - 2), "T,");
    EXPECT_EQ(lines[8].substr(lines[8].size() - 2), "F,");
    // A size change at level 4 sends that level alone.
    lines = changes("4,1|ABCg37,Af2,g44,1004g51,50g49,1");
    ASSERT_EQ(lines.size(), 1u);
    // The ask 10.04 is the fourth one counted from 10.01, hence MD04, and a size of 50 is shown as
    // 5000.
    EXPECT_EQ(lines[0].substr(0, 10), "2,ABC,MD04");
    EXPECT_NE(lines[0].find(",5000,"), std::string::npos);
    EXPECT_EQ(lines[0].substr(lines[0].size() - 2), "T,");
    // A deleted level: the levels below move up, skipping the deleted one.
    lines = changes("5,1|ABCg37,Bf2,g44,999");
    // The bids were 10.05, 10.00, 9.99 and 9.98. Deleting the third leaves MD01 and MD02 as they
    // are and changes MD03 to MD10, eight lines.
    ASSERT_EQ(lines.size(), 8u);
    EXPECT_EQ(lines[0].substr(0, 19), "2,ABC,MD03,9.98,10.");
}

TEST(DepthLineWriter, OldVersionsShowAnOrderBookSnapshotOnce)
{
    Feed feed;
    TestWriter w(CDepthLineWriter::kVersion61);
    // Lines inside a snapshot stay silent, since each would otherwise send the whole set of levels
    // again. The closing line below sends it once, with the orders summed into levels.
    EXPECT_TRUE(OrderChanges(feed, w, "6,1|ABCg37,Bf2,g48,1g44,1000g45,1g52,1").empty());
    EXPECT_TRUE(OrderChanges(feed, w, "6,1|ABCg37,Af2,g48,2g44,1001g45,2g52,2").empty());
    Lines lines = OrderChanges(feed, w, "6,1|ABCg50,0");
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_EQ(lines[0].substr(0, 29), "Z,ABC,MD01,10.,10.01,100,200,");
}

TEST(DepthLineWriter, PriceLevelWindowHoldsDuringASnapshotThatComesWorstFirst)
{
    Feed feed;
    feed.Run("6,1|ABCg50,0");
    TestWriter w;
    double bid = kNaN;
    double ask = kNaN;
    Lines seen;
    // Asks arrive from worst to best with a window of two. 10.05 and 10.04 fill it, then 10.03
    // pushes out 10.05, whose delete must come before the new level.
    for (int price : {1005, 1004, 1003}) {
        for (const std::string& line :
             LevelChanges(feed, w, fmt::format("7,1|ABCg37,Af2,g44,{}g51,1g49,1", price), 2, bid, ask)) {
            // The first 13 characters cover the line code, symbol, side and price, for example
            // "7,ABC,A,10.05".
            seen.push_back(line.substr(0, 13));
        }
    }
    EXPECT_EQ(seen, (Lines{"7,ABC,A,10.05", "7,ABC,A,10.04", "9,ABC,A,10.05", "7,ABC,A,10.03"}));
    EXPECT_EQ(w.messages, 4);
}
