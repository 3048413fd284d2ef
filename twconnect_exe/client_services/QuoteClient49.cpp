/*
 * Turns the inherited 5.0 behaviour into that of 4.9: an override either lets the base work first
 * and rewrites the part that differs, or gives its own answer. Column 108 has no field in the
 * record, so PrepareMarketTexts writes its text straight into the cached entry and ListTouched
 * ties its sending to field 29. A protocol request for a version other than 4.9 is handed up the
 * class chain.
 */
#include "twconnect_exe/client_services/QuoteClient49.h"

#include "common/EchoText.h"
#include "twconnect_exe/client_services/FieldTextCache.h"

#include <fmt/format.h>

#include <algorithm>
#include <utility>

namespace tw {

namespace {

constexpr uint16_t kLastTradeTime = 108; // computed here; no record field
constexpr uint16_t kTradeTime = 29;

} // namespace

CQuoteClient49::CQuoteClient49(CClientManager* manager) : CQuoteClient50(manager)
{
    m_version = "4.9";
    m_stats.ProtocolText = "4.9";
    // Must follow the base constructors, whose 5.1 step sets other update defaults. The tw:: is
    // needed because the member function of the same name hides the free one.
    m_fields.SetUpdateDefaults(tw::GetUpdateFieldTable(UpdateFieldTable::V49));
}

bool CQuoteClient49::ProcessRequest(std::string_view line)
{
    if (line == "S,REQUEST UPDATE FIELDNAMES") {
        m_log.LogText(LOG_INFORMATION, LOG_FROM_CLIENT, line);
        Requests().SendAllUpdateFieldNames();
        return true;
    }
    return CQuoteClient50::ProcessRequest(line);
}

void CQuoteClient49::SetProtocol(std::string_view version)
{
    if (version == "4.9") {
        SendLine(fmt::format("E,{} is not a valid protocol.,", EchoText(version)));
        return;
    }
    CQuoteClient50::SetProtocol(version);
}

const CFieldTable& CQuoteClient49::GetUpdateFieldTable() const
{
    return tw::GetUpdateFieldTable(UpdateFieldTable::V49);
}

void CQuoteClient49::SelectUpdateFields(std::string_view list)
{
    // Copied before the base applies the list and put back afterwards, so the summary line keeps
    // its fields whatever the base does to them.
    std::vector<uint16_t> summary = m_fields.SummaryIds();
    CQuoteClient50::SelectUpdateFields(list);
    m_fields.SetSummaryFields(std::move(summary));
}

void CQuoteClient49::SendNotFound(std::string_view symbol)
{
    TextRegistrations().Release(symbol);
    SendLine(fmt::format("Q,{},,Not Found{}", symbol, std::string(64, ',')));
}

void CQuoteClient49::SendSymbolLimitReached(std::string_view symbol)
{
    TextRegistrations().Release(symbol);
    SendLine("S,SYMBOL LIMIT REACHED");
}

void CQuoteClient49::FormatMarketValue(const CBaseField* field, std::string& text, const sSymbolMarketData& part,
                                       char* buffer, size_t size)
{
    CQuoteClient50::FormatMarketValue(field, text, part, buffer, size);
    if (field == nullptr) {
        return;
    }
    const int id = field->GetId();
    // The base has already cut "09:30:05.123456," to "09:30:05.123,"; this leaves "09:30:05,". An
    // empty column "," is too short and stays.
    if (id == 5 || id == 29 || id == 35 || id == 41) {
        // Hours, minutes and seconds only.
        if (text.size() >= 10) {
            text.resize(8);
            text += ',';
        }
    } else if (id == 22 && field->HasValue() && field == &part.MostRecentTrade.Size) {
        text = fmt::format("{},", static_cast<int32_t>(part.MostRecentTrade.Size.GetValue()));
    }
}

void CQuoteClient49::PrepareMarketTexts(sSymbolData& record, FieldTextEntry& entry)
{
    CQuoteClient50::PrepareMarketTexts(record, entry);
    const sSymbolMarketData& m = record.MarketData;
    const CFieldSet& updated = m.UpdatedFields;
    // With no updated field the column keeps its earlier text.
    if (updated.empty()) {
        return;
    }
    const auto& time = m.ExtendedTrade.Time;
    if (!time.HasValue()) {
        entry.MarketTexts[kLastTradeTime].assign(1, ',');
        return;
    }
    // The first match wins: fields 3 and 39 updated together give 't', not 'b'. At 9:30:05 with
    // only 39 updated the column is "09:30:05b,".
    char type = 'o';
    if (updated.contains(3)) {
        type = 't';
    } else if (updated.contains(9)) {
        type = 'T';
    } else if (updated.contains(39) || updated.contains(40)) {
        type = 'b';
    } else if (updated.contains(33) || updated.contains(34)) {
        type = 'a';
    }
    const CTWTimeSubsecond& t = time.GetValue();
    entry.MarketTexts[kLastTradeTime] = fmt::format("{:02}:{:02}:{:02}{},", t.Hour, t.Minute, t.Second, type);
}

bool CQuoteClient49::ListTouched(const CFieldSet& set, const std::vector<uint16_t>& list) const
{
    if (CQuoteClient50::ListTouched(set, list)) {
        return true;
    }
    // The computed trade time goes out whenever its source time was set.
    return set.contains(kTradeTime) &&
           std::find(list.begin(), list.end(), kLastTradeTime) != list.end();
}

} // namespace tw
