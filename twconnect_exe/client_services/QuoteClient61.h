// CQuoteClient61: a Level1 connection speaking protocol "6.1". As "6.2",
// except that an out-of-range time prints as "99:99:99.000000" and the
// vendor's trade corrections send nothing.
#pragma once

#include "twconnect_exe/client_services/QuoteClientCurrent.h"

namespace tw {

class CQuoteClient61 : public CQuoteClientCurrent {
public:
    explicit CQuoteClient61(CClientManager* manager);

    void SetProtocol(std::string_view version) override;
    std::string FormatTime(const CTWTimeSubsecond& time) const override;
    void SendTradeCorrection(const sSymbolData&) override {}
    void SendCorrectionLine(const sSymbolData&, char) override {}
    void SendRemovedTradeLine(const sSymbolData&, char) override {}
};

} // namespace tw
