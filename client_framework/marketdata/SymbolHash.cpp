/*
 * Stateless helpers for symbol text: a hash, the cut from row symbol to base symbol, the check
 * before a symbol goes out and the escaping for the log.
 */
#include "client_framework/marketdata/SymbolHash.h"

namespace tw::marketdata {

std::uint32_t SymbolHash(std::string_view text)
{
    std::uint32_t h = 0;
    for (size_t i = text.size(); i-- > 0;) {
        // The step through signed char gives one result whether plain char is signed or not: byte
        // 0xE9 adds -23, wrapped modulo 2^32. "AB" gives 66, then 66 * 33 + 65 = 2243.
        h = h * 33u + static_cast<std::uint32_t>(static_cast<std::int32_t>(static_cast<signed char>(text[i])));
    }
    return h;
}

std::string_view BaseSymbol(std::string_view rowSymbol)
{
    const size_t pos = rowSymbol.find("--");
    return pos == std::string_view::npos ? rowSymbol : rowSymbol.substr(0, pos);
}

bool IsSendableSymbol(std::string_view symbol)
{
    if (symbol.empty()) {
        return false;
    }
    for (const char c : symbol) {
        const auto u = static_cast<unsigned char>(c);
        if (u < 0x20 || u == 0x7F || c == ',' || c == ';' || c == ':') {
            return false;
        }
    }
    return true;
}

std::string PrintableSymbol(std::string_view symbol)
{
    static const char kHex[] = "0123456789ABCDEF";
    std::string text;
    for (const char c : symbol) {
        const auto u = static_cast<unsigned char>(c);
        // A backslash is escaped too, as \x5C, so text that already holds "\x41" can't be mistaken
        // for an escaped byte.
        if (u < 0x20 || u >= 0x7F || c == '\\') {
            text += "\\x";
            text += kHex[u >> 4];
            text += kHex[u & 15];
        } else {
            text += c;
        }
    }
    return text;
}

} // namespace tw::marketdata
