// The bid and ask panes' walk over a book: tier codes with banding, stale
// entries hidden or marked, highlighted market makers, and the bar strips.
#include "tests/market_depth/DepthFakes.h"

#include "client_framework/ConfigWriter.h"
#include "market_depth/engine/L2Settings.h"
#include "market_depth/engine/TierWalk.h"

#include <gtest/gtest.h>

namespace {

using namespace tw::market_depth;
using tw::market_depth::test::DepthFixture;

// Feeds 35 bid levels one cent apart, from 50.00 down to 49.66, so that the walk runs past the
// tiers with their own codes and into the banded rows.
TEST(TierWalk, ThirtyFiveLevelsWithBanding)
{
    DepthFixture f;
    ASSERT_TRUE(f.intake.Watch("GLDM", DepthFixture::kWindow, 2, "40"));
    for (int i = 0; i < 35; ++i) {
        f.intake.OnLevelMessage(fmt::format("7,GLDM,B,{:.2f},100,1,2,09:30:00.000000,2024-04-15,", 50.0 - i / 100.0));
    }
    sTierOptions options;
    options.showBanding = true;
    const sTierWalk walk = ComputeTiers(*f.intake.FindSymbol("GLDM"), options);
    ASSERT_EQ(walk.codes.size(), 35u);
    for (int row = 0; row < 35; ++row) {
        // The first 20 rows carry their own number as the code. Beyond them the test for ten must
        // come before the one for five, since row 30 divides by both: row 20 is major, 25 minor,
        // 30 major again, and 21 to 24 default.
        const int expected = row < 20 ? row : row % 10 == 0 ? kTierMajorBand : row % 5 == 0 ? kTierMinorBand : kTierDefault;
        EXPECT_EQ(walk.codes[static_cast<size_t>(row)], expected) << "row " << row;
    }
    // Only the 20 numbered tiers enter the totals: 20 entries of 100 make 2000, although all 35
    // rows are returned.
    EXPECT_EQ(walk.totalCount, 20);
    EXPECT_EQ(walk.totalSize, 2000);
}

TEST(TierWalk, StaleEntriesAreHiddenOrMarkedAndNeverCounted)
{
    DepthFixture f;
    ASSERT_TRUE(f.intake.Watch("GLDM", DepthFixture::kWindow, 2, "40"));
    f.Feed({"7,GLDM,A,18.60,100,1,2,09:30:00.000000,2024-04-15,", // below the level 1 ask: stale
            "7,GLDM,A,18.62,200,1,2,09:30:00.000000,2024-04-15,",
            "7,GLDM,A,18.63,300,1,2,09:30:00.000000,2024-04-15,"});
    sTierOptions options;
    options.side = 'A';
    // An ask below this price is stale, so 18.60 is, while 18.62 and 18.63 are not.
    options.level1Price = 18.61;
    const CDepthBook& book = *f.intake.FindSymbol("GLDM");
    sTierWalk hidden = ComputeTiers(book, options);
    ASSERT_EQ(hidden.rows.size(), 2u);
    EXPECT_EQ(hidden.rows[0]->Price, 18.62);
    EXPECT_EQ(hidden.codes, (std::vector<int>{1, 2})); // levels count from the stale entry's price
    // Sizes are indexed by tier, not by row: the first visible row, 200 at 18.62, is on tier 1,
    // and tier 0 stays empty because the stale 100 is not added.
    EXPECT_EQ(hidden.sizes[1], 200);
    EXPECT_EQ(hidden.sizes[0], 0);
    options.showStale = true;
    const sTierWalk shown = ComputeTiers(book, options);
    EXPECT_EQ(shown.codes, (std::vector<int>{kTierStale, 1, 2}));
    // Showing the stale row changes the rows and codes but not the total, which is still 200 +
    // 300.
    EXPECT_EQ(shown.totalSize, 500);
    // Without a level 1 price, nothing is stale.
    options.level1Price = 0;
    EXPECT_EQ(ComputeTiers(book, options).codes, (std::vector<int>{0, 1, 2}));
}

TEST(TierWalk, HighlightedMarketMakersAndBarsMeetingInTheMiddle)
{
    DepthFixture f;
    ASSERT_TRUE(f.intake.Watch("KRNX", DepthFixture::kWindow, kMarketMakerKind, "40"));
    f.Feed({"6,KRNX,,NITE,B,10.00,300,0,2,09:30:00.000000,2024-04-15,",
            "6,KRNX,,ARCA,B,9.99,100,0,2,09:30:00.000000,2024-04-15,"});
    // The options hold only a pointer to this set, so it must outlive the walk.
    const std::set<std::string, std::less<>> marked = {"ARCA"};
    sTierOptions options;
    options.showHighlight = true;
    options.highlighted = &marked;
    options.level1Price = 9.00; // a market maker book has no stale rows
    const sTierWalk walk = ComputeTiers(*f.intake.FindSymbol("KRNX"), options);
    EXPECT_EQ(walk.codes, (std::vector<int>{0, kTierMarked}));
    // The mark replaces ARCA's code only; its entry still counts on tier 1, the level of its
    // price.
    EXPECT_EQ(walk.counts[0], 1);
    EXPECT_EQ(walk.counts[1], 1);
    const auto segments = BarSegments(walk.sizes, walk.totalSize, 400);
    // Each bar is the tier's share of the width: 300 of 400 shares over 400 units gives 300, and
    // the remaining 100 fills the rest.
    EXPECT_EQ(segments[0], 300);
    EXPECT_EQ(segments[1], 100);
    // A total of zero yields empty bars instead of a division by zero.
    EXPECT_EQ(BarSegments(walk.sizes, 0, 400)[0], 0);
    EXPECT_EQ(MarketMakerText(CDepthRecord(), 3), "MD03");
}

class SettingsFixture : public ::testing::Test {
protected:
    SettingsFixture() : writer("MarketDepth", "ApplicationSettings")
    {
        // The writer is attached before registration, which puts the defaults into it; the tests
        // read them back without setting anything first.
        store.SetWriter(&writer);
        RegisterMarketDepthSettings(store, tw::market_depth::sSystemColors{});
    }
    // The fallback text tells a key that was never written from one stored empty.
    std::string Stored(const std::string& key) { return writer.GetString(key, "<none>"); }

    // Declared before the store, which keeps a pointer to it, so that it is destroyed after the
    // store.
    tw::CConfigWriter writer;
    tw::SettingsStore store;
};

TEST_F(SettingsFixture, TierColoursUnderTheirKeysAndReadBack)
{
    // Key numbers skip 20: code 19 keeps its number, while code 20 is stored under 21. Captions
    // count from one instead.
    EXPECT_EQ(TierColorKey(20, false), "Tier 21 BGColor");
    EXPECT_EQ(TierColorKey(19, true), "Tier 19 FGColor");
    EXPECT_EQ(TierCaption(0), "Tier 1");
    EXPECT_EQ(TierCaption(kTierMinorBand), "Minor Banding");
    EXPECT_EQ(Stored("Tier 0 BGColor"), "65535");
    EXPECT_EQ(Stored("Tier 20 BGColor"), "<none>");
    EXPECT_EQ(Stored("MaxDepthLevels"), "40");

    // Hexadecimal text is accepted on input. The low byte is red, so 0xff loads as pure red, and
    // saving rewrites it as decimal 255.
    ASSERT_TRUE(store.SetString("Tier 21 BGColor", "0xff"));
    CL2Settings settings(store);
    settings.LoadColors();
    EXPECT_EQ(settings.Background(kTierDefault), Rgb(255, 0, 0));
    EXPECT_EQ(settings.Background(27), settings.Background(kTierMinorBand));
    settings.SaveColors();
    EXPECT_EQ(Stored("Tier 21 BGColor"), "255");
    settings.ResetColors();
    EXPECT_EQ(settings.Background(kTierDefault), Rgb(255, 255, 255));
    // The reset reaches the profile without a further SaveColors; white is 0xFFFFFF, or 16777215.
    EXPECT_EQ(Stored("Tier 21 BGColor"), "16777215");

    settings.LoadFont();
    EXPECT_STREQ(settings.Font.faceName, "Courier New");
    EXPECT_EQ(settings.Font.height, 100);
    // Heights are tenths of a point, and saving drops the fraction: 105 is stored as 10. A weight
    // of 600 is not yet stored as bold.
    settings.Font.height = 105;
    settings.Font.weight = 600;
    settings.SaveFont();
    EXPECT_EQ(Stored("FontSize"), "10");
    EXPECT_EQ(Stored("FontBold"), "false");
}

TEST(MarketDepthSettings, AFontSizeTooLargeForAHeightIsReadAsTheLargestSize)
{
    tw::CConfigWriter writer("MarketDepth", "ApplicationSettings");
    // Ten times this size is 2147483650, just over the largest 32-bit int, so the limit has to
    // apply before the multiplication. It is written before registration, which leaves an existing
    // value alone.
    writer.WriteString("FontSize", "214748365");
    tw::SettingsStore store;
    store.SetWriter(&writer);
    RegisterMarketDepthSettings(store, tw::market_depth::sSystemColors{});
    CL2Settings settings(store);
    settings.LoadFont();
    EXPECT_EQ(settings.Font.height, tw::SettingsStore::kMaxFontPoints * 10);
    EXPECT_EQ(writer.GetString("FontSize", ""), "214748365"); // the profile keeps it
}

} // namespace
