// The simulator's send-time stamp: with --stamp-send-time every level 1
// trade carries the real UTC time of day it was sent, to the microsecond,
// in place of its market time; quote-only updates keep their times.
#include "tests/vendor_sim/FeedTestClient.h"

#include <gtest/gtest.h>

#include <chrono>

using namespace vsimtest;

namespace {

int64_t UtcMicrosOfDay()
{
    const auto now = std::chrono::duration_cast<std::chrono::microseconds>(
        std::chrono::system_clock::now().time_since_epoch());
    return now.count() % (86400LL * 1000000);
}

// The six digits after the last tag in line, as a number; -1 when missing.
int64_t Tag(const std::string& line, const std::string& tag)
{
    const size_t at = line.rfind(tag);
    if (at == std::string::npos || at + tag.size() + 6 > line.size()) {
        return -1;
    }
    return std::stoll(line.substr(at + tag.size(), 6));
}

TEST(VendorSimStamp, TradesCarryTheRealSendTime)
{
    SimProcess sim;
    ASSERT_TRUE(sim.Start({"--date", "20240415", "--time", "10:00:00", "--rate", "60", "--news-interval", "0",
                           "--stamp-send-time"}));
    FeedTestClient c;
    ASSERT_TRUE(c.Connect(sim.Port("LEVEL1")));
    ASSERT_TRUE(c.Send("LACC1,,TESTTOKEN,TW6.2.4.2,\n\nson\n"));
    std::vector<std::string> text;
    ASSERT_TRUE(c.ReadUntilSwitch(text));
    ASSERT_TRUE(c.Send("wKRNX\nwHBRL\n"));

    size_t trades = 0;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(15);
    sFrame f;
    while (trades < 10 && std::chrono::steady_clock::now() < deadline && c.ReadFrame(f, std::chrono::seconds(2))) {
        const int64_t now = UtcMicrosOfDay();
        for (const std::string& line : f.lines) {
            if (!line.starts_with("U,") || line.find("g42,") == std::string::npos) {
                continue;
            }
            const int64_t hhmmss = Tag(line, "g42,");
            const int64_t stamp = (hhmmss / 10000 * 3600 + hhmmss / 100 % 100 * 60 + hhmmss % 100) * 1000000 +
                                  Tag(line.substr(0, line.find("g42,")), "g41,");
            int64_t age = now - stamp;
            age += age < -43200LL * 1000000 ? 86400LL * 1000000 : 0; // across midnight
            EXPECT_GE(age, 0) << line;
            EXPECT_LT(age, 2000000) << line;
            ++trades;
        }
    }
    EXPECT_GE(trades, 10u);
}

} // namespace
