/*
 * Stores the records of one history request in order, filters them and turns them into grid cells.
 * A new record must pass the filter and then the room check before it is appended. The grid asks
 * for cells by row, newest first, and the request kind picks the column map that names the field.
 * Changes collect in m_changes until the view takes them, and a notice is raised when records
 * change. Methods ending in Unlocked rely on the caller holding m_lock.
 */
#include "time_and_sales/engine/TNSHistRequest.h"

#include "client_framework/PriceText.h"
#include "common/TextUtil.h"

#include <fmt/format.h>
#include <spdlog/spdlog.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <ctime>
#include <limits>
#include <utility>

namespace tw {

namespace {

// The position is the grid column and the value an index into ColumnNames(): the tick map starts
// Date, Time, Price, Inc Vol, Bid.
constexpr std::array<int, kTickMapSize> kDefaultTickMap = {0, 1, 6, 12, 7, 9, 13, 8, 10, 14, 15, 16, 17, 18};
constexpr std::array<int, kMinuteMapSize> kDefaultMinuteMap = {1, 0, 2, 3, 4, 5, 12, 13, 18};
constexpr std::array<int, kHistoryMapSize> kDefaultHistoryMap = {0, 2, 3, 4, 5, 13, 11};

bool IsTickKind(int kind) { return kind >= 0 && kind <= 2; }
bool Has(const std::string& text, char c) { return text.find(c) != std::string::npos; }

// A stamp's local date and time, written out below digit by digit (a
// strftime and a format for each cell cost more than the rest of its text);
// false where the split fails or the year has other than four digits, and
// the texts are then made by COleDateTime::Format, as it shows such a stamp.
bool SplitLocal(const COleDateTime& time, std::tm& local)
{
    const std::time_t t = time.GetTime();
    return time.IsValid() && ::localtime_r(&t, &local) != nullptr && local.tm_year >= 1000 - 1900 &&
           local.tm_year <= 9999 - 1900;
}

// Two digits of a value 0-99 at out.
void PutTwoDigits(char* out, int value)
{
    // A value outside 0 to 99 would yield characters that are not digits.
    out[0] = static_cast<char>('0' + value / 10);
    out[1] = static_cast<char>('0' + value % 10);
}

// "%Y-%m-%d" of a split stamp.
std::string DateText(const std::tm& local)
{
    char text[10];
    const int year = local.tm_year + 1900;
    // The year is written in halves: 2031 gives 20 and 31.
    PutTwoDigits(text, year / 100);
    PutTwoDigits(text + 2, year % 100);
    text[4] = '-';
    PutTwoDigits(text + 5, local.tm_mon + 1);
    text[7] = '-';
    PutTwoDigits(text + 8, local.tm_mday);
    return std::string(text, sizeof text);
}

// "%H:%M:%S" of a split stamp.
std::string ClockText(const std::tm& local)
{
    char text[8];
    PutTwoDigits(text, local.tm_hour);
    text[2] = ':';
    PutTwoDigits(text + 3, local.tm_min);
    text[5] = ':';
    PutTwoDigits(text + 6, local.tm_sec);
    return std::string(text, sizeof text);
}

// A tick's time with its microseconds.
std::string TickTimeText(std::string clock, int32_t microseconds)
{
    if (microseconds >= 0 && microseconds <= 999999) {
        const size_t at = clock.size();
        // Makes room for the point and six digits, which are filled from the right so that leading
        // zeros appear: 1500 becomes ".001500".
        clock.resize(at + 7);
        clock[at] = '.';
        for (size_t i = at + 6; i > at; --i) {
            clock[i] = static_cast<char>('0' + microseconds % 10);
            microseconds /= 10;
        }
        return clock;
    }
    // Values outside six digits keep their full text, as in ".1234567" for 1234567.
    return fmt::format("{}.{:06d}", clock, microseconds);
}

// A stamp's text written by digits from its split, else by pattern, the
// same text; empty for an invalid stamp.
std::string StampText(const COleDateTime& time, std::string (*digits)(const std::tm&), const char* pattern)
{
    std::tm local{};
    return SplitLocal(time, local) ? digits(local) : time.IsValid() ? time.Format(pattern) : std::string();
}

// The parameter's function pointer type selects the DateText overload that takes a std::tm.
std::string DateText(const sTICK& r) { return StampText(r.time, DateText, "%Y-%m-%d"); }

// A bar's time, to the second.
std::string BarTimeText(const sTICK& r) { return StampText(r.time, ClockText, "%H:%M:%S"); }

std::string TickTimeText(const sTICK& r)
{
    // Without the test an invalid stamp would show a bare fraction such as ".000000".
    return r.time.IsValid() ? TickTimeText(BarTimeText(r), r.microseconds) : std::string();
}

// NaN marks a price the reply left empty, so the cell stays blank instead of showing a number.
std::string PriceText(double value, int code) { return std::isnan(value) ? std::string() : FormatPrice(value, code); }
std::string U32Text(uint32_t value)
{
    // A real 0 is still shown as "0"; only the no-value mark gives a blank.
    return value == CTNSHistRequest::kNoValue32 ? std::string() : std::to_string(value);
}
std::string U64Text(uint64_t value)
{
    return value == CTNSHistRequest::kNoValue64 ? std::string() : std::to_string(value);
}

// The letter an "Info" condition value stands for.
unsigned InfoLetter(const std::string& value)
{
    if (value == "Trade") {
        return 'C';
    }
    if (value == "Extended Trade") {
        return 'E';
    }
    if (value == "Other Trade") {
        return 'O';
    }
    if (value == "Settle") {
        return 'S';
    }
    // Other values stand for their first character, so "Quote" gives 'Q'. Empty text gives 0, the
    // same number Passes uses for a record with an empty basis.
    return value.empty() ? 0u : static_cast<unsigned char>(value[0]);
}

// An operator not listed here makes the condition fail. With a NaN value the ordered and equal
// tests fail and kOpNotEqual holds.
template <typename T>
bool CompareOrdered(const T& a, int op, const T& b)
{
    switch (op) {
    case kOpEqual:
        return a == b;
    case kOpGreater:
        return a > b;
    case kOpLess:
        return a < b;
    case kOpGreaterEqual:
        return a >= b;
    case kOpLessEqual:
        return a <= b;
    case kOpNotEqual:
        return a != b;
    default:
        return false;
    }
}

// Reads the leading digits and stops at the first other character: "12a" gives 12, while "-5" and
// empty text give 0.
uint64_t ReadUnsigned(const std::string& text)
{
    uint64_t value = 0;
    for (char c : text) {
        if (c < '0' || c > '9') {
            break;
        }
        const uint64_t next = value * 10 + static_cast<uint64_t>(c - '0');
        value = next < value ? std::numeric_limits<uint64_t>::max() : next;
    }
    return value;
}

} // namespace

// A number is never blank here, so kOpBlank fails and kOpNotBlank holds whatever the value, NaN
// included.
bool FilterCompareDouble(double value, int op, const std::string& condition)
{
    if (op == kOpBlank) {
        return false;
    }
    if (op == kOpNotBlank) {
        return true;
    }
    return CompareOrdered(value, op, AtofText(condition));
}

bool FilterCompareUnsigned(uint64_t value, int op, const std::string& condition)
{
    if (op == kOpBlank) {
        return false;
    }
    if (op == kOpNotBlank) {
        return true;
    }
    return CompareOrdered(value, op, ReadUnsigned(condition));
}

// Text is ordered character by character, so "9" is greater than "10".
bool FilterCompareText(const std::string& value, int op, const std::string& condition)
{
    if (op == kOpBlank) {
        return value.empty();
    }
    if (op == kOpNotBlank) {
        return !value.empty();
    }
    return CompareOrdered(value, op, condition);
}

CTNSHistRequest::CTNSHistRequest()
{
    InitColumnTables();
}

// A name's position is its column id. The default maps and the kCol constants depend on this
// order, so a name put in the middle would shift the columns after it.
const std::array<const char*, kColumnIdCount>& CTNSHistRequest::ColumnNames()
{
    static constexpr std::array<const char*, kColumnIdCount> kNames = {
        "Date",   "Time",  "Open",   "High",    "Low",    "Close", "Price",      "Bid",
        "B Size", "Ask",   "A Size", "Open Int", "Inc Vol", "Volume", "TickID", "Info",
        "Mkt Center", "Trade Conditions", "Zuvu"};
    return kNames;
}

// The match is exact, including case and spaces; -1 means the name is unknown.
int CTNSHistRequest::ColumnIdOf(const std::string& name)
{
    const auto& names = ColumnNames();
    for (size_t i = 0; i < names.size(); ++i) {
        if (name == names[i]) {
            return static_cast<int>(i);
        }
    }
    return -1;
}

void CTNSHistRequest::InitColumnTables()
{
    std::lock_guard lock(m_lock);
    // Empties the records but hands back the layout they already have; only the column maps return
    // to their defaults.
    m_records.Clear(m_records.GetLayout());
    ForgetCellRecords();
    m_changes.reset = true;
    tickMap = kDefaultTickMap;
    minuteMap = kDefaultMinuteMap;
    historyMap = kDefaultHistoryMap;
}

void CTNSHistRequest::Clear()
{
    CHistoryRequestBase::Clear();
    ForgetCellRecords();
    // Lets the next load that fills the store log its warning again.
    m_fullLogged = false;
    // Positions the view has taken before mean nothing now, so it is told to start over.
    m_changes.reset = true;
    Notices.Raise(CHistoryNotices::kRecordsChanged);
}

// The pointer leads into this object's own array, so it is used under the lock, as in GetCell. A
// kind outside 0 to 9 gives null and size 0.
int* CTNSHistRequest::MapOfKind(int kind, int* size)
{
    if (kind >= 0 && kind <= 2) {
        *size = kTickMapSize;
        return tickMap.data();
    }
    if (kind >= 3 && kind <= 5) {
        *size = kMinuteMapSize;
        return minuteMap.data();
    }
    if (kind >= 6 && kind <= 9) {
        *size = kHistoryMapSize;
        return historyMap.data();
    }
    *size = 0;
    return nullptr;
}

bool CTNSHistRequest::AddRecord(const sTICK& record)
{
    std::lock_guard lock(m_lock);
    return AddRecordUnlocked(record);
}

bool CTNSHistRequest::AddRecordUnlocked(const sTICK& record)
{
    // The order matters: HasRoomUnlocked moves the pinned offset, which a record refused by the
    // filter must not do.
    if (!PassesFilterUnlocked(record) || !HasRoomUnlocked()) {
        return false;
    }
    m_records.Append(record);
    Notices.Raise(CHistoryNotices::kRecordsChanged);
    return true;
}

// The record's texts arrive apart from it as kept texts. They are copied into the record only when
// a filter is about to read them, which spares the copies otherwise; Append receives the kept
// texts themselves.
bool CTNSHistRequest::AddRecordUnlocked(sTICK& record, sKeptText& marketCenter, sKeptText& tradeConditions,
                                        sKeptText& basis)
{
    if (filterActive && !filterColumns.empty()) {
        record.marketCenter = marketCenter.text;
        record.tradeConditions = tradeConditions.text;
        record.basis = basis.text;
        if (!PassesFilterUnlocked(record)) {
            return false;
        }
    }
    if (!HasRoomUnlocked()) {
        return false;
    }
    m_records.Append(record, marketCenter, tradeConditions, basis);
    Notices.Raise(CHistoryNotices::kRecordsChanged);
    return true;
}

// More than a question: a true answer has already moved the pinned offset and prepared the layout,
// so call it once for each record, directly before Append.
bool CTNSHistRequest::HasRoomUnlocked()
{
    if (m_records.Count() >= kMaxRecords) {
        // One warning per full store; otherwise each further record would log a line.
        if (!m_fullLogged) {
            spdlog::warn("Time and sales: {} records stored; further records are dropped", kMaxRecords);
            m_fullLogged = true;
        }
        return false;
    }
    // Keeps pinned rows on their records. With 100 records and offset 0, row 1 shows index 99;
    // after one more record the count is 101 and the offset 1, and 101 - 1 - 1 is 99 again.
    if (displayOffset != -1) {
        ++displayOffset;
    }
    PrepareLayout();
    return true;
}

bool CTNSHistRequest::ReplaceRecord(int index, const sTICK& record)
{
    std::lock_guard lock(m_lock);
    if (index < 0 || static_cast<size_t>(index) >= m_records.Count()) {
        spdlog::warn("Time and sales: record {} to replace does not exist", index);
        return false;
    }
    // A replacement the filter refuses leaves the old record in place.
    if (!PassesFilterUnlocked(record)) {
        return false;
    }
    m_records.Replace(static_cast<size_t>(index), record);
    // The count stays the same on a replacement, so GetCell could not notice by itself that its
    // cached record is stale.
    ForgetCellRecords();
    // The changes are kept as one range: replacing 7 and then 3 reports 3 to 7, including the
    // untouched records between. A negative low end means nothing has been replaced yet.
    m_changes.replacedLow = m_changes.replacedLow < 0 ? index : std::min(m_changes.replacedLow, index);
    m_changes.replacedHigh = std::max(m_changes.replacedHigh, index);
    Notices.Raise(CHistoryNotices::kRecordsChanged);
    return true;
}

CTNSHistRequest::sRecordChanges CTNSHistRequest::TakeRecordChanges()
{
    std::lock_guard lock(m_lock);
    // Taking the changes also empties them, so a change is handed out once; count and offset are
    // read under the same lock and therefore fit together.
    sRecordChanges changes = std::exchange(m_changes, sRecordChanges());
    changes.count = static_cast<int>(m_records.Count());
    changes.displayOffset = displayOffset;
    // Prices of every row read differently in another format.
    changes.reset = changes.reset || std::exchange(m_takenDisplayCode, displayCode) != displayCode;
    return changes;
}

void CTNSHistRequest::PinRows(bool pinned, int shown)
{
    std::lock_guard lock(m_lock);
    // With 100 records of which 97 are shown, the offset becomes 3 and row 1 stays on index 96. A
    // shown value outside 0 to count - 1 pins at the newest record with offset 0, and -1 means not
    // pinned.
    const int count = static_cast<int>(m_records.Count());
    // Pinned where the rows stand: records added since the view laid its
    // rows out count as added after the pin.
    displayOffset = !pinned ? -1 : shown >= 0 && shown < count ? count - shown : 0;
}

// Gives the first record strictly later than the time. When none is later, or the time is invalid,
// the last index is returned and out is left unchanged; an empty store gives -1.
int CTNSHistRequest::FindRecordAfter(const COleDateTime& time, sTICK& out)
{
    std::lock_guard lock(m_lock);
    const size_t count = m_records.Count();
    for (size_t i = 0; i < count; ++i) {
        const COleDateTime t = m_records.Time(i);
        if (time.IsValid() && t.IsValid() && t.GetTime() > time.GetTime()) {
            m_records.Read(i, out);
            return static_cast<int>(i);
        }
    }
    return static_cast<int>(count) - 1;
}

// An empty store gives -1, so test the result before using it as an index.
int CTNSHistRequest::GetLastTickIndex()
{
    std::lock_guard lock(m_lock);
    return static_cast<int>(m_records.Count()) - 1;
}

int CTNSHistRequest::GetRecordCount()
{
    std::lock_guard lock(m_lock);
    return static_cast<int>(m_records.Count());
}

// An index outside the records is moved to the nearest one; with no records out keeps what the
// caller put there.
void CTNSHistRequest::GetRecord(int index, sTICK& out)
{
    std::lock_guard lock(m_lock);
    if (m_records.Empty()) {
        return;
    }
    m_records.Read(static_cast<size_t>(std::clamp(index, 0, static_cast<int>(m_records.Count()) - 1)), out);
}

// Rows count from 1 at the newest record: with 50 records, row 1 is index 49 and row 50 is index
// 0. The early returns leave text and colours as the caller set them.
void CTNSHistRequest::GetCell(int column, int row, std::string& text, uint32_t& background, uint32_t& foreground,
                              int shown)
{
    std::lock_guard lock(m_lock);
    const int count = static_cast<int>(m_records.Count());
    if (count == 0) {
        return;
    }
    int index = count - row;
    // A pin takes precedence over shown. Without one, shown limits the rows to the records the
    // view has laid out, so records added since do not shift them.
    if (displayOffset != -1) {
        index -= displayOffset;
    } else if (shown >= 0 && shown < count) {
        index = shown - row;
    }
    // Rows outside the records are clamped: with 50 records, row 0 reads index 49 and row 60 reads
    // index 0.
    index = std::clamp(index, 0, count - 1);
    int mapSize = 0;
    const int* map = MapOfKind(requestKind, &mapSize);
    if (map == nullptr || column < 0 || column >= mapSize) {
        return;
    }
    const int id = map[column];
    if (id < 0 || id >= kColumnIdCount) {
        return;
    }
    const bool ticks = IsTickKind(requestKind);
    foreground = colors.text;
    // Stripes stay with their records as new ones arrive.
    background = index % 2 == 1 ? colors.backgroundOne : colors.backgroundTwo;
    // Cells of one row share a single read of the record. The key is index and count, so a change
    // that alters neither must call ForgetCellRecords.
    if (static_cast<size_t>(index) != m_cellIndex || m_records.Count() != m_cellCount) {
        m_records.Read(static_cast<size_t>(index), m_cell);
        // The older neighbour is what prices are compared with. The first record is compared with
        // itself and so keeps the plain text colour.
        m_records.ReadNumbers(static_cast<size_t>(index > 0 ? index - 1 : 0), m_cellPrevious);
        m_cellIndex = static_cast<size_t>(index);
        m_cellCount = m_records.Count();
    }
    const sTICK& r = m_cell;
    const sTICK& previous = m_cellPrevious;

    // Both start as NaN, which makes the two comparisons after the switch false. Columns that set
    // neither, and prices that are missing, keep the plain colour.
    double changed = std::numeric_limits<double>::quiet_NaN();
    double before = changed;
    switch (id) {
    case kColDate:
        text = DateText(r);
        break;
    case kColTime:
        text = ticks ? TickTimeText(r) : BarTimeText(r);
        break;
    case kColOpen:
        text = PriceText(r.open, displayCode);
        break;
    case kColHigh:
        text = PriceText(r.high, displayCode);
        break;
    case kColLow:
        text = PriceText(r.low, displayCode);
        break;
    case kColClose:
        text = PriceText(r.close, displayCode);
        // Bars are coloured by their close; ticks by last, bid and ask in the cases below.
        if (!ticks) {
            changed = r.close;
            before = previous.close;
        }
        break;
    case kColPrice:
        text = PriceText(r.last, displayCode);
        if (ticks) {
            changed = r.last;
            before = previous.last;
        }
        break;
    case kColBid:
        text = PriceText(r.bid, displayCode);
        if (ticks) {
            changed = r.bid;
            before = previous.bid;
        }
        break;
    case kColAsk:
        text = PriceText(r.ask, displayCode);
        if (ticks) {
            changed = r.ask;
            before = previous.ask;
        }
        break;
    case kColBSize:
        text = U32Text(r.bidSize);
        break;
    case kColASize:
        text = U32Text(r.askSize);
        break;
    case kColOpenInt:
        text = U32Text(r.openInterest);
        break;
    case kColIncVol:
        text = U32Text(r.lastSize);
        break;
    case kColTickId:
        text = U32Text(r.tickId);
        break;
    case kColVolume:
        text = U64Text(r.volume);
        break;
    case kColInfo:
        text = r.basis;
        break;
    case kColMktCenter:
        text = r.marketCenter;
        break;
    case kColTradeConditions:
        text = r.tradeConditions;
        break;
    case kColZuvu:
        text = r.news;
        break;
    default:
        break;
    }
    if (changed > before) {
        foreground = colors.upTick;
    } else if (changed < before) {
        foreground = colors.downTick;
    }
    // Bars are finished here: the trade and quote backgrounds and the "<<" marks apply to ticks.
    if (!ticks) {
        return;
    }
    // The first match decides, so a basis with both C and E counts as a trade. The Info text at
    // the end tests the letters in the same order.
    if (Has(r.basis, 'C')) {
        // a trade: the stripe stays
    } else if (Has(r.basis, 'E') || Has(r.basis, 'O') || Has(r.basis, 'S')) {
        background = colors.extendedBackground;
    } else {
        background = colors.quoteBackground;
        // A quote row carries no trade of its own, so the columns that would describe one are
        // blanked.
        if (id == kColDate || id == kColTime || id == kColPrice || id == kColIncVol || id == kColVolume ||
            id == kColTickId) {
            text.clear();
        }
    }
    // A blank cell must not end up holding just a mark.
    if (!text.empty()) {
        if (r.aggressor == 1 && id == kColAsk) {
            text += " <<";
        } else if (r.aggressor == 2 && id == kColBid) {
            // With aggressor 0 the last price decides: last 10.5, bid 10.5 and ask 10.6 mark the
            // bid. Equal bid and ask can both be marked.
            text += " <<";
        } else if (r.aggressor == 0 && ((id == kColBid && r.last == r.bid) || (id == kColAsk && r.last == r.ask))) {
            text += "<<";
        }
    }
    // Replaces the raw letters put in by the switch; bars have returned by now and keep them.
    if (id == kColInfo) {
        text = Has(r.basis, 'C')   ? "Trade"
               : Has(r.basis, 'E') ? "Extended Trade"
               : Has(r.basis, 'O') ? "Other Trade"
               : Has(r.basis, 'S') ? "Settle"
                                   : "Quote";
    }
}

bool CTNSHistRequest::PassesFilter(const sTICK& record)
{
    std::lock_guard lock(m_lock);
    return PassesFilterUnlocked(record);
}

// One condition read once for a whole pass: the column's id and the value
// as each comparison reads it.
struct CTNSHistRequest::sCompiledCondition {
    int id = -1;
    int op = -1;
    std::string text;
    // The value is held in several forms because the column decides which is read: number for
    // sizes, volumes and tick ids, real for prices, letter for Info, and text for the rest.
    uint64_t number = 0;
    double real = 0;
    unsigned letter = 0;
};

std::vector<CTNSHistRequest::sCompiledCondition> CTNSHistRequest::CompileFilter() const
{
    std::vector<sCompiledCondition> compiled;
    for (size_t i = 0; i < filterColumns.size(); ++i) {
        sCompiledCondition c;
        c.id = ColumnIdOf(filterColumns[i]);
        // The three filter lists are matched by position. A missing operator becomes -1 and a
        // missing value empty text, so a shorter list is not read past its end.
        c.op = i < filterOperators.size() ? filterOperators[i] : -1;
        c.text = i < filterValues.size() ? filterValues[i] : std::string();
        c.number = ReadUnsigned(c.text);
        c.real = AtofText(c.text);
        c.letter = InfoLetter(c.text);
        compiled.push_back(std::move(c));
    }
    return compiled;
}

bool CTNSHistRequest::PassesFilterUnlocked(const sTICK& r) const
{
    // No conditions means everything passes. Passes itself would refuse the record in that case
    // when matchAll is off, since nothing would have held.
    if (!filterActive || filterColumns.empty()) {
        return true;
    }
    // The conditions are compiled for each record tested this way; ApplyFilter compiles them once
    // for its whole pass.
    return Passes(r, CompileFilter());
}

// A condition on a column that the request kind does not carry counts as not met: under matchAll
// it removes the record, otherwise it adds nothing.
bool CTNSHistRequest::Passes(const sTICK& r, const std::vector<sCompiledCondition>& conditions) const
{
    const int kind = requestKind;
    const bool ticks = IsTickKind(kind);
    // Kinds 3 to 5 fall into both groups, so they can be tested by date and time as well as by bar
    // prices.
    const bool ticksOrBars = kind >= 0 && kind <= 5;
    const bool bars = kind >= 3 && kind <= 9;
    // Follows the rules of FilterCompareDouble, with the operand already parsed.
    auto real = [](double value, const sCompiledCondition& c) {
        return c.op == kOpNotBlank || (c.op != kOpBlank && CompareOrdered(value, c.op, c.real));
    };
    auto number = [](uint64_t value, const sCompiledCondition& c) {
        return c.op == kOpNotBlank || (c.op != kOpBlank && CompareOrdered(value, c.op, c.number));
    };
    bool any = false;
    bool all = true;
    for (const sCompiledCondition& c : conditions) {
        bool holds = false;
        switch (c.id) {
        case kColIncVol:
            holds = ticksOrBars && number(r.lastSize, c);
            break;
        case kColDate:
            // The date text runs from year to day, so comparing text puts dates in calendar order.
            holds = ticksOrBars && FilterCompareText(DateText(r), c.op, c.text);
            break;
        case kColTime:
            if (ticksOrBars) {
                std::string t = TickTimeText(r);
                // The time is cut to the length typed: 09:30:15.250000 against "09:30" becomes
                // "09:30", so equal covers the whole minute and greater begins at 09:31.
                if (c.text.size() < t.size()) {
                    t.resize(c.text.size());
                }
                holds = FilterCompareText(t, c.op, c.text);
            }
            break;
        case kColVolume:
            holds = number(r.volume, c);
            break;
        case kColPrice:
            holds = ticks && real(r.last, c);
            break;
        case kColBid:
            holds = ticks && real(r.bid, c);
            break;
        case kColAsk:
            holds = ticks && real(r.ask, c);
            break;
        case kColOpen:
            holds = bars && real(r.open, c);
            break;
        case kColHigh:
            holds = bars && real(r.high, c);
            break;
        case kColLow:
            holds = bars && real(r.low, c);
            break;
        case kColClose:
            holds = bars && real(r.close, c);
            break;
        case kColASize:
            holds = ticks && number(r.askSize, c);
            break;
        case kColBSize:
            holds = ticks && number(r.bidSize, c);
            break;
        case kColInfo:
            if (ticks) {
                // The record's first basis letter is compared with the letter for the chosen word,
                // so "Trade" tests for 'C'.
                const unsigned letter = r.basis.empty() ? 0u : static_cast<unsigned char>(r.basis[0]);
                holds = c.op == kOpNotBlank || (c.op != kOpBlank && CompareOrdered(letter, c.op, c.letter));
            }
            break;
        case kColOpenInt:
            holds = kind == 3 && number(r.openInterest, c);
            break;
        case kColTickId:
            holds = ticks && number(r.tickId, c);
            break;
        case kColMktCenter:
            holds = ticks && FilterCompareText(r.marketCenter, c.op, c.text);
            break;
        case kColTradeConditions:
            if (ticks) {
                // Equal means contains for this column: "AB" matches a record with "AB CD". The
                // other operators compare the whole text.
                holds = c.op == kOpEqual ? r.tradeConditions.find(c.text) != std::string::npos
                                         : FilterCompareText(r.tradeConditions, c.op, c.text);
            }
            break;
        default:
            return false; // a column the filter cannot test removes the record
        }
        any = any || holds;
        all = all && holds;
    }
    // any starts false and all starts true, so both are right after the first condition and
    // neither depends on the order of the conditions.
    return matchAll ? all : any;
}

void CTNSHistRequest::ApplyFilter()
{
    std::lock_guard lock(m_lock);
    // One pass that keeps the order: erasing one record at a time would
    // move the tail once per removed record.
    if (!filterActive || filterColumns.empty()) {
        return;
    }
    const std::vector<sCompiledCondition> conditions = CompileFilter();
    m_records.KeepIf([&](const sTICK& r) { return Passes(r, conditions); });
    // Removed records shift the indices of those after them, so the cached record and the
    // positions the view holds no longer apply.
    ForgetCellRecords();
    m_changes.reset = true;
    Notices.Raise(CHistoryNotices::kRecordsChanged);
}

} // namespace tw
