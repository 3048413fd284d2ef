// CQuoteClient49: a Level1 connection speaking protocol "4.9", the class of
// every new connection until "S,SET PROTOCOL" chooses another version. As
// "5.0", with the 4.9 update field table (every field of it selected by
// default), times to the second, a computed last trade time with its trade
// type letter (field 108), and the old not-found and symbol-limit lines.
// Its field selection changes only the update line.
#pragma once

#include "twconnect_exe/client_services/QuoteClient50.h"

namespace tw {

class CQuoteClient49 : public CQuoteClient50 {
public:
    explicit CQuoteClient49(CClientManager* manager);

    bool ProcessRequest(std::string_view line) override;
    void SetProtocol(std::string_view version) override;
    const CFieldTable& GetUpdateFieldTable() const override;
    void SelectUpdateFields(std::string_view list) override;
    void SendNotFound(std::string_view symbol) override;
    void SendSymbolLimitReached(std::string_view symbol) override;
    void FormatMarketValue(const CBaseField* field, std::string& text, const sSymbolMarketData& part, char* buffer,
                           size_t size) override;
    void PrepareMarketTexts(sSymbolData& record, FieldTextEntry& entry) override;

protected:
    bool ListTouched(const CFieldSet& set, const std::vector<uint16_t>& list) const override;
};

} // namespace tw
