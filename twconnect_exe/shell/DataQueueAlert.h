// CDataQueueAlert: the tray's data-queue state, checked once a second with
// the largest queue of any Level 1 or Level 2 client. Three states, named by
// the tray picture they show: 149 normal, 150 light queueing, 151 heavy
// queueing (0 before the first check). A rise to light or heavy brings a
// balloon; a drop to normal only changes the picture. A queue exactly at a
// threshold leaves the state as it is. With monitoring off every check
// leads back to normal.
//
// Plain value; the owner applies what Check returns.
#pragma once

#include "common/ClientStats.h"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace tw {

class CDataQueueAlert {
public:
    static constexpr uint32_t kNormalIcon = 149;
    static constexpr uint32_t kLightIcon = 150;
    static constexpr uint32_t kHeavyIcon = 151;
    // Callback messages of the two balloons (a click starts the diagnostics).
    static constexpr uint32_t kLightBalloon = 32869;
    static constexpr uint32_t kHeavyBalloon = 32870;
    static constexpr const char* kTitle = "Data Queue Alert";
    static constexpr const char* kLightText = "You are currently queueing data on one or more of your local clients.";
    static constexpr const char* kHeavyText = "You are queueing data heavily on one or more of your local clients.";

    struct sChange {
        uint32_t icon = 0;
        uint32_t callbackMessage = 0; // 0: no balloon
        std::string text;
    };

    // The settings (thresholds in KB), taken once when the main dialog
    // starts: monitoring switched on while running takes effect at the next
    // start, and the thresholds can only be set while it is off.
    void Configure(bool monitoring, int lightKB, int heavyKB);
    // Monitoring off at once; the picture goes back to normal on the next check.
    void StopMonitoring() { m_monitoring = false; }
    bool Monitoring() const { return m_monitoring; }

    // The largest queue (KB) of the Level 1 and Level 2 records; the others
    // are passed over.
    static double LargestQueueKB(const std::vector<CClientStats>& records);
    // With the settings given (thresholds in KB), or with those configured.
    std::optional<sChange> Check(double largestQueueKB, bool monitoring, int lightKB, int heavyKB);
    std::optional<sChange> Check(double largestQueueKB) { return Check(largestQueueKB, m_monitoring, m_lightKB, m_heavyKB); }
    uint32_t State() const { return m_state; }

private:
    uint32_t m_state = 0;
    bool m_monitoring = false;
    int m_lightKB = 1;
    int m_heavyKB = 1000;
};

} // namespace tw
