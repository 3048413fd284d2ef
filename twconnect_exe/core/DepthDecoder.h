// CDepthDecoder: applies the vendor's level 2 lines ('2' to '7' and 'Z') to
// the depth part of symbol records (order entries, market-maker quotes and
// price levels).
//
// The quote link calls OnDepthLine with the whole line (without its
// terminator), its current message and its symbol map. The record is left in
// message.Record with the depth context; when the line touched no order or
// price level and set no clear code, the record is taken out of the message
// again, so no derived fields are computed and observers see no record.
// Entries marked deleted stay in place until the link ends the line.
//
// Any byte string is accepted. A line that cannot be decoded (too long, bad
// header, exchange code or symbol, a value not of its tag's form) is logged
// under "L2Error" and dropped before any record is created or changed; the
// call returns false. Growth beyond the record's depth limits is logged and
// the excess entries are not created.
#pragma once

#include "common/LogMux.h"
#include "twconnect_exe/core/QuoteServerMessage.h"
#include "twconnect_exe/core/SymbolMap.h"
#include "twconnect_exe/core/VendorLine.h"

#include <string_view>
#include <vector>

namespace tw {

class CDepthDecoder {
public:
    CDepthDecoder();
    CDepthDecoder(const CDepthDecoder&) = delete;
    CDepthDecoder& operator=(const CDepthDecoder&) = delete;

    bool OnDepthLine(std::string_view line, sQuoteServerMessage& message, CSymbolMap& symbols);

    // The Orders key of a market maker's quote on a side: the id with the
    // side letter appended, read as a base-36 number. False for an id that
    // is empty, longer than 11 characters or not made of 0-9 and A-Z.
    static bool MarketMakerKey(std::string_view id, char side, uint64_t& key);

    CLogMux& Log() { return m_log; }

private:
    bool Reject(std::string_view reason, std::string_view line);
    void ApplyTag(char letter, const sVendorTag& t, sQuoteServerMessage& message, sSymbolData& record);
    CDepthMBOrderQuoteInformation* FindOrCreateOrder(sSymbolData& record, uint64_t key);
    void RemoveSide(sQuoteServerMessage& message, sSymbolData& record, char side);
    void LimitReached(std::string_view what, const sSymbolData& record);

    CLogMux m_log;
    std::vector<sVendorTag> m_tags;
    bool m_limitLogged = false;
};

} // namespace tw
