// CQuoteClient50: a Level1 connection speaking protocol "5.0". As "5.1",
// with the 5.0 update field table; trades-only watches are refused.
#pragma once

#include "twconnect_exe/client_services/QuoteClient51.h"

namespace tw {

class CQuoteClient50 : public CQuoteClient51 {
public:
    explicit CQuoteClient50(CClientManager* manager);

    void SetProtocol(std::string_view version) override;
    const CFieldTable& GetUpdateFieldTable() const override;
    void WatchTradesOnly(std::string_view symbol) override;
};

} // namespace tw
