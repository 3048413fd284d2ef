/*
 * Turns the largest Level 1 or Level 2 queue into a change of tray state. The owner passes
 * LargestQueueKB's result to Check, which remembers the last state in m_state and returns nothing
 * while that state holds.
 */
#include "twconnect_exe/shell/DataQueueAlert.h"

#include <algorithm>

namespace tw {

void CDataQueueAlert::Configure(bool monitoring, int lightKB, int heavyKB)
{
    m_monitoring = monitoring;
    m_lightKB = lightKB;
    m_heavyKB = heavyKB;
}

double CDataQueueAlert::LargestQueueKB(const std::vector<CClientStats>& records)
{
    double largest = 0;
    for (const CClientStats& record : records) {
        if (record.ClientType == CLIENT_TYPE_LEVEL1 || record.ClientType == CLIENT_TYPE_LEVEL2) {
            largest = std::max(largest, record.CurrentQueueKB);
        }
    }
    return largest;
}

std::optional<CDataQueueAlert::sChange> CDataQueueAlert::Check(double q, bool monitoring, int lightKB, int heavyKB)
{
    const double light = lightKB;
    const double heavy = heavyKB;
    if (monitoring && q > heavy) {
        if (m_state == kHeavyIcon) {
            return std::nullopt;
        }
        m_state = kHeavyIcon;
        return sChange{kHeavyIcon, kHeavyBalloon, kHeavyText};
    }
    if (monitoring && q > light) {
        // Past the test above, q >= heavy can only mean equal, which keeps the state. A fall from
        // heavy also lands here: with thresholds 1 and 1000, 500 after 1500 gives the light
        // picture and its balloon.
        if (q >= heavy || m_state == kLightIcon) {
            return std::nullopt;
        }
        m_state = kLightIcon;
        return sChange{kLightIcon, kLightBalloon, kLightText};
    }
    if ((q < light || !monitoring) && m_state != kNormalIcon) {
        m_state = kNormalIcon;
        return sChange{kNormalIcon, 0, {}};
    }
    return std::nullopt;
}

} // namespace tw
