// CQuoteClientCurrent: the requests' handlers, switches, the field
// selection, protocol switch, the lines built from market data, the cached
// texts and the queueing of lines (the grammar is in Level1Requests.cpp, the
// formats in Level1ValueFormats.cpp, the sending in ClientOutput.cpp).
#include "twconnect_exe/client_services/QuoteClientCurrent.h"

#include "common/EchoText.h"
#include "common/PortOwner.h"
#include "twconnect_exe/client_services/FieldTextCache.h"
#include "twconnect_exe/client_services/ClientManager.h"
#include "twconnect_exe/core/ProtocolValidator.h"
#include "twconnect_exe/core/VendorLine.h"

#include <fmt/format.h>

#include <algorithm>
#include <chrono>
#include <utility>

namespace tw {

namespace {

// At most this much of a client's input is read per round of the event
// loop; the rest waits in the socket for the next round. A client that sends
// a flood of requests is so served a piece at a time, taking turns with the
// other clients and the vendor link instead of holding them up.
constexpr int kMaxReadPerRound = 4096;
// Once the round's request time is spent (CClientManager), a client reads
// this much per round until the next one.
constexpr int kMinReadPerRound = 256;

} // namespace

int32_t CQuoteClientCurrent::NextClientId()
{
    // One counter serves all clients of the process, starting at 1. It is a plain static without a
    // lock, which relies on the UI thread being the only caller.
    static int32_t lastId = 0;
    return ++lastId;
}

// By the end of the body m_fanout is set, to the manager's fan-out or to the object's own, so the
// other methods use it without a null test. Virtual calls made here reach this class's versions,
// not a derived class's, because the derived part does not exist yet.
CQuoteClientCurrent::CQuoteClientCurrent(CClientManager* manager)
    : CTWLStreamSocket(kReceiveBufferSize), m_manager(manager), m_objectId(NextClientId())
{
    SetStats(&m_stats);
    if (m_manager != nullptr) {
        m_fanout = &m_manager->Fanout();
    } else {
        m_ownFanout = std::make_unique<CLevel1Fanout>();
        m_fanout = m_ownFanout.get();
    }
    // The queue has to know the fan-out's shared bytes before a line is queued by reference to
    // them; the destructor clears the queue for the same reason.
    m_output.Queue().SetShared(&m_fanout->SharedBytes());
    if (m_manager != nullptr) {
        m_output.SetFlushList(&m_manager->FlushList(), this);
    }
    m_stats.ClientType = CLIENT_TYPE_LEVEL1;
    m_stats.ClientId = m_objectId;
    m_stats.ProtocolText = "6.2";
    m_log.SetId(m_objectId);
    m_output.SetLogCategories(GetLogCategories());
    // Both default lists are those of 6.2, since a constructor cannot ask the derived class for
    // its tables. A version with other fields has to set them after this constructor has run.
    m_fields.SetFundamentalDefaults(tw::GetFundamentalFieldTable(FundamentalFieldTable::V61_62));
    m_fields.SetUpdateDefaults(GetDefaultUpdateFields(DefaultUpdateFields::Second));
}

// Members are destroyed in reverse order of declaration, so m_ownFanout would go before
// m_registrations and m_output, which both refer to it. Emptying the two here, in the body, keeps
// them from reaching a fan-out that is gone.
CQuoteClientCurrent::~CQuoteClientCurrent()
{
    // The cache never holds a pointer to a destroyed client.
    m_registrations.ReleaseAll();
    // Lets go of the shared bytes while the fan-out (maybe the object's own) is there.
    m_output.Queue().Clear(true);
}

// ---------------------------------------------------------------------------
// Tables of the version

const CFieldTable& CQuoteClientCurrent::GetUpdateFieldTable() const
{
    return tw::GetUpdateFieldTable(UpdateFieldTable::V61_62);
}

const CFieldTable& CQuoteClientCurrent::GetFundamentalFieldTable() const
{
    return tw::GetFundamentalFieldTable(FundamentalFieldTable::V61_62);
}

// ---------------------------------------------------------------------------
// Requests

bool CQuoteClientCurrent::ProcessRequest(std::string_view line)
{
    // An empty line is neither logged nor parsed.
    if (line.empty()) {
        return false;
    }
    m_log.LogText(GetLogCategories().request, LOG_FROM_CLIENT, line);
    return ReadLevel1Request(m_requests, line);
}

bool CQuoteClientCurrent::ProcessSystemCommand(std::string_view line)
{
    return ReadLevel1SystemCommand(m_requests, line);
}

void CQuoteClientCurrent::WatchTradesOnly(std::string_view symbol)
{
    // When the symbol is not taken, neither the manager nor the statistics hear of the request.
    if (!m_requests.TakeWatchedSymbol(symbol)) {
        return;
    }
    if (m_manager) {
        m_manager->WatchTradesOnly(this, symbol, false);
    }
    m_stats.TradesOnly = true;
}

void CQuoteClientCurrent::RefreshSymbol(std::string_view symbol)
{
    if (m_manager) {
        m_manager->RefreshSymbol(this, symbol, false);
    }
}

// ---------------------------------------------------------------------------
// Field names and selection

void CQuoteClientCurrent::SendCurrentUpdateFieldNames()
{
    SendLine("S,CURRENT UPDATE FIELDNAMES," + m_fields.SelectedNames());
}

// Replaces the client's field selection as a whole: one unknown name rejects the list with an
// error line and leaves the old selection in force. On success the same ids feed both the update
// and the summary list, and the answer repeats the selected names.
void CQuoteClientCurrent::SelectUpdateFields(std::string_view list)
{
    sFieldSelectionRequest request = ReadFieldSelection(list, GetUpdateFieldTable());
    if (!request.valid) {
        SendLine(fmt::format("E,{} is not a valid fieldset field.,", EchoText(request.unknownName)));
        return;
    }
    m_fields.SetSelectedNames(std::move(request.selectedNames));
    m_stats.SelectedFieldCodes = std::move(request.codes);
    std::vector<uint16_t>& ids = request.ids;
    // Ids 0, 1 and 2 are taken out wherever the client put them, because each list gets its own
    // fixed start: 0, 2 for updates and 1, 2 for summaries. The order of the others stays. For
    // example, ids 5, 2, 0, 7 give the update list 0, 2, 5, 7 and the summary list 1, 2, 5, 7.
    std::erase_if(ids, [](uint16_t id) { return id == 0 || id == 1 || id == 2; });
    std::vector<uint16_t> update = {0, 2};
    update.insert(update.end(), ids.begin(), ids.end());
    m_fields.SetUpdateFields(std::move(update));
    std::vector<uint16_t> summary = {1, 2};
    summary.insert(summary.end(), ids.begin(), ids.end());
    m_fields.SetSummaryFields(std::move(summary));
    // Comes after SetSelectedNames, since the answer is read back from m_fields.
    SendCurrentUpdateFieldNames();
}

void CQuoteClientCurrent::SendErrorLine(std::string_view line)
{
    SendLine(line);
}

// ---------------------------------------------------------------------------
// Watches list and protocol switch

int CQuoteClientCurrent::ProtocolIndex(std::string_view version)
{
    // The text must match an entry exactly. The result is the index stored in the entry, which
    // callers compare to tell older versions from newer ones.
    for (const sProtocolVersion& v : ProtocolVersionTable) {
        if (v.text == version) {
            return v.index;
        }
    }
    return -1;
}

// Last step of the version classes' chain: CQuoteClient61 passes on only texts it does not serve
// itself, so a listed version that arrives here gets the current class. The switch works only
// while the connection still speaks the initial 4.9, so a second one is answered with an error.
void CQuoteClientCurrent::SetProtocol(std::string_view version)
{
    if (!IsInitialProtocol()) {
        SendLine("E,A valid protocol has already been set for this connection.,");
        return;
    }
    if (ProtocolIndex(version) >= 0) {
        BuildReplacement(std::make_unique<CQuoteClientCurrent>(m_manager));
        return;
    }
    SendLine(fmt::format("E,{} is not a valid protocol.,", EchoText(version)));
}

// The registrations move first, so the symbols' cached texts stay registered while the connection
// changes objects. The answer is queued on the replacement and so carries the new version and its
// field names, though no socket is attached to it yet. With release() the ownership passes to the
// manager.
void CQuoteClientCurrent::BuildReplacement(std::unique_ptr<CQuoteClientCurrent> replacement)
{
    m_registrations.MoveTo(replacement->m_registrations);
    replacement->SendCurrentProtocol();
    if (m_manager) {
        m_manager->ReplaceClient(GetSocketHandle(), replacement.release());
    }
}

void CQuoteClientCurrent::SendCurrentProtocol()
{
    m_stats.ProtocolText = std::string(GetProtocolVersion());
    SendLine(fmt::format("S,CURRENT PROTOCOL,{},", GetProtocolVersion()));
    SendCurrentUpdateFieldNames();
}

// Moves a live connection from the old object to this one in steps that depend on their order:
// requests and statistics, then the socket, then the queued output and the input.
void CQuoteClientCurrent::TakeOver(CQuoteClientCurrent& old)
{
    m_requests.TakeOver(old.m_requests);
    m_stats = old.m_stats;
    // The copy above brought the old version's text along, so it is set again.
    m_stats.ProtocolText = std::string(GetProtocolVersion());

    // Saved before the socket is attached and put back afterwards, so that the connection keeps
    // its original connect time whatever attaching does to the statistics.
    const COleDateTime connected = m_stats.ConnectTime;
    // The mux is read while the old object still holds the socket, because Detach gives the handle
    // away.
    CClientMux* mux = old.GetMux();
    const SOCKET handle = old.Detach();
    if (handle != INVALID_SOCKET) {
        AttachToMux(handle, mux);
    }
    m_stats.ConnectTime = connected;

    m_output.TakeOver(old.m_output);

    TakeOverInput(old);
}

void CQuoteClientCurrent::AddStats(const CQuoteClientCurrent& other)
{
    m_stats.BytesSent.Add(static_cast<uint32_t>(other.m_stats.BytesSent.Value));
    m_stats.BytesReceived.Add(static_cast<uint32_t>(other.m_stats.BytesReceived.Value));
}

void CQuoteClientCurrent::IdentifyPeer()
{
    m_stats.ClientName = GetPeerOwnerName(GetSocketHandle());
}

// ---------------------------------------------------------------------------
// Lines

bool CQuoteClientCurrent::ListTouched(const CFieldSet& set, const std::vector<uint16_t>& list) const
{
    // A list m_fields knows has a ready bit mask, so two ANDs answer for all 128 possible ids
    // instead of a look-up per id. The assertion guards the two-word form: a larger set would need
    // more words here. Other lists are searched id by id.
    if (const CClientFieldSelection::sFieldList* known = m_fields.Known(list)) {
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

// Writes the columns straight into the client's own queue, with no string in between; EndLine then
// closes the line. A client that is cut off gets nothing.
void CQuoteClientCurrent::AppendFields(const std::string* texts, size_t count, const std::vector<uint16_t>& list)
{
    if (IsCutOff()) {
        return;
    }
    level1_formats::AppendColumns(m_output.Own(), texts, count, list, false, GetLineEnd());
    m_output.EndLine();
}

// The set only decides whether a line is sent; the line itself carries every column of the list.
// With field 5 changed and the list 0, 2, 5, 7, all four columns go out. The result counts the
// line even when AppendFields drops it for a client that is cut off.
int CQuoteClientCurrent::SendChangedFields(const CFieldSet& set, const std::string* texts, size_t count,
                                           const std::vector<uint16_t>& list)
{
    if (!ListTouched(set, list)) {
        return 0;
    }
    AppendFields(texts, count, list);
    return 1;
}

// Queues one update or summary line, building it at most once per vendor line for clients of the
// same version, selection and line end when the entry has several users. It first looks for a line
// already built, else takes a slot in the entry, formats the stale texts the list needs and joins
// them.
int CQuoteClientCurrent::SendFieldLine(FieldTextEntry& entry, const sSymbolData& record, const CFieldSet& set,
                                       char letter, const std::vector<uint16_t>& list)
{
    CLevel1Fanout& cache = Fanout();
    // Outside a vendor line there is no line number to file a shared text under, so the line is
    // built for this client alone.
    if (!cache.InLine()) {
        FormatStaleTexts(entry, record, list);
        return SendChangedFields(set, entry.MarketTexts.data(), entry.MarketTexts.size(), list);
    }
    const std::string_view lineEnd = GetLineEnd();
    CClientFieldSelection::sFieldList* const known = m_fields.Known(list);
    // The number stored with a list holds only for the list's own letter; for another letter, or a
    // list m_fields does not know, the fan-out looks the number up.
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
        // An empty text is a result too: an earlier client of this selection found that the vendor
        // line touched none of its fields.
        if (found->text.empty()) {
            return 0;
        }
        m_output.AppendShared(found->text, found->place);
        return 1;
    }
    const uint8_t slot = entry.SlotFor(cache.CurrentLine());
    FieldTextEntry::sBuiltLine& built = entry.Built[slot];
    // The slots are used in turn: after the last one, kBuiltLines - 1, the next is 0 again.
    entry.NextBuilt = static_cast<uint8_t>((slot + 1) % FieldTextEntry::kBuiltLines);
    built.line = keep ? cache.CurrentLine() : 0;
    built.selection = selection;
    // The slot still holds an older line. Clearing it before the test below makes the empty text
    // stand for "nothing to send" when the method returns early.
    built.text.clear();
    built.place = {};
    if (keep) {
        // Noted ahead of the ListTouched test, so that a line with nothing to send is noted as
        // well and later watchers need not test it again.
        cache.NoteBuilt(record, selection, entry, built);
    }
    if (!ListTouched(set, list)) {
        return 0;
    }
    FormatStaleTexts(entry, record, list);
    const bool allHaveText = known != nullptr && known->allHaveText;
    // A kept line is built even if this client is cut off, because other clients may take it. A
    // lone user's line goes directly into its own queue and is skipped when that client is cut
    // off.
    if (keep) {
        level1_formats::AppendColumns(built.text, entry.MarketTexts.data(), entry.MarketTexts.size(), list, allHaveText, lineEnd);
        m_output.AppendShared(built.text, built.place);
    } else if (!IsCutOff()) {
        level1_formats::AppendColumns(m_output.Own(), entry.MarketTexts.data(), entry.MarketTexts.size(), list, allHaveText, lineEnd);
        m_output.EndLine();
    }
    return 1;
}

void CQuoteClientCurrent::FormatAndSend(sSymbolData& record, char letter)
{
    // Fundamental texts are refreshed for every letter, before the short way below is chosen, so a
    // change to them is not lost on an update line.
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
                // Only the first client of the version marks the texts in a vendor line. Marking
                // them again for the next client would make texts already formatted for this line
                // stale once more.
                if (entry.MarketLine != line) {
                    entry.StaleMarket.setAll(changed.Bits(), FieldTextEntry::kMarketTexts);
                    entry.MarketLine = line;
                }
            } else {
                UpdateMarketTextsOf(entry, record, changed);
            }
        }
        // ChangedFields made the texts stale above, while UpdatedFields decides whether this
        // client's line is sent.
        SendFieldLine(entry, record, record.MarketData.UpdatedFields, letter,
                      letter == 'U' ? m_fields.UpdateIds() : m_fields.SummaryIds());
        return;
    }
    // The longer way, for other letters, records without fundamentals and derived version classes:
    // UpdateMarketTexts is virtual and may prepare columns first.
    if (!record.MarketData.ChangedFields.empty()) {
        UpdateMarketTexts(record, record.MarketData.ChangedFields);
    }
    SendByLetter(record, letter);
}

void CQuoteClientCurrent::SendByLetter(sSymbolData& record, char letter)
{
    const bool hasFundamentals = record.FundamentalData.MessageId.HasValue();
    // Updates and regionals that arrive before the symbol's fundamentals are dropped, while a
    // summary is only put off until the 'F' line. Letters without a case queue nothing.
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
            // Tests ValueFields, not UpdatedFields: the put-off summary shows the record's whole
            // state, and the 'F' line at hand need not have touched a market field.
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
    // Passing ValueFields instead of ChangedFields makes both calls format at once and leaves the
    // entry's line numbers alone, so a vendor line's own changes are still taken up afterwards.
    // This happens for a quiet call too.
    UpdateFundamentalTexts(*record, record->FundamentalData.ValueFields);
    UpdateMarketTexts(*record, record->MarketData.ValueFields);
    if (quiet) {
        return 0;
    }
    FieldTextEntry& e = TextsOf(*record);
    FormatStaleTexts(e, *record, m_fields.SummaryIds());
    FormatStaleFundamentalTexts(e, *record, m_fields.FundamentalIds());
    // The fundamental line goes before the summary. The result is 0 to 2, as each line is queued
    // only if one of its selected fields holds a value.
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
    // Collects pointers to the record's regionals, not copies, so the set is good only while the
    // record keeps them.
    CRegionalRefs all;
    for (const auto& [center, regional] : record->MarketData.Regionals) {
        all.try_emplace(center, regional.get());
    }
    SendRegionals(*record, all);
}

int CQuoteClientCurrent::SendRegionals(const sSymbolData& record, const CRegionalRefs& quotes)
{
    int lines = 0;
    for (const auto& [center, regional] : quotes) {
        // The bound is tested for each center, because a line appended in this loop may itself cut
        // the client off.
        if (regional == nullptr || IsCutOff()) {
            continue;
        }
        const std::string line = level1_formats::RegionalLine(record, center, *regional, GetLineEnd());
        if (!line.empty()) {
            m_output.Append(line, 1);
            ++lines;
        }
    }
    return lines;
}

void CQuoteClientCurrent::SendTradeCorrection(const sSymbolData& record)
{
    // The removed trade goes out as 'D' before its corrected form as 'A'. Both calls are virtual,
    // so a version can change or silence either line.
    SendRemovedTradeLine(record, 'D');
    SendCorrectionLine(record, 'A');
}

void CQuoteClientCurrent::SendCorrectionLine(const sSymbolData& record, char kind)
{
    SendCorrectionOf(record, record.Correction, kind);
}

void CQuoteClientCurrent::SendRemovedTradeLine(const sSymbolData& record, char kind)
{
    SendCorrectionOf(record, record.RemovedTrade, kind);
}

// Serves both kinds of correction through the fan-out's store: a line made by an earlier client of
// the same version, kind and line end is queued again, else it is formatted here and noted.
void CQuoteClientCurrent::SendCorrectionOf(const sSymbolData& record, const CTradeCorrectionData& correction,
                                           char kind)
{
    CLevel1Fanout& fanout = Fanout();
    const std::string_view lineEnd = GetLineEnd();
    // Tells the two sources apart by address, not content, so callers must pass the record's own
    // member and not a copy.
    const bool removed = &correction == &record.RemovedTrade;
    if (const std::string* made = fanout.FindCorrection(record, GetProtocolVersion(), kind, removed, lineEnd)) {
        // An empty stored text means the line was found too long, so it is skipped without
        // formatting it again.
        if (!made->empty()) {
            m_output.Append(*made, 1);
        }
        return;
    }
    std::string line = level1_formats::CorrectionLine(*this, record, correction, kind);
    line += lineEnd;
    // The line end counts towards the limit: the longest line sent has kLineBufferSize - 1 bytes
    // with it.
    if (line.size() >= level1_formats::kLineBufferSize) {
        line.clear(); // not sent
    }
    fanout.NoteCorrection(record, GetProtocolVersion(), kind, removed, lineEnd, line);
    if (!line.empty()) {
        m_output.Append(line, 1);
    }
}

// The depth functions do nothing in this class; they are virtual for the Level 2 classes derived
// from it.
void CQuoteClientCurrent::SendPriceLevelChanges(char, sSymbolData&, WatchParams&) {}

void CQuoteClientCurrent::SendOrderChanges(char, sSymbolData&, const WatchParams&) {}

void CQuoteClientCurrent::SendDepthMessage(char, const CDepthMBOrderQuoteInformation&, std::string_view) {}

void CQuoteClientCurrent::SendDepthMessageChecked(char, const CDepthMBPriceQuoteInformation&, std::string_view) {}

// ---------------------------------------------------------------------------
// System lines

void CQuoteClientCurrent::SendNotFound(std::string_view symbol)
{
    // The symbol is not being watched, so its registration in the text cache is given up before
    // the client is told.
    m_registrations.Release(symbol);
    SendLine(fmt::format("n,{}", symbol));
}

void CQuoteClientCurrent::SendDepthNotFound(std::string_view) {}

void CQuoteClientCurrent::SendSymbolLimitReached(std::string_view symbol)
{
    m_registrations.Release(symbol);
    SendLine(fmt::format("S,SYMBOL LIMIT REACHED,{}", symbol));
}

void CQuoteClientCurrent::SendSystemPair(std::string_view first, std::string_view second)
{
    SendLine(fmt::format("M,{},{},", first, second));
}

// ---------------------------------------------------------------------------
// Value formats (the current version's)

std::string CQuoteClientCurrent::FormatTime(const CTWTimeSubsecond& time) const
{
    return level1_formats::FormatTime(time);
}

std::string CQuoteClientCurrent::FormatDate(const CTWDate& date) const
{
    return level1_formats::FormatDate(date);
}

void CQuoteClientCurrent::FormatMarketValue(const CBaseField* field, std::string& text, const sSymbolMarketData& part,
                                            char* buffer, size_t size)
{
    level1_formats::FormatMarketValue(*this, field, text, part, buffer, size);
}

void CQuoteClientCurrent::FormatFundamentalValue(const CBaseField* field, std::string& text,
                                                 const sSymbolFundamentalData& part)
{
    level1_formats::FormatFundamentalValue(field, text, part);
}

// ---------------------------------------------------------------------------
// Cached texts

FieldTextEntry& CQuoteClientCurrent::TextsOf(const sSymbolData& record)
{
    CLevel1Fanout& fanout = Fanout();
    if (FieldTextEntry* noted = m_registrations.Noted(record, fanout.Texts())) {
        noted->UseRecord(record.Serial);
        return *noted;
    }
    FieldTextEntry* entry = fanout.FindTexts(record, GetProtocolVersion());
    if (entry == nullptr) {
        // Normally registered by the watch request; a client that is not
        // (a carried-over watch) still gets correct texts.
        m_registrations.Register(record.KeyData.Symbol);
        // Used below without a null test: this relies on Register having made an entry for exactly
        // this symbol and version.
        entry = fanout.Texts().Find(record.KeyData.Symbol, GetProtocolVersion());
    }
    entry->UseRecord(record.Serial);
    // Lets the next call for the same record end at the first test.
    m_registrations.Note(record, fanout.Texts(), *entry);
    return *entry;
}

void CQuoteClientCurrent::PrepareMarketTexts(sSymbolData&, FieldTextEntry&) {}

void CQuoteClientCurrent::PrepareFundamentalTexts(sSymbolData&, FieldTextEntry&) {}

void CQuoteClientCurrent::UpdateFundamentalTexts(sSymbolData& record, const CFieldSet& fields)
{
    FieldTextEntry& entry = TextsOf(record);
    // Compares addresses: only the record's own ChangedFields stands for the vendor line. An equal
    // set held elsewhere would be formatted at once, without the once-per-line mark.
    const bool perLine = &fields == &record.FundamentalData.ChangedFields;
    const uint64_t line = Fanout().CurrentLine();
    if (perLine && entry.FundamentalLine == line) {
        return; // another client of this version formatted this line already
    }
    PrepareFundamentalTexts(record, entry);
    // Formatting is put off only for a vendor line's changes in a version that formats on demand;
    // otherwise the texts are written now.
    level1_formats::RefreshFundamentalTexts(*this, entry, record.FundamentalData, fields, perLine && FormatsOnDemand());
    if (perLine) {
        entry.FundamentalLine = line;
    }
}

void CQuoteClientCurrent::UpdateMarketTexts(sSymbolData& record, const CFieldSet& fields)
{
    UpdateMarketTextsOf(TextsOf(record), record, fields);
}

void CQuoteClientCurrent::UpdateMarketTextsOf(FieldTextEntry& entry, sSymbolData& record, const CFieldSet& fields)
{
    // Works as for the fundamentals, but with a line number of its own, so that finishing one part
    // in a vendor line does not make the other look finished.
    const bool perLine = &fields == &record.MarketData.ChangedFields;
    const uint64_t line = Fanout().CurrentLine();
    if (perLine && entry.MarketLine == line) {
        return;
    }
    PrepareMarketTexts(record, entry);
    level1_formats::RefreshMarketTexts(*this, entry, record.MarketData, fields, perLine && FormatsOnDemand());
    if (perLine) {
        entry.MarketLine = line;
    }
}

void CQuoteClientCurrent::FormatStaleTexts(FieldTextEntry& entry, const sSymbolData& record,
                                           const std::vector<uint16_t>& list)
{
    // The mask spares a walk over the list's ids; without one, the formatter has only the list to
    // go by.
    const CClientFieldSelection::sFieldList* known = m_fields.Known(list);
    level1_formats::FormatStaleMarketTexts(*this, UsesOwnFormats(), entry, record.MarketData, list,
                                           known != nullptr ? &known->mask : nullptr);
}

void CQuoteClientCurrent::FormatStaleFundamentalTexts(FieldTextEntry& entry, const sSymbolData& record,
                                                      const std::vector<uint16_t>& list)
{
    level1_formats::FormatStaleFundamentalTexts(*this, entry, record.FundamentalData, list);
}

uint64_t CQuoteClientCurrent::MakeSelection(CClientFieldSelection::sFieldList& list)
{
    // The number covers version, letter, ids and line end, so clients share it only when their
    // lines would have the same bytes. It is stored in the list, and SelectionOf asks again only
    // while it is 0.
    list.selection = Fanout().SelectionId(GetProtocolVersion(), list.letter, list.ids, GetLineEnd());
    return list.selection;
}

// ---------------------------------------------------------------------------
// Send queue

void CQuoteClientCurrent::SendLine(std::string_view text)
{
    // After the cut-off no more text is queued, so the queue of a client that has stopped reading
    // cannot grow again.
    if (IsCutOff()) {
        return;
    }
    std::string& queue = m_output.Own();
    queue.append(text);
    queue.append(GetLineEnd());
    m_output.EndLine();
}

// Serves a watcher whose selection differs from the ready line. Take three watchers of one
// selection: the first builds the line and leaves none ready, the second finds it by look-up and
// notes it, and the third queues it in OnWatchedFieldLine without a look-up.
void CQuoteClientCurrent::ServeAndNoteReady(sSymbolData& record, char letter, CReadyLine& ready)
{
    const uint64_t selection = SelectionOf(m_fields.*ready.m_list);
    const FieldTextEntry::sBuiltLine* built = m_fanout->FindBuilt(record, selection);
    if (built != nullptr) {
        if (ready.m_sendAtOnce) {
            m_output.SendShared(*this, built->text, built->place);
        } else {
            m_output.AppendShared(built->text, built->place);
        }
        ready.m_selection = selection;
        ready.m_text = built->text;
        ready.m_place = &built->place;
        return;
    }
    // The line this client builds is looked up by the next watcher of its
    // selection, if there is one (a lone watcher pays no look-up).
    FormatAndSend(record, letter);
    // Also drops a ready line of another selection, so the next watcher comes through here again.
    ready.m_selection = CReadyLine::kNone;
    ready.m_text = {};
    ready.m_place = nullptr;
}

int CQuoteClientCurrent::Receive(void* data, int length, int flags)
{
    // The limit caps the caller's length and never raises it: a call for 1000 bytes may read 1000
    // while the round has time left, but 256 once it is spent. Without a manager the larger limit
    // holds.
    const int most = m_manager != nullptr && m_manager->RequestBudget().Spent() ? kMinReadPerRound : kMaxReadPerRound;
    return CTWLStreamSocket::Receive(data, std::min(length, most), flags);
}

void CQuoteClientCurrent::OnReceive(int error)
{
    // The manager files a closed client and deletes it only later, so the
    // object outlives the requests it serves here.
    const auto start = std::chrono::steady_clock::now();
    // The watches of one batch of requests reach the server in one send.
    CQuoteServer* link = m_manager != nullptr ? m_manager->GetLink() : nullptr;
    if (link != nullptr) {
        link->HoldSymbolCommands();
    }
    CTWLStreamSocket::OnReceive(error);
    if (link != nullptr) {
        link->ReleaseSymbolCommands();
    }
    if (m_manager != nullptr) {
        // Taken after the release, so the time spent sending the held commands counts towards the
        // round as well.
        m_manager->RequestBudget().Count(std::chrono::steady_clock::now() - start);
    }
}

void CQuoteClientCurrent::OnSend(int error)
{
    // On an error the queue is left as it is.
    if (error == 0) {
        m_output.OnSendable();
    }
}

bool CQuoteClientCurrent::ReleaseBuffers()
{
    // Called on its own line so that it runs in every case; inside the || below it would be
    // skipped whenever the receive buffer is still large.
    const bool queueHeld = m_output.Release();
    const bool held = m_bufferSize > 1 || queueHeld;
    // One byte stays allocated, so m_buffer is not null afterwards, and a size of 1 marks the
    // buffer as released: a second call returns true only if the queue had storage again.
    m_buffer.reset(new char[1]);
    m_buffer[0] = '\0';
    m_bufferSize = 1;
    m_bytesHeld = 0;
    if (GetSocketHandle() != INVALID_SOCKET) {
        // The connection is over: no notification may reach the manager.
        m_mux = nullptr;
        Close();
    }
    return held;
}

} // namespace tw
