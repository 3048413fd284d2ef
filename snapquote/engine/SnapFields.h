// The snapshot quote's tables: the level 1 fields it asks twconnect for
// (entry k is field k of a 'Q' or 'P' line), where each shows in the 41 by
// 4 grid and how its cell is written; the fixed captions of the
// fundamental rows; and where each field of an 'F' line goes.
#pragma once

#include <array>
#include <string>
#include <string_view>

namespace tw::snapquote {

inline constexpr int kRows = 41;
inline constexpr int kColumns = 4;

// How a value cell is written (CSnapSheet::SetValue).
enum ValueType : int {
    kTypeText = 0,       // as received
    kTypeSignedText = 1, // as received, coloured by the sign of its number
    kTypeInt = 2,
    kTypeInt64 = 3,
    kTypePrice = 4,       // coloured against the previous value
    kTypeSignedPrice = 5, // coloured by sign, or against the previous value
    kTypeTick = 6,        // coloured by the direction given with it
    kTypeUnsigned = 7,
    kTypeUnsigned64 = 8,
};

struct sSnapField {
    const char* caption;
    const char* name; // the Level1 update field name
    int row;          // -1: not shown
    int column;       // the value's column; its caption goes to the left
    int type;
    bool special;
};

inline constexpr int kFieldCount = 49;
extern const std::array<sSnapField, kFieldCount> kSnapFields;

// Indexes of the entries with a rule of their own.
enum FieldIndex : int {
    kFieldFractionCode = 2,
    kFieldPrecision = 3,
    kFieldContents = 4,
    kFieldChange = 5,
    kFieldPercentChange = 6,
    kFieldLast = 7,
    kFieldTick = 9,
    kFieldChangeFromOpen = 21,
    kFieldVolatility = 22,
    kFieldOffAverageVolume = 24,
    kFieldMarketCenter = 35,
};

// The names of entries 1 to 48 joined by "," (the request's field list).
const std::string& UpdateFieldList();

// The captions of the fundamental rows: (row, column 0, column 2), either
// may be empty.
struct sFixedCaption {
    int row;
    const char* left;
    const char* right;
};
extern const std::array<sFixedCaption, 20> kFixedCaptions;

// Where field k of an 'F' line goes (written with kind 0, display code 14).
struct sFundamentalPlace {
    int field;
    int row;
    int column;
    int type;
};
extern const std::array<sFundamentalPlace, 37> kFundamentalPlaces;
// The 'F' fields with their own text: dividend yield, fiscal year end month,
// and the listed market id (the ribbon's exchange label).
inline constexpr int kFundDividendYield = 9;
inline constexpr int kFundFiscalYearEnd = 17;
inline constexpr int kFundListedMarket = 35;
inline constexpr int kFundamentalDisplayCode = 14;

// "January" .. "December" for "1" .. "12"; empty for anything else.
std::string MonthName(std::string_view number);

// The tick codes of the "Tick" field, as stored in the tick history.
inline constexpr char kTickUp = static_cast<char>(0xAD);
inline constexpr char kTickDown = static_cast<char>(0xAF);
inline constexpr char kTickFlat = static_cast<char>(0xB7);
// The tick history as shown: each code drawn as an arrow or a dot (UTF-8),
// any other printable character as it is.
std::string TickHistoryText(std::string_view history);

} // namespace tw::snapquote
