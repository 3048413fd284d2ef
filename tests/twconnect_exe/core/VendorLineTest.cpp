// The shared vendor line grammar and its value readers: what each accepts,
// what it reads, and that every malformed or oversized value is refused.
#include "twconnect_exe/core/VendorLine.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <string>
#include <vector>

namespace tw {
namespace {

// Runs the vendor line functions over tables of sample text, mostly one row per input with the
// expected answer and value. The reader tests preset the output to a marker before a call, so a
// refused text must also leave the output untouched. The header tests cut a line into exchange,
// symbol and tagged rest, and the tag test splits text of the form that rest takes. Tests share no
// state, so they can run in any order.
struct sPriceCase {
    const char* text;
    bool ok;
    // Compared only when ok is true; refused rows carry 0 as a filler.
    int64_t value;
};

TEST(VendorLineTest, PriceReader)
{
    // Empty text counts as 0, and one leading sign is allowed. The limit is on digits, not on the
    // value: 1000000000000000000 would fit an int64_t but is refused for its 19 digits.
    const sPriceCase cases[] = {
        {"", true, 0},
        {"0", true, 0},
        {"1234", true, 1234},
        {"-1234", true, -1234},
        {"+77", true, 77},
        {"007", true, 7},
        {"999999999999999999", true, 999999999999999999},   // 18 digits
        {"-999999999999999999", true, -999999999999999999}, // sign does not count
        {"1000000000000000000", false, 0},                  // 19 digits
        {"-", false, 0},
        {"+", false, 0},
        {"--1", false, 0},
        {"12.5", false, 0},
        {"12 ", false, 0},
        {" 12", false, 0},
        {"1-", false, 0},
        {"A", false, 0},
        {"\xff" "1", false, 0},
    };
    for (const auto& c : cases) {
        // No accepted row expects 42, so this marker exposes both a write on refusal and a missing
        // write on success.
        int64_t out = 42;
        EXPECT_EQ(ReadVendorPrice(c.text, out), c.ok) << c.text;
        EXPECT_EQ(out, c.ok ? c.value : 42) << c.text;
    }
}

struct sSizeCase {
    const char* text;
    bool ok;
    uint32_t value;
};

TEST(VendorLineTest, SizeReader)
{
    // The sign picks the multiplier: none means x100, '+' means x10000 and '-' means the number as
    // it stands, so "5" gives 500, "+2" gives 20000 and "-37" gives 37. The range check applies to
    // the product: 42949672 x 100 = 4294967200 fits 32 bits, 42949673 x 100 = 4294967300 does not.
    const sSizeCase cases[] = {
        {"", true, 0},
        {"5", true, 500},
        {"+2", true, 20000},
        {"-37", true, 37},
        {"42949672", true, 4294967200u},
        {"42949673", false, 0}, // x100 leaves 32 bits
        {"+429496", true, 4294960000u},
        {"+429497", false, 0},
        {"-4294967295", true, 4294967295u},
        {"-4294967296", false, 0},
        {"-12345678901", false, 0}, // more than ten digits
        {"+", false, 0},
        {"-", false, 0},
        {"1x", false, 0},
        {"1 ", false, 0},
        {"+-1", false, 0},
    };
    for (const auto& c : cases) {
        uint32_t out = 42;
        EXPECT_EQ(ReadVendorSize(c.text, out), c.ok) << c.text;
        EXPECT_EQ(out, c.ok ? c.value : 42u) << c.text;
    }
}

struct sUnsignedCase {
    const char* text;
    // The largest value accepted, itself included: with 255, "255" passes and "256" is refused.
    uint64_t max;
    bool ok;
    uint64_t value;
};

TEST(VendorLineTest, UnsignedReader)
{
    constexpr uint64_t kU64 = std::numeric_limits<uint64_t>::max();
    // Leading zeros count towards the length, so 19 characters worth 255 pass while 21 characters
    // worth 1 do not. Unlike prices and sizes, a sign of either kind is refused.
    const sUnsignedCase cases[] = {
        {"", 255, true, 0},
        {"255", 255, true, 255},
        {"256", 255, false, 0},
        {"0000000000000000255", 255, true, 255},
        {"4294967295", 4294967295u, true, 4294967295u},
        {"4294967296", 4294967295u, false, 0},
        {"18446744073709551615", kU64, true, kU64},
        {"18446744073709551616", kU64, false, 0}, // one past 64 bits
        {"99999999999999999999", kU64, false, 0},
        {"000000000000000000001", kU64, false, 0}, // 21 characters
        {"+1", kU64, false, 0},
        {"-1", kU64, false, 0},
        {"1a", kU64, false, 0},
    };
    for (const auto& c : cases) {
        uint64_t out = 42;
        EXPECT_EQ(ReadVendorUnsigned(c.text, c.max, out), c.ok) << c.text;
        EXPECT_EQ(out, c.ok ? c.value : 42u) << c.text;
    }
}

struct sTimeCase {
    const char* text;
    // Handed to the reader apart from the text; 999999 is the highest accepted.
    uint32_t micro;
    bool ok;
    int hour, minute, second;
};

TEST(VendorLineTest, TimeReader)
{
    // The text must be exactly six digits, hour, minute and second. "09:301" and "0930 5" have the
    // right length, so only a check of each character refuses them.
    const sTimeCase cases[] = {
        {"093015", 250000, true, 9, 30, 15},
        {"000000", 0, true, 0, 0, 0},
        {"235959", 999999, true, 23, 59, 59},
        {"235959", 1000000, false, 0, 0, 0},
        {"240000", 0, false, 0, 0, 0},
        {"236000", 0, false, 0, 0, 0},
        {"235960", 0, false, 0, 0, 0},
        {"09301", 0, false, 0, 0, 0},
        {"0930150", 0, false, 0, 0, 0},
        {"09:301", 0, false, 0, 0, 0},
        {"0930 5", 0, false, 0, 0, 0},
    };
    for (const auto& c : cases) {
        // No accepted row yields this time, so it serves as the untouched marker.
        CTWTimeSubsecond out(1, 2, 3, 4);
        ASSERT_EQ(ReadVendorTime(c.text, c.micro, out), c.ok) << c.text;
        if (c.ok) {
            EXPECT_EQ(out, CTWTimeSubsecond(static_cast<uint8_t>(c.hour), static_cast<uint8_t>(c.minute),
                                            static_cast<uint8_t>(c.second), c.micro))
                << c.text;
        } else {
            EXPECT_EQ(out, CTWTimeSubsecond(1, 2, 3, 4)) << c.text;
        }
    }
    // Starts from a set time to show that empty text actively clears the output, even with
    // microseconds given.
    CTWTimeSubsecond cleared(1, 2, 3, 4);
    EXPECT_TRUE(ReadVendorTime("", 5, cleared));
    EXPECT_TRUE(cleared.IsCleared());
}

TEST(VendorLineTest, SubSecondAndHexReaders)
{
    // Only the first six characters are read: the 'x' in "123456x" is seventh and ignored, in
    // "12345x" it is sixth and refuses the text. Short text is not scaled up, so "5" is 5 and not
    // 500000.
    const struct {
        const char* text;
        bool ok;
        uint32_t value;
    } subSeconds[] = {
        {"", true, 0},          {"5", true, 5},          {"123456", true, 123456},
        {"1234567", true, 123456}, {"123456x", true, 123456}, {"12345x", false, 0},
        {"-1", false, 0},
    };
    for (const auto& c : subSeconds) {
        uint32_t out = 42;
        EXPECT_EQ(ReadVendorSubSecond(c.text, out), c.ok) << c.text;
        EXPECT_EQ(out, c.ok ? c.value : 42u) << c.text;
    }

    // Both letter cases are read. Up to eight characters pass if the value fits a byte: "0000000F"
    // is 15, "100" is 256 and too large, and nine characters are refused even when worth 1.
    const struct {
        const char* text;
        bool ok;
        uint8_t value;
    } hexes[] = {
        {"", true, 0},     {"1A", true, 26},  {"ff", true, 255}, {"0000000F", true, 15},
        {"100", false, 0}, {"000000001", false, 0}, {"1G", false, 0}, {"-1", false, 0},
    };
    for (const auto& c : hexes) {
        uint8_t out = 42;
        EXPECT_EQ(ReadVendorHexByte(c.text, out), c.ok) << c.text;
        EXPECT_EQ(out, c.ok ? c.value : 42) << c.text;
    }
}

TEST(VendorLineTest, HeaderAndSymbol)
{
    sVendorHeader h;
    const char* error = nullptr;
    // The exchange is hexadecimal, and the symbol runs up to the first lower-case letter, so the
    // '1' before 'b' still belongs to it.
    ASSERT_TRUE(ParseVendorHeader("U,1A|AB.C/D-1b100a", h, error));
    EXPECT_EQ(h.exchange, 0x1A);
    EXPECT_EQ(h.symbol, "AB.C/D-1");
    EXPECT_EQ(h.tagged, "b100a");

    // Reusing h shows that the exchange and tagged text of the previous line are replaced, here by
    // 0 and nothing.
    ASSERT_TRUE(ParseVendorHeader("P,|X", h, error));
    EXPECT_EQ(h.exchange, 0);
    EXPECT_EQ(h.symbol, "X");
    EXPECT_EQ(h.tagged, "");

    // The literals are split after \x7f and \x80 because a hex escape would otherwise swallow the
    // following "b1" as more digits. In the last row everything behind the bar would be symbol,
    // yet the line length is the reason reported.
    const struct {
        std::string line;
        const char* reason;
    } bad[] = {
        {"U", "no header"},
        {"U;1|X", "no header"},
        {"U,1X", "no symbol separator"},
        {"U,1G|X", "bad exchange code"},
        {"U,100|X", "bad exchange code"},
        {"U,1|b1", "bad symbol"},
        {"U,1|A Bb1", "bad symbol"},
        {"U,1|A,Bb1", "bad symbol"},
        {"U,1|A\x7f" "b1", "bad symbol"},
        {"U,1|A\x80" "b1", "bad symbol"},
        {"U,1|" + std::string(kMaxVendorSymbolLength + 1, 'A') + "b1", "bad symbol"},
        {"U,1|A" + std::string(kMaxVendorLineLength, '1'), "line too long"},
    };
    for (const auto& c : bad) {
        // Cleared so that a reason left by the previous row cannot satisfy the comparison.
        error = nullptr;
        EXPECT_FALSE(ParseVendorHeader(c.line, h, error)) << c.line;
        EXPECT_STREQ(error, c.reason) << c.line;
    }
    EXPECT_TRUE(IsValidVendorSymbol(std::string(kMaxVendorSymbolLength, '~')));
    EXPECT_TRUE(IsValidVendorSymbol("!"));
}

// The symbol of a header is read eight bytes at a time where eight remain:
// symbols of every length, at the line's end or before a tag, with a byte
// that is no symbol character (either side of the printable range, ',',
// blank, not ASCII) in each place, read as the byte-wise check reads them.
TEST(VendorLineTest, SymbolOfEveryLengthWithABadByteAnywhere)
{
    // Upper case only, since a lower-case letter would start a tag. At 21 letters the longest
    // symbol spans two steps of eight and a rest of five.
    const std::string letters = "ABCDEFGHIJKLMNOPQRSTU";
    for (size_t length = 1; length <= letters.size(); ++length) {
        std::vector<std::string> symbols = {letters.substr(0, length)};
        for (size_t at = 0; at < length; ++at) {
            // The last three border on characters that end or spoil a symbol: '!' follows the
            // blank, '~' precedes \x7f and '{' follows 'z'.
            for (const char bad : {',', ' ', '\x1f', '\x7f', '\x80', '\xff', '!', '~', '{'}) {
                std::string symbol = letters.substr(0, length);
                symbol[at] = bad;
                symbols.push_back(symbol);
            }
        }
        for (const std::string& symbol : symbols) {
            // With no tags the symbol meets the line's end; the sixteen-character tags leave at
            // least eight bytes to read from any place in the symbol.
            for (const std::string tags : {"", "b1", "b1234567a1234568"}) {
                const std::string line = "U,1|" + symbol + tags;
                sVendorHeader header;
                const char* error = nullptr;
                const bool ok = ParseVendorHeader(line, header, error);
                EXPECT_EQ(ok, IsValidVendorSymbol(symbol)) << line;
                if (ok) {
                    EXPECT_EQ(header.symbol, symbol) << line;
                    EXPECT_EQ(header.tagged, tags) << line;
                }
            }
        }
    }
}

TEST(VendorLineTest, TagSplitting)
{
    std::vector<sVendorTag> tags(3); // leftovers from an earlier line are dropped
    // A lower-case letter opens a tag. For 'g' and 'f', digits directly behind it are the tag
    // number and a comma before the value is dropped: "g41,5" is number 41 with value "5", and
    // "g37C" needs no comma. For 'b' the digits are the value, and the number stays -1.
    SplitVendorTags("b12ag41,5g12,093000f2f68,+3g1234567890,Xg37Czm", tags);
    struct sExpected {
        char tag;
        int32_t number;
        const char* value;
    };
    const sExpected expected[] = {
        {'b', -1, "12"}, {'a', -1, ""},  {'g', 41, "5"}, {'g', 12, "093000"}, {'f', 2, ""},
        {'f', 68, "+3"}, {'g', -1, "X"}, // ten digits are no tag number
        {'g', 37, "C"},  {'z', -1, ""},  {'m', -1, ""},
    };
    // Must stop the test on a mismatch, because the loop indexes expected by the size of tags and
    // would run past its end.
    ASSERT_EQ(tags.size(), std::size(expected));
    for (size_t i = 0; i < tags.size(); ++i) {
        EXPECT_EQ(tags[i].tag, expected[i].tag) << i;
        EXPECT_EQ(tags[i].number, expected[i].number) << i;
        EXPECT_EQ(tags[i].value, expected[i].value) << i;
    }

    // The upper-case 'A' does not open a tag, so "A1" stays whole as the value.
    SplitVendorTags("g,A1g", tags); // no number, then a bare tag at the end
    ASSERT_EQ(tags.size(), 2u);
    EXPECT_EQ(tags[0].number, -1);
    EXPECT_EQ(tags[0].value, "A1");
    EXPECT_EQ(tags[1].tag, 'g');
    EXPECT_EQ(tags[1].value, "");

    SplitVendorTags("", tags);
    EXPECT_TRUE(tags.empty());
}

TEST(VendorLineTest, PriceScaling)
{
    // The second argument is the count of decimal places: 1234 with 2 gives 12.34.
    EXPECT_DOUBLE_EQ(ScaleVendorPrice(1234, 2), 12.34);
    EXPECT_DOUBLE_EQ(ScaleVendorPrice(-5, 0), -5.0);
    // A negative count acts as 0 and does not multiply the price.
    EXPECT_DOUBLE_EQ(ScaleVendorPrice(7, -3), 7.0);
    EXPECT_DOUBLE_EQ(ScaleVendorPrice(1, 40), 1e-18); // capped at the highest precision
}

} // namespace
} // namespace tw
