// The "Client Stats" page without its window: the rows one statistics
// batch of twconnect's Admin port gives (the "S,CLIENTSTATS," lines of one
// second), and the page's Admin connection, CTWLAdminSocket, which asks for
// the batches and hands each one to its owner.
#pragma once

#include "common/TWLStreamSocket.h"

#include <array>
#include <ctime>
#include <string>
#include <string_view>
#include <vector>

namespace tw::diagnostics {

// The client types of the statistics lines.
enum ClientType { kClientAdmin = 0, kClientLevel1 = 1, kClientLevel2 = 2, kClientLookup = 3 };

inline constexpr size_t kClientStatsColumns = 9;
using ClientStatsRow = std::array<std::string, kClientStatsColumns>;
inline constexpr std::string_view kNotConnectedText = "Not connected to Tidewell";

// The rows for the clients of one type in a batch, in the order shown (the
// batch's last matching line first). Lines with fewer than 11 fields are
// skipped. now: the current time, for the sending rate.
std::vector<ClientStatsRow> BuildClientStatsRows(std::string_view batch, int clientType, std::time_t now);

// "KB/s Sent": KB sent divided by the whole seconds (rounded) since the
// connect time "YYYYMMDD HHMMSS" (local time); "-" when no second has
// passed or the time cannot be read.
std::string SendRateText(std::string_view connectTime, std::string_view kbSent, std::time_t now);

class IClientStatsOwner {
public:
    // The collected "S,CLIENTSTATS," lines of one batch, each ending in "\n".
    virtual void OnStatsBatch(const std::string& batch) = 0;
    // The connection closed (or could not be made).
    virtual void OnStatsDisconnected() = 0;

protected:
    ~IClientStatsOwner() = default;
};

class CTWLAdminSocket : public CTWLStreamSocket {
public:
    // A batch above this size is dropped unfinished (twconnect serves far
    // fewer clients than that many lines).
    static constexpr size_t kMaxBatch = 1 << 20;

    CTWLAdminSocket() = default;
    ~CTWLAdminSocket() override = default;

    void SetOwner(IClientStatsOwner* owner) { m_owner = owner; }
    bool IsConnected() const { return m_connected; }

protected:
    void OnConnect(int error) override;
    void OnClose(int error) override;
    void OnLine(std::string_view line) override;

private:
    IClientStatsOwner* m_owner = nullptr;
    bool m_connected = false;
    std::string m_batch;
};

} // namespace tw::diagnostics
