/*
 * Turns a typed or fed price text into a double and writes the double back as text with two or
 * four decimals. Parse first tries a quick read of plain decimals; other texts are trimmed and
 * sorted into fraction, decimal or whole by Classify, then held to limits and an exact shape by
 * CheckTokens before any number is computed. The evaluation relies on those checks and does not
 * repeat them. A rejected text leaves NO_PRICE as the value, and many rejections also leave a
 * reason in message.
 */
#include "option_chains/engine/PriceText.h"
#include "common/TextUtil.h"

#include <array>
#include <charconv>
#include <cstdlib>
#include <vector>

namespace tw {

namespace {

constexpr std::string_view kPriceCharacters = "0123456789/-+. ";
// These are the price characters other than digits, so once the character check has passed, each
// token consists of digits alone. TokenNumber depends on that.
constexpr std::string_view kTokenSeparators = " ./+-";
// The parser's limits: longer texts are rejected, never cut.
constexpr size_t kMaxText = 63;
constexpr size_t kMaxFractionText = 19;
constexpr size_t kMaxNumberDigits = 9; // a whole part or numerator
constexpr int kLargestDenominator = 256;

// t/16 in lowest terms, for t = 1..15.
constexpr std::string_view kSixteenths[16] = {"",     "1/16", "1/8",   "3/16", "1/4",   "5/16", "3/8",   "7/16",
                                              "1/2",  "9/16", "5/8",   "11/16", "3/4",  "13/16", "7/8",  "15/16"};

bool IsDigit(char c)
{
    return c >= '0' && c <= '9';
}

// The blank-separated tokens of a price text: their count, the first few
// and the last, kept in place (a price is read once per cell update, so the
// split must not allocate).
struct sTokens {
    // Enough for the rules, which index tokens only after limiting the count to three at most.
    static constexpr size_t kKept = 4;
    std::array<std::string_view, kKept> first{};
    std::string_view last;
    size_t count = 0;

    size_t size() const { return count; }
    bool empty() const { return count == 0; }
    // The last token comes from its own field, so it is right for any count; other indexes must be
    // below kKept.
    std::string_view operator[](size_t i) const { return i + 1 == count ? last : first[i]; }
    std::string_view back() const { return last; }
};

// Runs of separators produce no empty tokens: "12  3/8" gives "12", "3" and "8". The tokens are
// views into text, so they are valid only while it is unchanged.
sTokens Tokens(std::string_view text)
{
    sTokens tokens;
    size_t start = 0;
    while (start < text.size()) {
        const size_t end = text.find_first_of(kTokenSeparators, start);
        const size_t stop = end == std::string_view::npos ? text.size() : end;
        if (stop > start) {
            const std::string_view token = text.substr(start, stop - start);
            if (tokens.count < sTokens::kKept) {
                tokens.first[tokens.count] = token;
            }
            tokens.last = token;
            ++tokens.count;
        }
        if (end == std::string_view::npos) {
            break;
        }
        start = end + 1;
    }
    return tokens;
}

// A token of digits as a number; tokens too long for a count read as a value
// larger than any the rules accept.
long long TokenNumber(std::string_view token)
{
    // The length is what counts, leading zeros included. Twelve digits reach at most
    // 999,999,999,999, so the substitute is larger than any number read below and the sum cannot
    // overflow.
    if (token.size() > 12) {
        return 1'000'000'000'000LL;
    }
    long long n = 0;
    for (char c : token) {
        n = n * 10 + (c - '0');
    }
    return n;
}

// Reads digits from text at pos; false when there are none.
bool ReadDigits(std::string_view text, size_t& pos)
{
    // On success pos stands on the first character after the digits; on failure it has not moved.
    const size_t start = pos;
    while (pos < text.size() && IsDigit(text[pos])) {
        ++pos;
    }
    return pos > start;
}

void SkipBlanks(std::string_view text, size_t& pos)
{
    while (pos < text.size() && text[pos] == ' ') {
        ++pos;
    }
}

size_t SkipSign(std::string_view text)
{
    // The result serves both as the sign's length and as the position where the number may start.
    return !text.empty() && (text[0] == '-' || text[0] == '+') ? 1 : 0;
}

// The token rules leave texts whose number would be read only in part
// ('12 .5', '12-3/8', '3 / 8'); only these shapes are read whole.
// Fraction: [sign]digits[blanks digits]/digits, the sign touching the number.
bool IsFractionShape(std::string_view text)
{
    // No blanks are skipped after the sign, so "-3/8" and "-12 3/8" pass while "- 3/8" fails.
    size_t pos = SkipSign(text);
    if (!ReadDigits(text, pos)) {
        return false;
    }
    if (pos < text.size() && text[pos] == ' ') {
        SkipBlanks(text, pos);
        if (!ReadDigits(text, pos)) {
            return false;
        }
    }
    if (pos >= text.size() || text[pos] != '/') {
        return false;
    }
    ++pos;
    // Nothing may follow the denominator, not even a blank.
    return ReadDigits(text, pos) && pos == text.size();
}

// Decimal: [sign][blanks][digits].[digits] with at least one digit.
bool IsDecimalShape(std::string_view text)
{
    size_t pos = SkipSign(text);
    SkipBlanks(text, pos);
    const bool before = ReadDigits(text, pos);
    if (pos >= text.size() || text[pos] != '.') {
        return false;
    }
    ++pos;
    const bool after = ReadDigits(text, pos);
    // "5." and ".5" pass, a point alone does not.
    return (before || after) && pos == text.size();
}

// Whole: [sign][blanks]digits, then optionally separators and a sixteenths
// count.
bool IsWholeShape(std::string_view text, bool withSixteenths)
{
    size_t pos = SkipSign(text);
    SkipBlanks(text, pos);
    if (!ReadDigits(text, pos)) {
        return false;
    }
    if (withSixteenths) {
        const size_t start = pos;
        while (pos < text.size() && (text[pos] == ' ' || text[pos] == '-' || text[pos] == '+')) {
            ++pos;
        }
        // At least one separator must stand between the two numbers; without it they would be a
        // single run of digits.
        if (pos == start || !ReadDigits(text, pos)) {
            return false;
        }
    }
    return pos == text.size();
}

// A decimal or whole text: an optional sign, blanks, the number.
double ReadDecimal(std::string_view text)
{
    // The sign and blanks are stepped over by hand because from_chars accepts neither a leading
    // '+' nor leading blanks.
    size_t pos = SkipSign(text);
    const bool negative = pos == 1 && text[0] == '-';
    SkipBlanks(text, pos);
    // The shape rules leave digits and at most one point here, a number
    // that neither overflows nor takes an exponent; read in place.
    double number = 0.0;
    std::from_chars(text.data() + pos, text.data() + text.size(), number);
    return negative ? -number : number;
}

} // namespace

int CountChar(std::string_view text, char ch)
{
    int count = 0;
    for (char c : text) {
        count += c == ch ? 1 : 0;
    }
    return count;
}

// Accepts powers of two from 2 up to the limit: 8 passes, 1 and 10 do not. On failure the message
// lists the accepted values, "2,4,8" and so on. Parse must have set maxDenominator first.
bool PriceText::CheckDenominator(std::string_view token)
{
    const long long d = TokenNumber(token);
    const int largest = maxDenominator < kLargestDenominator ? maxDenominator : kLargestDenominator;
    for (int p = 2; p <= largest; p *= 2) {
        if (d == p) {
            return true;
        }
    }
    message = "Denominator not one of: ";
    for (int p = 2; p <= largest; p *= 2) {
        if (p > 2) {
            message += ',';
        }
        message += std::to_string(p);
    }
    return false;
}

// Both arguments can change: a whole number with a sixteenths count is rewritten as a fraction and
// its kind switched to match. Expects text already trimmed and limited to price characters by
// Classify.
bool PriceText::CheckTokens(std::string& text, Kind& kind)
{
    if (text.size() > kMaxText) {
        return false;
    }
    const sTokens tokens = Tokens(text);
    switch (kind) {
    case kFraction: {
        // Two tokens are N/D, three are W N/D.
        if ((tokens.size() != 2 && tokens.size() != 3) || text.size() > kMaxFractionText) {
            return false;
        }
        const std::string_view numerator = tokens[tokens.size() - 2];
        const std::string_view denominator = tokens.back();
        if (numerator.size() > kMaxNumberDigits || (tokens.size() == 3 && tokens[0].size() > kMaxNumberDigits)) {
            return false;
        }
        // The order of the checks decides which message is given: "300/512" reports the numerator
        // over 256, "5/3" the numerator against the denominator, and "3/10" the denominator.
        const long long n = TokenNumber(numerator);
        if (n > kLargestDenominator) {
            message = "Numerator greater than 256";
            return false;
        }
        if (n >= TokenNumber(denominator)) {
            message = "Numerator greater than or equal to denominator";
            return false;
        }
        if (!CheckDenominator(denominator)) {
            return false;
        }
        // Only lowest terms are accepted, so "2/8" is rejected. Zero is even, so "0/8" is rejected
        // too.
        if (n % 2 == 0) {
            message = "Numerator can only be an odd number";
            return false;
        }
        return IsFractionShape(text);
    }
    case kDecimal: {
        // "12.5" has two tokens, "5." and ".5" have one, and a point alone has none.
        if (tokens.size() != 1 && tokens.size() != 2) {
            return false;
        }
        // The digits after the point, also when there are none ('5.').
        const size_t point = text.find('.');
        // Classify picks this kind only when a point is present, so find has succeeded. For
        // "1.2345678" the count below is 7 and the text is rejected.
        size_t end = point + 1;
        ReadDigits(text, end);
        if (end - point - 1 > 6) {
            message = "More than 6 decimal digits";
            return false;
        }
        return IsDecimalShape(text);
    }
    case kWhole: {
        if (tokens.size() == 1) {
            return IsWholeShape(text, false);
        }
        if (tokens.size() > 2) {
            message = "Integer has embedded blanks";
            return false;
        }
        if (tokens.empty()) { // a sign alone
            return false;
        }
        // The second number counts sixteenths: "12 4" means 12 1/4.
        const long long sixteenths = TokenNumber(tokens[1]);
        if (sixteenths < 1 || sixteenths > 15) {
            message = "Teenie Specifier greater than 15 or less than 1";
            return false;
        }
        if (tokens[0].size() > kMaxNumberDigits || !IsWholeShape(text, true)) {
            return false;
        }
        // Built completely before text is replaced, because the tokens point into text. Only a
        // minus is carried over, since a plus does not change the value; "-12 4" becomes "-12
        // 1/4", with the sign touching the number as the fraction shape demands.
        std::string rewritten = text[0] == '-' ? "-" : "";
        rewritten += tokens[0];
        rewritten += ' ';
        rewritten += kSixteenths[sixteenths];
        text = std::move(rewritten);
        // The fraction checks are not run on the rewritten text; the table's lowest terms and the
        // digit limit above already satisfy them.
        kind = kFraction;
        return true;
    }
    default:
        return false;
    }
}

// Trims text in place and finds its kind by the marks it contains: a slash makes a fraction, a
// point a decimal, neither a whole number.
PriceText::Kind PriceText::Classify(std::string& text)
{
    text = std::string(TrimBlanks(text));
    if (text.find_first_not_of(kPriceCharacters) != std::string::npos) {
        message = "Invalid characters in price";
        return kRejected;
    }
    if (text.empty()) {
        message = "Blank price";
        return kRejected;
    }
    Kind kind = kWhole;
    if (CountChar(text, '/') > 0) {
        if (CountChar(text, '.') > 0) {
            message = "Decimal Point and Slash both present";
            return kRejected;
        }
        if (CountChar(text, '/') > 1) {
            message = "More than one '/' present";
            return kRejected;
        }
        kind = kFraction;
    } else if (CountChar(text, '.') > 0) {
        if (CountChar(text, '.') > 1) {
            message = "More than one decimal point present";
            return kRejected;
        }
        kind = kDecimal;
    } else {
        // Signs are counted for whole numbers only, where a sign may also separate the sixteenths:
        // "12-3" passes, "-12-3" does not. In the other kinds a misplaced sign fails the shape
        // check.
        const int minus = CountChar(text, '-');
        const int plus = CountChar(text, '+');
        if (minus > 0 && plus > 0) {
            message = "Both '+' and '-' present";
            return kRejected;
        }
        if (minus > 1) {
            message = "More than one '-' present";
            return kRejected;
        }
        if (plus > 1) {
            message = "More than one '+' present";
            return kRejected;
        }
    }
    // CheckTokens runs before kind is read, so a rewritten whole number is returned as kFraction.
    return CheckTokens(text, kind) ? kind : kRejected;
}

namespace {

// The feed's usual texts, [-]digits[.digits] with at most six decimals,
// read straight away: every rule passes them and the number is all of them.
bool ReadPlainDecimal(std::string_view text, double& value)
{
    if (text.empty() || text.size() > kMaxText) {
        return false;
    }
    size_t pos = text[0] == '-' ? 1 : 0;
    // Is 1 exactly when the text starts with a minus, which the last step uses to restore the
    // sign.
    const size_t digits = pos;
    if (!ReadDigits(text, pos)) {
        return false;
    }
    if (pos < text.size()) {
        if (text[pos] != '.') {
            return false;
        }
        const size_t point = pos++;
        ReadDigits(text, pos);
        // A longer decimal part is not an error here; returning false sends the text through the
        // full rules, which set the message.
        if (pos != text.size() || pos - point - 1 > 6) {
            return false;
        }
    }
    double number = 0.0;
    std::from_chars(text.data() + digits, text.data() + text.size(), number);
    value = digits == 1 ? -number : number;
    return true;
}

} // namespace

// Sets value on every path and starts by clearing message, so an object can be used for one text
// after another. After a successful read message is empty.
void PriceText::Parse(std::string_view text)
{
    maxDenominator = kLargestDenominator;
    message.clear();
    if (ReadPlainDecimal(text, value)) {
        return;
    }
    std::string normalised(text);
    const Kind kind = Classify(normalised);
    if (kind == kRejected) {
        value = NO_PRICE;
        return;
    }
    // A whole number with sixteenths arrives here as a fraction, so what remains is a single
    // number.
    if (kind != kFraction) {
        value = ReadDecimal(normalised);
        return;
    }
    // [sign]W N/D or [sign]N/D, as the shape check left it.
    const std::string_view fraction(normalised);
    const size_t signLength = SkipSign(fraction);
    const bool negative = signLength == 1 && fraction[0] == '-';
    const std::string_view body = fraction.substr(signLength);
    const size_t slash = body.find('/');
    const double denominator = static_cast<double>(TokenNumber(body.substr(slash + 1)));
    const size_t blank = body.find(' ');
    double whole = 0;
    std::string_view numerator = body.substr(0, slash);
    if (blank != std::string_view::npos && blank < slash) {
        whole = static_cast<double>(TokenNumber(body.substr(0, blank)));
        numerator = body.substr(0, slash);
        // Takes what follows the last blank, as several blanks may separate the whole part from
        // the numerator.
        numerator = numerator.substr(numerator.find_last_of(' ') + 1);
    }
    // For "-12 3/8" this is (12 * 8 + 3) / 8 = 12.375, and the sign is applied afterwards. Adding
    // the fraction to an already negative whole would give -11.625.
    const double magnitude = (whole * denominator + static_cast<double>(TokenNumber(numerator))) / denominator;
    value = negative ? -magnitude : magnitude;
}

std::string PriceText::Format(bool showPlus) const
{
    std::string text;
    FormatInto(text, showPlus);
    return text;
}

// Writes over the caller's text; without a price the text is left empty.
void PriceText::FormatInto(std::string& text, bool showPlus) const
{
    text.clear();
    if (value == NO_PRICE) {
        return;
    }
    char buffer[400]; // room for the largest double with four decimals
    char* end = std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::fixed, 4).ptr;
    // The last two decimals are dropped only as a pair of zeros: 12.5 gives "12.50" and 12 gives
    // "12.00", while 12.125 stays "12.1250".
    if (end - buffer >= 2 && end[-1] == '0' && end[-2] == '0') {
        end -= 2;
    }
    // Zero gets no plus, and a negative value already has its minus from to_chars.
    if (showPlus && value > 0) {
        text.push_back('+');
    }
    text.append(buffer, end);
}

} // namespace tw
