#include "watchlist/engine/RowOrder.h"

#include <map>
#include <unordered_map>

#include "watchlist/engine/FeedNumbers.h"

namespace tw::watchlist {

std::string ReorderRowItems(std::string_view text, const std::vector<int>& order)
{
    std::unordered_map<int, int> newNumber;
    for (size_t k = 0; k < order.size(); ++k) {
        newNumber[order[k]] = static_cast<int>(k) + 1;
    }
    std::multimap<int, std::string> items; // new row to the whole item
    while (!text.empty()) {
        const size_t semi = text.find(';');
        if (semi == std::string_view::npos) {
            break;
        }
        const std::string_view item = text.substr(0, semi);
        const size_t colon = item.find(':');
        const int row = ReadInt(item.substr(0, colon));
        const auto n = newNumber.find(row);
        if (n == newNumber.end() || colon == std::string_view::npos) {
            items.emplace(row, std::string(item)); // not moved: kept as it was
        } else {
            items.emplace(n->second, std::to_string(n->second) + std::string(item.substr(colon)));
        }
        text.remove_prefix(semi + 1);
    }
    std::string out;
    for (const auto& [row, item] : items) {
        out += item;
        out += ';';
    }
    out += text;
    return out;
}

} // namespace tw::watchlist
