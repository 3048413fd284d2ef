// CLevel2Encoder: turns book changes of a symbol into the vendor's level 2
// lines ('2' to '7', 'Z') and the symbol-less 'q' and 'M' lines. Lines carry
// no terminator. Tag order follows what a reader needs: the side (g37)
// comes before the precision, because selecting a side resets the
// precision; the precision comes before the entry it applies to.
#pragma once

#include "vendor_sim/DepthStream.h"

#include <string>

namespace tw::vsim {

class CLevel2Encoder {
public:
    static std::string Change(const sSimSymbol& s, const sDepthChange& c);
    static std::string NotFound(const std::string& symbol) { return "q," + symbol; }
    // Answer to a market-maker name request: "M,id,name".
    static std::string MarketMaker(const std::string& id, const std::string& name) { return "M," + id + "," + name; }
};

} // namespace tw::vsim
