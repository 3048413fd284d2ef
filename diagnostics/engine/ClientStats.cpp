/*
 * Collects the client statistics lines of twconnect's Admin port and turns such lines into table
 * rows. CTWLAdminSocket asks for the statistics once connected, gathers the lines in m_batch and
 * gives them to its owner when an "S,STATS," line marks the end of the batch. BuildClientStatsRows
 * works on the text of a batch without any socket and uses SendRateText for the rate column.
 */
#include "diagnostics/engine/ClientStats.h"

#include "common/PeerCheck.h"
#include "common/TextUtil.h"
#include "diagnostics/engine/DiagnosticsConstants.h"
#include "diagnostics/engine/TWSocket.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <fmt/format.h>
#include <spdlog/spdlog.h>

namespace tw::diagnostics {

namespace {

constexpr std::string_view kInternalPrefix = "_TWIF_";

// Digits are checked first, so the fields cut out below are plain numbers: a clock part of
// "142530" gives 14, 25 and 30. Text after the 15th character is ignored.
bool ParseConnectTime(std::string_view text, std::time_t& result)
{
    if (text.size() < 15 || text[8] != ' ') {
        return false;
    }
    for (size_t i = 0; i < 15; ++i) {
        if (i != 8 && std::isdigit(static_cast<unsigned char>(text[i])) == 0) {
            return false;
        }
    }
    const auto number = [&](size_t at, size_t length) { return AtoiText(text.substr(at, length)); };
    std::tm tm{};
    tm.tm_year = number(0, 4) - 1900;
    tm.tm_mon = number(4, 2) - 1;
    tm.tm_mday = number(6, 2);
    tm.tm_hour = number(9, 2);
    tm.tm_min = number(11, 2);
    tm.tm_sec = number(13, 2);
    // -1 lets mktime decide whether daylight saving time applies at that local time.
    tm.tm_isdst = -1;
    if (tm.tm_mon < 0 || tm.tm_mon > 11 || tm.tm_mday < 1 || tm.tm_mday > 31 || tm.tm_hour > 23 || tm.tm_min > 59 ||
        tm.tm_sec > 59) {
        return false;
    }
    result = std::mktime(&tm);
    return result != static_cast<std::time_t>(-1);
}

} // namespace

std::string SendRateText(std::string_view connectTime, std::string_view kbSent, std::time_t now)
{
    std::time_t connected = 0;
    if (!ParseConnectTime(connectTime, connected)) {
        return "-";
    }
    const double elapsed = std::trunc(std::difftime(now, connected) + (now >= connected ? 0.5 : -0.5));
    // Guards the division: 500 KB after 40 seconds gives "12.50", but after 0 seconds there is no
    // rate.
    if (elapsed == 0) {
        return "-";
    }
    return fmt::format("{:.2f}", AtofText(kbSent) / elapsed);
}

std::vector<ClientStatsRow> BuildClientStatsRows(std::string_view batch, int clientType, std::time_t now)
{
    std::vector<ClientStatsRow> rows;
    for (const std::string& piece : SplitFields(batch, '\n')) {
        std::string_view line = piece;
        if (!line.empty() && line.back() == '\r') {
            line.remove_suffix(1);
        }
        const std::vector<std::string> f = SplitFields(line, ',');
        // Field 10 is the highest one read below, hence at least 11 fields; an empty line falls
        // out here as well.
        if (f.size() < 11 || AtoiText(f[2]) != clientType) {
            continue;
        }
        // A name such as "_TWIF_abc" is shown as "abc" with "Yes" in the last column.
        const bool internal = f[4].compare(0, kInternalPrefix.size(), kInternalPrefix) == 0;
        ClientStatsRow row;
        row[0] = f[3];
        row[1] = internal ? f[4].substr(kInternalPrefix.size()) : f[4];
        row[2] = f[9];
        row[3] = SendRateText(f[5], f[9], now);
        row[4] = f[10];
        row[5] = f[8];
        row[6] = f[6];
        row[7] = f[7];
        row[8] = internal ? "Yes" : "No";
        rows.push_back(std::move(row));
    }
    std::reverse(rows.begin(), rows.end());
    return rows;
}

void CTWLAdminSocket::OnConnect(int error)
{
    if (error == 0) {
        const sListenerOwner owner = CheckListenerOwner(GetSocketHandle());
        if (!owner.known || !owner.own) {
            std::string address;
            unsigned port = 0;
            GetPeerName(address, port);
            spdlog::warn("{}: nothing is sent to it", ForeignListenerText("Admin", static_cast<int>(port), owner));
            // Nothing goes to another user's process: closed as if refused.
            Close();
            return;
        }
    }
    m_connected = error == 0;
    m_batch.clear();
    if (error == 0) {
        SendAllText(*this, "S,SET CLIENT NAME," + std::string(kAppTitle) + "\r\nS,CLIENTSTATS ON\r\n");
    }
    CTWLStreamSocket::OnConnect(error);
}

void CTWLAdminSocket::OnClose(int error)
{
    // Cleared before the owner is told, so IsConnected is already false inside its callback.
    m_connected = false;
    m_batch.clear();
    if (m_owner != nullptr) {
        m_owner->OnStatsDisconnected();
    }
    CTWLStreamSocket::OnClose(error);
}

void CTWLAdminSocket::OnLine(std::string_view line)
{
    if (line.starts_with("S,CLIENTSTATS,")) {
        // A line that does not fit is skipped, while the lines gathered so far still reach the
        // owner. The strict comparison leaves room for the added line end.
        if (m_batch.size() + line.size() < kMaxBatch) {
            m_batch.append(line);
            m_batch += '\n';
        }
    } else if (line.starts_with("S,STATS,")) {
        if (m_owner != nullptr) {
            // Taken out and cleared before the call, so m_batch is already empty for the next
            // batch whatever the owner does.
            const std::string batch = std::move(m_batch);
            m_batch.clear();
            m_owner->OnStatsBatch(batch);
        }
    }
}

} // namespace tw::diagnostics
