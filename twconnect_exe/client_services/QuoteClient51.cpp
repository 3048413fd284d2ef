/*
 * Derives the 5.1 texts from those of the newer classes. The two format functions let the base
 * write a column first, then shorten or replace it by field id, so they depend on the base's text
 * layout. The two prepare functions write columns directly into the cached entry, using the
 * record's values and its set of updated fields. Derived classes build on these results in turn,
 * and 4.9 shortens the times once more.
 */
#include "twconnect_exe/client_services/QuoteClient51.h"

#include "twconnect_exe/client_services/FieldTextCache.h"

#include <fmt/format.h>

#include <algorithm>

namespace tw {

namespace {

bool IsOneOf(int id, std::initializer_list<int> ids)
{
    return std::find(ids.begin(), ids.end(), id) != ids.end();
}

// "12.500," -> "12.5,"; "12.000," -> "12.,": trailing zeros of the decimals go.
void DropTrailingZeros(std::string& text)
{
    // Without a decimal point the zeros are significant: "100," would shrink to "1,".
    if (text.size() < 2 || text.back() != ',' || text.find('.') == std::string::npos) {
        return;
    }
    text.pop_back();
    while (!text.empty() && text.back() == '0') {
        text.pop_back();
    }
    text += ',';
}

// Reads a double from either of the two field templates that can hold one; a field of another type
// counts as 0.
double DoubleValueOf(const CBaseField* field)
{
    if (auto* d = FieldAs<TWField<double>>(field)) {
        return d->GetValue();
    }
    if (auto* d = FieldAs<TWFieldNoUpdateMaps<double>>(field)) {
        return d->GetValue();
    }
    return 0;
}

} // namespace

CQuoteClient51::CQuoteClient51(CClientManager* manager) : CQuoteClient52(manager)
{
    m_version = "5.1";
    m_stats.ProtocolText = "5.1";
    // Replaces the fundamental defaults that the 6.0 constructor has just set, so it has to run
    // after the base.
    m_fields.SetFundamentalDefaults(tw::GetFundamentalFieldTable(FundamentalFieldTable::V49_51));
    m_fields.SetUpdateDefaults(GetDefaultUpdateFields(DefaultUpdateFields::First));
}

void CQuoteClient51::SetProtocol(std::string_view version)
{
    if (!IsInitialProtocol()) {
        SendLine("E,A valid protocol has already been set for this connection.,");
        return;
    }
    const int index = ProtocolIndex(version);
    if (index >= 0 && index <= ProtocolIndex("5.1")) {
        BuildReplacement(std::make_unique<CQuoteClient51>(m_manager));
        return;
    }
    CQuoteClient52::SetProtocol(version);
}

const CFieldTable& CQuoteClient51::GetUpdateFieldTable() const
{
    return tw::GetUpdateFieldTable(UpdateFieldTable::V51);
}

const CFieldTable& CQuoteClient51::GetFundamentalFieldTable() const
{
    return tw::GetFundamentalFieldTable(FundamentalFieldTable::V49_51);
}

void CQuoteClient51::FormatMarketValue(const CBaseField* field, std::string& text, const sSymbolMarketData& part,
                                       char* buffer, size_t size)
{
    CQuoteClient52::FormatMarketValue(field, text, part, buffer, size);
    if (field == nullptr) {
        return;
    }
    const int id = field->GetId();
    // "09:30:05.123456," becomes "09:30:05.123,"; an empty column or a text already this short is
    // left alone.
    if (IsOneOf(id, {5, 11, 17, 23, 29, 35, 41})) {
        // Hours to milliseconds.
        if (text.size() >= 14) {
            text.resize(12);
            text += ',';
        }
    } else if (IsOneOf(id, {57, 61, 83, 84, 85, 86, 87, 88, 89, 90, 91, 94, 96, 100})) {
        // Derived values are written anew from the double: 1.25 gives "1.250000000", then "1.25,",
        // and 2 loses its point as well and gives "2,". For the rest, a text made only of zeros,
        // points and commas, the empty "," included, becomes "0,".
        if (field->HasValue() && field->IsDerived()) {
            std::string value = fmt::format("{:.9f}", DoubleValueOf(field));
            if (value.find('.') != std::string::npos) {
                while (!value.empty() && value.back() == '0') {
                    value.pop_back();
                }
                if (!value.empty() && value.back() == '.') {
                    value.pop_back();
                }
            }
            text = value + ',';
        } else if (text.find_first_not_of("0.,") == std::string::npos) {
            text = "0,";
        }
    } else if (id == 97) {
        if (field->HasValue() && field == &part.Strike) {
            // The strike's decimals come from a separate field; without it none are shown. A
            // strike of 12.5 with 2 decimals gives "12.50,".
            const int digits = part.StrikeDecimals.HasValue() ? std::min<int>(part.StrikeDecimals.GetValue(), 18) : 0;
            text = fmt::format("{:.{}f},", part.Strike.GetValue(), digits);
        }
    } else if (id == 98) {
        if (field->HasValue() && field == &part.StrikeDecimals) {
            text = fmt::format("{},", static_cast<unsigned>(part.StrikeDecimals.GetValue()));
        }
    } else if (id == 99) {
        if (field->HasValue() && field == &part.ExpirationDate) {
            // The date is one number, year first: 20240119 splits into month 1, day 19 and year
            // 2024, giving "01/19/2024,".
            const uint32_t v = part.ExpirationDate.GetValue();
            text = fmt::format("{:02}/{:02}/{:04},", v / 100 % 100, v % 100, v / 10000);
        }
    } else if (id == 102) {
        std::erase(text, 'v');
    }
}

void CQuoteClient51::FormatFundamentalValue(const CBaseField* field, std::string& text,
                                            const sSymbolFundamentalData& part)
{
    CQuoteClient52::FormatFundamentalValue(field, text, part);
    // Without a value the base's column stands.
    if (field == nullptr || !field->HasValue()) {
        return;
    }
    const int id = field->GetId();
    if (id == 17 || id == 25) {
        DropTrailingZeros(text);
    } else if (id == 26 && field == &part.YearEndClose) {
        const int digits =
            part.YearEndCloseDecimals.HasValue() ? std::min<int>(part.YearEndCloseDecimals.GetValue(), 18) : 0;
        text = fmt::format("{:.{}f},", part.YearEndClose.GetValue(), digits);
    }
}

void CQuoteClient51::PrepareFundamentalTexts(sSymbolData& record, FieldTextEntry& entry)
{
    entry.FundamentalTexts[59] = " ,";
    entry.FundamentalTexts[60] = " ,";
    entry.FundamentalTexts[67] = "0,";
    const auto& naics = record.FundamentalData.Naics;
    entry.FundamentalTexts[65] = naics.HasValue() ? fmt::format("{},", naics.GetValue()) : std::string(",");
    // A virtual call, so on a 4.9 client it also brings the computed trade time up to date.
    PrepareMarketTexts(record, entry);
}

void CQuoteClient51::PrepareMarketTexts(sSymbolData& record, FieldTextEntry& entry)
{
    entry.MarketTexts[110] = "0,";
    const sSymbolMarketData& m = record.MarketData;
    const CFieldSet& updated = m.UpdatedFields;
    const bool lastUpdated = updated.contains(3);
    // A change that has a value while the close is missing or zero leaves column 83 as it was;
    // otherwise a missing percent change blanks it once field 3, 57 or 61 is updated.
    const bool closeMissingOrZero = !m.Close.HasValue() || m.Close.GetValue() == 0;
    if (!m.PercentChange.HasValue() && (lastUpdated || updated.contains(61) || updated.contains(57)) &&
        !(m.Change.HasValue() && closeMissingOrZero)) {
        entry.MarketTexts[83] = " ,";
    }
    // Checked on every call, unlike its neighbours, which wait for an updated field.
    if (!(m.Open.HasValue() && m.LastTrade.Price.HasValue())) {
        entry.MarketTexts[90] = " ,";
    }
    if (!m.Range.HasValue() && lastUpdated) {
        entry.MarketTexts[96] = "0,";
    }
}

void CQuoteClient51::SendErrorLine(std::string_view line)
{
    // Only the view shrinks; the caller's text is untouched. Lines passed directly to SendLine,
    // such as the protocol errors above, keep their comma.
    while (!line.empty() && line.back() == ',') {
        line.remove_suffix(1);
    }
    CQuoteClient52::SendErrorLine(line);
}

} // namespace tw
