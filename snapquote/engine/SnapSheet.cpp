#include "snapquote/engine/SnapSheet.h"

#include "client_framework/PriceText.h"

#include <cerrno>
#include <charconv>
#include <cstdlib>
#include <langinfo.h>
#include <string>
#include <utility>

namespace tw::snapquote {

namespace {

// Whether text is only digits, with a leading '-' and, when decimals,
// digits after one '.': the feed's way of writing a number, which strtod
// and from_chars read alike (both round correctly) where the decimal point
// is '.'. Anything else (spaces, '+', exponents, hexadecimal, names) is left
// to strtod.
bool Plain(std::string_view text, bool decimals)
{
    size_t k = !text.empty() && text.front() == '-' ? 1 : 0;
    const size_t first = k;
    while (k < text.size() && text[k] >= '0' && text[k] <= '9') {
        ++k;
    }
    if (k == first) {
        return false;
    }
    if (k < text.size() && decimals && text[k] == '.') {
        const size_t point = ++k;
        while (k < text.size() && text[k] >= '0' && text[k] <= '9') {
            ++k;
        }
        if (k == point) {
            return false;
        }
        const char* radix = nl_langinfo(RADIXCHAR);
        if (radix[0] != '.' || radix[1] != '\0') {
            return false;
        }
    }
    return k == text.size();
}

bool WholeNumber(std::string_view text, long long& value)
{
    // Up to 18 digits cannot overflow: from_chars reads them as strtoll does.
    if (text.size() <= 18 && Plain(text, false)) {
        std::from_chars(text.data(), text.data() + text.size(), value);
        return true;
    }
    const std::string terminated(text); // the C library reads up to a NUL
    errno = 0;
    char* end = nullptr;
    value = std::strtoll(terminated.c_str(), &end, 10);
    return end != terminated.c_str() && errno == 0;
}

// A leading "+" and a trailing "%" taken off (the cached text's form for
// comparing); says which were there.
std::string_view Bare(std::string_view text, bool* plus = nullptr, bool* percent = nullptr)
{
    const bool hasPlus = !text.empty() && text.front() == '+';
    if (hasPlus) {
        text.remove_prefix(1);
    }
    const bool hasPercent = !text.empty() && text.back() == '%';
    if (hasPercent) {
        text.remove_suffix(1);
    }
    if (plus != nullptr) {
        *plus = hasPlus;
    }
    if (percent != nullptr) {
        *percent = hasPercent;
    }
    return text;
}

template <typename T>
void Decimal(std::string& out, T value)
{
    char digits[24];
    const auto [end, error] = std::to_chars(digits, digits + sizeof(digits), value);
    (void)error;
    out.assign(digits, end);
}

// A plain decimal (as Plain reads it) of at most 15 digits in all: its
// digits as a whole number below 2^53 and its places as a power of ten up to
// 10^15, both exact doubles, so that their quotient is the correctly rounded
// value from_chars and strtod give. False for anything else, read the long
// way.
bool ShortDecimal(std::string_view text, double& value)
{
    static constexpr double kPowers[] = {1e0, 1e1, 1e2,  1e3,  1e4,  1e5,  1e6,  1e7,
                                         1e8, 1e9, 1e10, 1e11, 1e12, 1e13, 1e14, 1e15};
    const bool negative = !text.empty() && text.front() == '-';
    size_t k = negative ? 1 : 0;
    std::uint64_t digits = 0;
    int count = 0;
    int places = -1; // digits after the point; -1 before one
    for (; k < text.size(); ++k) {
        const char c = text[k];
        if (c >= '0' && c <= '9') {
            digits = digits * 10 + static_cast<unsigned>(c - '0');
            ++count;
            places += places >= 0 ? 1 : 0;
        } else if (c == '.' && places < 0) {
            places = 0;
        } else {
            return false;
        }
    }
    if (count == 0 || count > 15 || places == 0) {
        return false;
    }
    if (places > 0) {
        const char* radix = nl_langinfo(RADIXCHAR);
        if (radix[0] != '.' || radix[1] != '\0') {
            return false;
        }
        if (count == places) {
            return false; // no digit before the point: Plain's form has one
        }
    }
    const double whole = static_cast<double>(digits) / kPowers[places > 0 ? places : 0];
    value = negative ? -whole : whole;
    return true;
}

} // namespace

double LeadingNumber(std::string_view text)
{
    if (text.empty()) {
        return 0;
    }
    double value = 0;
    if (ShortDecimal(text, value)) {
        return value;
    }
    // A number beyond double's range is left to strtod, which gives it as
    // infinity or as small as it goes.
    if (Plain(text, true) && std::from_chars(text.data(), text.data() + text.size(), value).ec == std::errc()) {
        return value;
    }
    return std::strtod(std::string(text).c_str(), nullptr);
}

CSnapSheet::CSnapSheet() = default;

void CSnapSheet::Put(int row, int column, std::string_view text, uint32_t fore, uint32_t back)
{
    sCell& cell = m_cells[Index(row, column)];
    if (cell.text == text && cell.fore == fore && cell.back == back) {
        return;
    }
    cell.text.assign(text); // into the cell's own buffer: a text no longer than before allocates nothing
    cell.fore = fore;
    cell.back = back;
    m_given[Index(row, column)].valid = false;
    Changed(row, column);
}

void CSnapSheet::Changed(int row, int column)
{
    m_changed = true;
    if (CellChanged) {
        CellChanged(row, column);
    }
}

void CSnapSheet::EndChanges()
{
    if (m_held > 0 || !m_changed) {
        return;
    }
    m_changed = false;
    if (ChangesEnded) {
        ChangesEnded();
    }
}

void CSnapSheet::FillCaptions()
{
    for (const sFixedCaption& caption : kFixedCaptions) {
        Put(caption.row, 0, caption.left, Colors.fore, Colors.back);
        Put(caption.row, 2, caption.right, Colors.fore, Colors.back);
    }
    for (const sSnapField& field : kSnapFields) {
        if (field.row >= 0 && field.column >= 1) {
            Put(field.row, field.column - 1, field.caption, Colors.fore, Colors.back);
        }
    }
    EndChanges();
}

void CSnapSheet::Settle(int row, int column)
{
    Put(row, column, Cell(row, column).text, Colors.fore, Colors.back);
    sGiven& given = m_given[Index(row, column)];
    given.valid = true;
    given.settled = true;
    EndChanges();
}

void CSnapSheet::Write(int row, int column, int type, std::string_view givenText, int kind, int displayCode)
{
    const sCell& cached = Cell(row, column);
    sGiven& given = m_given[Index(row, column)];
    // A price is compared with the price given before it, not with the
    // cell's text, which exchange formatting may have rounded: an unchanged
    // price is not shown as up or down, and a change smaller than the shown
    // places still goes the way it went. The given price's number was kept
    // when it came.
    const bool givenPrice = given.valid && (given.type == kTypePrice || given.type == kTypeSignedPrice);
    const double givenNumber = given.number;
    const int givenType = type;
    uint32_t fore = Colors.fore;
    const std::string_view previous = Bare(cached.text);
    bool plus = false;
    bool percent = false;
    const std::string_view text = Bare(givenText, &plus, &percent);
    // The text shown, when it is not the bare text as given.
    std::string written;
    bool rewritten = false;
    double number = 0;

    if (type != kTypeTick && type != kTypeText && text.empty()) {
        type = kTypeText;
    }
    long long whole = 0;
    switch (type) {
    case kTypeTick:
        fore = kind == 1 ? Colors.up : kind == 2 ? Colors.down : Colors.fore;
        break;
    case kTypeText:
        break;
    case kTypeSignedText:
    case kTypeSignedPrice:
        number = LeadingNumber(text);
        fore = number > 0 ? Colors.up : number < 0 ? Colors.down : Colors.fore;
        break;
    case kTypePrice:
        number = LeadingNumber(text);
        break;
    case kTypeInt:
        if (WholeNumber(text, whole)) {
            Decimal(written, static_cast<int>(whole));
            rewritten = true;
        }
        break;
    case kTypeInt64:
        if (WholeNumber(text, whole)) {
            Decimal(written, whole);
            rewritten = true;
        }
        break;
    case kTypeUnsigned:
    case kTypeUnsigned64:
        // A negative count is not one: it stays as received.
        if (WholeNumber(text, whole) && whole >= 0) {
            if (type == kTypeUnsigned) {
                Decimal(written, static_cast<unsigned>(whole));
            } else {
                Decimal(written, whole);
            }
            rewritten = true;
        }
        break;
    default:
        break;
    }
    bool compared = false;
    if (type == kTypePrice || type == kTypeSignedPrice) {
        compared = kind == -1;
        if (kind == -1 && !previous.empty()) {
            const double before = givenPrice ? givenNumber : LeadingNumber(previous);
            fore = number > before ? Colors.up : number < before ? Colors.down : Colors.fore;
        }
        if (UseExchangeFormatting) {
            written = FormatPrice(number, displayCode);
            rewritten = true;
        }
    }
    const std::string_view body = rewritten ? std::string_view(written) : text;
    if (plus || percent) {
        std::string marked;
        marked.reserve(body.size() + 2);
        if (plus) {
            marked += '+';
        }
        marked += body;
        if (percent) {
            marked += '%';
        }
        Put(row, column, marked, fore, Colors.back);
    } else {
        Put(row, column, body, fore, Colors.back);
    }
    given.valid = true;
    given.settled = !compared || fore == Colors.fore;
    given.exchangeFormatting = UseExchangeFormatting;
    given.type = givenType;
    given.kind = kind;
    given.displayCode = displayCode;
    given.colors = Colors;
    given.text.assign(givenText);
    given.number = number;
    EndChanges();
}

int CSnapSheet::ClearValues()
{
    int cleared = 0;
    for (int row = 0; row < kRows; ++row) {
        for (const int column : {1, 3}) {
            sCell& cell = m_cells[Index(row, column)];
            const bool shown = !cell.text.empty();
            cell = {};
            m_given[Index(row, column)].valid = false;
            if (shown) {
                ++cleared;
                Changed(row, column);
            }
        }
    }
    EndChanges();
    return cleared;
}

void CSnapSheet::ApplyColors()
{
    for (int row = 0; row < kRows; ++row) {
        for (int column = 0; column < kColumns; ++column) {
            sCell& cell = m_cells[Index(row, column)];
            cell.fore = Colors.fore;
            cell.back = Colors.back;
            m_given[Index(row, column)].valid = false;
            Changed(row, column);
        }
    }
    EndChanges();
}

} // namespace tw::snapquote
