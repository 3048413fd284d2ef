// One Level1 client sends 80,000 refresh requests at once while another
// watches busy symbols. twconnect works through the flood a bounded piece
// per round of its loop, so what the vendor sends meanwhile reaches the
// other client at once, and the flooding client still gets all of its
// answers.
#include "tests/twconnect_exe/shell/ProgramRig.h"

#include <atomic>
#include <mutex>
#include <numeric>
#include <sys/socket.h>

namespace {

using namespace faulttest;

// Runs alone: the flood loads the machine by itself.
class RequestFloodStress : public ProgramRig {};

TEST_F(RequestFloodStress, OneClientsRefreshFloodDoesNotStarveAnother)
{
    LineClient reader;
    ASSERT_TRUE(StartBusyReader(reader));

    // The reader reads all the while: the marker lines the vendor sends
    // (every client gets them), and the quotes from the first marker on.
    MarkerReader reading(reader);

    // The flooding client, greeted and watching KRNX.
    constexpr size_t kRequests = 80000;
    LineClient flooder;
    ASSERT_TRUE(flooder.Connect(level1Port));
    ASSERT_TRUE(flooder.Send("S,SET PROTOCOL,6.2\nwKRNX\n"));
    std::string line;
    ASSERT_TRUE(flooder.WaitForLine("P,KRNX,", line, 10s));

    // The flooding client's answers are counted as they come; where a
    // marker comes among them shows where twconnect put the vendor's line
    // in its work on the flood: one stream, so no clock is involved.
    // The answer to a refresh is the symbol's whole record: its fundamental
    // line and right after it its summary line. A summary the vendor sends
    // by itself comes without a fundamental line before it and is no answer.
    std::atomic<size_t> answered{0};
    std::mutex answersLock;
    std::vector<size_t> answeredBeforeMarker;
    std::atomic<bool> stopDraining{false};
    std::thread draining([&] {
        std::string text;
        bool afterFundamentals = false;
        while (!stopDraining) {
            if (!flooder.ReadLine(text, 100ms)) {
                continue;
            }
            const bool fundamentals = text.starts_with("F,KRNX,");
            if (text.starts_with("P,KRNX,") && afterFundamentals) {
                ++answered;
            } else if (text.starts_with("T,MARKER ")) {
                std::lock_guard lock(answersLock);
                answeredBeforeMarker.push_back(answered);
            }
            afterFundamentals = fundamentals;
        }
    });
    const auto stopThreads = [&] {
        stopDraining = true;
        draining.join();
        reading.Stop();
    };

    // The vendor sends KRNX's whole record (fundamentals, then summary) at
    // each watch twconnect makes there; one made during the flood would
    // look like an answer, so they are counted too.
    const size_t vendorWatches = SimCount("LEVEL1", "wKRNX");
    std::string flood;
    for (size_t i = 0; i < kRequests; ++i) {
        flood += "fKRNX\n";
    }
    if (!flooder.Send(flood)) {
        stopThreads();
        FAIL() << "the flood could not be sent";
    }
    // While the flood is answered, marker lines go out on the vendor's feed,
    // each one once the reader has the one before. A twconnect that worked
    // through the whole flood before the vendor's next line would hold the
    // first marker back until the last answer. The flood takes as long as
    // the machine needs; what may not happen is that its answers stop
    // coming for ten seconds, or a marker does not reach the reader.
    int markersSent = 0;
    bool markersCame = true;
    size_t seen = 0;
    auto lastProgress = std::chrono::steady_clock::now();
    while (answered < kRequests && std::chrono::steady_clock::now() - lastProgress < 10s) {
        markersSent += SendMarker(markersSent) ? 1 : 0;
        if (!reading.WaitForMarker(markersSent - 1, 30s)) {
            markersCame = false;
            break;
        }
        if (answered > seen) {
            seen = answered;
            lastProgress = std::chrono::steady_clock::now();
        }
    }
    for (size_t before = 0; answered < kRequests && WaitFor([&] { return answered > before; }, 10s);) {
        before = answered;
    }
    // The flooding client's copy of the last marker, which comes after all
    // the answers it was sent among.
    const bool flooderHasMarkers = WaitFor(
        [&] {
            std::lock_guard lock(answersLock);
            return answeredBeforeMarker.size() >= static_cast<size_t>(markersSent);
        },
        10s);
    stopThreads();

    const size_t vendorRecords = SimCount("LEVEL1", "wKRNX") - vendorWatches;
    EXPECT_EQ(answered, kRequests + vendorRecords) << "refreshes answered, " << vendorRecords
                                                   << " whole records from the vendor among them";
    EXPECT_TRUE(markersCame) << "last marker the reader saw: " << reading.LastMarker() << " of " << markersSent;
    ASSERT_GT(markersSent, 0);
    std::vector<int> expected(static_cast<size_t>(markersSent));
    std::iota(expected.begin(), expected.end(), 0);
    EXPECT_EQ(reading.Markers(), expected);
    EXPECT_GT(reading.QuotesSinceMarker(), 0u) << "the quotes kept coming beside the markers";
    // Markers came in the middle of the flood's answers, not all after them.
    EXPECT_TRUE(flooderHasMarkers);
    const size_t amidFlood = static_cast<size_t>(std::count_if(
        answeredBeforeMarker.begin(), answeredBeforeMarker.end(), [&](size_t n) { return n > 0 && n < kRequests; }));
    EXPECT_GE(amidFlood, 10u) << markersSent << " markers sent, " << answeredBeforeMarker.size()
                             << " came to the flooding client";
    EXPECT_TRUE(twconnect.Running());
}

} // namespace
