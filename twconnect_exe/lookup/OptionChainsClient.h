// The option chains classes of each protocol version.
// COptionChainsClientCurrent (6.2): CEO, CFO, CFU and CFS, each answer line
// behind the service tag "LC,". COptionChainsClient61 (6.1): the same
// without the tag. COptionChainsClient60 (4.9 to 6.0): the 6.0 grammar of
// CEO (an ignored fifth field), CFO and CEO that set the include-non-standard
// mark, and the eight old request codes (OEA, OEC, OEP, OES, FS, FSF, OFO,
// OFOF) answered in the old form.
#pragma once

#include "twconnect_exe/lookup/OptionChainsServer.h"

namespace tw {

class COptionChainsClientCurrent : public COptionChainsServer {
public:
    using COptionChainsServer::COptionChainsServer;

    bool ProcessRequest(const std::string& request) override;
    void AddServicePrefix(std::string& text, bool append) override;

protected:
    // Answers the request of that code; false for a code this version does
    // not know.
    virtual bool HandleRequest(const std::string& code, const std::string& request);
};

class COptionChainsClient61 : public COptionChainsClientCurrent {
public:
    using COptionChainsClientCurrent::COptionChainsClientCurrent;

    void AddServicePrefix(std::string& text, bool append) override;
};

class COptionChainsClient60 : public COptionChainsClient61 {
public:
    using COptionChainsClient61::COptionChainsClient61;

protected:
    bool HandleRequest(const std::string& code, const std::string& request) override;
    std::string NoDataText() const override;
    void HandleCFO(const std::string& request) override;
    void HandleCEO(const std::string& request) override;

private:
    // OEA, OEC, OEP: a fixed side and its month codes.
    void HandleAllMonths(const std::string& request, const char* monthCodes, const char* putsAndCalls);
    void HandleOES(const std::string& request);
    // FS, FSF, OFO, OFOF.
    void HandleFuturesOld(const std::string& request, bool withFilters, int putsAndCallsField);
};

} // namespace tw
