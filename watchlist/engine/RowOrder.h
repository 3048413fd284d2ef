// Row lists of watchlist texts ("row:text;" items, as the "Notes" and
// "Annotations" values hold them) after a sort: each item moves to the new
// number of its row.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace tw::watchlist {

// Element k of order is the old row that becomes row k + 1; rows the order
// does not name keep their number. Items come out by ascending row; a last
// piece without its ";" stays at the end as it was.
std::string ReorderRowItems(std::string_view text, const std::vector<int>& order);

} // namespace tw::watchlist
