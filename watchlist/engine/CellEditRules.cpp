/*
 * Checks and cleans the text typed or pasted into a watchlist, on plain strings and with no state
 * kept between calls. NextLine cuts one line off a view and serves both ExtractReportSymbols and
 * SplitPasteLines. A report leaves ExtractReportSymbols as words joined by CR LF, which
 * SplitPasteLines can cut into one entry a word for CleanPasteLine. Bytes from 0x80 up do not
 * count as control characters, so UTF-8 text passes.
 */
#include "watchlist/engine/CellEditRules.h"
#include "common/TextUtil.h"

#include <algorithm>
#include <cctype>

namespace tw::watchlist {

namespace {

bool IsControl(unsigned char c)
{
    return c < 0x20 || c == 0x7F;
}

// The next line of text (without its break); text moves past the break.
std::string_view NextLine(std::string_view& text)
{
    // CR LF is searched for in the whole rest first, so a lone LF before it stays inside the line:
    // "A\nB\r\nC" gives "A\nB", then "C".
    size_t cut = text.find("\r\n");
    size_t skip = 2;
    if (cut == std::string_view::npos) {
        cut = text.find('\n');
        skip = 1;
    }
    const std::string_view line = text.substr(0, cut);
    // Without the npos test, npos + 1 would wrap to 0, text would never shrink and the callers'
    // loops would not end.
    text = cut == std::string_view::npos ? std::string_view() : text.substr(cut + skip);
    return line;
}

bool OnlyOf(std::string_view line, char mark)
{
    return line.find_first_not_of(std::string{mark, ' '}) == std::string_view::npos;
}

} // namespace


bool ValidateSymbol(std::string& text)
{
    text = std::string(TrimBlanks(text));
    if (std::count(text.begin(), text.end(), ' ') >= 2) {
        return false;
    }
    if (std::any_of(text.begin(), text.end(), [](unsigned char c) {
            return c == ',' || c == ':' || c == ';' || IsControl(c);
        })) {
        return false;
    }
    // The lambdas take unsigned char because isupper and toupper are undefined for negative
    // values, which bytes above 0x7F can be as plain char.
    if (std::none_of(text.begin(), text.end(), [](unsigned char c) { return std::isupper(c) != 0; })) {
        std::transform(text.begin(), text.end(), text.begin(),
                       [](unsigned char c) { return static_cast<char>(std::toupper(c)); });
    }
    return true;
}

bool ExtractReportSymbols(std::string& text)
{
    if (text.find("WatchList") == std::string::npos && text.find("REALTIME") == std::string::npos
        && text.find("DELAYED") == std::string::npos) {
        return false;
    }
    std::string words;
    // rest is a view into text, so text must stay untouched until the loop is done; the result
    // gathers in words.
    std::string_view rest = text;
    while (!rest.empty()) {
        std::string_view line = NextLine(rest);
        while (!line.empty() && std::isspace(static_cast<unsigned char>(line.back())) != 0) {
            line.remove_suffix(1);
        }
        if (line.empty() || OnlyOf(line, '-') || OnlyOf(line, '=') || line.find("WatchList") != std::string_view::npos
            || line.find("User:") != std::string_view::npos || line.find("-- REALTIME --") != std::string_view::npos
            || line.find("-- DELAYED --") != std::string_view::npos) {
            continue;
        }
        size_t start = 0;
        while (start < line.size()) {
            size_t blank = line.find(' ', start);
            if (blank == std::string_view::npos) {
                blank = line.size();
            }
            if (blank > start) {
                if (!words.empty()) {
                    words += "\r\n";
                }
                words += line.substr(start, blank - start);
            }
            start = blank + 1;
        }
    }
    if (words.empty()) {
        return false;
    }
    text = std::move(words);
    return true;
}

std::vector<std::string> SplitPasteLines(std::string_view text)
{
    std::vector<std::string> lines;
    while (!text.empty()) {
        lines.emplace_back(NextLine(text));
    }
    return lines;
}

std::string CleanPasteLine(std::string_view line)
{
    std::string clean(line);
    for (char& c : clean) {
        const auto u = static_cast<unsigned char>(c);
        if (IsControl(u) || c == ':' || c == ';') {
            c = ' ';
        }
    }
    if (clean.size() > kMaxPastedText) {
        // clean[cut] is the first byte to go. When a two-byte character fills bytes 29 and 30,
        // byte 30 is a continuation byte, so cut drops to 29 and the whole character goes.
        size_t cut = kMaxPastedText;
        // Back off to the start of a UTF-8 character.
        while (cut > 0 && (static_cast<unsigned char>(clean[cut]) & 0xC0) == 0x80) {
            --cut;
        }
        clean.resize(cut);
    }
    return clean;
}

} // namespace tw::watchlist
