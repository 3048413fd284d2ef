// sQuoteServerMessage: the line a quote link is processing, lent to the
// decoders and then to the link's observers for the duration of one line.
//
// The link fills Letter and Line, a decoder leaves the record it updated in
// Record (or none) together with its decoding context, and after the
// observers have seen it the link calls EndLine, which ends the line on the
// record and resets everything. An observer that deletes the record must set
// Record to nullptr first. The context pointers refer into Record and are
// valid only while the line is processed.
#pragma once

#include "twconnect_exe/core/SymbolData.h"

#include <cstdint>
#include <string>

namespace tw {

struct sQuoteServerMessage {
    char Letter = 0;
    sSymbolData* Record = nullptr;
    std::string Line;

    // Level 1 decoding context.
    uint8_t MarketCenter = 0; // tag 'm'
    uint32_t SubSecond = 0;   // tag g41, microseconds of the times that follow it
    sTradeInformation* SelectedTrade = nullptr; // trade block chosen by g37
    bool SettlementSelected = false;            // settlement block chosen by g37
    sRegionalInformation* Regional = nullptr;   // current regional entry
    uint8_t RegionalCenter = 0;                 // the market center of Regional
    CTradeCorrectionData* Correction = nullptr; // current trade correction
    uint8_t CorrectionPrecision = 0;
    uint8_t CorrectionMarketCenter = 0;
    uint32_t CorrectionNumber = 0;

    // Depth decoding context.
    uint8_t DepthPrecision = 0;
    char Side = 0; // 'A', 'B' or 0
    CDepthMBOrderQuoteInformation* BidEntry = nullptr;
    CDepthMBOrderQuoteInformation* AskEntry = nullptr;
    CDepthMBPriceQuoteInformation* Level = nullptr;

    // Clears letter, line, record reference and decoding context.
    void Reset();
    // Ends the line on the record, if one is left, then resets.
    void EndLine();
};

} // namespace tw
