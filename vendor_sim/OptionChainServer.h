// The simulated option chains server (server kind 3): one request line per
// connection,
//   "<kind>,<login>,<version>,<symbol>,<month codes>,<filter 1>,<filter 2>,
//    <years>,<non-standard>,<near months>,<puts and calls>,<filter kind>"
// answered with one chain line and the close:
//   kind "o"  (equity options) and "fo" (future options): the call symbols,
//             the separator field ":", the put symbols, each followed by ",";
//   kind "f"  (futures) and "fs" (future spreads): the contract symbols.
// A chain without symbols is answered ":,". Equity option chains come from
// the symbol universe's options (their expirations, strikes and rights);
// month codes A-L pick call months and M-X put months, near months keep the
// nearest expiration months, filter kind 1 keeps strikes from filter 1 to
// filter 2, filter kind 2 keeps the strikes nearest the underlying's
// price (priceOf; the symbol's base price without one). Futures use the month codes F G H J K M N Q U V X Z and the year
// digits of the request.
#pragma once

#include "vendor_sim/SimServer.h"
#include "vendor_sim/SymbolUniverse.h"

#include <functional>
#include <string>

namespace tw::vsim {

class COptionChainServer : public CSimServer {
public:
    using PriceOf = std::function<double(const sSimSymbol&)>;
    COptionChainServer(CSimEventLoop& loop, const CSymbolUniverse& universe, PriceOf priceOf = {});

    std::string Answer(const std::string& request) const;

protected:
    void OnAccepted(CSimConnection&) override {}
    void OnLine(CSimConnection& conn, const std::string& line) override;

private:
    const CSymbolUniverse& universe_;
    PriceOf priceOf_;
};

} // namespace tw::vsim
