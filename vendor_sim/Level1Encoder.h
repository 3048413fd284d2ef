// CLevel1Encoder: turns the level 1 state and changes of a symbol into the
// vendor's level 1 lines: 'F' fundamentals, 'P' summary, 'U' updates,
// 'X'/'I'/'C' trade corrections, and the symbol-less 'n' and 'N' lines.
// Lines carry no terminator; the caller frames them. Written from the line
// formats alone (it shares nothing with the decoding side).
//
// Every 'U' and 'P' line repeats the precision tag first, so a reader that
// lost the summary still scales prices right.
#pragma once

#include "vendor_sim/MarketModel.h"
#include "vendor_sim/QuoteStream.h"

#include <string>

namespace tw::vsim {

class CLevel1Encoder {
public:
    static std::string Fundamental(const sSimSymbol& s, const sFundamentals& f, int64_t day);
    // withRegionals adds every market center's quote (for regional watches).
    static std::string Summary(const sSimSymbol& s, const sLevel1State& st, SimTime now, bool withRegionals);
    // The line for one change: 'U' for trades and quotes, 'X', 'I' or 'C' for
    // corrections. Empty when the change shows nothing to this reader (a
    // quote that moved only a regional quote, without regionals wanted).
    static std::string Change(const sSimSymbol& s, const sLevel1State& st, const sQuoteChange& c, bool withRegionals);
    static std::string NotFound(const std::string& symbol) { return "n," + symbol; }
    // Puts microsOfDay (0 .. one day) in place of the trade time and its
    // sub-second value of a trade line made by Change; other lines stay as
    // they are. Lets a reader tell how long the line took to reach it.
    static void StampTradeTime(std::string& line, int64_t microsOfDay);
    // "N,source,id,:SYM:,YYYYMMDDHHMMSS,headline"
    static std::string News(const std::string& source, const std::string& id, const std::string& symbol, SimTime t,
                            const std::string& headline);

private:
    static std::string Header(char letter, const sSimSymbol& s);
    static std::string TradeTags(char block, const sTradeRecord& t, bool withSize);
    static std::string Regional(const sRegionalQuote& r);
};

} // namespace tw::vsim
