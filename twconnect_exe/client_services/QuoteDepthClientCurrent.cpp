/*
 * Turns the request lines of one Level 2 connection into calls on the depth manager, and the
 * manager's book changes into lines built by m_lines. A line enters at ProcessRequest, where the
 * connection's version decides between the four-character codes and the one-letter grammar of
 * ProcessOldRequest. Both grammars end in the same Request methods, which check the symbol and
 * pass this object to the manager as the receiver. SetProtocol does not change an object's
 * version: it builds an object of another class to take the connection over, so the version index
 * given at construction holds for the object's life.
 */
#include "twconnect_exe/client_services/QuoteDepthClientCurrent.h"

#include "common/EchoText.h"
#include "twconnect_exe/client_services/QuoteDepthClient61.h"
#include "twconnect_exe/client_services/ClientManagerDepth.h"
#include "twconnect_exe/core/ProtocolValidator.h"
#include "twconnect_exe/core/VendorLine.h"

#include <cerrno>
#include <climits>
#include <cmath>
#include <cstdlib>
#include <limits>
#include <memory>

namespace tw {

namespace {

// NaN equals no number, not even itself, so a test for "no price" needs std::isnan and not ==.
// Zero could not serve, because it is a price a request can name.
constexpr double kNoPrice = std::numeric_limits<double>::quiet_NaN();

// The leading decimal number of text, as a C client library reads it: a
// text that is not a number reads 0, a value beyond the range is clamped.
int32_t LeadingInteger(std::string_view text)
{
    // strtoll needs a terminating zero, which a view into the middle of a request line does not
    // have.
    const std::string copy(text);
    errno = 0;
    const long long value = std::strtoll(copy.c_str(), nullptr, 10);
    // "5abc" gives 5 and "abc" gives 0. strtoll itself stops at the limits of long long, so a
    // number of any length still ends in the clamps: "99999999999" gives 2147483647.
    if (value > INT32_MAX) {
        return INT32_MAX;
    }
    if (value < INT32_MIN) {
        return INT32_MIN;
    }
    return static_cast<int32_t>(value);
}

} // namespace

// versionIndex must be a valid index of ProtocolVersionTable; it picks both the version text and
// the line format, so the two cannot differ. The writer gets *this before the object is complete,
// which works because CLines only stores the reference.
CQuoteDepthClientCurrent::CQuoteDepthClientCurrent(CClientManagerDepth* manager, int versionIndex)
    : CQuoteClientCurrent(manager), m_depthManager(manager), m_lines(*this, versionIndex)
{
    m_stats.ClientType = CLIENT_TYPE_LEVEL2;
    m_version = ProtocolVersionTable[static_cast<size_t>(versionIndex)].text;
    m_stats.ProtocolText = std::string(m_version);
    // The virtual call reaches this class's override only from here on: during the base
    // constructor it would still have given the base's categories.
    Output().SetLogCategories(GetLogCategories());
}

CQuoteDepthClientCurrent::~CQuoteDepthClientCurrent() = default;

// ---- the writer's hooks ---------------------------------------------------

void CQuoteDepthClientCurrent::CLines::QueueDepthText(std::string_view text, int lines)
{
    m_client.Output().Append(text, lines);
}

void CQuoteDepthClientCurrent::CLines::DepthNotFound(const std::string& symbol)
{
    m_client.SendDepthNotFound(symbol);
}

void CQuoteDepthClientCurrent::CLines::ResendPriceLevels(const std::string& symbol, int32_t levelCount)
{
    if (m_client.m_depthManager != nullptr) {
        m_client.m_depthManager->SendPriceLevels(&m_client, symbol, levelCount, false);
    }
}

// ---- depth lines ------------------------------------------------------------

void CQuoteDepthClientCurrent::SendPriceLevelChanges(char letter, sSymbolData& record, WatchParams& window)
{
    // Tested before the writer is called, so that no lines are built for a connection that will
    // not take them.
    if (IsCutOff()) {
        return;
    }
    m_lines.SendPriceLevelChanges(letter, record, window.LevelCount, window.BidBound, window.AskBound);
}

void CQuoteDepthClientCurrent::SendOrderChanges(char letter, sSymbolData& record, const WatchParams& filter)
{
    if (IsCutOff()) {
        return;
    }
    m_lines.SendOrderChanges(letter, record, filter.SideFilter, filter.PriceFilter);
}

void CQuoteDepthClientCurrent::SendDepthMessage(char letter, const CDepthMBOrderQuoteInformation& entry,
                                                std::string_view symbol)
{
    m_lines.SendDepthMessage(letter, &entry, symbol);
}

void CQuoteDepthClientCurrent::SendDepthMessageChecked(char letter, const CDepthMBPriceQuoteInformation& entry,
                                                       std::string_view symbol)
{
    m_lines.SendDepthMessageChecked(letter, &entry, symbol);
}

void CQuoteDepthClientCurrent::SendDepthNotFound(std::string_view symbol)
{
    // The current version is only told, for example "q,XYZ"; no unwatch is requested on this path.
    if (m_lines.IsCurrentDepthVersion()) {
        SendLine(fmt::format("q,{}", symbol));
        return;
    }
    // The old versions drop the watch: the client has to watch again.
    const std::string copy(symbol);
    // Both calls use the copy, so it does not matter if the unwatch frees the text that symbol
    // points into.
    SendNotFound(copy);
    RequestOrderUnwatch(copy);
}

void CQuoteDepthClientCurrent::SendSystemPair(std::string_view first, std::string_view second)
{
    if (m_lines.IsCurrentDepthVersion()) {
        SendLine(fmt::format("M,{},{},", first, second));
    } else {
        SendLine(fmt::format("M,{},{}", first, second));
    }
}

// ---- requests ---------------------------------------------------------------

bool CQuoteDepthClientCurrent::ProcessRequest(std::string_view line)
{
    // A client cut off for not reading is closed at the next flush: what it
    // still asks for would only cost time the other clients wait for.
    if (line.empty() || IsCutOff()) {
        return false;
    }
    // Logged before the line is interpreted, so requests that are refused or not recognised are in
    // the log too.
    m_log.LogText(GetLogCategories().request, LOG_FROM_CLIENT, line);
    if (!m_lines.IsCurrentDepthVersion()) {
        return ProcessOldRequest(line);
    }
    // The comma is part of the code: "WPL" alone matches none of the codes and is not recognised,
    // while "WPL," is, with an empty symbol that the watch then ignores.
    const std::string_view code = line.substr(0, 4);
    const std::string_view rest = line.size() > 4 ? line.substr(4) : std::string_view();
    if (code == "WPL,") {
        const size_t comma = rest.find(',');
        // -1 stands for all levels. "WPL,XYZ" gives -1 and "WPL,XYZ,5" gives 5, but "WPL,XYZ,"
        // gives 0, since LeadingInteger reads an empty text as 0.
        if (comma == std::string_view::npos) {
            RequestPriceLevelWatch(rest, -1);
        } else {
            RequestPriceLevelWatch(rest.substr(0, comma), LeadingInteger(rest.substr(comma + 1)));
        }
    } else if (code == "RPL,") {
        RequestPriceLevelUnwatch(rest);
    } else if (code == "WOR,") {
        RequestOrderWatch(rest, 0, kNoPrice);
    } else if (code == "ROR,") {
        RequestOrderUnwatch(rest);
    } else if (code == "L2M,") {
        RequestL2M(rest);
    } else if (code == "L2F,") {
        RequestFullBook(rest);
    } else if (code == "L2O,") {
        // Symbol, comma, side, one separator, price. A request without a
        // side B or A, or without a price that reads as a number, gets no
        // answer.
        const size_t comma = rest.find(',');
        if (comma == std::string_view::npos || comma + 1 >= rest.size()) {
            return true;
        }
        // With "L2O,XYZ,B 10.5" rest is "XYZ,B 10.5": the comma is at 3, the side at 4, the
        // separator, which may be any character, at 5, and the price starts at 6.
        const char side = rest[comma + 1];
        if (side != 'B' && side != 'A') {
            return true;
        }
        double price = 0;
        if (comma + 2 >= rest.size()) {
            return true;
        }
        const std::string priceText(rest.size() > comma + 3 ? rest.substr(comma + 3) : std::string_view());
        if (!priceText.empty()) {
            char* end = nullptr;
            price = std::strtod(priceText.c_str(), &end);
            // No digits leave end at the start of the text. The finite test refuses "inf", "nan"
            // and overflowing numbers such as "1e999", which strtod accepts. Text after a number
            // is ignored.
            if (end == priceText.c_str() || !std::isfinite(price)) {
                return true;
            }
        }
        RequestOrdersAtPrice(rest.substr(0, comma), side, price);
    } else if (line[0] == 'T') {
        // Only the first letter counts here. line[0] exists because empty lines were turned away
        // at the top, and none of the codes above starts with T or S.
        Requests().SendTime(line.substr(1));
    } else if (line[0] == 'S') {
        return ProcessSystemCommand(line);
    } else {
        return false;
    }
    return true;
}

bool CQuoteDepthClientCurrent::ProcessOldRequest(std::string_view line)
{
    // Needs a line that is not empty, which ProcessRequest has made sure of. The symbol follows
    // the letter directly: "wXYZ" watches XYZ.
    const std::string_view rest = line.substr(1);
    switch (line[0]) {
    case 'w':
        RequestOrderWatch(rest, 0, kNoPrice);
        return true;
    case 'r':
        RequestOrderUnwatch(rest);
        return true;
    case 'm':
        RequestL2M(rest);
        return true;
    case 'T':
        Requests().SendTime(rest);
        return true;
    case 'x':
    case 'c':
        // Counted as recognised, but nothing is done for them.
        return true;
    case 'S':
        return ProcessSystemCommand(line);
    default:
        return false;
    }
}

bool CQuoteDepthClientCurrent::ProcessSystemCommand(std::string_view line)
{
    const bool current = m_lines.IsCurrentDepthVersion();
    if (line.starts_with("S,SET PROTOCOL")) {
        // The prefix has 14 characters and one separator follows, so "S,SET PROTOCOL,6.1" leaves
        // "6.1". Without a version the text is empty, and SetProtocol refuses it. The client name
        // below works alike with 17 and 18.
        SetProtocol(line.size() > 15 ? line.substr(15) : std::string_view());
    } else if (line.starts_with("S,SET CLIENT NAME")) {
        m_stats.ClientName = line.size() > 18 ? std::string(line.substr(18)) : std::string();
    } else if (line == "S,TIMESTAMPSOFF") {
        Requests().SetTimestamps(false);
    } else if (line == "S,TIMESTAMPSON") {
        Requests().SetTimestamps(true);
    } else if (current && line == "S,REQUEST WATCHES") {
        Requests().SendWatches();
    } else if (current && line == "S,UNWATCH ALL") {
        Requests().UnwatchAll();
    } else {
        return false;
    }
    return true;
}

void CQuoteDepthClientCurrent::SetProtocol(std::string_view version)
{
    // Only the connection's first object ("4.9") may switch, once, and not to "4.9".
    if (IsInitialProtocol() && version == ProtocolVersionTable[0].text) {
        SendLine(fmt::format("E,{} is not a valid protocol.,", EchoText(version)));
        return;
    }
    if (!IsInitialProtocol()) {
        SendLine("E,A valid protocol has already been set for this connection.,");
        return;
    }
    std::unique_ptr<CQuoteClientCurrent> replacement;
    // Each class's public constructor passes its own index down: "5.2" builds a
    // CQuoteDepthClient52, which hands index 3 to this class.
    if (version == "5.0") {
        replacement = std::make_unique<CQuoteDepthClient50>(m_depthManager);
    } else if (version == "5.1") {
        replacement = std::make_unique<CQuoteDepthClient51>(m_depthManager);
    } else if (version == "5.2") {
        replacement = std::make_unique<CQuoteDepthClient52>(m_depthManager);
    } else if (version == "6.0") {
        replacement = std::make_unique<CQuoteDepthClient60>(m_depthManager);
    } else if (version == "6.1") {
        replacement = std::make_unique<CQuoteDepthClient61>(m_depthManager);
    } else if (version == kCurrentProtocolVersion) {
        replacement = std::make_unique<CQuoteDepthClientCurrent>(m_depthManager);
    }
    // An unknown version leaves this object in place, still the initial one, so the client may try
    // again with another.
    if (!replacement) {
        SendLine(fmt::format("E,{} is not a valid protocol.,", EchoText(version)));
        return;
    }
    // Kept last, because the new object takes the connection over; neither this method nor its
    // callers here touch a member afterwards.
    BuildReplacement(std::move(replacement));
}

bool CQuoteDepthClientCurrent::RefusedAsTooLong(std::string_view symbol)
{
    // A symbol of exactly the limit is accepted. The answer is sent here, so a caller that gets
    // true has only to return.
    if (symbol.size() <= kMaxVendorSymbolLength) {
        return false;
    }
    SendLine("E,!SYNTAX_ERROR!,");
    return true;
}

void CQuoteDepthClientCurrent::RequestPriceLevelWatch(std::string_view symbol, int32_t levelCount)
{
    if (symbol.empty() || RefusedAsTooLong(symbol)) {
        return;
    }
    if (m_depthManager != nullptr) {
        // Every negative count becomes -1, so "WPL,XYZ,-7" asks for all levels; 0 is passed on as
        // it is.
        m_depthManager->WatchPriceLevels(this, symbol, levelCount < 0 ? -1 : levelCount, false);
    }
}

void CQuoteDepthClientCurrent::RequestPriceLevelUnwatch(std::string_view symbol)
{
    if (!symbol.empty() && m_depthManager != nullptr) {
        m_depthManager->UnwatchPriceLevels(this, symbol);
    }
}

void CQuoteDepthClientCurrent::RequestOrderWatch(std::string_view symbol, char sideFilter, double priceFilter)
{
    if (symbol.empty() || RefusedAsTooLong(symbol)) {
        return;
    }
    if (m_depthManager != nullptr) {
        m_depthManager->WatchOrders(this, symbol, false, sideFilter, priceFilter);
    }
}

void CQuoteDepthClientCurrent::RequestOrderUnwatch(std::string_view symbol)
{
    // Also reached from SendDepthNotFound, when an older version's symbol has no depth.
    if (!symbol.empty() && m_depthManager != nullptr) {
        m_depthManager->UnwatchOrders(this, symbol);
    }
}

void CQuoteDepthClientCurrent::RequestL2M(std::string_view symbol)
{
    // Unlike the two watches, an empty symbol is passed on to the manager.
    if (RefusedAsTooLong(symbol)) {
        return;
    }
    if (m_depthManager != nullptr) {
        m_depthManager->WatchL2M(this, symbol);
    }
}

void CQuoteDepthClientCurrent::RequestFullBook(std::string_view symbol)
{
    if (m_depthManager == nullptr) {
        return;
    }
    // RefreshSymbol comes here too, so a refresh and "L2F" send the same: the orders first, then
    // the price levels.
    m_depthManager->SendOrders(this, symbol, false, 0, kNoPrice);
    m_depthManager->SendPriceLevels(this, symbol, 0, false);
}

void CQuoteDepthClientCurrent::RequestOrdersAtPrice(std::string_view symbol, char side, double price)
{
    if (m_depthManager == nullptr) {
        return;
    }
    // The map is the manager's and is only read during this call. The price goes in as strtod gave
    // it, with no rounding or tolerance applied here.
    const CDepthMBPriceQuoteInformation::OrderMap* orders = m_depthManager->FindDepthEntry(symbol, side, price);
    if (orders == nullptr) {
        return;
    }
    const std::string text(symbol);
    for (const auto& [id, order] : *orders) {
        if (order != nullptr) {
            SendDepthMessage('0', *order, text);
        }
    }
}

} // namespace tw
