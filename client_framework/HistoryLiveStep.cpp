/*
 * Takes a raw Level1 line, splits it into views and leads it through the request's tests to one
 * hook of the derived program. OnLevel1Update refills the one line object m_line, tests it against
 * the store under the store's lock, and calls the hook after releasing that lock. Lines held while
 * the reply is open come back through ApplyLevel1Line and pass the same tests. The free functions
 * do the bar arithmetic in seconds since midnight.
 */
#include "client_framework/HistoryLiveStep.h"

#include "client_framework/HistoryDateTime.h"
#include "client_framework/HistoryFields.h"
#include "common/TextUtil.h"

#include <algorithm>
#include <charconv>
#include <limits>

namespace tw {

namespace {

// AtofText reads 0 both for a zero and for a text that holds no number (or
// one out of range): only the zero is a price.
bool LiveTextIsNumber(std::string_view text, double value)
{
    // A value other than 0 can only come from a number, so just the zero needs the second look
    // below.
    if (value != 0) {
        return true;
    }
    // std::from_chars accepts neither leading white space nor a plus sign, so both are removed
    // before it runs.
    while (!text.empty() && (text.front() == ' ' || (text.front() >= '\t' && text.front() <= '\r'))) {
        text.remove_prefix(1);
    }
    if (!text.empty() && text.front() == '+') {
        text.remove_prefix(1);
    }
    // Starts at 1 so that a failed parse, which leaves it unchanged, cannot pass for a zero.
    double zero = 1;
    // Infinity and NaN read as numbers here but as 0 there: neither is a price.
    return std::from_chars(text.data(), text.data() + text.size(), zero).ec == std::errc() && zero == 0;
}

COleDateTime InvalidLiveStamp()
{
    COleDateTime invalid;
    invalid.SetStatus(COleDateTime::invalid);
    return invalid;
}

} // namespace

// Both m_text and m_fields point into raw, so raw must stay alive until the last reader is done;
// the next Read replaces them.
void CHistoryLiveLine::Read(std::string_view raw)
{
    m_text = StripLineEnd(raw);
    SplitViews(m_text, m_fields);
}

double CHistoryLiveLine::Price(size_t k, const sLiveNoValue& absent) const
{
    const std::string_view text = (*this)[k];
    const double value = AtofText(text);
    // "0.00" is a real price of 0, while an empty field gives absent.price.
    return LiveTextIsNumber(text, value) ? value : absent.price;
}

bool CHistoryLiveLine::HasPrice(size_t k) const
{
    const std::string_view text = (*this)[k];
    return LiveTextIsNumber(text, AtofText(text));
}

uint32_t CHistoryLiveLine::U32(size_t k, const sLiveNoValue& absent) const
{
    const std::string_view text = (*this)[k];
    return text.empty() ? absent.u32 : AtouText(text);
}

uint64_t CHistoryLiveLine::U64(size_t k, const sLiveNoValue& absent) const
{
    const std::string_view text = (*this)[k];
    // Negative counts are raised to 0 before the cast, which would otherwise turn -1 into the
    // largest 64-bit number.
    return text.empty() ? absent.u64 : static_cast<uint64_t>(std::max<int64_t>(Atoi64Text(text), 0));
}

uint8_t CHistoryLiveLine::Aggressor() const
{
    const std::string_view text = (*this)[kL1Aggressor];
    return text == "1" ? 1 : text == "2" ? 2 : text == "3" ? 3 : 0;
}

uint8_t CHistoryLiveLine::DayCode() const
{
    return static_cast<uint8_t>(AtoiText((*this)[kL1DayCode]));
}

int CHistoryLiveLine::TradeSeconds() const
{
    return ParseTradeSeconds((*this)[kL1TradeTime]);
}

int CHistoryLiveLine::TradeMicroseconds() const
{
    return ParseTradeMicroseconds((*this)[kL1TradeTime]);
}

bool CHistoryLiveLine::TradeDate(sDateParts& parts) const
{
    return ParseTradeDate((*this)[kL1TradeDate], parts);
}

COleDateTime CHistoryLiveLine::TradeStamp() const
{
    sDateParts parts;
    const int seconds = TradeSeconds();
    // TradeDate fills the day and leaves the time 0; the seconds are then spread over it, 34205
    // becoming 9, 30 and 5.
    if (!TradeDate(parts) || seconds < 0) {
        return InvalidLiveStamp();
    }
    parts.hour = seconds / 3600;
    parts.minute = seconds / 60 % 60;
    parts.second = seconds % 60;
    return MakeDateTime(parts);
}

COleDateTime CHistoryLiveLine::TradeDay() const
{
    sDateParts parts;
    return TradeDate(parts) ? MakeDateTime(parts) : InvalidLiveStamp();
}

// Sets neither the trade's own price nor its size from the line; the caller has to take those
// itself.
void CHistoryLiveLine::ReadTick(sTICK& record, const sLiveNoValue& absent) const
{
    record.basis = (*this)[kL1MessageContents];
    record.volume = U64(kL1TotalVolume, absent);
    record.bid = Price(kL1Bid, absent);
    record.ask = Price(kL1Ask, absent);
    record.tickId = U32(kL1TickId, absent);
    record.bidSize = U32(kL1BidSize, absent);
    record.askSize = U32(kL1AskSize, absent);
    record.aggressor = Aggressor();
    record.dayCode = DayCode();
    record.time = TradeStamp();
    record.microseconds = TradeMicroseconds();
}

bool CHistoryLiveLine::OnTradeDateOf(const COleDateTime& time) const
{
    // Compared as text, so the line's date must be zero-padded: "3/5/2024" does not match
    // "03/05/2024".
    return time.Format("%m/%d/%Y") == (*this)[kL1TradeDate];
}

int LiveBarSecond(int t, int interval, bool labelAtBeginning)
{
    // Integer division drops the rest, so interval must not be 0. With t 34205 and interval 60 the
    // start is 34200 and the end label 34260.
    const int start = t / interval * interval;
    return labelAtBeginning ? start : start + interval;
}

bool LiveTradeInBar(int t, int barSecond, int interval, bool labelAtBeginning)
{
    // The end is exclusive in both cases: with an end label of 34260, a trade at 34260 opens the
    // next bar. Only this upper end is tested, so an earlier trade also counts as inside.
    return labelAtBeginning ? t < barSecond + interval : t < barSecond;
}

COleDateTime LiveBarLabel(const sDateParts& day, int barSecond)
{
    sDateParts stamp = day;
    if (barSecond >= 86400) {
        // Labelled at its end, the day's last bar is dated the next day;
        // 36 hours on from midnight is the next day whatever the clock change.
        sDateParts date = day;
        // The time of day is cleared first because the 36 hours must count from midnight; from an
        // afternoon they could reach the day after next.
        date.hour = date.minute = date.second = 0;
        const COleDateTime midnight = MakeDateTime(date);
        if (!midnight.IsValid() || !SplitDateTime(COleDateTime(midnight.GetTime() + 36 * 3600), stamp)) {
            return InvalidLiveStamp();
        }
        // The date has already moved on, so the label's time is 00:00:00, also for a bar second
        // above 86400.
        barSecond = 0;
    }
    stamp.hour = barSecond / 3600;
    stamp.minute = barSecond / 60 % 60;
    stamp.second = barSecond % 60;
    return MakeDateTime(stamp);
}

CHistoryLiveStep::CHistoryLiveStep(CHistoryRequestBase& store, std::string program, size_t pendingLimit)
    : CHistorySession(store, std::move(program), pendingLimit), m_store(store)
{
}

void CHistoryLiveStep::OnLevel1Update(std::string_view raw)
{
    // The hooks receive this same member, so a hook must not feed another line in while it still
    // reads its own: Read would overwrite the fields.
    CHistoryLiveLine& line = m_line;
    line.Read(raw);
    // Without a type and a symbol field there is nothing to match against the loaded history.
    if (line.Count() < 2 || line[0].empty()) {
        return;
    }
    int kind = -1;
    {
        std::lock_guard lock(m_store.Lock());
        // A watch ended with "r" may still have lines in flight.
        if (!IsLoadedHistorySymbol(line[kL1Symbol], m_store.symbol)) {
            return;
        }
    }
    // Passed on before the view and reply tests below, so the hook can be called while the reply
    // is still open.
    if (line.Type() == 'F') {
        OnFundamentalLine(line);
        return;
    }
    {
        std::lock_guard lock(m_store.Lock());
        if (!m_store.IsViewAlive()) {
            return;
        }
        if (!LiveReplyCompleteUnlocked()) {
            HoldLevel1Line(line.Text());
            return;
        }
        // Copied while the lock is held, because the choice of hook below happens after its
        // release; a hook that reads the store must take the lock itself.
        kind = LiveRequestKindUnlocked();
        if (kind == 7 && m_store.endDate != -1) {
            return; // a date-range daily history stays as loaded
        }
        const bool filter = kind == 1 || kind == 2 || kind == 4 || kind == 5;
        const bool range = kind == 2 || kind == 5;
        // Kinds 6 and 7 skip these tests, which is how 'P' lines reach the daily bar. Kinds 0 and
        // 3 need only a 'Q' line, 1 and 4 also the time of day, 2 and 5 the date-time range on
        // top.
        if (kind >= 0 && kind <= 5 &&
            (line.Type() != 'Q' ||
             (filter && !InTimeOfDayFilter(line[kL1TradeTime], m_store.beginFilterTime, m_store.endFilterTime)) ||
             (range && !InDateTimeRange(line[kL1TradeDate], line[kL1TradeTime], m_store.beginDate,
                                        m_store.beginTime, m_store.endDate, m_store.endTime)))) {
            return;
        }
    }
    if (kind >= 0 && kind <= 2) {
        AddLiveTick(line);
    } else if (kind >= 3 && kind <= 5) {
        UpdateLiveBar(line);
    } else if (kind == 6 || kind == 7) {
        UpdateLiveDailyBar(line);
    }
    // weekly and monthly data are not updated live
}

} // namespace tw
