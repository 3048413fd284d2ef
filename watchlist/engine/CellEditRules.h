// The text rules of editing a watchlist: what a typed Symbol-column text
// must look like to be a symbol, how a pasted report is boiled down to its
// symbols, and how each pasted line is made safe for a cell and the file.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace tw::watchlist {

// Texts that may be a symbol. The text is trimmed of blanks at both ends in
// place; it is refused when it then holds two or more blanks, or a
// character the watchlist file or the feed's lines use as a separator
// (",", ":", ";") or a control character. A text without upper-case
// letters is upper-cased; mixed case stays as typed. An empty text passes
// (the caller handles it).
bool ValidateSymbol(std::string& text);

// A report pasted from a watchlist printout or export (it contains
// "WatchList", "REALTIME" or "DELAYED") becomes its words one a line
// (CR LF between them); headings, "-- REALTIME --"/"-- DELAYED --" and
// separator lines of "-" or "=" are skipped. False, text unchanged, for any
// other text or a report without words.
bool ExtractReportSymbols(std::string& text);

// The lines of a pasted text: cut at CR LF, or at LF when what remains holds
// no CR LF. An empty line gives an empty entry; an empty end after the
// last line break is no line.
std::vector<std::string> SplitPasteLines(std::string_view text);

// Longest text a pasted line puts in a cell, in bytes.
inline constexpr size_t kMaxPastedText = 30;

// One pasted line as a cell takes it: TAB, CR, LF, ":", ";" and every other
// control character become blanks, then the text is cut to kMaxPastedText
// bytes (never inside a UTF-8 character).
std::string CleanPasteLine(std::string_view line);

} // namespace tw::watchlist
