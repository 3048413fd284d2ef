// The ";"-ended item lists of watchlist texts (columns, symbols, annotations,
// alerts, notes, formatting). Nothing is escaped: no item holds ";".
#pragma once

#include <string_view>

namespace tw::watchlist {

enum class ItemEnd {
    kCompleteOnly, // a last item without its ";" is dropped (a cut file)
    kRestIsItem,   // a last item without its ";" is the rest of the text
};

// Calls take(item) for every item in order. Each step moves past one ";",
// so reading always ends.
template <class Take>
void ForEachListItem(std::string_view text, ItemEnd end, Take take)
{
    while (!text.empty()) {
        const size_t semi = text.find(';');
        if (semi == std::string_view::npos) {
            if (end == ItemEnd::kRestIsItem) {
                take(text);
            }
            return;
        }
        take(text.substr(0, semi));
        text.remove_prefix(semi + 1);
    }
}

} // namespace tw::watchlist
