// The chart's reply and Level1 field readers are the framework's.
#pragma once

#include "charts/base/ChartDateTime.h"
#include "client_framework/HistoryFields.h"

namespace tw::charts {

using tw::DigitsAt;
using tw::ParseReplyStamp;
using tw::ParseTradeDate;
using tw::ParseTradeMicroseconds;
using tw::ParseTradeSeconds;
using tw::StripLineEnd;

} // namespace tw::charts
