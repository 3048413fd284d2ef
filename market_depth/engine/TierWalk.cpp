/*
 * Turns one side of a book into what a pane paints. ComputeTiers walks the entries in sort order,
 * picks those that get a row, gives each row a colour code and sums sizes and counts over the
 * first price levels; BarSegments then turns such sums into strip widths. IsStale is asked first,
 * because a stale entry neither opens a level nor counts in a sum. The rows are the pointers
 * GetRow gave, not copies, so a caller that keeps them must copy the records.
 */
#include "market_depth/engine/TierWalk.h"

#include "market_depth/engine/L2Settings.h"

#include <fmt/format.h>

#include <cstring>

namespace tw::market_depth {

std::string MarketMakerText(const CDepthRecord& entry, long long number)
{
    if (entry.MarketMaker[0] != '\0') {
        return std::string(entry.MarketMaker, strnlen(entry.MarketMaker, sizeof entry.MarketMaker));
    }
    // Two digits are the least, not the most: number 7 gives MD07 and 123 gives MD123.
    return fmt::format("MD{:0>2}", number);
}

bool IsStale(const CDepthBook& book, const CDepthRecord& entry, char side, double level1Price)
{
    if (book.IsMarketMakerBook() || level1Price <= 0) {
        return false;
    }
    return side == 'B' ? entry.Price > level1Price : entry.Price < level1Price;
}

sTierWalk ComputeTiers(const CDepthBook& book, const sTierOptions& options)
{
    sTierWalk walk;
    const std::int64_t n = book.GetRowCount(options.side, options.sortOrder);
    const CDepthRecord* first = n > 0 ? book.GetRow(options.side, options.sortOrder, 0) : nullptr;
    if (first == nullptr) {
        return walk;
    }
    double current = first->Price;
    int level = 0;
    for (std::int64_t i = 0; i < n; ++i) {
        const CDepthRecord* entry = book.GetRow(options.side, options.sortOrder, i);
        if (entry == nullptr) {
            break;
        }
        const bool stale = IsStale(book, *entry, options.side, options.level1Price);
        if (stale && !options.showStale) {
            continue;
        }
        if (!stale) {
            // A level is a run of equal prices: 10.02, 10.02, 10.01 are levels 0, 0 and 1. Entries
            // past level 19 get a row but no sum.
            if (entry->Price != current) {
                ++level;
                current = entry->Price;
            }
            if (entry->Price > 0 && level < kTierLevels) {
                walk.sizes[static_cast<size_t>(level)] += entry->Size;
                walk.counts[static_cast<size_t>(level)] += 1;
                walk.totalSize += entry->Size;
                walk.totalCount += 1;
            }
        }
        const auto row = static_cast<long long>(walk.rows.size());
        int code = kTierDefault;
        if (book.Kind == 10) {
            code = level;
        } else if (stale) {
            code = kTierStale;
        } else if (options.showHighlight && options.highlighted != nullptr &&
                   options.highlighted->count(MarketMakerText(*entry, i + 1)) != 0) {
            code = kTierMarked;
        } else if (level < kTierLevels) {
            code = level;
        } else if (options.showBanding && row % 10 == 0) {
            code = kTierMajorBand;
        } else if (options.showBanding && row % 5 == 0) {
            code = kTierMinorBand;
        }
        walk.rows.push_back(entry);
        walk.codes.push_back(code);
    }
    return walk;
}

std::array<int, kTierLevels> BarSegments(const std::array<long long, kTierLevels>& values, long long total, int width)
{
    std::array<int, kTierLevels> widths{};
    if (total <= 0) {
        return widths;
    }
    // Width 200 with 30 of a total of 90 gives 66; by truncation three such segments fill 198
    // pixels, not 200.
    for (size_t i = 0; i < widths.size(); ++i) {
        // 128 bits: a level's size times a strip's width may pass 64.
        widths[i] = static_cast<int>(static_cast<__int128>(width) * values[i] / total);
    }
    return widths;
}

} // namespace tw::market_depth
