// CQuoteClientCurrent: the lines sent to a client: field lines, full
// records, regional and correction lines, and the system lines. The value
// formats and the cached texts the field lines are built from are in
// QuoteClientCurrentMessages.cpp; helpers both files use are in
// QuoteClientCurrentShared.h.
#include "twconnect_exe/client_services/QuoteClientCurrent.h"
#include "twconnect_exe/client_services/QuoteClientCurrentShared.h"

#include "twconnect_exe/client_services/Level1Fanout.h"

#include <fmt/format.h>

#include <algorithm>
#include <cstring>
#include <string>

namespace tw {

namespace {

using quote_client_current::Digits;
using quote_client_current::kColumnCopy;

// Appends to out the texts of the ids of list below count, then the line
// end. The columns are gathered on the stack (they are a few characters
// each) and go to out in one copy, or in pieces of the buffer's size for a
// longer line. A short column is moved as one block while the block fits
// before the room kept for the line end. allHaveText: every id of list is
// below count.
void AppendColumns(std::string& out, const std::string* texts, size_t count, const std::vector<uint16_t>& list,
                   bool allHaveText, std::string_view lineEnd)
{
    char line[CQuoteClientCurrent::kLineBufferSize];
    char* at = line;
    const char* const limit = line + sizeof line - lineEnd.size();
    const char* const blockLimit = limit - kColumnCopy;
    const uint16_t* id = list.data();
    const uint16_t* const ids = id + list.size();
    if (allHaveText && list.size() * kColumnCopy + lineEnd.size() <= sizeof line) {
        // The list's columns fit as blocks while each is short: no bounds to
        // check until a long column turns up.
        for (; id != ids; ++id) {
            const std::string& column = texts[*id];
            const size_t n = column.size();
            if (n > kColumnCopy) {
                break;
            }
            std::memcpy(at, column.data(), kColumnCopy);
            at += n;
        }
    }
    for (; id != ids; ++id) {
        if (*id >= count) {
            continue;
        }
        const std::string& column = texts[*id];
        const size_t n = column.size();
        if (n <= kColumnCopy && at <= blockLimit) {
            std::memcpy(at, column.data(), kColumnCopy);
            at += n;
            continue;
        }
        if (n > static_cast<size_t>(limit - at)) {
            out.append(line, static_cast<size_t>(at - line));
            at = line;
            if (n > static_cast<size_t>(limit - at)) {
                out.append(column);
                continue;
            }
        }
        std::memcpy(at, column.data(), n);
        at += n;
    }
    at = std::copy(lineEnd.begin(), lineEnd.end(), at);
    out.append(line, static_cast<size_t>(at - line));
}

} // namespace

// ---------------------------------------------------------------------------
// Lines

bool CQuoteClientCurrent::ListTouched(const CFieldSet& set, const std::vector<uint16_t>& list) const
{
    if (const sFieldList* known = m_fields.Known(list)) {
        static_assert(CFieldSet::kCapacity == 128);
        const auto& bits = set.Bits();
        return ((bits[0] & known->mask[0]) | (bits[1] & known->mask[1])) != 0;
    }
    for (uint16_t id : list) {
        if (set.contains(id)) {
            return true;
        }
    }
    return false;
}

void CQuoteClientCurrent::AppendFields(const std::string* texts, size_t count, const std::vector<uint16_t>& list)
{
    if (IsCutOff()) {
        return;
    }
    AppendColumns(OwnQueue(), texts, count, list, false, GetLineEnd());
    EndQueuedLine();
}

int CQuoteClientCurrent::SendChangedFields(const CFieldSet& set, const std::string* texts, size_t count,
                                           const std::vector<uint16_t>& list)
{
    if (!ListTouched(set, list)) {
        return 0;
    }
    AppendFields(texts, count, list);
    return 1;
}

int CQuoteClientCurrent::SendFieldLine(FieldTextEntry& entry, const sSymbolData& record, const CFieldSet& set,
                                       char letter, const std::vector<uint16_t>& list)
{
    CLevel1Fanout& cache = Fanout();
    if (!cache.InLine()) {
        FormatStaleTexts(entry, record, list);
        return SendChangedFields(set, entry.MarketTexts.data(), entry.MarketTexts.size(), list);
    }
    const std::string_view lineEnd = GetLineEnd();
    sFieldList* const known = m_fields.Known(list);
    const uint64_t selection = known != nullptr && known->letter == letter
                                   ? SelectionOf(*known)
                                   : cache.SelectionId(GetProtocolVersion(), letter, list, lineEnd);
    // The entry's only user keeps no copy of the line: no other client
    // takes it, and a second line of the same selection for this client
    // during the vendor line (a second kind of watch) is built again from
    // the texts, which are then current, to the same text. The users do not
    // change during a vendor line, so such an entry has no line kept for it.
    const bool keep = entry.Users.size() > 1;
    if (const FieldTextEntry::sBuiltLine* found = keep ? entry.FindBuilt(cache.CurrentLine(), selection) : nullptr) {
        cache.NoteBuilt(record, selection, entry, *found);
        if (found->text.empty()) {
            return 0;
        }
        AppendShared(*found);
        return 1;
    }
    FieldTextEntry::sBuiltLine& built = entry.Built[entry.NextBuilt];
    entry.NextBuilt = static_cast<uint8_t>((entry.NextBuilt + 1) % FieldTextEntry::kBuiltLines);
    built.line = keep ? cache.CurrentLine() : 0;
    built.selection = selection;
    built.text.clear();
    built.place = {};
    if (keep) {
        cache.NoteBuilt(record, selection, entry, built);
    }
    if (!ListTouched(set, list)) {
        return 0;
    }
    FormatStaleTexts(entry, record, list);
    const bool allHaveText = known != nullptr && known->allHaveText;
    if (keep) {
        AppendColumns(built.text, entry.MarketTexts.data(), entry.MarketTexts.size(), list, allHaveText, lineEnd);
        AppendShared(built);
    } else if (!IsCutOff()) {
        AppendColumns(OwnQueue(), entry.MarketTexts.data(), entry.MarketTexts.size(), list, allHaveText, lineEnd);
        EndQueuedLine();
    }
    return 1;
}

void CQuoteClientCurrent::FormatAndSend(sSymbolData& record, char letter)
{
    if (!record.FundamentalData.ChangedFields.empty()) {
        UpdateFundamentalTexts(record, record.FundamentalData.ChangedFields);
    }
    if ((letter == 'U' || letter == 'P') && record.FundamentalData.MessageId.HasValue() && UsesOwnFormats()) {
        // The update or summary line of a record with its fundamentals, the
        // most common line: what UpdateMarketTexts and SendByLetter do for
        // it, with the symbol's texts found once.
        FieldTextEntry& entry = TextsOf(record);
        const CFieldSet& changed = record.MarketData.ChangedFields;
        if (!changed.empty()) {
            // This class prepares nothing and formats on demand: the line's
            // changes only mark their texts stale, once per vendor line.
            const uint64_t line = Fanout().CurrentLine();
            if (changed.IsOf(&record.MarketData)) {
                if (entry.MarketLine != line) {
                    entry.StaleMarket.setAll(changed.Bits(), FieldTextEntry::kMarketTexts);
                    entry.MarketLine = line;
                }
            } else {
                UpdateMarketTextsOf(entry, record, changed);
            }
        }
        SendFieldLine(entry, record, record.MarketData.UpdatedFields, letter,
                      letter == 'U' ? m_fields.UpdateIds() : m_fields.SummaryIds());
        return;
    }
    if (!record.MarketData.ChangedFields.empty()) {
        UpdateMarketTexts(record, record.MarketData.ChangedFields);
    }
    SendByLetter(record, letter);
}

void CQuoteClientCurrent::SendByLetter(sSymbolData& record, char letter)
{
    const bool hasFundamentals = record.FundamentalData.MessageId.HasValue();
    switch (letter) {
    case 'U':
        if (hasFundamentals) {
            SendFieldLine(TextsOf(record), record, record.MarketData.UpdatedFields, 'U', m_fields.UpdateIds());
        }
        break;
    case 'P':
        if (hasFundamentals) {
            SendFieldLine(TextsOf(record), record, record.MarketData.UpdatedFields, 'P', m_fields.SummaryIds());
        } else {
            record.SummaryPending = true;
        }
        break;
    case 'F': {
        FieldTextEntry& e = TextsOf(record);
        FormatStaleFundamentalTexts(e, record, m_fields.FundamentalIds());
        SendChangedFields(record.FundamentalData.UpdatedFields, e.FundamentalTexts.data(), e.FundamentalTexts.size(),
                          m_fields.FundamentalIds());
        if (record.SummaryPending) {
            // Every watcher handling this line sends the deferred summary;
            // the manager clears the mark after the line's fan-out.
            FormatStaleTexts(e, record, m_fields.SummaryIds());
            SendChangedFields(record.MarketData.ValueFields, e.MarketTexts.data(), e.MarketTexts.size(),
                              m_fields.SummaryIds());
        }
        break;
    }
    case 'R':
        if (hasFundamentals) {
            SendRegionals(record, record.MarketData.TouchedRegionals);
        }
        break;
    case 'C':
        SendTradeCorrection(record);
        break;
    case 'I':
        SendCorrectionLine(record, 'I');
        break;
    case 'X':
        SendRemovedTradeLine(record, 'X');
        break;
    default:
        break;
    }
}

int CQuoteClientCurrent::SendFullRecord(sSymbolData* record, bool quiet)
{
    if (record == nullptr) {
        return 0;
    }
    UpdateFundamentalTexts(*record, record->FundamentalData.ValueFields);
    UpdateMarketTexts(*record, record->MarketData.ValueFields);
    if (quiet) {
        return 0;
    }
    FieldTextEntry& e = TextsOf(*record);
    FormatStaleTexts(e, *record, m_fields.SummaryIds());
    FormatStaleFundamentalTexts(e, *record, m_fields.FundamentalIds());
    int lines = SendChangedFields(record->FundamentalData.ValueFields, e.FundamentalTexts.data(),
                                  e.FundamentalTexts.size(), m_fields.FundamentalIds());
    lines += SendChangedFields(record->MarketData.ValueFields, e.MarketTexts.data(), e.MarketTexts.size(),
                               m_fields.SummaryIds());
    return lines;
}

void CQuoteClientCurrent::SendAllRegionals(sSymbolData* record)
{
    if (record == nullptr) {
        return;
    }
    CRegionalRefs all;
    for (const auto& [center, regional] : record->MarketData.Regionals) {
        all.try_emplace(center, regional.get());
    }
    SendRegionals(*record, all);
}

int CQuoteClientCurrent::SendRegionals(const sSymbolData& record, const CRegionalRefs& quotes)
{
    const sSymbolMarketData& m = record.MarketData;
    const int precision = m.DecimalPrecision.HasValue()
                              ? Digits(static_cast<unsigned char>(m.DecimalPrecision.GetValue()))
                              : 0;
    int lines = 0;
    for (const auto& [center, regional] : quotes) {
        if (regional == nullptr || IsCutOff()) {
            continue;
        }
        std::string line = fmt::format("R,{},,", record.KeyData.Symbol);
        auto quote = [&line, precision](const sRegionalQuoteInformation& q) {
            line += q.Price.HasValue() ? fmt::format("{:.{}f},", q.Price.GetValue(), precision) : ",";
            line += q.Size.HasValue() ? fmt::format("{},", static_cast<int32_t>(q.Size.GetValue())) : ",";
            if (q.Time.HasValue()) {
                const CTWTimeSubsecond& t = q.Time.GetValue();
                line += fmt::format("{:02}:{:02}:{:02},", t.Hour, t.Minute, t.Second);
            } else {
                line += ',';
            }
        };
        quote(regional->Bid);
        quote(regional->Ask);
        line += m.FractionDisplayCode.HasValue()
                    ? fmt::format("{},", static_cast<int>(m.FractionDisplayCode.GetValue()))
                    : ",";
        line += m.DecimalPrecision.HasValue() ? fmt::format("{},", static_cast<int>(m.DecimalPrecision.GetValue()))
                                              : ",";
        line += fmt::format("{},", static_cast<unsigned>(center));
        // The market center closes the line without a trailing comma.
        line.pop_back();
        line += GetLineEnd();
        if (line.size() >= kLineBufferSize) {
            continue;
        }
        Append(line, 1);
        ++lines;
    }
    return lines;
}

void CQuoteClientCurrent::SendTradeCorrection(const sSymbolData& record)
{
    SendRemovedTradeLine(record, 'D');
    SendCorrectionLine(record, 'A');
}

namespace {

// "C," symbol, kind, then the columns of a correction record in the market
// formats of the record (its fields carry the market field ids).
std::string CorrectionLine(CQuoteClientCurrent& client, const sSymbolData& record, const CTradeCorrectionData& c,
                           char kind)
{
    std::string line = "C,";
    char buffer[CQuoteClientCurrent::kMarketBufferSize];
    std::string text;
    client.FormatMarketValue(&record.MarketData.Symbol, text, record.MarketData, buffer, sizeof buffer);
    line += text;
    line += kind;
    line += ',';
    const CBaseField* columns[] = {&c.TypeLetter, &c.Date, &c.Time, &c.Price, &c.Size,
                                   &c.TickId, &c.TradeConditions, &c.MarketCenter};
    for (const CBaseField* column : columns) {
        client.FormatMarketValue(column, text, record.MarketData, buffer, sizeof buffer);
        line += text;
    }
    return line;
}

} // namespace

void CQuoteClientCurrent::SendCorrectionLine(const sSymbolData& record, char kind)
{
    SendCorrectionOf(record, record.Correction, kind);
}

void CQuoteClientCurrent::SendRemovedTradeLine(const sSymbolData& record, char kind)
{
    SendCorrectionOf(record, record.RemovedTrade, kind);
}

void CQuoteClientCurrent::SendCorrectionOf(const sSymbolData& record, const CTradeCorrectionData& correction,
                                           char kind)
{
    CLevel1Fanout& fanout = Fanout();
    const std::string_view lineEnd = GetLineEnd();
    const bool removed = &correction == &record.RemovedTrade;
    if (const std::string* made = fanout.FindCorrection(record, GetProtocolVersion(), kind, removed, lineEnd)) {
        if (!made->empty()) {
            Append(*made, 1);
        }
        return;
    }
    std::string line = CorrectionLine(*this, record, correction, kind);
    line += lineEnd;
    if (line.size() >= kLineBufferSize) {
        line.clear(); // not sent
    }
    fanout.NoteCorrection(record, GetProtocolVersion(), kind, removed, lineEnd, line);
    if (!line.empty()) {
        Append(line, 1);
    }
}

void CQuoteClientCurrent::SendPriceLevelChanges(char, sSymbolData&, WatchParams&) {}

void CQuoteClientCurrent::SendOrderChanges(char, sSymbolData&, const WatchParams&) {}

void CQuoteClientCurrent::SendDepthMessage(char, const CDepthMBOrderQuoteInformation&, std::string_view) {}

void CQuoteClientCurrent::SendDepthMessageChecked(char, const CDepthMBPriceQuoteInformation&, std::string_view) {}

// ---------------------------------------------------------------------------
// System lines

void CQuoteClientCurrent::SendNotFound(std::string_view symbol)
{
    ReleaseFieldTexts(symbol);
    SendLine(fmt::format("n,{}", symbol));
}

void CQuoteClientCurrent::SendDepthNotFound(std::string_view) {}

void CQuoteClientCurrent::SendSymbolLimitReached(std::string_view symbol)
{
    ReleaseFieldTexts(symbol);
    SendLine(fmt::format("S,SYMBOL LIMIT REACHED,{}", symbol));
}

void CQuoteClientCurrent::SendSystemPair(std::string_view first, std::string_view second)
{
    SendLine(fmt::format("M,{},{},", first, second));
}

void CQuoteClientCurrent::SendIfPending(std::string_view) {}

void CQuoteClientCurrent::SendIfZuvuOn(std::string_view line)
{
    if (m_zuvuOn) {
        SendLine(line);
    }
}

void CQuoteClientCurrent::SendIfTimestampsOn(std::string_view line)
{
    if (m_timestampsOn) {
        SendLine(line);
    }
}

} // namespace tw
