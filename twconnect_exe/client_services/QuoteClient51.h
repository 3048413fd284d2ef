// CQuoteClient51: a Level1 connection speaking protocol "5.1". As "5.2",
// with the 5.1 update field table (times named "...TimeMS"), the 4.9-5.1
// fundamental field table, times with three decimals, derived values
// without trailing zeros, strike columns, and a few columns computed from
// the record before each refresh (split factors, market center, NAICS,
// percent change, change from open, volatility). Error lines lose their
// trailing commas.
#pragma once

#include "twconnect_exe/client_services/QuoteClient52.h"

namespace tw {

class CQuoteClient51 : public CQuoteClient52 {
public:
    explicit CQuoteClient51(CClientManager* manager);

    void SetProtocol(std::string_view version) override;
    const CFieldTable& GetUpdateFieldTable() const override;
    const CFieldTable& GetFundamentalFieldTable() const override;
    void FormatMarketValue(const CBaseField* field, std::string& text, const sSymbolMarketData& part, char* buffer,
                           size_t size) override;
    void FormatFundamentalValue(const CBaseField* field, std::string& text,
                                const sSymbolFundamentalData& part) override;
    void PrepareMarketTexts(sSymbolData& record, FieldTextEntry& entry) override;
    void PrepareFundamentalTexts(sSymbolData& record, FieldTextEntry& entry) override;
    // The own columns written around the formatting need every change
    // formatted on its line.
    bool FormatsOnDemand() const override { return false; }
    void SendErrorLine(std::string_view line) override;
};

} // namespace tw
