// Both depth requests against the real twconnect on the real twvendorsim:
// every symbol with a book, whatever form the simulator keeps it in (orders,
// price levels or market-maker quotes), answers a price-level watch with
// price levels, and an order watch with its orders or quotes, or with "q"
// when it has none.
#include "tests/support/ProgramHarness.h"

namespace {

using namespace std::chrono_literals;
using twtest::LineClient;

class DepthRequests : public twtest::ProgramHarness {
protected:
    void Open(LineClient& client)
    {
        ASSERT_TRUE(client.Connect(level2Port));
        std::vector<std::string> seen;
        ASSERT_TRUE(twtest::ReadLinesUntil(client, seen, [](const std::vector<std::string>& l) {
            return l.size() >= 2 && l[l.size() - 2] == "S,SERVER CONNECTED" && l.back() == "O";
        }, 20s));
        ASSERT_TRUE(client.Send("S,SET PROTOCOL,6.2\r\n"));
        std::string line;
        ASSERT_TRUE(client.WaitForLine("S,CURRENT PROTOCOL,", line));
    }
};

TEST_F(DepthRequests, EveryBookAnswersPriceLevelAndOrderWatches)
{
    StartSim({"--rate", "20"});
    StartTwconnect(level2Port);
    ASSERT_TRUE(WaitForLevel1Stream()) << Log();
    struct sCase {
        const char* symbol;
        const char* book;
        std::vector<std::string> orderAnswers; // a line starting with one of these answers "WOR"
    };
    const sCase cases[] = {
        {"KRNX", "market makers", {"6,KRNX,"}},
        {"HBRL", "orders", {"6,HBRL,"}},
        {"GLDM", "price levels", {"q,GLDM"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.symbol) + " (" + c.book + ")");
        LineClient levels;
        Open(levels);
        ASSERT_TRUE(levels.Send(std::string("WPL,") + c.symbol + ",5\r\n"));
        std::vector<std::string> seen;
        EXPECT_TRUE(twtest::ReadLinesUntil(levels, seen, [&](const std::vector<std::string>& l) {
            return twtest::CountStarting(l, std::string("7,") + c.symbol + ",B,") > 0 &&
                   twtest::CountStarting(l, std::string("7,") + c.symbol + ",A,") > 0;
        }, 15s)) << ::testing::PrintToString(seen);

        LineClient orders;
        Open(orders);
        ASSERT_TRUE(orders.Send(std::string("WOR,") + c.symbol + "\r\n"));
        seen.clear();
        EXPECT_TRUE(twtest::ReadLinesUntil(orders, seen, [&](const std::vector<std::string>& l) {
            for (const auto& answer : c.orderAnswers) {
                if (twtest::CountStarting(l, answer) > 0) {
                    return true;
                }
            }
            return false;
        }, 15s)) << ::testing::PrintToString(seen);
    }
}

} // namespace
