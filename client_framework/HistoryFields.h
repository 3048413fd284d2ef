// Field readers of history reply and Level1 lines: line ends, the
// reply's time stamps ("YYYY-MM-DD HH:MM:SS.ffffff", read by position) and
// the Level1 trade date and time ("MM/DD/YYYY", "HH:MM:SS.ffffff"). A stamp
// whose characters are not digits where digits belong, or that names no
// calendar date and time, is not valid.
#pragma once

#include "client_framework/HistoryDateTime.h"
#include "platform/OleDateTime.h"

#include <string_view>
#include <vector>

namespace tw {

std::string_view StripLineEnd(std::string_view line);
// Splits at commas into views of text: empty pieces between commas kept,
// an empty piece after the last comma dropped.
void SplitViews(std::string_view text, std::vector<std::string_view>& fields);
// The number of n digits at pos, or -1 when text has no such digits there.
int DigitsAt(std::string_view text, size_t pos, size_t n);
// A reply stamp: the date, with time of day when withTime (else 00:00:00);
// microseconds (characters 20-25) when asked for and present.
COleDateTime ParseReplyStamp(std::string_view text, bool withTime, int* microseconds);
// "MM/DD/YYYY" into parts (time left 0); false when it is not one.
bool ParseTradeDate(std::string_view text, sDateParts& parts);
// "HH:MM:SS" at the start of text, in seconds since midnight; -1 otherwise.
int ParseTradeSeconds(std::string_view text);
// The fraction after "HH:MM:SS." in microseconds (up to six digits, "5"
// being 500000); 0 without one.
int ParseTradeMicroseconds(std::string_view text);

} // namespace tw
