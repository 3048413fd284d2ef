/*
 * Finishes one processed line: EndLine first lets the record drop its per-line marks, then Reset
 * clears the message, whose context pointers may refer to entries the record has just deleted.
 */
#include "twconnect_exe/core/QuoteServerMessage.h"

namespace tw {

void sQuoteServerMessage::Reset()
{
    Letter = 0;
    Record = nullptr;
    Line.clear();
    MarketCenter = 0;
    SubSecond = 0;
    SelectedTrade = nullptr;
    SettlementSelected = false;
    Regional = nullptr;
    RegionalCenter = 0;
    Correction = nullptr;
    CorrectionPrecision = 0;
    CorrectionMarketCenter = 0;
    CorrectionNumber = 0;
    DepthPrecision = 0;
    Side = 0;
    BidEntry = nullptr;
    AskEntry = nullptr;
    Level = nullptr;
}

void sQuoteServerMessage::EndLine()
{
    if (Record != nullptr) {
        Record->EndVendorLine();
    }
    Reset();
}

} // namespace tw
