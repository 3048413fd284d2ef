/*
 * Keeps one set of column entries in two orders: the catalogue array owns them, and the display
 * array points at the same entries in display order. An entry stores its index in both arrays, so
 * adding, removing and moving must change those numbers together with the arrays. Construction
 * fills the catalogue from the column tables and hides all but the row numbers; the two loaders
 * then find or add named columns and place them one after another. Lookups by name give catalogue
 * indexes, while moving and hiding take display positions.
 */
#include "watchlist/engine/ColumnMap.h"

#include <algorithm>
#include <set>

#include "client_framework/marketdata/FeedNumbers.h"
#include "watchlist/engine/ListItems.h"

namespace tw::watchlist {

using namespace tw::marketdata;

namespace {

constexpr int kRowNumberWidth = 30;
constexpr int kBuiltInWidth = 100;
constexpr int kAddedWidth = 1000;

} // namespace

CColumnMap::CColumnMap()
{
    BuildCatalogue();
}

void CColumnMap::RemoveAll()
{
    m_display.clear();
    m_catalogue.clear();
    // With -1 here AddColumn skips its limit, so the built-in columns can be appended before added
    // ones are counted.
    m_lastBuiltIn = -1;
}

void CColumnMap::BuildCatalogue()
{
    RemoveAll();
    AddColumn(" ", kRowNumberWidth);
    for (const auto& entry : QuoteColumnTable) {
        AddColumn(entry.name, kBuiltInWidth);
    }
    for (const auto& entry : FundamentalColumnTable) {
        AddColumn(entry.name, kBuiltInWidth);
    }
    for (const char* name : AnnotationColumnNames) {
        AddColumn(name, kBuiltInWidth);
    }
    m_lastBuiltIn = GetCatalogueCount() - 1;
    // Nothing has moved yet, so these positions equal the catalogue indexes. Only width goes to 0;
    // defaultWidth stays, and MoveColumn restores it when a column is shown.
    for (int position = 1; position <= m_lastBuiltIn && position < GetDisplayCount(); ++position) {
        sColumnInfo* info = m_display[static_cast<size_t>(position)];
        if (info->width > 0) {
            info->width = 0;
        }
    }
}

bool CColumnMap::AddColumn(std::string name, int width)
{
    // Entries past the last built-in index count as added: with that index at 153 and 654 entries,
    // 654 - 154 = 500 are added and the next is refused.
    if (m_lastBuiltIn >= 0 && GetCatalogueCount() - (m_lastBuiltIn + 1) >= kMaxAddedColumns) {
        return false;
    }
    auto info = std::make_unique<sColumnInfo>();
    info->catalogueIndex = GetCatalogueCount();
    info->displayPosition = GetDisplayCount();
    // A column without a name gets a default width of 0 as well, so MoveColumn cannot make it
    // visible.
    if (name.empty()) {
        width = 0;
    }
    info->defaultPrecision = m_dataInfo.GetPrecision(name);
    info->name = std::move(name);
    info->width = width;
    info->defaultWidth = width;
    // The raw pointer has to be taken before the next line moves ownership away and leaves info
    // null.
    m_display.push_back(info.get());
    m_catalogue.push_back(std::move(info));
    return true;
}

bool CColumnMap::RemoveColumn(int catalogueIndex)
{
    sColumnInfo* info = ByCatalogue(catalogueIndex);
    if (info == nullptr || info->displayPosition >= GetDisplayCount()) {
        return false;
    }
    const int position = info->displayPosition;
    // Closes the gap in both numberings. Removing catalogue index 155 at position 3 turns position
    // 4 into 3 and catalogue index 156 into 155, so indexes a caller noted earlier may no longer
    // fit.
    for (auto& other : m_catalogue) {
        if (other->displayPosition > position) {
            --other->displayPosition;
        }
        if (other->catalogueIndex > catalogueIndex) {
            --other->catalogueIndex;
        }
    }
    m_display.erase(m_display.begin() + position);
    // This frees the entry, so its pointer must leave the display array first.
    m_catalogue.erase(m_catalogue.begin() + catalogueIndex);
    return true;
}

int CColumnMap::FindColumnByName(std::string_view name) const
{
    // Stopping at 1 keeps the row-number column from being found by name. Of two columns with the
    // same name, the one added later wins.
    for (int i = GetCatalogueCount() - 1; i >= 1; --i) {
        if (m_catalogue[static_cast<size_t>(i)]->name == name) {
            return i;
        }
    }
    return -1;
}

std::string CColumnMap::GetColumnName(int catalogueIndex) const
{
    const sColumnInfo* info = ByCatalogue(catalogueIndex);
    return info == nullptr ? std::string() : info->name;
}

bool CColumnMap::HasColumn(std::string_view name) const
{
    return !name.empty() && FindShown(name) >= 0;
}

int CColumnMap::FindShown(std::string_view name) const
{
    const int index = FindColumnByName(name);
    return index >= 0 && m_catalogue[static_cast<size_t>(index)]->displayPosition >= 0 ? index : -1;
}

int CColumnMap::LastVisibleColumn() const
{
    for (int p = GetDisplayCount() - 1; p >= 0; --p) {
        if (m_display[static_cast<size_t>(p)]->width > 0) {
            return p;
        }
    }
    return -1;
}

sColumnInfo* CColumnMap::ByCatalogue(int catalogueIndex) const
{
    return catalogueIndex >= 0 && catalogueIndex < GetCatalogueCount()
               ? m_catalogue[static_cast<size_t>(catalogueIndex)].get()
               : nullptr;
}

sColumnInfo* CColumnMap::ByPosition(int position) const
{
    return position >= 0 && position < GetDisplayCount() ? m_display[static_cast<size_t>(position)] : nullptr;
}

bool CColumnMap::MoveColumn(int from, int to)
{
    sColumnInfo* moved = ByPosition(from);
    if (moved != nullptr && moved->width < 1) {
        moved->width = moved->defaultWidth;
    }
    if (GetCatalogueCount() < 2) {
        return true;
    }
    if (moved == nullptr || to < 0 || to >= GetDisplayCount()) {
        return false;
    }
    // Moving from 2 to 5 shifts positions 3, 4 and 5 down to 2, 3 and 4; moving from 5 to 2 shifts
    // 2, 3 and 4 up. With from equal to to nothing shifts, and the call merely shows a hidden
    // column.
    for (auto& info : m_catalogue) {
        if (info.get() == moved) {
            continue;
        }
        if (from < to && info->displayPosition > from && info->displayPosition <= to) {
            --info->displayPosition;
        } else if (from > to && info->displayPosition >= to && info->displayPosition < from) {
            ++info->displayPosition;
        }
    }
    moved->displayPosition = to;
    RebuildDisplay();
    return true;
}

// Needs the display positions to be a permutation of 0 to count - 1. A repeated position would
// leave a null pointer in the array, which LastVisibleColumn would dereference.
void CColumnMap::RebuildDisplay()
{
    m_display.assign(m_catalogue.size(), nullptr);
    for (auto& info : m_catalogue) {
        m_display[static_cast<size_t>(info->displayPosition)] = info.get();
    }
}

bool CColumnMap::MoveColumnByName(const std::string& name, int to)
{
    if (!HasColumn(name) && !AddColumn(name, kAddedWidth)) {
        return false;
    }
    const int index = FindShown(name);
    return index >= 0 && MoveColumn(m_catalogue[static_cast<size_t>(index)]->displayPosition, to);
}

void CColumnMap::HideColumnAt(int position)
{
    sColumnInfo* info = ByPosition(position);
    if (info == nullptr) {
        return;
    }
    // A built-in column stays in the catalogue with width 0, whereas an added one is deleted,
    // which gives back one place under the limit.
    if (info->catalogueIndex > m_lastBuiltIn) {
        RemoveColumn(info->catalogueIndex);
    } else if (info->width > 0) {
        info->width = 0;
    }
}

int CColumnMap::FindOrAdd(std::string_view name)
{
    const int index = FindShown(name);
    if (index >= 0) {
        return index;
    }
    return AddColumn(std::string(name), kAddedWidth) ? GetCatalogueCount() - 1 : -1;
}

void CColumnMap::LoadColumns(std::string_view text)
{
    int k = 1;
    std::set<std::string, std::less<>> placed;
    ForEachListItem(text, ItemEnd::kCompleteOnly, [&](std::string_view item) {
        const size_t colon = item.find(':');
        const std::string_view name = item.substr(0, colon);
        // Widths are stored times ten: "Last:800;" gives 80 pixels. A missing width, or one from 0
        // to 9, gives 0, and the column is not placed.
        const int width = colon == std::string_view::npos ? 0 : ReadInt(item.substr(colon + 1)) / 10;
        if (name.empty()) {
            return;
        }
        if (name == "RowNumbers") {
            if (sColumnInfo* rowNumbers = ByPosition(0)) {
                // A stored -10 becomes -1 and asks for the default width; 0 hides the row numbers.
                rowNumbers->width = width == -1 ? rowNumbers->defaultWidth : std::min(width, kMaxColumnWidth);
            }
            return;
        }
        if (width < 1 || placed.count(name) != 0) {
            return;
        }
        const int index = FindOrAdd(name);
        // Positions 1 to k - 1 hold the columns already placed, so this one comes from k or beyond
        // and the move leaves them alone. From 40 to k = 3, for example, only positions 3 to 39
        // shift.
        if (index < 0 || k >= GetDisplayCount() || !MoveColumn(m_catalogue[static_cast<size_t>(index)]->displayPosition, k)) {
            return;
        }
        m_display[static_cast<size_t>(k)]->width = std::min(width, kMaxColumnWidth);
        placed.emplace(name);
        ++k;
    });
}

void CColumnMap::LoadColumnNames(std::string_view text)
{
    int k = 1;
    std::set<std::string, std::less<>> placed;
    ForEachListItem(text, ItemEnd::kRestIsItem, [&](std::string_view name) {
        if (!name.empty() && placed.count(name) != 0) {
            return;
        }
        const int index = FindOrAdd(name);
        if (index < 0 || k >= GetDisplayCount()) {
            return;
        }
        sColumnInfo* info = m_catalogue[static_cast<size_t>(index)].get();
        // The entry pointer stays valid here, because a move rebuilds only the display array.
        MoveColumn(info->displayPosition, k);
        if (info->width <= 0) {
            info->width = info->defaultWidth;
        }
        placed.emplace(name);
        ++k;
    });
}

void CColumnMap::FindSpecialColumns()
{
    // The results are catalogue indexes at this moment; run this again after columns are added or
    // removed.
    m_special.symbol = FindColumnByName("Symbol");
    m_special.alerts = FindColumnByName("Alerts");
    m_special.notes = FindColumnByName("Notes");
    m_special.tickTrend = FindColumnByName("Tick Trend");
    m_special.bidTick = FindColumnByName("Bid Tick");
    m_special.exchange = FindColumnByName("Exchange");
    m_special.zuvu = FindColumnByName("Zuvu");
    m_special.latestHeadline = FindColumnByName("Latest Headline");
    m_special.last = FindColumnByName("Last");
    m_special.ask = FindColumnByName("Ask");
    m_special.bid = FindColumnByName("Bid");
}

} // namespace tw::watchlist
