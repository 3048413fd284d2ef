/*
 * Turns the feed's time lines into repaint notices and purges for the depth books, and looks books
 * up by symbol. OnTimestamp reduces the line to one number through ParseTimeOfDay and compares it
 * with the number kept from the line before. Only the notices depend on that comparison; the purge
 * runs for every line.
 */
#include "client_framework/marketdata/L2DataStore.h"

namespace tw::marketdata {

namespace {

// The leading decimal number of a digit text, as the C library's 64-bit
// reader takes it (no sign can occur here: only digits are joined).
std::int64_t LeadingNumber(std::string_view digits)
{
    std::int64_t value = 0;
    for (const char c : digits) {
        if (c < '0' || c > '9') {
            break;
        }
        value = value * 10 + (c - '0'); // 14 digits at most: no overflow
    }
    return value;
}

} // namespace

std::int64_t ParseTimeOfDay(std::string_view text)
{
    if (text.size() != 15) {
        return 0;
    }
    std::string digits;
    // The separators are skipped by position: "13:45:07.250000" gives 134507250000.
    digits += text.substr(0, 2);
    digits += text.substr(3, 2);
    digits += text.substr(6, 2);
    digits += text.substr(9, 6);
    return LeadingNumber(digits);
}

void CL2DataStore::OnTimestamp(std::string_view line)
{
    // The first 11 characters are "T,", the date and a space. A shorter line leaves just
    // ".000000", which ParseTimeOfDay turns into 0.
    std::string time(line.size() > 11 ? line.substr(11) : std::string_view());
    time += ".000000";
    const std::int64_t value = ParseTimeOfDay(time);
    // Any difference counts, not only a later time, so the drop after midnight repaints too.
    if (value != m_lastTimeOfDay) {
        m_lastTimeOfDay = value;
        for (const auto& [symbol, record] : m_records) {
            for (const WindowHandle window : record->GetWindows()) {
                m_poster.PostPaint(window, record->GetKind(), record->GetHash());
            }
        }
    }
    for (const auto& [symbol, record] : m_records) {
        record->PurgeRemovedRecords();
    }
}

CL2SymbolRec& CL2DataStore::FindOrCreate(const std::string& symbol)
{
    auto it = m_records.find(symbol);
    if (it == m_records.end()) {
        it = m_records.emplace(symbol, std::make_unique<CL2SymbolRec>(symbol)).first;
    }
    return *it->second;
}

CL2SymbolRec* CL2DataStore::FindSymbol(std::string_view symbol) const
{
    const auto it = m_records.find(symbol);
    return it == m_records.end() ? nullptr : it->second.get();
}

void CL2DataStore::Remove(std::string_view symbol)
{
    const auto it = m_records.find(symbol);
    if (it != m_records.end()) {
        m_records.erase(it);
    }
}

} // namespace tw::marketdata
