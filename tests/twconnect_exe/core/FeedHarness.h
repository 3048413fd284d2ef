// A stand-in for the quote link's line pipeline: dispatch by first letter to
// the decoders, derived fields, an observer look at the message, end of line.
#pragma once

#include "twconnect_exe/core/DepthDecoder.h"
#include "twconnect_exe/core/Level1Decoder.h"
#include "twconnect_exe/core/QuoteServerMessage.h"
#include "twconnect_exe/core/SymbolMap.h"

#include <functional>
#include <string_view>
#include <vector>

namespace twtest {

class Feed {
public:
    using Observer = std::function<void(const tw::sQuoteServerMessage&)>;

    // Returns the decoder's verdict (true for letters no decoder handles).
    bool Run(std::string_view line, const Observer& observe = {})
    {
        bool decoded = true;
        if (!line.empty()) {
            switch (line[0]) {
            case 'U':
            case 'P':
                decoded = level1.OnUpdateLine(line, message, symbols);
                break;
            case 'F':
                decoded = level1.OnFundamentalLine(line, message, symbols);
                break;
            case 'X':
            case 'I':
            case 'C':
                decoded = level1.OnCorrectionLine(line, message, symbols);
                break;
            case '2': case '3': case '4': case '5': case '6': case '7': case 'Z':
                decoded = depth.OnDepthLine(line, message, symbols);
                break;
            default:
                break;
            }
            message.Letter = line[0];
        }
        message.Line.assign(line);
        if (message.Record != nullptr) {
            if (inFull) {
                message.Record->ComputeDerivedFieldsInFull(message.Letter);
            } else {
                message.Record->ComputeDerivedFields(message.Letter);
            }
        }
        if (observe) {
            observe(message);
        }
        message.EndLine();
        return decoded;
    }

    tw::sSymbolData* Record(std::string_view symbol) { return symbols.FindSymbolNoCreate(symbol); }

    // Derived fields computed in full (every step, no shortcut): the
    // reference the usual computation is held to.
    bool inFull = false;
    tw::CSymbolMap symbols;
    tw::sQuoteServerMessage message;
    tw::CLevel1Decoder level1;
    tw::CDepthDecoder depth;
};

inline std::vector<int> Ids(const tw::CFieldSet& set)
{
    std::vector<int> ids;
    for (auto [id, field] : set) {
        ids.push_back(id);
    }
    return ids;
}

} // namespace twtest
