// The live step of the two history programs (chart, time and sales): how a
// Level1 'Q', 'P' or 'F' line reaches the loaded history once its reply has
// ended.
//
// CHistoryLiveLine is one such line, split once at commas into views of the
// line (no copy; the line must outlive its use), with the one set of readers
// both programs use for its fields: numbers, the trade's date and time, and
// the Message Contents letters. A field the line does not reach reads empty.
//
// CHistoryLiveStep is the session of a history program with the live entry
// both programs share, OnLevel1Update:
//   - lines of another symbol than the loaded one are dropped (letter case
//     ignored);
//   - an 'F' line goes to OnFundamentalLine;
//   - nothing happens once the view has gone; while the reply is open the
//     line waits (CHistorySession::HoldLevel1Line);
//   - otherwise the store's request kind chooses the step: kinds 0-2
//     AddLiveTick, 3-5 UpdateLiveBar, 6 and 7 UpdateLiveDailyBar (7 only
//     while the request's end date is -1), any other none. Ticks and bars
//     take 'Q' lines only, and only those that pass the request's
//     time-of-day filter (kinds 1, 2, 4, 5) and date-time range (2, 5).
// What a tick or a bar then is - which trades count, how the record is
// filled, how a bar grows - is each program's own, in the hooks.
//
// UI thread only, like the session; the store's fields are read under its
// lock.
#pragma once

#include "client_framework/HistoryLevel1.h"
#include "client_framework/HistorySession.h"
#include "client_framework/HistoryStore.h"
#include "platform/OleDateTime.h"

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace tw {

struct sDateParts;

// What a program stores for a price that is empty or not a number, and for
// an empty count: the chart 0, time and sales "no value" (NaN, all bits set).
struct sLiveNoValue {
    double price;
    uint32_t u32;
    uint64_t u64;
};

class CHistoryLiveLine {
public:
    // Splits the line (its line end stripped); empty pieces between commas
    // are kept, an empty piece after the last comma is dropped.
    void Read(std::string_view raw);

    std::string_view Text() const { return m_text; }
    size_t Count() const { return m_fields.size(); }
    std::string_view operator[](size_t k) const { return k < m_fields.size() ? m_fields[k] : std::string_view(); }
    char Type() const { return m_text.empty() ? '\0' : m_text.front(); }
    // Whether Message Contents (field 21) holds the letter.
    bool Holds(char letter) const { return (*this)[kL1MessageContents].find(letter) != std::string_view::npos; }

    // A price: the number at the start of field k; absent.price when the
    // field is empty, holds no number or one out of range.
    double Price(size_t k, const sLiveNoValue& absent) const;
    // Whether field k reads as a price.
    bool HasPrice(size_t k) const;
    // Unsigned counts (negative reads 0, larger ones are capped); absent
    // when the field is empty.
    uint32_t U32(size_t k, const sLiveNoValue& absent) const;
    uint64_t U64(size_t k, const sLiveNoValue& absent) const;
    // The trade's aggressor: 1, 2 or 3 when field 23 is exactly that, else 0.
    uint8_t Aggressor() const;
    // The trade's day code (field 24), its low byte.
    uint8_t DayCode() const;

    // The trade time (field 10) in seconds since midnight; -1 unreadable.
    int TradeSeconds() const;
    // The fraction of the trade time in microseconds; 0 without one.
    int TradeMicroseconds() const;
    // The trade date (field 14) into parts; false when unreadable.
    bool TradeDate(sDateParts& parts) const;
    // The trade date and time of day; invalid when either is unreadable.
    COleDateTime TradeStamp() const;
    // The trade date at 00:00:00; invalid when unreadable.
    COleDateTime TradeDay() const;
    // What every live tick row takes from the line: Message Contents as its
    // basis, total volume, bid and ask, tick id, bid and ask sizes,
    // aggressor, day code, and the trade's stamp and microseconds.
    void ReadTick(sTICK& record, const sLiveNoValue& absent) const;
    // Whether the date of time, written "%m/%d/%Y", is the trade date.
    bool OnTradeDateOf(const COleDateTime& time) const;

private:
    std::string_view m_text;
    std::vector<std::string_view> m_fields;
};

// The second of the day a bar holding the trade second t is labelled with:
// its interval's start, or its end when not labelAtBeginning (86400 for the
// day's last bar).
int LiveBarSecond(int t, int interval, bool labelAtBeginning);
// Whether a trade at second t still belongs to the bar labelled at second
// barSecond of the same day.
bool LiveTradeInBar(int t, int barSecond, int interval, bool labelAtBeginning);
// The bar label of day at barSecond; a bar second of 86400 or more is the
// next day at 00:00:00. Invalid when the day is.
COleDateTime LiveBarLabel(const sDateParts& day, int barSecond);

class CHistoryLiveStep : public CHistorySession {
public:
    // The store must outlive the step.
    CHistoryLiveStep(CHistoryRequestBase& store, std::string program, size_t pendingLimit);

    // A Level1 'Q', 'P' or 'F' line, live or held during the reply.
    void OnLevel1Update(std::string_view line);

protected:
    void ApplyLevel1Line(std::string_view line) override { OnLevel1Update(line); }

    // The store's reply-complete flag and request kind; the caller holds
    // the store's lock.
    virtual bool LiveReplyCompleteUnlocked() = 0;
    virtual int LiveRequestKindUnlocked() = 0;

    // An 'F' line of the loaded symbol.
    virtual void OnFundamentalLine(const CHistoryLiveLine& line) = 0;
    // A 'Q' line for kinds 0-2 and 3-5; a 'Q' or 'P' line for kinds 6 and 7.
    virtual void AddLiveTick(const CHistoryLiveLine& line) = 0;
    virtual void UpdateLiveBar(const CHistoryLiveLine& line) = 0;
    virtual void UpdateLiveDailyBar(const CHistoryLiveLine& line) = 0;

private:
    CHistoryRequestBase& m_store;
    CHistoryLiveLine m_line; // reused: a line allocates nothing once the fields fit
};

} // namespace tw
