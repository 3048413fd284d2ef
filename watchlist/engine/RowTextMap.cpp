#include "watchlist/engine/RowTextMap.h"

#include <spdlog/spdlog.h>

#include <algorithm>

#include "client_framework/marketdata/FeedNumbers.h"
#include "watchlist/engine/ListItems.h"

namespace tw::watchlist {

using namespace tw::marketdata;

bool CRowTextMap::SetText(int row, std::string text)
{
    if (row < 1 || row > kMaxRow) {
        return false;
    }
    if (text.empty()) {
        m_rows.erase(row);
    } else {
        m_rows[row] = std::move(text);
    }
    return true;
}

bool CRowTextMap::Lookup(int row, std::string& out) const
{
    const auto it = m_rows.find(row);
    if (it == m_rows.end()) {
        return false;
    }
    out = it->second;
    return true;
}

std::string CRowTextMap::GetTextAt(int row) const
{
    const auto it = m_rows.find(row);
    return it == m_rows.end() ? std::string() : it->second;
}

bool CRowTextMap::HasRow(int row) const
{
    return m_rows.count(row) != 0;
}

void CRowTextMap::RemoveRow(int row)
{
    m_rows.erase(row);
}

int CRowTextMap::GetMaxRow() const
{
    return m_rows.empty() ? 0 : m_rows.rbegin()->first;
}

void CRowTextMap::ShiftRows(int row, bool insert, int count)
{
    if (count <= 0 || row < 1) {
        return;
    }
    std::map<int, std::string> shifted;
    for (auto& [r, text] : m_rows) {
        if (r < row) {
            shifted.emplace(r, std::move(text));
        } else if (insert) {
            if (r > kMaxRow - count) {
                spdlog::warn("Watchlist: the text of row {} moved past row {} and is dropped", r, kMaxRow);
                continue;
            }
            shifted.emplace(r + count, std::move(text));
        } else if (r >= row + count) {
            shifted.emplace(r - count, std::move(text));
        }
    }
    m_rows = std::move(shifted);
}

void CRowTextMap::MoveRow(int from, int to)
{
    if (from == to || from < 1 || to < 1 || from > kMaxRow || to > kMaxRow) {
        return;
    }
    std::string text = GetTextAt(from);
    ShiftRows(from, false, 1);
    ShiftRows(to, true, 1);
    SetText(to, std::move(text));
}

void CRowTextMap::RetainRows(const std::vector<int>& rows)
{
    std::map<int, std::string> kept;
    for (const int r : rows) {
        const auto it = m_rows.find(r);
        if (it != m_rows.end() && !it->second.empty()) {
            kept.emplace(r, it->second);
        }
    }
    m_rows = std::move(kept);
}

void CRowTextMap::ApplyRowOrder(const std::vector<int>& order)
{
    std::map<int, std::string> sorted;
    std::vector<bool> taken;
    for (size_t k = 0; k < order.size() && k < static_cast<size_t>(kMaxRow); ++k) {
        const int old = order[k];
        const auto it = m_rows.find(old);
        if (it == m_rows.end() || it->second.empty()) {
            continue;
        }
        // The first new row that names an old row gets its text.
        if (taken.size() <= static_cast<size_t>(old)) {
            taken.resize(static_cast<size_t>(old) + 1, false);
        }
        if (taken[static_cast<size_t>(old)]) {
            continue;
        }
        taken[static_cast<size_t>(old)] = true;
        sorted.emplace(static_cast<int>(k) + 1, it->second);
    }
    m_rows = std::move(sorted);
}

std::string CRowTextMap::GetText() const
{
    std::string text;
    for (const auto& [row, entry] : m_rows) {
        if (!entry.empty()) {
            text += std::to_string(row);
            text += ':';
            text += entry;
            text += ';';
        }
    }
    return text;
}

std::string CleanNote(std::string_view text)
{
    std::string clean;
    clean.reserve(text.size());
    for (const char c : text) {
        if (c != ';' && c != ':' && c != ',') {
            clean += c;
        }
    }
    return clean;
}

std::string FormatNotesValue(const CRowTextMap& notes)
{
    std::string text = notes.GetText();
    std::string value;
    value.reserve(text.size());
    for (size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '\r' && i + 1 < text.size() && text[i + 1] == '\n') {
            value += "::";
            ++i;
        } else {
            value += text[i];
        }
    }
    return value;
}

void LoadNotesValue(CRowTextMap& notes, std::string_view text)
{
    ForEachListItem(text, ItemEnd::kCompleteOnly, [&](std::string_view record) {
        const int row = ReadInt(record);
        const size_t colon = record.find(':');
        std::string_view note = colon == std::string_view::npos ? record : record.substr(colon + 1);
        std::string lines;
        for (size_t i = 0; i < note.size(); ++i) {
            if (note[i] == ':' && i + 1 < note.size() && note[i + 1] == ':') {
                lines += "\r\n";
                ++i;
            } else {
                lines += note[i];
            }
        }
        lines = CleanNote(lines);
        if (row > 0 && !lines.empty()) {
            notes.SetText(row, std::move(lines));
        }
    });
}

} // namespace tw::watchlist
