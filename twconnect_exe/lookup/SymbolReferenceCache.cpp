/*
 * Keeps the reference tables in one store shared by the whole process. Each request parses its
 * server answer into a CTableAnswer of its own, which needs no lock, and Publish copies it into
 * the store under m_mutex. CachedLines then turns the stored texts back into lines in the form the
 * protocol wants. The first non-empty answer published for a table stays; later ones are ignored
 * until the store is cleared.
 */
#include "twconnect_exe/lookup/SymbolReferenceCache.h"

#include "common/TextUtil.h"

#include <fmt/format.h>

namespace tw {

namespace {

// Cuts the first `count` comma-ended fields off the line; the rest after the
// last of those commas goes to rest. False when the line has fewer commas.
bool CutFields(std::string_view line, size_t count, std::vector<std::string_view>& fields, std::string_view& rest)
{
    fields.clear();
    for (size_t i = 0; i < count; ++i) {
        size_t comma = line.find(',');
        if (comma == std::string_view::npos) {
            return false;
        }
        fields.push_back(line.substr(0, comma));
        line.remove_prefix(comma + 1);
    }
    // Commas past the count survive: "5,AB,C,D" with count 2 gives the fields 5 and AB and the
    // rest "C,D". The views point into the caller's line, so AddLine copies them into strings.
    rest = line;
    return true;
}

bool ReadIndex(std::string_view text, int& index)
{
    index = AtoiText(text);
    return index >= 0 && index <= 255;
}

} // namespace

SymbolReferenceCache& SymbolReferenceCache::Instance()
{
    static SymbolReferenceCache cache;
    return cache;
}

bool SymbolReferenceCache::CTableAnswer::AddLine(std::string_view line)
{
    std::vector<std::string_view> f;
    std::string_view rest;
    int index = 0;
    switch (m_table) {
    case kListedMarkets:
        if (!CutFields(line, 4, f, rest) || !ReadIndex(f[0], index)) {
            return false;
        }
        // A later line with the same index replaces the earlier one, unlike the code tables below.
        m_numbered[index] = {std::string(f[1]), std::string(f[2]), std::string(f[3]), std::string(rest)};
        return true;
    case kSecurityTypes:
    case kTradeConditions: {
        if (!CutFields(line, 2, f, rest) || !ReadIndex(f[0], index)) {
            return false;
        }
        std::string description(rest);
        // "1,REG," has no description, so REG is stored as both texts.
        if (m_table == kTradeConditions && description.empty()) {
            description = f[1];
        }
        m_numbered[index] = {std::string(f[1]), description, {}, {}};
        return true;
    }
    case kMarketCodes: {
        size_t first = line.find(',');
        if (first == std::string_view::npos || first + 1 >= line.size() || !CutFields(line, 2, f, rest)) {
            return false;
        }
        // The key is the first character's code, so "Q,XX,Name" is stored under 81. Going through
        // unsigned char keeps bytes above 127 from turning negative where char is signed.
        auto code = static_cast<unsigned char>(line.empty() ? 0 : line[0]);
        if (code < 1 || code > 127) {
            return false;
        }
        m_numbered[code] = {std::string(f[1]), std::string(rest), {}, {}};
        return true;
    }
    case kSicCodes:
    case kNaicsCodes:
        if (!CutFields(line, 1, f, rest)) {
            return false;
        }
        m_codes.emplace(std::string(f[0]), std::string(rest)); // the first description of a key stays
        return true;
    case kTableCount:
        break;
    }
    return false;
}

bool SymbolReferenceCache::IsFilled(eTable table) const
{
    std::lock_guard lock(m_mutex);
    return m_tables[table].filled;
}

void SymbolReferenceCache::Publish(const CTableAnswer& answer)
{
    // An empty answer leaves the table unfilled, so the next request asks the server again.
    if (answer.Empty()) {
        return;
    }
    std::lock_guard lock(m_mutex);
    sTable& t = m_tables[answer.m_table];
    // Two requests can both miss the cache and fetch the same table; the one that publishes second
    // changes nothing.
    if (t.filled) {
        return;
    }
    t.numbered = answer.m_numbered;
    t.codes = answer.m_codes;
    t.filled = true;
}

bool SymbolReferenceCache::CachedLines(eTable table, eLineForm form, std::vector<std::string>& lines) const
{
    lines.clear();
    // The lines are copied out under the lock, so the caller can send them to a slow client after
    // it is released.
    std::lock_guard lock(m_mutex);
    const sTable& t = m_tables[table];
    if (!t.filled) {
        return false;
    }
    // Both loops run for every table, but AddLine fills only one of the two containers for a given
    // table.
    for (const auto& [index, texts] : t.numbered) {
        if (texts[0].empty()) {
            continue;
        }
        switch (table) {
        case kListedMarkets:
            if (form == eLineForm::Old) {
                lines.push_back(fmt::format("{},{},{}", index, texts[0], texts[1]));
            } else {
                lines.push_back(fmt::format("{},{},{},{},{}", index, texts[0], texts[1], texts[2], texts[3]));
            }
            break;
        case kMarketCodes:
            // The old form turns the key back into its character: index 81 gives "Q,XX,Name", the
            // current form "81,XX,Name".
            if (form == eLineForm::Old) {
                lines.push_back(fmt::format("{},{},{}", static_cast<char>(index), texts[0], texts[1]));
            } else {
                lines.push_back(fmt::format("{},{},{}", index, texts[0], texts[1]));
            }
            break;
        default:
            lines.push_back(fmt::format("{},{},{}", index, texts[0], texts[1]));
            break;
        }
    }
    for (const auto& [code, description] : t.codes) {
        lines.push_back(code + "," + description);
    }
    return true;
}

void SymbolReferenceCache::ClearForTesting()
{
    std::lock_guard lock(m_mutex);
    for (auto& t : m_tables) {
        t = sTable{};
    }
}

} // namespace tw
