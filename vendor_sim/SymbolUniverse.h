// The symbols the simulated vendor knows: a built-in list of invented
// equities, indices and equity options, plus any symbols loaded from a file.
// Equities and indices are always the same, so tests can name them; option
// expirations follow the session date and their strikes bracket the
// underlying's price on the session's eve, which the seed decides.
#pragma once

#include "vendor_sim/SimSymbol.h"

#include <cstdint>
#include <map>
#include <string>
#include <vector>

namespace tw::vsim {

struct sMarketCenter {
    int id;
    const char* code;
    const char* name;
};

struct sMarketMaker {
    const char* id;
    const char* name;
};

class CSymbolUniverse {
public:
    // Builds the built-in list; option expirations are placed after
    // sessionDay (a day number, see SimTime.h) and strikes around the
    // underlying's close before it in the market of `seed`.
    CSymbolUniverse(int64_t sessionDay, uint64_t seed);

    // Adds symbols from a text file, one per line:
    //   SYMBOL,EQUITY,NAME,PRICE[,TRADES_PER_MINUTE]
    //   SYMBOL,INDEX,NAME,PRICE
    //   SYMBOL,OPTION,NAME,PRICE,ROOT,YYYYMMDD,STRIKE,C|P
    // Blank lines and lines starting with '#' are skipped. A bad line is
    // reported in errors (with its line number) and skipped; the rest still
    // loads. Returns false only when the file cannot be read.
    bool LoadFile(const std::string& path, std::vector<std::string>& errors);

    const sSimSymbol* Find(const std::string& symbol) const;
    const std::vector<sSimSymbol>& Symbols() const { return symbols_; }

    static const std::vector<sMarketCenter>& MarketCenters();
    static const sMarketCenter* FindMarketCenter(int id);
    static const std::vector<sMarketMaker>& MarketMakers();
    static const sMarketMaker* FindMarketMaker(const std::string& id);
    // True for text usable as a symbol on the vendor link (upper case
    // letters, digits and . / ^ _ - only; 1 to 40 characters).
    static bool IsValidSymbolText(const std::string& symbol);

private:
    bool Add(sSimSymbol s);
    void BuildEquities();
    void BuildIndices();
    void BuildOptions(int64_t sessionDay, uint64_t seed);

    std::vector<sSimSymbol> symbols_;
    std::map<std::string, size_t> bySymbol_;
};

} // namespace tw::vsim
