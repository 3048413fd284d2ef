// CQuoteClient60: a Level1 connection speaking protocol "6.0". As "6.1",
// with the 5.2/6.0 update and fundamental field tables (the fundamental line
// has the "(Reserved)" columns and "Short Interest"), and field names looked
// up by the last table entry of an id.
#pragma once

#include "twconnect_exe/client_services/QuoteClient61.h"

namespace tw {

class CQuoteClient60 : public CQuoteClient61 {
public:
    explicit CQuoteClient60(CClientManager* manager);

    void SetProtocol(std::string_view version) override;
    const CFieldTable& GetUpdateFieldTable() const override;
    const CFieldTable& GetFundamentalFieldTable() const override;
    void FormatFundamentalValue(const CBaseField* field, std::string& text,
                                const sSymbolFundamentalData& part) override;
};

} // namespace tw
