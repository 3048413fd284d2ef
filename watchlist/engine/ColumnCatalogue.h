// The fixed set of columns a watchlist can show. Column identifiers:
//   0          the row-number column (name " ")
//   1 to 91    the quote column table (identifier = slot + 1; slots 75 to 90 empty)
//   92 to 149  the fundamental column table (identifier = entry + 92)
//   150 to 153 the annotation columns "Alerts", "Notes", "Zuvu", "Latest Headline"
// Each data column names the record value it shows, its header, the
// printf-style pattern and the value kind the cell formatter uses.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "client_framework/marketdata/L1Records.h"

namespace tw::watchlist {

using namespace tw::marketdata;

// Value kinds of the column tables.
enum ValueKind : int {
    kKindEmpty = 0,     // an empty slot
    kKindDate = 1,      // date pattern of %m, %d, %y
    kKindRatio = 2,     // real, precision applied
    kKindText = 3,
    kKindPrice = 4,     // price-like real, precision or exchange format
    kKindInt = 5,
    kKindUnsigned = 6,
    kKindMeasure = 8,   // real, precision applied, sign dropped for 0
    kKindMessage = 9,   // message-contents letters
    kKindAggressor = 10,
    kKindFixed4 = 11,   // real with four fixed decimals
};

// One value read out of a record for a cell, with its change code.
struct ColumnValue {
    std::int32_t i = 0;
    std::uint32_t u = 0;
    double d = 0.0;
    const std::string* text = nullptr;
    OleDate date;
    std::int32_t code = kNoValue;
};

template <class Record>
struct ColumnTableEntry {
    const char* name;
    const char* format;
    int kind;
    ColumnValue (*value)(const Record&); // null in an empty slot
    // The record member the value is read from (null in an empty slot).
    const void* (*field)(const Record&) = nullptr;
};

inline constexpr int kQuoteColumnCount = 91;
inline constexpr int kFundamentalColumnCount = 58;
inline constexpr int kFirstFundamentalColumnId = 92;
inline constexpr int kFirstAnnotationColumnId = 150;
inline constexpr int kLastBuiltInColumnId = 153;
// Columns a document can gain by name beyond the built-in ones.
inline constexpr int kMaxAddedColumns = 500;

extern const ColumnTableEntry<sQuoteData> QuoteColumnTable[kQuoteColumnCount];
extern const ColumnTableEntry<sFundamentalData> FundamentalColumnTable[kFundamentalColumnCount];
extern const char* const AnnotationColumnNames[4];

// The table entry of a column identifier; null for 0, the annotation
// columns and identifiers beyond the catalogue.
const ColumnTableEntry<sQuoteData>* QuoteColumn(int id);
const ColumnTableEntry<sFundamentalData>* FundamentalColumn(int id);
// The description shown when a column is chosen; empty outside 1 to 153 and
// for empty slots.
const char* ColumnDescription(int id);
// The entries of the level 1 quote table (QuoteFieldDescriptors) whose
// record fields quote table entry (0 to 90) reads; none for an empty slot.
const std::vector<int>& QuoteColumnFields(int entry);
// True for the kinds an alert can compare (2, 4, 5, 6 and 8).
bool IsNumericKind(int kind);

// Column name to default number precision: 4 for prices, 2 for ratios and
// percentages, 6 for every other name. Trailing blanks of the name are ignored.
class CDataInfo {
public:
    CDataInfo();
    int GetPrecision(std::string_view name) const;

private:
    std::unordered_map<std::string, int> m_precisions;
};

} // namespace tw::watchlist
