// CTNSHistRequest: the time and sales history store - the parameters of the
// current request (from the framework's CHistoryRequestBase), the loaded
// symbol's ticks or bars oldest first, the colours and column maps the grid
// is drawn with, and the search filter's conditions.
//
// Every operation takes the base's lock (Clear excepted: the caller makes
// sure nobody reads meanwhile; an ...Unlocked one is called with it held);
// the plain fields below are written and read under Lock(), viewAlive
// excepted (an atomic). Records are only appended or replaced in place, so indexes
// hold until the next Clear or ApplyFilter. Appends beyond kMaxRecords are
// refused with one log line per load.
//
// Notices tells the view what changed: an appended or replaced record, a
// filter pass and Clear raise kRecordsChanged, SetReplyComplete the reply's
// open and end. The view repaints from them on its timer.
//
// Records are kept in the framework's compact store (CHistoryStore): ticks
// for the tick kinds 0-2 and for a store whose kind is not set yet, bars
// for the kinds 3-9.
#pragma once

#include "client_framework/HistoryNotices.h"
#include "client_framework/HistoryRequestBase.h"

#include <array>
#include <atomic>
#include <cstdint>
#include <string>
#include <vector>

namespace tw {

// The grid's columns by id; ColumnNames() is indexed by them.
enum TNSColumnId : int {
    kColDate = 0,
    kColTime,
    kColOpen,
    kColHigh,
    kColLow,
    kColClose,
    kColPrice,
    kColBid,
    kColBSize,
    kColAsk,
    kColASize,
    kColOpenInt,
    kColIncVol,
    kColVolume,
    kColTickId,
    kColInfo,
    kColMktCenter,
    kColTradeConditions,
    kColZuvu,
    kColumnIdCount,
};

// Filter operators in the filter dialog's order.
enum ConditionOperator : int {
    kOpEqual = 0,
    kOpGreater,
    kOpLess,
    kOpGreaterEqual,
    kOpLessEqual,
    kOpNotEqual,
    kOpBlank,
    kOpNotBlank,
};

// The nine colours (COLORREF 0x00BBGGRR) in settings order.
struct sTNSColors {
    uint32_t backgroundOne = 0xFFFFFF;
    uint32_t backgroundTwo = 0xFFFFFF;
    uint32_t text = 0;
    uint32_t upTick = 0x00AF00;
    uint32_t downTick = 0x0000C8;
    uint32_t quoteBackground = 0xC4E0FF;
    uint32_t quoteText = 0;
    uint32_t extendedBackground = 0x80FFFF;
    uint32_t extendedText = 0;
};

inline constexpr int kTickMapSize = 14;
inline constexpr int kMinuteMapSize = 9;
inline constexpr int kHistoryMapSize = 7;

class CTNSHistRequest : public CHistoryRequestBase {
public:
    // The largest reply (5,000,000 points) and a long live day after it.
    static constexpr size_t kMaxRecords = 8000000;
    static constexpr uint32_t kNoValue32 = 0xFFFFFFFFu;
    static constexpr uint64_t kNoValue64 = ~uint64_t{0};

    CTNSHistRequest();

    static const std::array<const char*, kColumnIdCount>& ColumnNames();
    // The id of a column name, -1 for none.
    static int ColumnIdOf(const std::string& name);
    // Column maps, colours and records back to their start.
    void InitColumnTables();
    void Clear() override;

    // Appends a copy when the filter passes it (and the store has room);
    // moves the display offset along while the view is away from the top.
    bool AddRecord(const sTICK& record);
    // The same for a caller that holds Lock() (a reply row takes it once).
    bool AddRecordUnlocked(const sTICK& record);
    // The same with the texts given as kept texts (record's own are not
    // read, and are set only when the filter needs them); the caller holds
    // Lock().
    bool AddRecordUnlocked(sTICK& record, sKeptText& marketCenter, sKeptText& tradeConditions, sKeptText& basis);
    // Overwrites record index when the filter passes the new value.
    bool ReplaceRecord(int index, const sTICK& record);
    // The first record whose valid time is later than time; its index and
    // a copy in out. With none later: count - 1 and out untouched.
    int FindRecordAfter(const COleDateTime& time, sTICK& out);
    int GetLastTickIndex();
    int GetRecordCount();
    size_t GetCount() { return static_cast<size_t>(GetRecordCount()); }
    // A copy of record index, clamped into the records; out stays as it
    // was when there are none.
    void GetRecord(int index, sTICK& out);

    // The text and colours of grid cell (column position, row >= 1); the
    // caller presets background white and text black. Nothing is filled
    // for a row or column that shows no record. Rows count back from the
    // newest record, or, with shown (the rows the view has for records) and
    // displayOffset -1, from the record in row 1 when it laid its rows out:
    // a record added since shows only once the view makes a row for it, so
    // the rows it painted keep their records.
    void GetCell(int column, int row, std::string& text, uint32_t& background, uint32_t& foreground,
                 int shown = -1);

    // A view that follows the newest records lays its rows out from here:
    // the count now, and what happened to the records since the last take
    // (cleared by it), so that rows it painted whose records stayed can be
    // kept.
    struct sRecordChanges {
        int count = 0;
        int displayOffset = -1; // as it is
        bool reset = false;     // emptied, filtered or the price format changed: any row may differ
        int replacedLow = -1;   // the lowest and highest index replaced in place (-1: none)
        int replacedHigh = -1;
    };
    sRecordChanges TakeRecordChanges();
    // The view's rows (shown of them for records) stay on the records they
    // show as more records come (pinned: the view was scrolled away from the
    // newest), or follow them again (displayOffset -1).
    void PinRows(bool pinned, int shown);

    // The search filter: whether record stays, and the removal of every
    // stored record that does not (in one pass, order kept).
    bool PassesFilter(const sTICK& record);
    void ApplyFilter();

    // The column map of a request kind (kinds 0-2 tick, 3-5 minute, 6-9
    // history); null for any other kind. Under the lock.
    int* MapOfKind(int kind, int* size);

    // Sets replyComplete under the lock and raises the reply's open (false)
    // or end (true).
    void SetReplyComplete(bool complete) override
    {
        {
            std::lock_guard lock(Lock());
            replyComplete = complete;
        }
        CHistoryRequestBase::SetReplyComplete(complete);
    }
    bool IsViewAlive() override { return viewAlive; }

    int requestKind = -1;
    sTNSColors colors;
    std::array<int, kTickMapSize> tickMap{};
    std::array<int, kMinuteMapSize> minuteMap{};
    std::array<int, kHistoryMapSize> historyMap{};
    std::vector<std::string> filterColumns;
    std::vector<int> filterOperators;
    std::vector<std::string> filterValues;
    bool matchAll = false;
    bool filterActive = false;
    bool replyComplete = false; // set through SetReplyComplete
    int displayCode = 14;
    bool exchangeFormat = false;
    std::atomic<bool> viewAlive{true}; // read without the lock: every reply row asks
    bool quoteRows = false;
    bool extendedTrades = false;
    bool newsColumn = false; // the view shows "Zuvu": tick and bar replies want headlines
    int displayOffset = -1;

protected:
    bool StoresTicks() const override { return requestKind < 3 || requestKind > 9; }

private:
    struct sCompiledCondition;
    std::vector<sCompiledCondition> CompileFilter() const;
    bool Passes(const sTICK& record, const std::vector<sCompiledCondition>& conditions) const;
    bool PassesFilterUnlocked(const sTICK& record) const;

    // Whether one more record fits (logged once when not); readies the
    // store's layout and moves the display offset for it.
    bool HasRoomUnlocked();

    bool m_fullLogged = false;
    sRecordChanges m_changes; // since the last TakeRecordChanges (count unused)
    int m_takenDisplayCode = -1; // displayCode at the last take
    // GetCell's record and the one before it, read for record index
    // m_cellIndex while the store held m_cellCount records: the cells of a
    // row are asked one after another, and the row's records are read once
    // for them. Anything that changes a record in place or empties the
    // store forgets them (an append or an insert changes the count).
    void ForgetCellRecords() { m_cellIndex = kNoCellIndex; }
    static constexpr size_t kNoCellIndex = ~size_t{0};
    sTICK m_cell;
    sTICK m_cellPrevious;
    size_t m_cellIndex = kNoCellIndex;
    size_t m_cellCount = 0;
};

// The comparisons of one filter condition (record value on the left).
bool FilterCompareDouble(double value, int op, const std::string& condition);
bool FilterCompareUnsigned(uint64_t value, int op, const std::string& condition);
bool FilterCompareText(const std::string& value, int op, const std::string& condition);

} // namespace tw
