// CLevel1Decoder: applies the vendor's level 1 lines to symbol records.
//
// The quote link dispatches by the line's first character and calls
//   'U', 'P'       OnUpdateLine
//   'F'            OnFundamentalLine
//   'X', 'I', 'C'  OnCorrectionLine
// with the whole line (without its terminator), the link's current message
// and its symbol map. A decoded line finds or creates the symbol's record,
// leaves it in message.Record with the decoding context, and sets the
// record's fields (which maintain its field sets); the link then computes
// the derived fields, tells its observers and ends the line.
//
// Any byte string is accepted. A line that cannot be decoded (too long, bad
// header, exchange code or symbol, a value not of its tag's form, a full
// symbol map) is logged under "L1Error" and dropped before any record is
// created or changed: the call returns false and message.Record stays empty.
// Unknown tags are skipped.
//
// One decoder per link; it keeps scratch buffers, so it is not shared
// between threads.
#pragma once

#include "common/LogMux.h"
#include "twconnect_exe/core/QuoteServerMessage.h"
#include "twconnect_exe/core/SymbolMap.h"
#include "twconnect_exe/core/VendorLine.h"

#include <memory>
#include <string_view>
#include <vector>

namespace tw {

class CLevel1Decoder {
public:
    CLevel1Decoder();
    CLevel1Decoder(const CLevel1Decoder&) = delete;
    CLevel1Decoder& operator=(const CLevel1Decoder&) = delete;

    bool OnUpdateLine(std::string_view line, sQuoteServerMessage& message, CSymbolMap& symbols);
    bool OnFundamentalLine(std::string_view line, sQuoteServerMessage& message, CSymbolMap& symbols);
    bool OnCorrectionLine(std::string_view line, sQuoteServerMessage& message, CSymbolMap& symbols);

    CLogMux& Log() { return m_log; }

private:
    // An update tag with an action: its action, what was read of its value,
    // and for values read as text (characters, texts, clear lists) the text.
    struct sUpdateTag {
        uint8_t op = 0;
        std::string_view value;
        uint64_t parsed = 0;
    };

    struct sFundamentalItem {
        char tag;
        std::string value; // commas replaced by blanks
    };

    bool Reject(std::string_view what, std::string_view reason, std::string_view line);
    // Reads and checks an update line's tags into m_updates; false at the
    // first bad value. The bytes from begin up to the tags (the line's
    // header) may be read too. subSecond is the sub-second part the line's
    // first times take; the last one read is left in m_subSecond.
    bool ReadUpdateTags(std::string_view tagged, const char* begin, uint32_t subSecond);
    // Applies the tags in m_updates in order.
    void ApplyUpdateTags(sQuoteServerMessage& message, sSymbolData& record);
    void ApplyClearList(std::string_view list, sQuoteServerMessage& message, sSymbolData& record);
    void ClearTag(char tag, sQuoteServerMessage& message, sSymbolData& record);
    void ApplyCorrectionTag(const sVendorTag& t, sQuoteServerMessage& message, sSymbolData& record);
    bool CheckFundamentalItem(const sFundamentalItem& item, const char*& error) const;
    void ApplyFundamentalItem(const sFundamentalItem& item, sSymbolData& record);
    void ClearFundamentalTag(char tag, sSymbolData& record);

    CLogMux m_log;
    std::vector<sVendorTag> m_tags;
    std::unique_ptr<sUpdateTag[]> m_updates;
    size_t m_updateCount = 0;
    bool m_tradeLine = false; // the tags read include a trade kind (g37)
    uint32_t m_subSecond = 0; // the last sub-second part read (g41)
    std::vector<sFundamentalItem> m_items;
};

} // namespace tw
