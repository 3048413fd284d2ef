// The decoding engine of the level 1 lines: descriptor tables that map the
// comma fields of a 'Q'/'P', 'F' or 'R' line to record fields, and the 22
// decoder types that turn a field text into a value and its change code.
//
// Entry k of a table decodes the k-th comma field after the message letter.
// Only fields followed by a comma are decoded; an empty field clears its
// record field. Decoding never fails: malformed numbers read as 0 (the
// readers saturate instead of overflowing), malformed dates are invalid.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "client_framework/marketdata/L1Records.h"
#include "client_framework/marketdata/ReferenceNames.h"

namespace tw::marketdata {

template <class Record>
struct FieldDescriptor {
    int type;                  // decoder type 1 to 22
    void* (*field)(Record&);   // the record field the entry fills
};

using QuoteFieldDescriptor = FieldDescriptor<sQuoteData>;
using FundamentalFieldDescriptor = FieldDescriptor<sFundamentalData>;
using RegionalFieldDescriptor = FieldDescriptor<sRegQuoteData>;

inline constexpr int kQuoteFieldCount = 70;
inline constexpr int kFundamentalFieldCount = 57;
inline constexpr int kRegionalFieldCount = 11;

extern const QuoteFieldDescriptor QuoteFieldDescriptors[kQuoteFieldCount];
extern const FundamentalFieldDescriptor FundamentalFieldDescriptors[kFundamentalFieldCount];
extern const RegionalFieldDescriptor RegionalFieldDescriptors[kRegionalFieldCount];

// The 69 level 1 field names the watchlist selects, in the order of the
// quote table, joined by "," (no blanks, no trailing comma).
extern const char* const kWatchlistUpdateFields;

// Decodes up to count fields of line (starting after "X,") into record, in
// place: the record fields of entries the line does not reach keep their
// values. Returns the number of table entries the line reached (decoded or
// cleared), so the caller knows which fields the line carried.
// The three built-in tables decode through plans made once (see
// CFieldPlan); any other table is resolved for the one call.
int DecodeFields(std::string_view line, const QuoteFieldDescriptor* table, int count, sQuoteData& record,
                 const IReferenceNames& names);
int DecodeFields(std::string_view line, const FundamentalFieldDescriptor* table, int count,
                 sFundamentalData& record, const IReferenceNames& names);
int DecodeFields(std::string_view line, const RegionalFieldDescriptor* table, int count, sRegQuoteData& record,
                 const IReferenceNames& names);

// A descriptor table resolved for decoding: each entry's decoder type and
// the byte offset of its field in the record, so that a line costs one loop
// over its fields with no call per field. The numbers the feed usually sends
// ([-]digits[.digits] right up to the field's comma) and m/d/y dates are read
// there directly; every other text goes through the full rules, so a plan
// decodes exactly as DecodeFields does with its table. A plan copies what it
// needs: the table it was made from may go.
template <class Record>
class CFieldPlan {
public:
    CFieldPlan() = default;
    CFieldPlan(const FieldDescriptor<Record>* table, int count);

    int GetCount() const { return m_count; }
    // As DecodeFields with the plan's table, its first limit entries at most.
    // The entries after the last one read (type 7 passes a field over) are
    // not looked at: the count returned ends with that last one read.
    int Decode(std::string_view line, Record& record, const IReferenceNames& names, int limit = INT32_MAX) const;

private:
    // An entry that is read, with the number of entries passed over (type 7)
    // right before it: a line's run of fields nobody reads is skipped in one
    // scan for its commas.
    struct Step {
        std::uint32_t skipped;
        std::uint32_t type;
        std::uint32_t offset;
    };
    std::vector<Step> m_steps;
    int m_count = 0;     // entries in the table
    int m_readCount = 0; // entries up to and with the last one read
};

extern template class CFieldPlan<sQuoteData>;
extern template class CFieldPlan<sFundamentalData>;
extern template class CFieldPlan<sRegQuoteData>;

using QuoteFieldPlan = CFieldPlan<sQuoteData>;

// The plan of the full quote table (QuoteFieldDescriptors), made once.
const QuoteFieldPlan& WatchlistQuotePlan();

// Tick field (type 14 with trend, 15 without): 173 "+" code 3, 175 "-" code 1,
// 183 "." code 2, anything else no sign and code 0. With the trend the sign is
// put before the previous text, which is then cut to 10 characters.
void DecodeTick(std::string_view text, TextValue& tick, bool trend);

// True for the decoder types whose values the change rule compares (2, 3, 4,
// 5 and 12); ChangeCodeOf gives the change code of such a field.
bool IsNumericDecoderType(int type);
std::int32_t* ChangeCodeOf(int type, void* field);

} // namespace tw::marketdata
