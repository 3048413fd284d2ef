/*
 * Sets 6.0 apart from 6.1 through its field tables, its default fundamental fields and the text of
 * fundamental field 56. The older protocol classes derive from this one and inherit these unless
 * they override them.
 */
#include "twconnect_exe/client_services/QuoteClient60.h"

#include <fmt/format.h>

namespace tw {

CQuoteClient60::CQuoteClient60(CClientManager* manager) : CQuoteClient61(manager)
{
    m_version = "6.0";
    m_stats.ProtocolText = "6.0";
    // Older versions run this constructor too; 5.1 then sets its own defaults over these.
    m_fields.SetFundamentalDefaults(tw::GetFundamentalFieldTable(FundamentalFieldTable::V52_60));
}

void CQuoteClient60::SetProtocol(std::string_view version)
{
    if (!IsInitialProtocol()) {
        SendLine("E,A valid protocol has already been set for this connection.,");
        return;
    }
    const int index = ProtocolIndex(version);
    if (index >= 0 && index <= ProtocolIndex("6.0")) {
        BuildReplacement(std::make_unique<CQuoteClient60>(m_manager));
        return;
    }
    CQuoteClient61::SetProtocol(version);
}

const CFieldTable& CQuoteClient60::GetUpdateFieldTable() const
{
    return tw::GetUpdateFieldTable(UpdateFieldTable::V52_60);
}

const CFieldTable& CQuoteClient60::GetFundamentalFieldTable() const
{
    return tw::GetFundamentalFieldTable(FundamentalFieldTable::V52_60);
}

void CQuoteClient60::FormatFundamentalValue(const CBaseField* field, std::string& text,
                                            const sSymbolFundamentalData& part)
{
    // Only the part's own field 56 is written from ShortInterest, as a bare number and a comma;
    // without a value it takes the 6.1 path.
    if (field != nullptr && field->GetId() == 56 && field->HasValue() && field == part.FieldById(56)) {
        text = fmt::format("{},", part.ShortInterest.GetValue());
        return;
    }
    CQuoteClient61::FormatFundamentalValue(field, text, part);
}

} // namespace tw
