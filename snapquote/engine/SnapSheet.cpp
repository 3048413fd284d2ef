#include "snapquote/engine/SnapSheet.h"

#include "client_framework/PriceText.h"

#include <fmt/format.h>

#include <cerrno>
#include <cstdlib>
#include <utility>

namespace tw::snapquote {

double LeadingNumber(const std::string& text)
{
    return std::strtod(text.c_str(), nullptr);
}

namespace {

bool WholeNumber(const std::string& text, long long& value)
{
    errno = 0;
    char* end = nullptr;
    value = std::strtoll(text.c_str(), &end, 10);
    return end != text.c_str() && errno == 0;
}

// Strips a leading "+" and a trailing "%" (the cached text's form for
// comparing); says which were there.
std::string Bare(std::string text, bool* plus = nullptr, bool* percent = nullptr)
{
    const bool hasPlus = !text.empty() && text.front() == '+';
    if (hasPlus) {
        text.erase(0, 1);
    }
    const bool hasPercent = !text.empty() && text.back() == '%';
    if (hasPercent) {
        text.pop_back();
    }
    if (plus != nullptr) {
        *plus = hasPlus;
    }
    if (percent != nullptr) {
        *percent = hasPercent;
    }
    return text;
}

} // namespace

CSnapSheet::CSnapSheet() = default;

void CSnapSheet::Put(int row, int column, const std::string& text, uint32_t fore, uint32_t back)
{
    sCell& cell = m_cells[Index(row, column)];
    if (cell.text == text && cell.fore == fore && cell.back == back) {
        return;
    }
    cell = {text, fore, back};
    m_given[Index(row, column)].valid = false;
    if (CellChanged) {
        CellChanged(row, column);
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
}

bool CSnapSheet::GivenAgain(const sGiven& given, int type, const std::string& text, int kind, int displayCode) const
{
    return given.valid && given.type == type && given.kind == kind && given.displayCode == displayCode &&
           given.exchangeFormatting == UseExchangeFormatting && given.colors == Colors && given.text == text;
}

void CSnapSheet::SetValue(int row, int column, int type, std::string text, int kind, int displayCode)
{
    if (row < 0 || row >= kRows || column < 0 || column >= kColumns) {
        return;
    }
    const sCell& cached = Cell(row, column);
    // Most fields of a line are as they were. The same value given again,
    // under the same settings, writes the same text: the cell stays as it
    // is, but for a price compared with the one before, which is now equal
    // to it and takes the foreground colour.
    sGiven& given = m_given[Index(row, column)];
    // A price is compared with the price given before it, not with the
    // cell's text, which exchange formatting may have rounded: an unchanged
    // price is not shown as up or down, and a change smaller than the shown
    // places still goes the way it went.
    const bool givenPrice = given.valid && (given.type == kTypePrice || given.type == kTypeSignedPrice);
    if (GivenAgain(given, type, text, kind, displayCode)) {
        if (given.compared) {
            Put(row, column, cached.text, Colors.fore, Colors.back);
            given.valid = true;
        }
        return;
    }
    sGiven now{true, false, UseExchangeFormatting, type, kind, displayCode, Colors, text};
    uint32_t fore = Colors.fore;
    const std::string previous = Bare(cached.text);
    bool plus = false;
    bool percent = false;
    text = Bare(std::move(text), &plus, &percent);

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
    case kTypeSignedPrice: {
        const double value = LeadingNumber(text);
        fore = value > 0 ? Colors.up : value < 0 ? Colors.down : Colors.fore;
        break;
    }
    case kTypeInt:
        if (WholeNumber(text, whole)) {
            text = fmt::format("{}", static_cast<int>(whole));
        }
        break;
    case kTypeInt64:
        if (WholeNumber(text, whole)) {
            text = fmt::format("{}", whole);
        }
        break;
    case kTypeUnsigned:
    case kTypeUnsigned64:
        // A negative count is not one: it stays as received.
        if (WholeNumber(text, whole) && whole >= 0) {
            text = type == kTypeUnsigned ? fmt::format("{}", static_cast<unsigned>(whole)) : fmt::format("{}", whole);
        }
        break;
    default:
        break;
    }
    if ((type == kTypePrice || type == kTypeSignedPrice) && !text.empty()) {
        now.compared = kind == -1;
        if (kind == -1 && !previous.empty()) {
            const double now = LeadingNumber(text);
            const double before = LeadingNumber(givenPrice ? Bare(given.text) : previous);
            fore = now > before ? Colors.up : now < before ? Colors.down : Colors.fore;
        }
        if (UseExchangeFormatting) {
            text = FormatPrice(LeadingNumber(text), displayCode);
        }
    }
    if (plus) {
        text.insert(0, "+");
    }
    if (percent) {
        text += '%';
    }
    Put(row, column, text, fore, Colors.back);
    given = std::move(now);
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
                if (CellChanged) {
                    CellChanged(row, column);
                }
            }
        }
    }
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
            if (CellChanged) {
                CellChanged(row, column);
            }
        }
    }
}

} // namespace tw::snapquote
