#include "twconnect_exe/core/VendorLine.h"

#include <algorithm>
#include <bit>
#include <cstring>

namespace tw {

namespace vendor_line_detail {

const double kPowersOfTen[kMaxPricePrecision + 1] = {1e0,  1e1,  1e2,  1e3,  1e4,  1e5,  1e6,  1e7,  1e8,  1e9,
                                                     1e10, 1e11, 1e12, 1e13, 1e14, 1e15, 1e16, 1e17, 1e18};

} // namespace vendor_line_detail

namespace {

// Printable ASCII other than blank and ",".
bool IsSymbolChar(char c)
{
    return static_cast<unsigned char>(c) - 0x21u < 0x7Fu - 0x21u && c != ',';
}

// The value of one hexadecimal digit of either case; -1 for any other byte.
int HexDigit(char c)
{
    if (c >= '0' && c <= '9') {
        return c - '0';
    }
    if (c >= 'A' && c <= 'F') {
        return c - 'A' + 10;
    }
    if (c >= 'a' && c <= 'f') {
        return c - 'a' + 10;
    }
    return -1;
}

// Which of eight bytes (the first in the lowest byte of the word) are
// lower-case letters and which are not symbol characters, as the top bit of
// each byte. Every sum below stays within its byte (a byte's low seven bits
// plus at most 0x80), so no byte disturbs another.
struct SymbolBytes {
    uint64_t letters;
    uint64_t bad;
};

SymbolBytes ClassifySymbolBytes(uint64_t x)
{
    constexpr uint64_t kOnes = 0x0101010101010101ull;
    constexpr uint64_t kTop = 0x8080808080808080ull;
    const uint64_t low = x & ~kTop;
    const uint64_t ascii = ~x & kTop;
    // The top bit of low + (0x80 - a) is set when the byte is at least a;
    // that of low + (0x7F - b) when it is above b.
    const auto inRange = [&](unsigned a, unsigned b) {
        return (low + kOnes * (0x80 - a)) & ~(low + kOnes * (0x7F - b)) & ascii;
    };
    const uint64_t comma = x ^ (kOnes * ',');
    const uint64_t isComma = ~(((comma & ~kTop) + ~kTop) | comma) & kTop;
    return {inRange('a', 'z'), ~(inRange(0x21, 0x7E) & ~isComma) & kTop};
}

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
    // The exchange code is one or two hexadecimal digits on almost every
    // line: those are read in place, anything else the long way.
    size_t bar = std::string_view::npos;
    const int d0 = line.size() > 3 ? HexDigit(line[2]) : -1;
    if (d0 >= 0 && line[3] == '|') {
        header.exchange = static_cast<uint8_t>(d0);
        bar = 3;
    } else if (const int d1 = line.size() > 4 && d0 >= 0 ? HexDigit(line[3]) : -1; d1 >= 0 && line[4] == '|') {
        header.exchange = static_cast<uint8_t>(d0 * 16 + d1);
        bar = 4;
    } else {
        bar = line.find('|', 2);
        if (bar == std::string_view::npos) {
            error = "no symbol separator";
            return false;
        }
        if (!ReadVendorHexByte(line.substr(2, bar - 2), header.exchange)) {
            error = "bad exchange code";
            return false;
        }
    }
    // The symbol runs to the first lower-case letter; it is checked on the way.
    const char* const first = line.data() + bar + 1;
    const char* const last = line.data() + line.size();
    const char* p = first;
    bool printable = true;
    bool scanned = false; // the symbol's end found by the word loop
    if constexpr (std::endian::native == std::endian::little) {
        // Eight bytes at a time while eight remain: symbols are short, and
        // the tags follow them.
        while (last - p >= 8) {
            uint64_t chunk;
            std::memcpy(&chunk, p, sizeof chunk);
            const SymbolBytes bytes = ClassifySymbolBytes(chunk);
            if (bytes.letters == 0) {
                printable &= bytes.bad == 0;
                p += 8;
                continue;
            }
            // The bytes before the first letter are the symbol's.
            const uint64_t before = (bytes.letters & (0 - bytes.letters)) - 1;
            printable &= (bytes.bad & before) == 0;
            p += std::countr_zero(bytes.letters) / 8;
            scanned = true;
            break;
        }
    }
    while (!scanned && p < last && !IsLowerLetter(*p)) {
        printable &= IsSymbolChar(*p);
        ++p;
    }
    const size_t end = static_cast<size_t>(p - line.data());
    header.symbol = line.substr(bar + 1, end - bar - 1);
    if (!printable || header.symbol.empty() || header.symbol.size() > kMaxVendorSymbolLength) {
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
        // Built in a local and appended whole: stores through a char member
        // would otherwise make the compiler reload the vector's pointers.
        sVendorTag t;
        ReadVendorTag(p, end, t);
        tags.push_back(t);
    }
}

bool IsValidVendorSymbol(std::string_view symbol)
{
    if (symbol.empty() || symbol.size() > kMaxVendorSymbolLength) {
        return false;
    }
    return std::all_of(symbol.begin(), symbol.end(), IsSymbolChar);
}

bool ReadVendorHexByte(std::string_view value, uint8_t& out)
{
    if (value.size() > 8) {
        return false;
    }
    uint32_t n = 0;
    for (char c : value) {
        const int d = HexDigit(c);
        if (d < 0) {
            return false;
        }
        n = n * 16 + static_cast<uint32_t>(d);
    }
    if (n > 255) {
        return false;
    }
    out = static_cast<uint8_t>(n);
    return true;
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
