// Level1ValueFormats: the texts of a Level1 line. A field's value becomes a
// column (the value followed by ",", or "," alone for an empty column) in
// the formats of the current protocol version; the columns of a symbol's
// cached texts (FieldTextEntry) are brought up to date from its record; and
// the columns of a field list, a regional quote or a trade correction become
// a line.
//
// A protocol version changes formats through ILevel1Formats, which every
// Level1 client implements: the functions that bring cached texts up to
// date format each value through it, and the current market formats take
// their times from its FormatTime. With currentFormats (the object uses the
// current formats unchanged) the stale texts are written without a virtual
// call per field; the texts are the same.
//
// The functions keep no state, own nothing and may run on any thread; the
// caller keeps the record, entry and buffers alive during a call.
#pragma once

#include "twconnect_exe/client_services/FieldTextCache.h"
#include "twconnect_exe/core/SymbolData.h"

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace tw {

// The value formats of one protocol version.
class ILevel1Formats {
public:
    // text becomes the column of the field's value, "," for an empty one.
    // buffer (size bytes) is scratch space.
    virtual void FormatMarketValue(const CBaseField* field, std::string& text, const sSymbolMarketData& part,
                                   char* buffer, size_t size) = 0;
    virtual void FormatFundamentalValue(const CBaseField* field, std::string& text,
                                        const sSymbolFundamentalData& part) = 0;
    // A time's text without the comma; empty for none.
    virtual std::string FormatTime(const CTWTimeSubsecond& time) const = 0;

protected:
    ~ILevel1Formats() = default;
};

namespace level1_formats {

// Scratch space for one market value (FormatMarketValue's buffer).
inline constexpr size_t kMarketBufferSize = 200;
// The longest line the protocol sends, its line end included, plus one.
inline constexpr size_t kLineBufferSize = 1024;

// Precision digits for "%.*lf"; a corrupt precision cannot ask for more
// digits than a double carries.
inline int Digits(uint64_t precision)
{
    return static_cast<int>(std::min<uint64_t>(precision, 18));
}

// ---- the current version's formats ----
// Times come from version.FormatTime.
void FormatMarketValue(const ILevel1Formats& version, const CBaseField* field, std::string& text,
                       const sSymbolMarketData& part, char* buffer, size_t size);
void FormatFundamentalValue(const CBaseField* field, std::string& text, const sSymbolFundamentalData& part);
// "HH:MM:SS.ffffff"; empty for an invalid time.
std::string FormatTime(const CTWTimeSubsecond& time);
// "CCYY-MM-DD"; empty for an impossible date.
std::string FormatDate(const CTWDate& date);

// ---- cached texts ----
// Brings the entry's market (fundamental) texts of fields up to date from
// the part. With onDemand, a field of the part itself (it is found again by
// its id and lives as long as the record) is only marked stale; any other
// field is formatted now.
void RefreshMarketTexts(ILevel1Formats& version, FieldTextEntry& entry, const sSymbolMarketData& part,
                        const CFieldSet& fields, bool onDemand);
void RefreshFundamentalTexts(ILevel1Formats& version, FieldTextEntry& entry, const sSymbolFundamentalData& part,
                             const CFieldSet& fields, bool onDemand);
// Formats the stale market texts among the ids of list. mask, when given,
// holds the bits of list's ids (then the ids are found from the bits).
void FormatStaleMarketTexts(ILevel1Formats& version, bool currentFormats, FieldTextEntry& entry,
                            const sSymbolMarketData& part, const std::vector<uint16_t>& list,
                            const std::array<uint64_t, 2>* mask);
void FormatStaleFundamentalTexts(ILevel1Formats& version, FieldTextEntry& entry, const sSymbolFundamentalData& part,
                                 const std::vector<uint16_t>& list);

// ---- lines ----
// Appends to out the texts of the ids of list below count, then the line
// end. allHaveText: every id of list is below count.
void AppendColumns(std::string& out, const std::string* texts, size_t count, const std::vector<uint16_t>& list,
                   bool allHaveText, std::string_view lineEnd);
// "R," and the regional quote of the center, with the line end; empty when
// the line would not fit kLineBufferSize.
std::string RegionalLine(const sSymbolData& record, uint8_t center, const sRegionalInformation& regional,
                         std::string_view lineEnd);
// "C,", the symbol, the kind, then the columns of the correction in the
// version's market formats (its fields carry the market field ids); no
// line end.
std::string CorrectionLine(ILevel1Formats& version, const sSymbolData& record, const CTradeCorrectionData& correction,
                           char kind);

} // namespace level1_formats

} // namespace tw
