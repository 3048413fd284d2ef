// Request lines, reply rows, the end of a reply and headlines.
#include "time_and_sales/engine/TNSHistoryEngine.h"

#include "time_and_sales/engine/TNSFields.h"

#include "client_framework/HistoryDateTime.h"
#include "client_framework/HistoryFields.h"
#include "client_framework/HistoryLevel1.h"
#include "client_framework/HistoryRequestLines.h"
#include "common/TextUtil.h"
#include "time_and_sales/engine/TradeConditions.h"

#include <fmt/printf.h>
#include <spdlog/spdlog.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>

namespace tw {

CTNSHistoryEngine::CTNSHistoryEngine(CTNSHistRequest& store, sTNSNameSources names, SettingsReader settings,
                                     ChannelSender send, size_t pendingLimit)
    : CHistoryLiveStep(store, "Time and sales", pendingLimit), m_store(store), m_names(std::move(names)),
      m_settings(std::move(settings)), m_send(std::move(send))
{
}

// The lock is held for the whole build, so the kind, the filter times and whatever else goes into
// the line belong to one request.
std::string CTNSHistoryEngine::BuildHistoryRequest(CTNSHistRequest& store, const sTNSRequestSettings& settings)
{
    std::lock_guard lock(store.Lock());
    const int kind = store.requestKind;
    // Tick kinds read the Tick entry of the filter list, interval kinds the Minute entry.
    const size_t entry = kind <= 2 ? 0 : 1;
    const bool checked = entry < settings.filterChecked.size() && settings.filterChecked[entry] == "true";
    const std::string filter = HistoryFilterPart(checked, store.beginFilterTime, store.endFilterTime);
    return FormatHistoryRequest(store, kind, filter, settings.labelAtBeginning ? 1 : 0);
}

// The reference returned is to a slot or to m_uncached, and its text lasts only until a later Get
// reuses that place. A caller that needs several names at once takes them from different caches.
template <typename Make>
sKeptText& CTNSHistoryEngine::CRawNames::Get(std::string_view raw, Make&& make)
{
    if (sKeptText* kept = Find(raw)) {
        return *kept;
    }
    bool complete = false;
    // More than eight bytes do not fit the key, so such a text is made again on every call and
    // nothing is kept for it.
    if (raw.size() > sizeof(uint64_t)) {
        m_uncached.text = make(raw, complete);
        m_uncached.generation = 0;
        return m_uncached;
    }
    const uint64_t key = KeyOf(raw);
    const auto length = static_cast<uint8_t>(raw.size());
    sSlot& slot = SlotOf(key, length);
    std::string name = make(raw, complete);
    // An incomplete name goes to m_uncached and leaves the slot's present name usable. A complete
    // one overwrites whatever the slot held: there is no search for a second place.
    sKeptText& kept = complete ? slot.name : m_uncached;
    kept.text = std::move(name);
    kept.generation = 0;
    if (complete) {
        slot.key = key;
        slot.length = length;
        slot.used = true;
    }
    return kept;
}

void CTNSHistoryEngine::CRawNames::Clear()
{
    // Dropping the used flags is enough, since Find checks them before it trusts a key; the old
    // strings stay until their slots are filled again.
    for (sSlot& slot : m_slots) {
        slot.used = false;
    }
}

bool CTNSHistoryEngine::SendHistoryRequest()
{
    // Names are looked up afresh for each load.
    m_marketNames.Clear();
    m_conditionNames.Clear();
    m_basisTexts.Clear();
    // Without a settings reader the defaults apply: an empty filter list, so no time filter is
    // checked, and bars labelled at their beginning.
    const std::string line = BuildHistoryRequest(m_store, m_settings ? m_settings() : sTNSRequestSettings{});
    if (line.empty()) {
        // The reply is opened all the same: what was queued belongs to nothing now.
        BeginReply();
        spdlog::warn("Time and sales: request kind {} does not exist; nothing sent", m_store.requestKind);
        return false;
    }
    int kind = 0;
    {
        std::lock_guard lock(m_store.Lock());
        kind = m_store.requestKind;
    }
    // A missing sender answers false, just like a send that failed. The block above has released
    // the store's lock before this call.
    return OpenReply(line, kind, [this](const std::string& text) { return m_send && m_send(TNSChannel::kLookup, text); });
}

void CTNSHistoryEngine::StoreReplyRow(const Fields& f)
{
    if (f[1].starts_with('!') || f[0].empty()) {
        return;
    }
    const char digit = f[0].back();
    // The kind is read from the row itself, not from the store: a first field ending in 7 is kind
    // 7, and one ending in anything but a digit is read as kind 0, a tick row.
    const int kind = digit >= '0' && digit <= '9' ? digit - '0' : 0;
    // The row readers index fields without further checks, up to f[13] for ticks and f[8] for
    // bars, so the counts of 14 and 9 must hold here.
    if (f.size() < (kind <= 2 ? kTickRowFields : kBarRowFields)) {
        return;
    }
    if (kind <= 2) {
        StoreTickRow(f, kind);
    } else {
        StoreBarRow(f, kind);
    }
}

bool CTNSHistoryEngine::NoteReplyRowUnlocked(std::string_view price, int kind)
{
    // Code 0 stands for a format not yet known. The price passed in is field 3 of the row: the
    // last price of a tick, the high of a bar.
    if (m_store.displayCode == 0) {
        m_store.displayCode = DisplayCodeOfPrice(price);
    }
    // Kinds 0-5 can only switch news on; without the news column they leave it as it was. Kinds
    // 6-9 switch it off.
    if (kind <= 5 && m_store.newsColumn) {
        m_store.news = true;
    } else if (kind == 6 || kind == 7 || kind == 8 || kind == 9) {
        m_store.news = false;
    }
    return m_store.extendedTrades;
}

void CTNSHistoryEngine::StoreTickRow(const Fields& f, int kind)
{
    // The row is read before the lock is taken; whether an extended-hours
    // basis is shown is known only under it, so such a row is read as well.
    const char basis = f[9].empty() ? '\0' : f[9][0];
    const bool regular = basis == 'C' || basis == 'S';
    const bool extendedHours = basis == 'E' || basis == 'O';
    // Every field a tick row sets is written; the others stay as a new
    // record has them, as no row writes them.
    sTICK& record = m_row;
    sKeptText* market = nullptr;
    sKeptText* conditions = nullptr;
    sKeptText* basisText = nullptr;
    if (regular || extendedHours) {
        record.time = ParseReplyStamp(f[2], true, &record.microseconds);
        if (record.time.IsValid()) {
            record.last = PriceField(f[3]);
            record.lastSize = U32Field(f[4]);
            record.volume = U64Field(f[5]);
            record.bid = PriceField(f[6]);
            record.ask = PriceField(f[7]);
            record.tickId = U32Field(f[8]);
            // A tick row carries no bid or ask size, so both are set to the no-value mark on every
            // row.
            record.bidSize = CTNSHistRequest::kNoValue32;
            record.askSize = CTNSHistRequest::kNoValue32;
            record.aggressor = static_cast<uint8_t>(AtoiText(f[12]));
            record.dayCode = static_cast<uint8_t>(AtoiText(f[13]));
            // Each text comes from its own cache, so the three references cannot overwrite one
            // another. A non-null market also tells the code below that the row was read and its
            // time is valid.
            market = &MarketText(f[10]);
            conditions = &ConditionsText(f[11]);
            basisText = &BasisText(f[9].substr(0, 1));
        }
    }
    std::lock_guard lock(m_store.Lock());
    // Noted even for a row that is not stored, such as one with an unknown basis or a bad time.
    const bool extended = NoteReplyRowUnlocked(f[3], kind);
    if (market != nullptr && (regular || extended)) {
        m_store.AddRecordUnlocked(record, *market, *conditions, *basisText);
    }
}

void CTNSHistoryEngine::StoreBarRow(const Fields& f, int kind)
{
    // A record of its own, not m_row: bar fields such as high and low written there would stay in
    // later tick rows, which do not reset them.
    sTICK record;
    const bool bars = kind <= 5;
    record.time = ParseReplyStamp(f[2], bars, nullptr);
    if (record.time.IsValid()) {
        record.high = PriceField(f[3]);
        record.low = PriceField(f[4]);
        record.open = PriceField(f[5]);
        record.close = PriceField(f[6]);
        record.volume = U64Field(f[7]);
        // Field 8 is the last size for kinds 3-5 and the open interest for kinds 6-9.
        if (bars) {
            record.lastSize = U32Field(f[8]);
        } else {
            record.openInterest = U32Field(f[8]);
            // These two kinds keep the day of the month as day code, 255 when the date cannot be
            // split.
            if (kind == 6 || kind == 7) {
                sDateParts parts;
                record.dayCode = SplitDateTime(record.time, parts) ? static_cast<uint8_t>(parts.day) : 255;
            }
        }
    }
    std::lock_guard lock(m_store.Lock());
    NoteReplyRowUnlocked(f[3], kind);
    if (record.time.IsValid()) {
        m_store.AddRecordUnlocked(record);
    }
}

sKeptText& CTNSHistoryEngine::ConditionsText(std::string_view hex)
{
    return m_conditionNames.Get(hex, [this](std::string_view raw, bool& complete) {
        complete = true;
        if (!m_names.condition) {
            return std::string();
        }
        return TradeConditionNames(raw, [this, &complete](int code) {
            std::string name = m_names.condition(code);
            // One unnamed code makes the whole text incomplete, and later named codes cannot undo
            // that: with codes 1 and 2 and only 2 named, the text is used for this row but made
            // again for the next.
            complete = complete && !name.empty();
            return name;
        });
    });
}

sKeptText& CTNSHistoryEngine::MarketText(std::string_view id)
{
    return m_marketNames.Get(id, [this](std::string_view raw, bool& complete) {
        std::string name = m_names.market ? m_names.market(AtoiText(raw)) : std::string();
        // An empty name is final only when there is no source to ask; otherwise the market is
        // asked for again next time.
        complete = !name.empty() || !m_names.market;
        return name;
    });
}

sKeptText& CTNSHistoryEngine::BasisText(std::string_view basis)
{
    return m_basisTexts.Get(basis, [](std::string_view raw, bool& complete) {
        complete = true;
        return std::string(raw);
    });
}

bool CTNSHistoryEngine::QueuedLineIsNew(const Fields& fields, const sTICK& newest)
{
    // Field 2 is compared with the newest record's volume, and an equal value counts as already in
    // the reply: after 1000, a line with 1000 is dropped and one with 1001 is kept.
    return fields.size() >= 3 && U64Field(fields[2]) != CTNSHistRequest::kNoValue64 &&
           U64Field(fields[2]) > newest.volume;
}

void CTNSHistoryEngine::OnReplyEnded(const sTICK& newest)
{
    bool news = false;
    std::string symbol;
    {
        // Both values are copied so that the sender is called without the lock.
        std::lock_guard lock(m_store.Lock());
        news = m_store.news;
        symbol = m_store.symbol;
    }
    if (!m_send) {
        return;
    }
    if (news) {
        sTICK oldest;
        // Records are stored oldest first, so index 0 and newest give the date range of the
        // headline request.
        m_store.GetRecord(0, oldest);
        m_send(TNSChannel::kLookup, fmt::sprintf("NHL,,%s,t,,%s-%s\r\n", symbol, oldest.time.Format("%Y%m%d"),
                                                 newest.time.Format("%Y%m%d")));
        m_send(TNSChannel::kLevel1, "S,NEWSON\r\n");
    } else {
        m_send(TNSChannel::kLevel1, "S,NEWSOFF\r\n");
    }
}

void CTNSHistoryEngine::AddHeadline(std::string_view raw)
{
    std::vector<std::string_view> f;
    SplitViews(StripLineEnd(raw), f);
    if (f.size() < kHeadlineFields) {
        return;
    }
    std::string stamp;
    for (char c : f[5]) {
        if (c != ' ') {
            stamp += c;
        }
    }
    if (stamp.size() < 14) {
        return;
    }
    // With the spaces removed, "20240305 143000" gives 2024, 3, 5, 14, 30, 0.
    const sDateParts parts{DigitsAt(stamp, 0, 4), DigitsAt(stamp, 4, 2),  DigitsAt(stamp, 6, 2),
                           DigitsAt(stamp, 8, 2), DigitsAt(stamp, 10, 2), DigitsAt(stamp, 12, 2)};
    const COleDateTime time = MakeDateTime(parts);
    const int last = m_store.GetLastTickIndex();
    if (!time.IsValid() || last < 0) {
        return;
    }
    sTICK oldest;
    m_store.GetRecord(0, oldest);
    // A headline no later than the oldest record is dropped, as it belongs before the loaded
    // range.
    if (!oldest.time.IsValid() || time.GetTime() <= oldest.time.GetTime()) {
        return;
    }
    sTICK newest;
    m_store.GetRecord(last, newest);
    if (!newest.time.IsValid()) {
        return;
    }
    // The headline is everything from field 6 on: a headline's own commas
    // stay in its text instead of cutting it short.
    const std::string_view line = StripLineEnd(raw);
    // The fields are views into raw, as line is, so the pointer difference is field 6's offset in
    // the line.
    const std::string text(line.substr(static_cast<size_t>(f[6].data() - line.data())));
    if (time.GetTime() < newest.time.GetTime()) {
        sTICK after;
        const int index = m_store.FindRecordAfter(time, after);
        // FindRecordAfter leaves its out record untouched when it finds none, hence the second
        // look at its time. A later headline wins: on a 10:05 record holding one from 10:01, one
        // from 10:03 replaces it and one from 10:00 does not.
        if (after.time.IsValid() && after.time.GetTime() > time.GetTime() && after.newsTime.IsValid() &&
            after.newsTime.GetTime() < time.GetTime()) {
            after.newsTime = time;
            after.news = text;
            m_store.ReplaceRecord(index, after);
        }
        return;
    }
    // A headline at or after the newest record's time goes on that record, whatever headline it
    // held before.
    newest.newsTime = time;
    newest.news = text;
    m_store.ReplaceRecord(last, newest);
}

} // namespace tw
