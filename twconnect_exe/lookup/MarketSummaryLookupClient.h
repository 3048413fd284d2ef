// The market summary classes: CMarketSummaryLookupClientCurrent (6.2) sends
// every file line behind "LM,"; CMarketSummaryLookupClient61 (6.1) sends the
// lines as they come. Both put the request id first when the request
// carried one.
#pragma once

#include "twconnect_exe/lookup/MarketSummaryLookupServer.h"

namespace tw {

class CMarketSummaryLookupClientCurrent : public CMarketSummaryLookupServer {
public:
    using CMarketSummaryLookupServer::CMarketSummaryLookupServer;

    bool ProcessRequest(const std::string& request) override;

protected:
    void FormatDataLine(std::string_view line) override;
    void FormatErrorLine(int code, std::string_view text) override;
    void EndReply() override;
};

class CMarketSummaryLookupClient61 : public CMarketSummaryLookupClientCurrent {
public:
    using CMarketSummaryLookupClientCurrent::CMarketSummaryLookupClientCurrent;

protected:
    void FormatDataLine(std::string_view line) override;
};

} // namespace tw
