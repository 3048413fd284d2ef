// The symbol lookup classes of protocols 5.2 to 6.2. CSymbolLookupClient61
// (5.2 to 6.1) takes SBF, SBS, SBN, SLM, SST, SSC, SNC and STC with request
// ids; CSymbolLookupClientCurrent (6.2) adds the service tag "LS," before
// every data line.
#pragma once

#include "twconnect_exe/lookup/SymbolLookupServer.h"

namespace tw {

class CSymbolLookupClientCurrent : public CSymbolLookupServer {
public:
    using CSymbolLookupServer::CSymbolLookupServer;

    bool ProcessRequest(const std::string& request) override;
    void AddServicePrefix(std::string& text, bool append) override;
};

class CSymbolLookupClient61 : public CSymbolLookupClientCurrent {
public:
    using CSymbolLookupClientCurrent::CSymbolLookupClientCurrent;

    void AddServicePrefix(std::string& text, bool append) override;
};

} // namespace tw
