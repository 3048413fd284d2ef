// The snapshot quote engine fed lines as twconnect sends them: cell texts
// and colours by value type, the level 1 line's special fields, the tick
// history, the fundamental line, the configuration check and the answer
// for an unknown symbol.
#include "client_framework/ConfigWriter.h"
#include "client_framework/SettingsStore.h"
#include "snapquote/engine/MainFrame.h"

#include <fmt/format.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <clocale>
#include <cmath>
#include <cstdlib>
#include <random>
#include <string>
#include <utility>
#include <vector>

namespace {

using namespace tw::snapquote;

constexpr uint32_t kFore = 0x000000, kBack = 0xFFFFFF, kUp = 0x00FF00, kDown = 0x0000FF;

class TestFrame : public CMainFrame {
public:
    TestFrame() : CMainFrame(nullptr) {}
    std::vector<std::string> boxes;
    int MessageBox(const std::string& text, const std::string&, unsigned) override
    {
        boxes.push_back(text);
        return 1;
    }
    std::string ListedMarketName(int id) override { return id == 7 ? "NASDAQ" : std::string(); }
};

class SnapEngine : public ::testing::Test {
protected:
    SnapEngine()
    {
        tw::SettingsStore::Instance().Reset();
        frame.RegisterSettings();
        tw::SettingsStore::Instance().SetString("CurrentSymbol", "KRNX");
        frame.LoadCurrentSymbol();
    }
    ~SnapEngine() override { tw::SettingsStore::Instance().Reset(); }

    // A level 1 line of the symbol with the given entries set (by field
    // table index); count fields in all.
    static std::string Line(char type, const std::vector<std::pair<int, std::string>>& values, size_t count = kFieldCount,
                            const std::string& symbol = "KRNX")
    {
        std::vector<std::string> fields(count);
        fields[0] = std::string(1, type);
        fields[1] = symbol;
        for (const auto& value : values) {
            if (static_cast<size_t>(value.first) < count) {
                fields[static_cast<size_t>(value.first)] = value.second;
            }
        }
        std::string line;
        for (const std::string& field : fields) {
            line += field + ",";
        }
        return line;
    }
    static std::string Fundamental(const std::vector<std::pair<int, std::string>>& values)
    {
        std::vector<std::string> fields(55);
        fields[0] = "F";
        fields[1] = "KRNX";
        for (const auto& value : values) {
            fields[static_cast<size_t>(value.first)] = value.second;
        }
        std::string line;
        for (const std::string& field : fields) {
            line += field + ",";
        }
        return line;
    }
    const CSnapSheet::sCell& Cell(int index) const
    {
        return frame.Sheet().Cell(kSnapFields[static_cast<size_t>(index)].row,
                                  kSnapFields[static_cast<size_t>(index)].column);
    }
    // Where the change and percentage cells differ from what fmt writes of
    // value at places decimals, the first such cell and both texts; empty
    // where they all agree.
    std::string ChangesNotAsFormatted(double value, int places) const
    {
        const std::pair<int, std::string> expected[] = {
            {kFieldChange, fmt::format("{:+.{}f}", value, places)},
            {kFieldChangeFromOpen, fmt::format("{:+.{}f}", value, places)},
            {kFieldPercentChange, fmt::format("{:+.2f}%", value * 100)},
            {kFieldOffAverageVolume, fmt::format("{:+.3f}%", value * 100)},
            {kFieldVolatility, fmt::format("{:.2f}%", value * 100)}};
        for (const auto& [field, text] : expected) {
            if (Cell(field).text != text) {
                return "field " + std::to_string(field) + " shows \"" + Cell(field).text + "\", not \"" + text + "\"";
            }
        }
        return {};
    }

    TestFrame frame;
};

TEST(SnapSheet, SetValueByType)
{
    struct sCase {
        int type;
        std::string previous;
        std::string text;
        int kind;
        std::string shown;
        uint32_t colour;
    };
    const sCase cases[] = {
        {kTypeText, "", "ABC", -1, "ABC", kFore},
        {kTypeSignedText, "", "+1.23%", 0, "+1.23%", kUp},
        {kTypeSignedText, "", "-0.50%", 0, "-0.50%", kDown},
        {kTypeSignedText, "", "0.00%", 0, "0.00%", kFore},
        {kTypeInt, "", "0042", -1, "42", kFore},
        {kTypeInt64, "", "12345678901", -1, "12345678901", kFore},
        {kTypeUnsigned64, "", "9000000000", -1, "9000000000", kFore},
        {kTypeUnsigned64, "", "-5", -1, "-5", kFore}, // no count: kept as received
        {kTypeInt, "", "", -1, "", kFore},
        {kTypePrice, "10.00", "10.25", -1, "10.25", kUp},
        {kTypePrice, "10.25", "10.00", -1, "10.00", kDown},
        {kTypePrice, "10.00", "10.00", -1, "10.00", kFore},
        {kTypePrice, "10.00", "10.25", 0, "10.25", kFore}, // no comparison asked
        {kTypePrice, "", "10.25", -1, "10.25", kFore},
        {kTypeSignedPrice, "", "-0.25", 0, "-0.25", kDown},
        {kTypeSignedPrice, "+0.50", "+0.25", -1, "+0.25", kDown},
        {kTypeTick, "", "x", 1, "x", kUp},
        {kTypeTick, "", "x", 2, "x", kDown},
    };
    for (const sCase& c : cases) {
        CSnapSheet sheet;
        sheet.Colors = {kBack, kFore, kUp, kDown};
        if (!c.previous.empty()) {
            sheet.SetValue(5, 1, c.type, c.previous, 0, -1);
        }
        sheet.SetValue(5, 1, c.type, c.text, c.kind, -1);
        EXPECT_EQ(sheet.Cell(5, 1).text, c.shown) << c.type << " " << c.text;
        EXPECT_EQ(sheet.Cell(5, 1).fore, c.colour) << c.type << " " << c.text;
        EXPECT_EQ(sheet.Cell(5, 1).back, kBack);
    }
    // Outside the grid nothing is written and nothing is told.
    CSnapSheet sheet;
    int told = 0;
    sheet.CellChanged = [&](int, int) { ++told; };
    sheet.SetValue(-1, 1, kTypeText, "x", 0, -1);
    sheet.SetValue(41, 1, kTypeText, "x", 0, -1);
    sheet.SetValue(1, 4, kTypeText, "x", 0, -1);
    EXPECT_EQ(told, 0);
    // Exchange formatting writes the price by the display code.
    sheet.UseExchangeFormatting = true;
    sheet.SetValue(2, 1, kTypePrice, "12.5", -1, 14);
    EXPECT_EQ(sheet.Cell(2, 1).text, "12.5000");
}

// A value given again shows what giving it after itself shows: the same
// text and colour, but for a price compared with the one before, which is
// equal now and shows in the foreground. New colours, exchange formatting
// turned over, the values cleared or the colours applied in between count
// as they do for any value.
TEST(SnapSheet, AValueGivenAgainShowsWhatItShowsAfterItself)
{
    constexpr uint32_t kNewUp = 0x00AA00;
    enum Between { kNothing, kNewColours, kExchangeFormatting, kClear, kApplyColours };
    struct sCase {
        int type;
        std::string first; // given before, with kind -1
        std::string text;  // then given twice with kind
        int kind;
        Between between; // done before the second time
        std::string shown;
        uint32_t colour;
    };
    const sCase cases[] = {
        {kTypePrice, "10.00", "10.25", -1, kNothing, "10.25", kFore},
        {kTypePrice, "", "10.25", -1, kNothing, "10.25", kFore},
        {kTypePrice, "", "10.25", 0, kNothing, "10.25", kFore},
        {kTypeSignedPrice, "", "-0.25", -1, kNothing, "-0.25", kFore},
        {kTypeSignedPrice, "", "-0.25", 0, kNothing, "-0.25", kDown},
        {kTypeSignedPrice, "", "+0.25%", -1, kNothing, "+0.25%", kFore},
        {kTypeSignedText, "", "+1.23%", -1, kNothing, "+1.23%", kUp},
        {kTypeTick, "", "x", 2, kNothing, "x", kDown},
        {kTypeInt, "", "0042", -1, kNothing, "42", kFore},
        {kTypeText, "", "", -1, kNothing, "", kFore},
        {kTypeSignedText, "", "+1.23%", 0, kNewColours, "+1.23%", kNewUp},
        {kTypeTick, "", "x", 1, kNewColours, "x", kNewUp},
        {kTypePrice, "", "12.5", -1, kExchangeFormatting, "12.5000", kFore},
        {kTypeSignedText, "", "+1", 0, kClear, "+1", kUp},
        {kTypeSignedText, "", "+1", 0, kApplyColours, "+1", kUp},
        {kTypePrice, "10.00", "10.25", -1, kApplyColours, "10.25", kFore},
    };
    for (const sCase& c : cases) {
        CSnapSheet sheet;
        sheet.Colors = {kBack, kFore, kUp, kDown};
        int told = 0;
        sheet.CellChanged = [&](int, int) { ++told; };
        if (!c.first.empty()) {
            sheet.SetValue(5, 1, c.type, c.first, -1, 14);
        }
        sheet.SetValue(5, 1, c.type, c.text, c.kind, 14);
        switch (c.between) {
        case kNothing:
            break;
        case kNewColours:
            sheet.Colors.up = kNewUp;
            break;
        case kExchangeFormatting:
            sheet.UseExchangeFormatting = true;
            break;
        case kClear:
            sheet.ClearValues();
            break;
        case kApplyColours:
            sheet.ApplyColors();
            break;
        }
        const CSnapSheet::sCell before = sheet.Cell(5, 1);
        told = 0;
        sheet.SetValue(5, 1, c.type, c.text, c.kind, 14);
        const std::string what = std::to_string(c.type) + " " + c.text + " " + std::to_string(c.between);
        EXPECT_EQ(sheet.Cell(5, 1).text, c.shown) << what;
        EXPECT_EQ(sheet.Cell(5, 1).fore, c.colour) << what;
        EXPECT_EQ(sheet.Cell(5, 1).back, kBack) << what;
        const bool same = before.text == c.shown && before.fore == c.colour && before.back == kBack;
        EXPECT_EQ(told, same ? 0 : 1) << what; // told only of a change
        // A third time changes nothing.
        told = 0;
        sheet.SetValue(5, 1, c.type, c.text, c.kind, 14);
        EXPECT_EQ(sheet.Cell(5, 1).text, c.shown) << what;
        EXPECT_EQ(sheet.Cell(5, 1).fore, c.colour) << what;
        EXPECT_EQ(told, 0) << what;
    }
}

// Under exchange formatting a price's cell shows it rounded to its places;
// the next price is compared with the price given, not with that text: an
// unchanged price is shown in the plain colour, and a move smaller than the
// shown places goes the way it went.
TEST(SnapSheet, APriceIsComparedWithThePriceGivenNotItsRoundedText)
{
    const struct {
        const char* first;
        const char* then;
        uint32_t colour;
    } cases[] = {
        {"12.34567", "12.34567", kFore}, // shown 12.3457 both times
        {"12.34567", "12.34568", kUp},   // both shown 12.3457
        {"12.34568", "12.34567", kDown},
        {"12.34567", "12.34", kDown},
    };
    for (const auto& c : cases) {
        CSnapSheet sheet;
        sheet.Colors = {kBack, kFore, kUp, kDown};
        sheet.UseExchangeFormatting = true;
        sheet.SetValue(5, 1, kTypePrice, c.first, -1, 14);
        sheet.SetValue(5, 1, kTypePrice, c.then, -1, 14);
        EXPECT_EQ(sheet.Cell(5, 1).fore, c.colour) << c.first << " then " << c.then;
        sheet.SetValue(5, 1, kTypePrice, c.then, -1, 14); // given again: now unchanged
        EXPECT_EQ(sheet.Cell(5, 1).fore, kFore) << c.first << " then " << c.then << " twice";
    }
}

// A price's number and a count's digits are read as the C library reads
// them, whatever form the text has: the feed's plain decimals (read without
// strtod) and anything else, also where the decimal point is a comma. A
// price is coloured by the numbers read, a count is written anew from its
// number or kept as received.
TEST(SnapSheet, NumbersAreReadAsTheCLibraryReadsThem)
{
    const std::string longDigits = "1" + std::string(400, '0');
    const std::string tinyDecimals = "0." + std::string(400, '0') + "1";
    const std::string manyDecimals = "0." + std::string(60, '3');
    const std::vector<std::string> texts = {
        "10.25", "10.250", "-0.5", "-0", "0", "007", "1.", ".5", "-.5", "+2", " 3", "1e3", "1E-2", "0x1A", "-0x10",
        "inf", "nan", "12abc", "", "-", ".", "1.2.3", "10.00x", "12345678901234567890.5", longDigits, tinyDecimals,
        manyDecimals, "9007199254740993", "0.1000000000000000055511151231257827"};
    // Short plain decimals (read by dividing their digits by a power of
    // ten), on both sides of the fifteen digits that keeps exact, with
    // every place of the point and zeros leading and trailing.
    std::vector<std::string> shortDecimals = {"123456789012345", "1234567890123456", "999999999999999", "-999999999999999.9",
                                         "0.000000000000001", "0.0000000000000001", "1.00000000000000", "-0.0", "-00",
                                         "000000000000000001", "9.99999999999999", "4503599627370497.5", "0.3",
                                         "2.675", "1.005", "-1.015", "8.325", "0.1", "0.7", "1e", "1-", "--1", "1.-2"};
    for (const std::string digits : {"1", "35", "987654321", "314159265358979", "271828182845904", "999999999999999"}) {
        for (size_t point = 1; point <= digits.size(); ++point) {
            for (const std::string sign : {"", "-"}) {
                shortDecimals.push_back(sign + digits.substr(0, point) + "." + digits.substr(point));
                shortDecimals.push_back(sign + "0" + digits.substr(0, point) + "." + digits.substr(point) + "0");
            }
        }
    }
    const std::vector<std::string>& decimals = shortDecimals;
    const auto check = [&](const std::string& locale) {
        for (const auto* list : {&texts, &decimals}) {
            for (const std::string& text : *list) {
                const double expected = std::strtod(text.c_str(), nullptr);
                const double read = LeadingNumber(text);
                EXPECT_TRUE((read == expected && std::signbit(read) == std::signbit(expected)) ||
                            (std::isnan(read) && std::isnan(expected)))
                    << locale << " " << text.substr(0, 40) << ": " << read << " != " << expected;
            }
        }
        // Each after each as prices: up, down or the same as the numbers go.
        for (const std::string& first : texts) {
            for (const std::string& then : texts) {
                if (first.empty() || then.empty()) {
                    continue;
                }
                CSnapSheet sheet;
                sheet.Colors = {kBack, kFore, kUp, kDown};
                sheet.SetValue(5, 1, kTypePrice, first, -1, 14);
                sheet.SetValue(5, 1, kTypePrice, then, -1, 14);
                const double before = std::strtod(first.c_str(), nullptr);
                const double now = std::strtod(then.c_str(), nullptr);
                const uint32_t colour = now > before ? kUp : now < before ? kDown : kFore;
                EXPECT_EQ(sheet.Cell(5, 1).fore, colour) << locale << " " << first.substr(0, 20) << " then "
                                                         << then.substr(0, 20);
            }
        }
        // Counts: the number's digits where strtoll reads one in range,
        // else the text as received.
        const std::vector<std::string> counts = {"5000", "-12", "0042", "+7", "12x", "x12", " 9", "",
                                                 "999999999999999999", "9223372036854775807", "9223372036854775808",
                                                 "-9223372036854775809", "123456789012345678901234"};
        for (const std::string& text : counts) {
            CSnapSheet sheet;
            sheet.SetValue(5, 1, kTypeInt64, text, 0, -1);
            const std::string bare = !text.empty() && text.front() == '+' ? text.substr(1) : text;
            errno = 0;
            char* end = nullptr;
            const long long whole = std::strtoll(bare.c_str(), &end, 10);
            const bool read = end != bare.c_str() && errno == 0;
            const std::string shown = (!text.empty() && text.front() == '+' ? "+" : "") +
                                      (read ? std::to_string(whole) : bare);
            EXPECT_EQ(sheet.Cell(5, 1).text, shown) << locale << " " << text;
        }
    };
    check("C");
    if (std::setlocale(LC_NUMERIC, "de_DE.UTF-8") != nullptr) {
        check("de_DE");
        std::setlocale(LC_NUMERIC, "C");
    }
}

// Plain decimals drawn at random, of up to eighteen digits (so on both
// sides of the fifteen read by one division), with the point anywhere or
// nowhere, zeros leading and trailing, and either sign: each is read to the
// very double strtod gives, its sign of zero too.
TEST(SnapSheet, RandomPlainDecimalsAreReadAsTheCLibraryReadsThem)
{
    std::mt19937_64 random(20261225);
    const auto below = [&](uint64_t n) { return static_cast<size_t>(random() % n); };
    for (int i = 0; i < 200000; ++i) {
        const size_t count = 1 + below(18);
        std::string digits;
        for (size_t k = 0; k < count; ++k) {
            // Now and then a run of zeros or nines, where a wrong rounding
            // would show first.
            const size_t kind = below(8);
            digits += kind == 0 ? '0' : kind == 1 ? '9' : static_cast<char>('0' + below(10));
        }
        std::string text = below(2) == 0 ? "" : "-";
        const size_t point = below(count + 1); // digits before the point; count: none
        text += digits.substr(0, point == 0 ? count : point);
        if (point != 0 && point < count) {
            text += "." + digits.substr(point);
        }
        const double expected = std::strtod(text.c_str(), nullptr);
        const double read = LeadingNumber(text);
        ASSERT_TRUE(read == expected && std::signbit(read) == std::signbit(expected))
            << text << ": " << fmt::format("{:.17g}", read) << " != " << fmt::format("{:.17g}", expected);
    }
}

TEST(SnapSheet, CaptionsAndSpannedRows)
{
    CSnapSheet sheet;
    sheet.FillCaptions();
    EXPECT_EQ(sheet.Cell(0, 0).text, "Name:");
    EXPECT_EQ(sheet.Cell(40, 0).text, "Options:");
    EXPECT_EQ(sheet.Cell(1, 0).text, "Change:");
    EXPECT_EQ(sheet.Cell(1, 2).text, "% Chg:");
    EXPECT_EQ(sheet.Cell(15, 2).text, "DaysToExp:");
    EXPECT_EQ(sheet.Cell(27, 0).text, "Prev Vol:");
    EXPECT_EQ(sheet.Cell(27, 2).text, "Hist Volatility:");
    EXPECT_EQ(sheet.Cell(39, 2).text, "Close Range 2:");
}

TEST(SnapFieldsTable, FieldListAndMonths)
{
    EXPECT_TRUE(UpdateFieldList().starts_with("Symbol,Fraction Display Code,Decimal Precision,Message Contents,Change,"));
    EXPECT_TRUE(UpdateFieldList().ends_with(",Open Range 2,Close Range 2"));
    EXPECT_EQ(std::count(UpdateFieldList().begin(), UpdateFieldList().end(), ','), 47);
    const std::pair<const char*, const char*> months[] = {
        {"1", "January"}, {"12", "December"}, {"13", ""}, {"0", ""}, {"", ""}, {"1x", ""}, {"-1", ""}};
    for (const auto& month : months) {
        EXPECT_EQ(MonthName(month.first), month.second) << month.first;
    }
}

TEST(SnapSettings, AFontSizeBeyondAnyHeightIsReadAsTheLargestSize)
{
    tw::CConfigWriter writer("SnapQuote", "ApplicationSettings");
    writer.WriteString("FontSize", "2147483647");
    tw::SettingsStore& store = tw::SettingsStore::Instance();
    store.Reset();
    store.SetWriter(&writer);
    TestFrame frame;
    frame.RegisterSettings();
    EXPECT_EQ(store.GetInt("FontSize"), tw::SettingsStore::kMaxFontPoints);
    store.SetWriter(nullptr);
    store.Reset();
}

TEST_F(SnapEngine, Level1SpecialFields)
{
    frame.Links().OnQuoteLine(Line('Q', {{kFieldPercentChange, "0.0123"}, {kFieldChange, "0.5"}, {kFieldPrecision, "2"},
                                    {kFieldVolatility, "0.25"}, {kFieldOffAverageVolume, "-0.1"},
                                    {kFieldMarketCenter, "7"}, {11, "10.00"}}));
    EXPECT_EQ(Cell(kFieldPercentChange).text, "+1.23%");
    EXPECT_EQ(Cell(kFieldPercentChange).fore, kUp);
    EXPECT_EQ(Cell(kFieldChange).text, "+0.50");
    EXPECT_EQ(Cell(kFieldChange).fore, kUp);
    EXPECT_EQ(Cell(kFieldChangeFromOpen).text, "+0.00"); // written also when empty
    EXPECT_EQ(Cell(kFieldVolatility).text, "25.00%");
    EXPECT_EQ(Cell(kFieldOffAverageVolume).text, "-10.000%");
    EXPECT_EQ(Cell(kFieldOffAverageVolume).fore, kDown);
    EXPECT_EQ(Cell(kFieldMarketCenter).text, "NASDAQ");
    frame.Links().OnQuoteLine(Line('Q', {{kFieldPercentChange, "-0.005"}, {11, "9.50"}}));
    EXPECT_EQ(Cell(kFieldPercentChange).text, "-0.50%");
    EXPECT_EQ(Cell(kFieldPercentChange).fore, kDown);
    EXPECT_EQ(Cell(11).text, "9.50");
    EXPECT_EQ(Cell(11).fore, kDown);

    // Last: only with a trade letter in the message contents, or in a 'P' line.
    frame.Links().OnQuoteLine(Line('Q', {{kFieldLast, "12.00"}, {kFieldContents, "ba"}}));
    EXPECT_EQ(Cell(kFieldLast).text, "");
    frame.Links().OnQuoteLine(Line('Q', {{kFieldLast, "12.00"}, {kFieldContents, "Cba"}}));
    EXPECT_EQ(Cell(kFieldLast).text, "12.00");
    frame.Links().OnSummaryLine(Line('P', {{kFieldLast, "12.50"}, {kFieldContents, "ba"}}));
    EXPECT_EQ(Cell(kFieldLast).text, "12.50");
    EXPECT_EQ(Cell(kFieldLast).fore, kUp);
    // A line with few fields writes what it has; another symbol's lines and
    // a bare line write nothing.
    frame.Links().OnQuoteLine(Line('Q', {{kFieldLast, "1.00"}, {kFieldContents, "C"}, {11, "1.00"}}, 15, "HBRL"));
    frame.Links().OnQuoteLine("Q");
    frame.Links().OnQuoteLine(Line('Q', {{11, "9.75"}}, 15));
    EXPECT_EQ(Cell(kFieldLast).text, "12.50");
    EXPECT_EQ(Cell(11).text, "9.75");
    EXPECT_EQ(Cell(13).text, "");
}

// A field with a form of its own shows its text in that form at each line,
// the same text again showing the same, under a new precision in the new
// places, and written again after the values were cleared.
TEST_F(SnapEngine, AFormattedFieldGivenAgainShowsItsTextInTheLinesForm)
{
    struct sStep {
        std::vector<std::pair<int, std::string>> values;
        bool clearFirst;
        std::string change;
        std::string percent;
    };
    const sStep steps[] = {
        {{{kFieldChange, "0.5"}, {kFieldPrecision, "2"}, {kFieldPercentChange, "0.0123"}}, false, "+0.50", "+1.23%"},
        {{{kFieldChange, "0.5"}, {kFieldPrecision, "2"}, {kFieldPercentChange, "0.0123"}}, false, "+0.50", "+1.23%"},
        {{{kFieldChange, "0.5"}, {kFieldPrecision, "4"}, {kFieldPercentChange, "0.0123"}}, false, "+0.5000", "+1.23%"},
        {{{kFieldChange, "0.5"}, {kFieldPrecision, "2"}, {kFieldPercentChange, "0.0123"}}, false, "+0.50", "+1.23%"},
        {{{kFieldChange, "0.5"}, {kFieldPrecision, "2"}, {kFieldPercentChange, "0.0123"}}, true, "+0.50", "+1.23%"},
        {{{kFieldChange, "-0.25"}, {kFieldPrecision, "2"}, {kFieldPercentChange, "0.0123"}}, false, "-0.25", "+1.23%"},
        {{{kFieldChange, ""}, {kFieldPrecision, "2"}, {kFieldPercentChange, ""}}, false, "", ""},
        {{{kFieldChange, "-0.25"}, {kFieldPrecision, ""}, {kFieldPercentChange, "-0.0123"}}, false, "-0.250000", "-1.23%"},
    };
    for (const sStep& step : steps) {
        if (step.clearFirst) {
            frame.ClearAllValues();
            ASSERT_EQ(Cell(kFieldChange).text, "");
        }
        frame.Links().OnQuoteLine(Line('Q', step.values));
        const std::string what = std::to_string(&step - steps);
        EXPECT_EQ(Cell(kFieldChange).text, step.change) << what;
        EXPECT_EQ(Cell(kFieldPercentChange).text, step.percent) << what;
    }
}

// The changes and percentages are written in fixed notation as fmt writes
// "{:+.Nf}", "{:+.2f}%", "{:+.3f}%" and "{:.2f}%" of their numbers: the same
// digits for ties, long and tiny numbers, signed zeros, infinities and
// NaNs, at the feed's precision or six places without a usable one.
TEST_F(SnapEngine, TheChangesAndPercentagesAreWrittenAsFormattedBefore)
{
    const std::vector<std::string> numbers = {
        "0.5", "-0.25", "0.125", "0.375", "-0.375", "2.5", "3.5", "0", "-0", "0.005", "0.015", "1.005", "-1.0049999",
        "123456789.987654321", "0.0123", "-0.005", "1e300", "-1e-300", "1.7976931348623157e308", "4.9e-324", "nan",
        "-nan", "inf", "-inf", "12abc", "x", "9999999999999999999999", "0.1", "2.675", "-0.000000001"};
    const std::vector<std::string> precisions = {"", "0", "1", "2", "4", "6", "17", "20", "21", "-1", "x"};
    for (const std::string& number : numbers) {
        for (const std::string& precisionText : precisions) {
            frame.Links().OnQuoteLine(Line('Q', {{kFieldChange, number},
                                                 {kFieldPrecision, precisionText},
                                                 {kFieldChangeFromOpen, number},
                                                 {kFieldPercentChange, number},
                                                 {kFieldOffAverageVolume, number},
                                                 {kFieldVolatility, number}}));
            const double value = LeadingNumber(number);
            char* end = nullptr;
            const long given = std::strtol(precisionText.c_str(), &end, 10);
            const int places = end != precisionText.c_str() && given >= 0 && given <= 20 ? static_cast<int>(given) : 6;
            const std::string what = number + " at " + precisionText;
            EXPECT_EQ(ChangesNotAsFormatted(value, places), "") << what;
        }
    }
}

// Numbers drawn at random (decimals of every size, and halves, quarters and
// eighths written out exactly, whose cut at a place is a tie), at random
// precisions: each change and percentage is written as fmt writes it.
TEST_F(SnapEngine, RandomChangesAndPercentagesAreWrittenAsFormattedBefore)
{
    std::mt19937_64 random(1225);
    const auto below = [&](uint64_t n) { return static_cast<int>(random() % n); };
    for (int i = 0; i < 3000; ++i) {
        std::string number;
        if (below(2) == 0) {
            const double tie = std::ldexp(static_cast<double>(below(200001) - 100000), -below(12));
            number = fmt::format("{:.12f}", tie); // exact: at most twelve binary places
        } else {
            const double magnitude = std::pow(10.0, below(24) - 12);
            number = fmt::format("{:.{}f}", (static_cast<double>(random() % 2000001) - 1000000) * magnitude / 1e6,
                                 below(18));
        }
        const int places = below(21);
        frame.Links().OnQuoteLine(Line('Q', {{kFieldChange, number},
                                             {kFieldPrecision, std::to_string(places)},
                                             {kFieldChangeFromOpen, number},
                                             {kFieldPercentChange, number},
                                             {kFieldOffAverageVolume, number},
                                             {kFieldVolatility, number}}));
        const double value = std::strtod(number.c_str(), nullptr);
        const std::string what = number + " at " + std::to_string(places);
        ASSERT_EQ(ChangesNotAsFormatted(value, places), "") << what;
    }
}

TEST_F(SnapEngine, TickHistoryNewestFirstAtMostTen)
{
    for (const char* tick : {"173", "173", "175"}) {
        frame.Links().OnQuoteLine(Line('Q', {{kFieldTick, tick}}));
    }
    EXPECT_EQ(Cell(kFieldTick).text, "\xE2\x86\x93\xE2\x86\x91\xE2\x86\x91"); // down, up, up
    EXPECT_EQ(Cell(kFieldTick).fore, kDown);
    frame.Links().OnQuoteLine(Line('Q', {{kFieldTick, ""}}));
    EXPECT_EQ(frame.TickHistory().size(), 3u);
    for (int i = 0; i < 8; ++i) {
        frame.Links().OnQuoteLine(Line('Q', {{kFieldTick, "183"}}));
    }
    EXPECT_EQ(frame.TickHistory().size(), CMainFrame::kTickHistoryLength);
    EXPECT_EQ(frame.TickHistory().substr(8), std::string({kTickDown, kTickUp})); // the oldest went
    EXPECT_EQ(Cell(kFieldTick).fore, kFore);
    // A new symbol starts its own history.
    tw::SettingsStore::Instance().SetString("CurrentSymbol", "HBRL");
    frame.LoadCurrentSymbol();
    EXPECT_TRUE(frame.TickHistory().empty());
}

TEST_F(SnapEngine, FundamentalLine)
{
    frame.Links().OnFundamentalLine(Fundamental({{17, "1"}, {9, "2.5"}, {18, "KORVEX NETWORKS"}, {35, "7"}, {26, "120"},
                                            {4, "1500000"}}));
    EXPECT_EQ(frame.Sheet().Cell(35, 3).text, "January");
    EXPECT_EQ(frame.Sheet().Cell(31, 1).text, "2.5000%");
    EXPECT_EQ(frame.Sheet().Cell(0, 1).text, "KORVEX NETWORKS");
    EXPECT_EQ(frame.Sheet().Cell(34, 1).text, "120");
    EXPECT_EQ(frame.Sheet().Cell(37, 3).text, "1500000");
    EXPECT_EQ(frame.ExchangeText(), "Exchange : NASDAQ");
    frame.Links().OnFundamentalLine(Fundamental({{17, "12"}, {35, "300"}}));
    EXPECT_EQ(frame.Sheet().Cell(35, 3).text, "December");
    EXPECT_EQ(frame.ExchangeText(), "Exchange : ");
    frame.Links().OnFundamentalLine(Fundamental({{17, "13"}}));
    EXPECT_EQ(frame.Sheet().Cell(35, 3).text, "");
    frame.Links().OnFundamentalLine("F,KRNX,,5"); // short: what it has
    EXPECT_EQ(frame.Sheet().Cell(28, 1).text, "5");
}

TEST_F(SnapEngine, UnknownSymbolAndConfigurationCheck)
{
    frame.Links().OnQuoteLine(Line('Q', {{11, "10.00"}}));
    frame.OnNotFoundMessage("n,HBRL"); // another symbol's answer
    EXPECT_EQ(Cell(11).text, "10.00");
    frame.OnNotFoundMessage("n,KRNX");
    EXPECT_EQ(Cell(11).text, "");
    EXPECT_EQ(frame.Sheet().Cell(0, 1).text, "Invalid Symbol");

    // twconnect's confirmation of the list: no box for the summary after it.
    frame.OnSystemMessage("S,CURRENT UPDATE FIELDNAMES," + UpdateFieldList() + "\r\n");
    EXPECT_TRUE(frame.FieldListConfirmed());
    frame.Links().OnSummaryLine(Line('P', {}));
    EXPECT_TRUE(frame.boxes.empty());
}

TEST_F(SnapEngine, UnconfirmedFieldListShowsTheBoxOnce)
{
    frame.OnSystemMessage("S,CURRENT UPDATE FIELDNAMES,Symbol,Last");
    EXPECT_FALSE(frame.FieldListConfirmed());
    frame.Links().OnSummaryLine(Line('P', {{11, "10.00"}}));
    frame.Links().OnSummaryLine(Line('P', {{11, "10.00"}}));
    ASSERT_EQ(frame.boxes.size(), 1u);
    EXPECT_EQ(frame.boxes[0], CMainFrame::kConfigurationError);
    EXPECT_EQ(Cell(11).text, "10.00"); // the line is still handled
}

TEST_F(SnapEngine, ExchangeFormattingClearsAndFormats)
{
    frame.Links().OnQuoteLine(Line('Q', {{11, "10.5"}, {kFieldFractionCode, "14"}}));
    EXPECT_EQ(Cell(11).text, "10.5");
    frame.ToggleExchangeFormatting();
    EXPECT_TRUE(tw::SettingsStore::Instance().GetBool("UseExchangeFormatting"));
    EXPECT_EQ(Cell(11).text, "");
    frame.Links().OnQuoteLine(Line('Q', {{11, "10.5"}, {kFieldFractionCode, "14"}}));
    EXPECT_EQ(Cell(11).text, "10.5000");
}

} // namespace
