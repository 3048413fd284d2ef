/*
 * Keeps the news state of watched symbols current from two sources: story-count replies and live
 * headlines. RequestCounts sends a request built by BuildCountsRequest, CZuvuCountsCollector joins
 * the lines of the reply into one XML text, and OnCountsReply parses such a text. OnHeadline works
 * on single lines and needs no request. Both update paths skip symbols without an entry, so
 * AddOrReset has to run for a symbol before its news can be recorded.
 */
#include "watchlist/engine/ZuvuMap.h"

#include <spdlog/spdlog.h>
#include <tinyxml2.h>

#include <ctime>

#include <fmt/format.h>

#include "client_framework/marketdata/FeedNumbers.h"
#include "client_framework/marketdata/SymbolHash.h"

namespace tw::watchlist {

using namespace tw::marketdata;

namespace {

constexpr std::string_view kCountsId = "LZuvuCounts,";
constexpr std::string_view kCountsDataPrefix = "LZuvuCounts,LN,";

} // namespace

void CZuvuMap::AddOrReset(const std::string& symbol)
{
    // An existing entry is left in place by try_emplace, so its story count and headline survive
    // and only the flag is cleared.
    auto [it, added] = m_entries.try_emplace(symbol);
    if (!added) {
        it->second.newStory = 0;
    }
}

CZuvuMap::ZUVU* CZuvuMap::Find(std::string_view symbol)
{
    const auto it = m_entries.find(symbol);
    return it == m_entries.end() ? nullptr : &it->second;
}

const CZuvuMap::ZUVU* CZuvuMap::Find(std::string_view symbol) const
{
    const auto it = m_entries.find(symbol);
    return it == m_entries.end() ? nullptr : &it->second;
}

int CZuvuMap::HasNewStory(std::string_view symbol) const
{
    const ZUVU* entry = Find(symbol);
    return entry == nullptr ? 0 : entry->newStory;
}

std::string CZuvuMap::BuildCountsRequest(std::string_view symbols, int year, int month, int day)
{
    std::string list;
    while (!symbols.empty()) {
        const size_t colon = symbols.find(':');
        const std::string_view symbol = symbols.substr(0, colon);
        // Empty parts, as in "AAA::BBB", are skipped without a log line; that input still gives
        // the list "AAA:BBB".
        if (IsSendableSymbol(symbol)) {
            if (!list.empty()) {
                list += ':';
            }
            list += symbol;
        } else if (!symbol.empty()) {
            spdlog::warn("Watchlist: no story count asked for \"{}\": it holds a character a request cannot carry",
                         PrintableSymbol(symbol));
        }
        // The last symbol has no colon after it. Without this exit, npos + 1 would wrap to 0,
        // nothing would be removed and the loop would not end.
        if (colon == std::string_view::npos) {
            break;
        }
        symbols.remove_prefix(colon + 1);
    }
    if (list.empty()) {
        return {};
    }
    // The closing tag is the text the collector expects at the start of reply lines, so it must
    // stay in step with kCountsId and kCountsDataPrefix. For 5 March 2024 the date field is
    // 20240305.
    return fmt::format("NSC,{},x,,{:04d}{:02d}{:02d},LZuvuCounts\r\n", list, year, month, day);
}

void CZuvuMap::RequestCounts(std::string_view symbols, IClientConnection* lookup) const
{
    const std::time_t now = std::time(nullptr);
    std::tm local{};
    ::localtime_r(&now, &local);
    // tm_year counts from 1900 and tm_mon from 0, hence the two corrections.
    const std::string request = BuildCountsRequest(symbols, local.tm_year + 1900, local.tm_mon + 1, local.tm_mday);
    if (lookup != nullptr && !request.empty()) {
        lookup->Send(request);
    }
}

void CZuvuMap::OnCountsReply(std::string_view xml)
{
    tinyxml2::XMLDocument document;
    if (xml.empty() || document.Parse(xml.data(), xml.size()) != tinyxml2::XML_SUCCESS) {
        return;
    }
    const tinyxml2::XMLElement* root = document.FirstChildElement();
    if (root == nullptr) {
        return;
    }
    for (const tinyxml2::XMLElement* e = root->FirstChildElement(); e != nullptr; e = e->NextSiblingElement()) {
        if (std::string_view(e->Name()) != "symbol") {
            continue;
        }
        const char* name = e->Attribute("Name");
        const char* count = e->Attribute("StoryCount");
        ZUVU* entry = name == nullptr ? nullptr : Find(name);
        if (entry == nullptr) {
            continue;
        }
        const int value = count == nullptr ? 0 : ReadInt(count);
        // Live headlines may already have raised the count past the reply's figure, so only a
        // larger value is taken: 7 stays 7 on a reply of 5, while 2 becomes 5. A missing
        // StoryCount reads as 0 and changes nothing.
        if (entry->storyCount < value) {
            entry->storyCount = value;
        }
    }
}

std::string CZuvuMap::OnHeadline(std::string_view line)
{
    // Fourth comma field: the symbols, each between colons; after the fifth
    // comma: the headline, commas included.
    size_t commas[5];
    int found = 0;
    // Stops after five commas, so later ones stay in the headline. In "N,a,b,:AAA:BBB:,c,Up, then
    // down" the symbols are ":AAA:BBB:" and the headline is "Up, then down".
    for (size_t pos = 0; found < 5; ++pos) {
        pos = line.find(',', pos);
        if (pos == std::string_view::npos) {
            break;
        }
        commas[found++] = pos;
    }
    std::string_view symbols;
    if (found >= 3) {
        symbols = line.substr(commas[2] + 1, found >= 4 ? commas[3] - commas[2] - 1 : std::string_view::npos);
    }
    const std::string_view headline = found >= 5 ? line.substr(commas[4] + 1) : std::string_view();
    if (headline.empty() || symbols.empty()) {
        return {};
    }
    std::string result;
    while (true) {
        const size_t colon = symbols.find(':');
        if (colon == std::string_view::npos) {
            break; // text after the last ":" is not a symbol
        }
        const std::string_view symbol = symbols.substr(0, colon);
        if (ZUVU* entry = Find(symbol)) {
            result += symbol;
            result += ',';
            entry->newStory = 1;
            entry->headline.assign(headline);
            ++entry->storyCount;
        }
        symbols.remove_prefix(colon + 1);
    }
    return result;
}

bool CZuvuCountsCollector::OnLookupLine(std::string_view line, bool& complete, std::string& reply)
{
    complete = false;
    if (line.substr(0, kCountsId.size()) != kCountsId) {
        return false;
    }
    // Tested before the overflow flag and the data prefix, so the end line also closes a dropped
    // reply and readies the collector for the next one. A dropped reply ends with complete still
    // false.
    if (line.find("!ENDMSG!") != std::string_view::npos) {
        complete = !m_overflow;
        if (complete) {
            reply = std::move(m_text);
        }
        // A moved-from string has an unspecified value, so it is cleared explicitly before the
        // next reply.
        m_text.clear();
        m_overflow = false;
        return true;
    }
    // Lines of a dropped reply are still claimed by returning true, so the caller does not take
    // them for something else.
    if (m_overflow || line.substr(0, kCountsDataPrefix.size()) != kCountsDataPrefix) {
        return true;
    }
    // Each data line is one line of the document: a line end keeps two
    // attributes split across lines apart.
    std::string_view data = line.substr(kCountsDataPrefix.size());
    while (!data.empty() && (data.back() == '\n' || data.back() == '\r')) {
        data.remove_suffix(1);
    }
    // The extra 1 is the line end added below; a text of exactly kMaxReplyBytes is still accepted.
    if (m_text.size() + data.size() + 1 > kMaxReplyBytes) {
        spdlog::warn("Watchlist: story-count reply over {} bytes dropped", kMaxReplyBytes);
        m_text.clear();
        m_text.shrink_to_fit();
        m_overflow = true;
        return true;
    }
    m_text += data;
    m_text += '\n';
    return true;
}

} // namespace tw::watchlist
