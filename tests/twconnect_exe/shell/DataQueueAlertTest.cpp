// The tray's data-queue state over a run of checks (light 1000 KB, heavy
// 10000 KB): balloons only on a rise, a drop to normal without one, a queue
// exactly at a threshold changes nothing, monitoring off always ends normal.
#include "twconnect_exe/shell/DataQueueAlert.h"

#include <gtest/gtest.h>

namespace {

using tw::CDataQueueAlert;

struct sStep {
    double queueKB;
    bool monitoring;
    uint32_t state;   // after the check
    uint32_t balloon; // callback message of the balloon shown, 0 none
};

TEST(DataQueueAlert, StateAndBalloonsFollowTheLargestQueue)
{
    const sStep steps[] = {
        {0, true, 149, 0}, // the first check sets the normal picture
        {5000, true, 150, 32869},
        {5000, true, 150, 0},
        {10000, true, 150, 0}, // exactly heavy: unchanged
        {20000, true, 151, 32870},
        {30000, true, 151, 0},
        {1000, true, 151, 0}, // exactly light: unchanged
        {500, true, 149, 0},
        {5000, true, 150, 32869},
        {20000, false, 149, 0}, // monitoring off: normal whatever the queue
        {20000, false, 149, 0},
    };
    CDataQueueAlert alert;
    int index = 0;
    for (const sStep& step : steps) {
        const auto change = alert.Check(step.queueKB, step.monitoring, 1000, 10000);
        EXPECT_EQ(alert.State(), step.state) << "step " << index;
        EXPECT_EQ(change ? change->callbackMessage : 0u, step.balloon) << "step " << index;
        if (change && change->callbackMessage != 0) {
            EXPECT_EQ(change->text, step.balloon == 32869 ? CDataQueueAlert::kLightText : CDataQueueAlert::kHeavyText);
        }
        ++index;
    }
}

} // namespace
