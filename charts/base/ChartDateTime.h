// The chart's dates and times are the framework's history date-times.
#pragma once

#include "client_framework/HistoryDateTime.h"

namespace tw::charts {

using tw::IsLaterDay;
using tw::MakeDateTime;
using tw::sDateParts;
using tw::SecondsOfDay;
using tw::SplitDateTime;

} // namespace tw::charts
