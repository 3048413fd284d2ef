// The simulated symbol lookup server (server kind 5): one request line per
// connection, answered with text lines ended by CR LF, then the close.
//
//   "c,g,," / "c,e,,"  listed markets   "g,<id>,<short>,<long>,<group>,<currency>"
//   "c,t,,"            security types   "t,<id>,<name>,<description>"
//   "c,c,,"            trade conditions "c,<id>,<name>,<description>"
//   "c,m,,"            market codes     "m,<letter>,<short>,<long>"
//   "c,i,," / "c,n,,"  SIC / NAICS      "i,<code>,<description>"
//   "s|d,<filter kind>,<filter values>,<text>"  symbols starting with the text
//          (s) or names containing it (d), both ignoring case; filter kind
//          "t" keeps the given security types, "e" the given listed markets
//          (blank-separated ids): "<symbol>,<market>,<type>,<name>"
//   "i|n,,,<code>"     symbols whose SIC / NAICS code starts with the code:
//                      "<symbol>,<market>,<type>,<name>,<code>"
//   "\"<symbol>\""     the one symbol of that name
// Anything else, and a search without a match, gets no lines. At most
// kMaxResults symbols are sent for one search.
#pragma once

#include "vendor_sim/SimServer.h"
#include "vendor_sim/SymbolUniverse.h"

#include <string>

namespace tw::vsim {

class CSymbolLookupServer : public CSimServer {
public:
    static constexpr size_t kMaxResults = 2000;

    CSymbolLookupServer(CSimEventLoop& loop, const CSymbolUniverse& universe);

    // The whole answer to one request line.
    std::string Answer(const std::string& request) const;

protected:
    void OnAccepted(CSimConnection&) override {}
    void OnLine(CSimConnection& conn, const std::string& line) override;

private:
    std::string TableAnswer(char table) const;
    std::string SearchAnswer(char field, const std::string& filterKind, const std::string& filterValues,
                             const std::string& text) const;

    const CSymbolUniverse& universe_;
};

// Security type id of a symbol as the lookup tables number them.
int SecurityTypeId(const sSimSymbol& s);

} // namespace tw::vsim
