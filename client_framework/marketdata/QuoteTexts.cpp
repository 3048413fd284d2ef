/*
 * Spells out a string of one-letter codes by walking it backwards and looking each letter up in a
 * switch.
 */
#include "client_framework/marketdata/QuoteTexts.h"

namespace tw::marketdata {

std::string MessageContentsWords(const std::string& contents)
{
    if (contents == "SUMMARY") {
        return contents;
    }
    std::string text;
    for (auto it = contents.rbegin(); it != contents.rend(); ++it) {
        // The slash precedes every word but the first, so an empty string gives an empty text.
        if (!text.empty()) {
            text += '/';
        }
        // Case matters: 'C' is TRADE but 'c' is CLOSE.
        switch (*it) {
        case 'C': text += "TRADE"; break;
        case 'E': text += "EXTENDED TRADE"; break;
        case 'O': text += "OTHER TRADE"; break;
        case 'a': text += "ASK"; break;
        case 'b': text += "BID"; break;
        case 'c': text += "CLOSE"; break;
        case 'h': text += "HIGH"; break;
        case 'l': text += "LOW"; break;
        case 'o': text += "OPEN"; break;
        case 's': text += "SETTLEMENT"; break;
        case 'v': text += "VOLUME"; break;
        default: text += *it; break;
        }
    }
    return text;
}

} // namespace tw::marketdata
