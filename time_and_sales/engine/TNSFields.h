// How reply and Level1 fields become record values: an empty price is NaN,
// an empty size, id or volume "no value" (all bits set).
#pragma once

#include "common/TextUtil.h"
#include "time_and_sales/engine/TNSHistRequest.h"

#include <algorithm>
#include <limits>
#include <string_view>

namespace tw {

inline double PriceField(std::string_view text)
{
    return text.empty() ? std::numeric_limits<double>::quiet_NaN() : AtofText(text);
}
inline uint32_t U32Field(std::string_view text)
{
    return text.empty() ? CTNSHistRequest::kNoValue32 : AtouText(text);
}
inline uint64_t U64Field(std::string_view text)
{
    return text.empty() ? CTNSHistRequest::kNoValue64 : static_cast<uint64_t>(std::max<int64_t>(Atoi64Text(text), 0));
}

} // namespace tw
