#include "twconnect_exe/core/VendorLine.h"

#include <algorithm>
#include <array>
#include <limits>

namespace tw {

namespace {

bool IsDigit(char c) { return c >= '0' && c <= '9'; }

bool AllDigits(std::string_view s)
{
    return std::all_of(s.begin(), s.end(), IsDigit);
}

// Digits only, at most 19 of them (fits 64 bits unsigned without overflow).
bool ReadDigits(std::string_view s, uint64_t& out)
{
    if (s.size() > 19 || !AllDigits(s)) {
        return false;
    }
    uint64_t n = 0;
    for (char c : s) {
        n = n * 10 + static_cast<uint64_t>(c - '0');
    }
    out = n;
    return true;
}

constexpr std::array<double, kMaxPricePrecision + 1> kPowersOfTen = {
    1e0, 1e1, 1e2, 1e3, 1e4, 1e5, 1e6, 1e7, 1e8, 1e9, 1e10, 1e11, 1e12, 1e13, 1e14, 1e15, 1e16, 1e17, 1e18};

} // namespace

bool ParseVendorHeader(std::string_view line, sVendorHeader& header, const char*& error)
{
    if (line.size() >= kMaxVendorLineLength) {
        error = "line too long";
        return false;
    }
    if (line.size() < 2 || line[1] != ',') {
        error = "no header";
        return false;
    }
    const size_t bar = line.find('|', 2);
    if (bar == std::string_view::npos) {
        error = "no symbol separator";
        return false;
    }
    if (!ReadVendorHexByte(line.substr(2, bar - 2), header.exchange)) {
        error = "bad exchange code";
        return false;
    }
    size_t end = bar + 1;
    while (end < line.size() && !IsLowerLetter(line[end])) {
        ++end;
    }
    header.symbol = line.substr(bar + 1, end - bar - 1);
    if (!IsValidVendorSymbol(header.symbol)) {
        error = "bad symbol";
        return false;
    }
    header.tagged = line.substr(end);
    return true;
}

void SplitVendorTags(std::string_view tagged, std::vector<sVendorTag>& tags)
{
    tags.clear();
    const char* p = tagged.data();
    const char* const end = p + tagged.size();
    while (p < end) {
        sVendorTag& t = tags.emplace_back();
        t.tag = *p++;
        if (t.tag == 'f' || t.tag == 'g') {
            const char* digits = p;
            uint32_t number = 0;
            while (p < end && IsDigit(*p)) {
                if (p - digits < 9) {
                    number = number * 10 + static_cast<uint32_t>(*p - '0');
                }
                ++p;
            }
            if (p > digits && p - digits <= 9) {
                t.number = static_cast<int32_t>(number);
            }
            if (p < end && *p == ',') {
                ++p;
            }
        }
        const char* value = p;
        while (p < end && !IsLowerLetter(*p)) {
            ++p;
        }
        t.value = std::string_view(value, static_cast<size_t>(p - value));
    }
}

bool IsValidVendorSymbol(std::string_view symbol)
{
    if (symbol.empty() || symbol.size() > kMaxVendorSymbolLength) {
        return false;
    }
    return std::all_of(symbol.begin(), symbol.end(), [](char c) { return c > ' ' && c < 0x7F && c != ','; });
}

bool ReadVendorPrice(std::string_view value, int64_t& out)
{
    if (value.empty()) {
        out = 0;
        return true;
    }
    bool negative = false;
    if (value[0] == '-' || value[0] == '+') {
        negative = value[0] == '-';
        value.remove_prefix(1);
        if (value.empty()) {
            return false;
        }
    }
    uint64_t n = 0;
    if (value.size() > 18 || !ReadDigits(value, n)) {
        return false;
    }
    out = negative ? -static_cast<int64_t>(n) : static_cast<int64_t>(n);
    return true;
}

bool ReadVendorSize(std::string_view value, uint32_t& out)
{
    uint64_t factor = 100;
    if (!value.empty() && (value[0] == '+' || value[0] == '-')) {
        factor = value[0] == '+' ? 10000 : 1;
        value.remove_prefix(1);
        if (value.empty()) {
            return false; // a prefix without digits
        }
    }
    uint64_t n = 0;
    if (!value.empty() && (value.size() > 10 || !ReadDigits(value, n))) {
        return false;
    }
    n *= factor;
    if (n > std::numeric_limits<uint32_t>::max()) {
        return false;
    }
    out = static_cast<uint32_t>(n);
    return true;
}

bool ReadVendorUnsigned(std::string_view value, uint64_t max, uint64_t& out)
{
    uint64_t n = 0;
    if (!value.empty()) {
        if (value.size() > 20 || !AllDigits(value)) {
            return false;
        }
        for (char c : value) {
            const uint64_t d = static_cast<uint64_t>(c - '0');
            if (n > (std::numeric_limits<uint64_t>::max() - d) / 10) {
                return false;
            }
            n = n * 10 + d;
        }
    }
    if (n > max) {
        return false;
    }
    out = n;
    return true;
}

bool ReadVendorTime(std::string_view value, uint32_t microseconds, CTWTimeSubsecond& out)
{
    if (value.empty()) {
        out = CTWTimeSubsecond();
        return true;
    }
    if (value.size() != 6 || !AllDigits(value)) {
        return false;
    }
    const auto two = [&](size_t p) { return static_cast<uint8_t>((value[p] - '0') * 10 + (value[p + 1] - '0')); };
    const uint8_t h = two(0), m = two(2), s = two(4);
    if (h > 23 || m > 59 || s > 59 || microseconds > 999999) {
        return false;
    }
    out = CTWTimeSubsecond(h, m, s, microseconds);
    return true;
}

bool ReadVendorSubSecond(std::string_view value, uint32_t& out)
{
    uint64_t n = 0;
    if (!ReadDigits(value.substr(0, 6), n)) {
        return false;
    }
    out = static_cast<uint32_t>(n);
    return true;
}

bool ReadVendorHexByte(std::string_view value, uint8_t& out)
{
    if (value.size() > 8) {
        return false;
    }
    uint32_t n = 0;
    for (char c : value) {
        uint32_t d = 0;
        if (c >= '0' && c <= '9') {
            d = static_cast<uint32_t>(c - '0');
        } else if (c >= 'A' && c <= 'F') {
            d = static_cast<uint32_t>(c - 'A' + 10);
        } else if (c >= 'a' && c <= 'f') {
            d = static_cast<uint32_t>(c - 'a' + 10);
        } else {
            return false;
        }
        n = n * 16 + d;
    }
    if (n > 255) {
        return false;
    }
    out = static_cast<uint8_t>(n);
    return true;
}

double ScaleVendorPrice(int64_t integer, int precision)
{
    if (precision <= 0) {
        return static_cast<double>(integer);
    }
    return static_cast<double>(integer) / kPowersOfTen[static_cast<size_t>(std::min(precision, kMaxPricePrecision))];
}

std::string VendorLineForLog(std::string_view line)
{
    std::string text(line.substr(0, 200));
    for (char& c : text) {
        if (c < ' ' || c > '~') {
            c = '?';
        }
    }
    if (line.size() > 200) {
        text += "...";
    }
    return text;
}

} // namespace tw
