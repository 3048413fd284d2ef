// Command line, price texts, the comma split and the history store.
#include "client_framework/HistoryRequestBase.h"
#include "client_framework/KorvexCommandLineInfo.h"
#include "client_framework/KorvexMainFrame.h"
#include "client_framework/PriceText.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace {

using namespace tw;

CKorvexCommandLineInfo Parse(const std::vector<std::string>& args)
{
    CKorvexCommandLineInfo info;
    info.ParseCommandLine(args);
    return info;
}

// A window of the same program opened from a link: the link's own options
// and then the rectangle one step below and right of the opener, which the
// new program reads back as its place; no place from a maximized or
// minimized opener.
TEST(CommandLine, ALinkedWindowOfTheSameProgramCascades)
{
    sFramePlacement opener;
    opener.left = 100;
    opener.top = 80;
    opener.right = 900;
    opener.bottom = 680;
    std::vector<std::string> args{"-symbol", "KRNX"};
    AddCascadedPlacement(opener, args);
    const CKorvexCommandLineInfo info = Parse(args);
    EXPECT_EQ(info.m_symbol, "KRNX");
    ASSERT_TRUE(info.HasRectangle());
    EXPECT_EQ(info.m_left, 100 + kCascadeStep);
    EXPECT_EQ(info.m_top, 80 + kCascadeStep);
    EXPECT_EQ(info.m_right - info.m_left, 800);
    EXPECT_EQ(info.m_bottom - info.m_top, 600);
    for (const bool maximized : {true, false}) {
        sFramePlacement full = opener;
        full.maximized = maximized;
        full.minimized = !maximized;
        std::vector<std::string> none;
        AddCascadedPlacement(full, none);
        EXPECT_TRUE(none.empty());
    }
}

TEST(CommandLine, OptionsValuesAndTheirFixedOrder)
{
    auto info = Parse({"-symbol", "ibm", "/TOP", "10", "-Bottom", "400", "-left", "20", "-right", "600", "-type",
                       "Daily", "-interval", "60"});
    EXPECT_EQ(info.m_symbol, "IBM");
    EXPECT_EQ(info.m_top, 10);
    EXPECT_EQ(info.m_bottom, 400);
    EXPECT_EQ(info.m_left, 20);
    EXPECT_EQ(info.m_right, 600);
    EXPECT_EQ(info.m_type, "Daily");
    EXPECT_EQ(info.m_interval, "60");
    EXPECT_TRUE(info.HasRectangle());

    // max then min keeps max; min then max keeps min.
    EXPECT_TRUE(Parse({"-max", "-min"}).m_maximize);
    EXPECT_FALSE(Parse({"-max", "-min"}).m_minimize);
    EXPECT_TRUE(Parse({"-min", "-max"}).m_minimize);
    EXPECT_FALSE(Parse({"-min", "-max"}).m_maximize);

    // Only top and left: no rectangle.
    EXPECT_FALSE(Parse({"-top", "10", "-left", "20"}).HasRectangle());
    // symbol as the last parameter stays expected and empty.
    info = Parse({"-symbol"});
    EXPECT_TRUE(info.m_expectSymbol);
    EXPECT_TRUE(info.m_symbol.empty());
    // Values go to pending options in the fixed order.
    info = Parse({"-symbol", "-top", "5", "IBM"});
    EXPECT_EQ(info.m_symbol, "5");
    EXPECT_EQ(info.m_top, 0);
    // A second value goes only to the file name.
    info = Parse({"-top", "7", "extra"});
    EXPECT_EQ(info.m_top, 7);
    EXPECT_EQ(info.m_fileName, "extra");
    // Numbers are read leniently and never overflow.
    info = Parse({"-left", " -3px", "-right", "99999999999999"});
    EXPECT_EQ(info.m_left, -3);
    EXPECT_EQ(info.m_right, std::numeric_limits<int>::max());
    // Unknown options change nothing.
    info = Parse({"-bogus", "x"});
    EXPECT_EQ(info.m_fileName, "x");
    // An absolute path is a file name, also before the placement options.
    info = Parse({"/home/ann/Tech.Stocks.wat", "/top", "10"});
    EXPECT_EQ(info.m_fileName, "/home/ann/Tech.Stocks.wat");
    EXPECT_EQ(info.m_top, 10);
}

TEST(PriceText, DisplayCodes)
{
    struct sCase {
        double value;
        int code;
        const char* text;
    };
    const std::vector<sCase> cases = {
        {101.0, 1, "101"},       {101.375, 1, "101 3/8"}, {0.03125, 3, "1/32"},  {-0.5, 2, "-2/4"},
        {12.5, 1, "12 4/8"},     {-12.5, 1, "-12 4/8"},   {0.25, 2, "1/4"},      {-0.25, 2, "-1/4"},
        {1.23456, 13, "1.235"},  {1.5, 6, "1.5"},         {7.9, 0, "7"},         {-7.9, 0, "-7"},
        {1.5, 21, "1.5"},        {1.5, -1, "1.5"},        {2.5, 11, "2.5"},      {1.0 / 3, 19, "0.333333333"},
        {3.5, 10, "3 128/256"},  {0.5, 7, "32/64"},       {100.5, 20, "100 16/32"},
        // Outside the range of int: no undefined conversion, plain texts.
        {3e12, 0, "3000000000000"}, {-3e12, 0, "-3000000000000"}, {5e12 + 0.5, 1, "5e+12"},
        {std::nan(""), 0, "nan"},   {std::numeric_limits<double>::infinity(), 2, "inf"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(FormatPrice(c.value, c.code), c.text) << c.value << " code " << c.code;
    }
}

TEST(PriceText, SplitByComma)
{
    const std::vector<std::pair<std::string, std::vector<std::string>>> cases = {
        {"1,30,1,0,0", {"1", "30", "1", "0", "0"}},
        {"1,30,1,0,0,", {"1", "30", "1", "0", "0"}},
        {"A,,B", {"A", "", "B"}},
        {"", {}},
        {",", {""}},
        {"A", {"A"}},
    };
    for (const auto& [text, expected] : cases) {
        std::vector<std::string> parts{"stale"};
        SplitByComma(text, parts);
        EXPECT_EQ(parts, expected) << text;
        SplitByCommaStd(text, parts);
        EXPECT_EQ(parts, expected) << text;
    }
}

TEST(HistoryStore, RecordsCopiedClampedAndRangeTextsRead)
{
    CHistoryRequestBase store;
    sTICK out;
    out.last = -1;
    store.GetRecord(0, out);
    EXPECT_EQ(out.last, -1); // no records: left as it was
    EXPECT_EQ(out.time.Format("%Y-%m-%d %H:%M:%S"), "1980-12-30 13:00:00");
    for (int i = 0; i < 3; ++i) {
        sTICK tick;
        tick.last = i;
        tick.marketCenter = "M" + std::to_string(i);
        store.AddRecord(tick);
    }
    store.GetRecord(-5, out);
    EXPECT_EQ(out.last, 0);
    EXPECT_EQ(out.marketCenter, "M0");
    store.GetRecord(10, out);
    EXPECT_EQ(out.last, 2);
    store.SetBeginTime("093000");
    store.SetEndDate("20261214");
    EXPECT_EQ(store.beginTime, 93000);
    EXPECT_EQ(store.endDate, 20261214);
    EXPECT_EQ(store.beginDate, -1);
    store.Clear();
    EXPECT_EQ(store.GetCount(), 0u);
}

} // namespace
