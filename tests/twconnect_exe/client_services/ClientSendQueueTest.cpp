#include "twconnect_exe/client_services/ClientSendQueue.h"
#include "twconnect_exe/client_services/SharedSendBuffer.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstddef>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace tw {
namespace {

// Sends everything a queue holds in pieces of at most chunk bytes, as a
// socket that takes little at a time would.
std::string Drain(CClientSendQueue& queue, size_t chunk)
{
    std::string sent;
    while (!queue.Empty()) {
        const std::string_view front = queue.Front();
        const size_t count = std::min(chunk, front.size());
        sent.append(front.substr(0, count));
        queue.Consume(count);
    }
    queue.Compact();
    return sent;
}

// A line shared by several queues, as a built line keeps its text and place.
struct sLine {
    std::string text;
    CSharedSendBuffer::sPlace place;
};

// Every queue sends exactly what was appended to it, in order, whatever mix
// of own and shared lines it got and however its socket takes the bytes;
// once all are drained the shared buffer is let go of and emptied.
TEST(ClientSendQueue, SendsWhatWasAppendedInOrderAndLetsTheSharedBytesGo)
{
    struct sStep {
        int queue;
        bool shared;
        int line; // index into lines (shared) or own text
    };
    std::vector<sLine> lines = {{"Q,AAA,1,\n", {}}, {"Q,BBB,2,\n", {}}, {"Q,CCC,3,\n", {}}, {"Q,DDD,4,\n", {}}};
    const std::vector<std::string> own = {"S,OWN ONE\n", "n,XYZ\n"};
    // Queue 0 and 1 take every line; queue 2 watches fewer symbols and has
    // lines of its own between shared ones.
    const std::vector<sStep> steps = {
        {0, true, 0}, {1, true, 0}, {2, true, 0}, {0, true, 1}, {1, true, 1}, {2, false, 0},
        {0, true, 2}, {1, true, 2}, {2, true, 2}, {2, false, 1}, {0, true, 3}, {1, true, 3},
    };
    for (size_t chunk : {size_t{1}, size_t{4}, size_t{7}, size_t{1000}}) {
        SCOPED_TRACE(chunk);
        CSharedSendBuffer shared;
        for (sLine& line : lines) {
            line.place = {};
        }
        std::vector<std::unique_ptr<CClientSendQueue>> queues;
        std::vector<std::string> expected(3);
        for (int i = 0; i < 3; ++i) {
            queues.push_back(std::make_unique<CClientSendQueue>());
            queues.back()->SetShared(&shared);
        }
        for (const sStep& step : steps) {
            if (step.shared) {
                sLine& line = lines[static_cast<size_t>(step.line)];
                queues[static_cast<size_t>(step.queue)]->AppendShared(line.text, line.place);
                expected[static_cast<size_t>(step.queue)] += line.text;
            } else {
                queues[static_cast<size_t>(step.queue)]->Append(own[static_cast<size_t>(step.line)]);
                expected[static_cast<size_t>(step.queue)] += own[static_cast<size_t>(step.line)];
            }
        }
        // Each line's bytes are held once, however many queues take it.
        EXPECT_EQ(shared.CurrentBytes(), 4 * lines[0].text.size());
        // Queues whose lines follow one another send them from the shared
        // bytes in one piece, without a copy of their own.
        EXPECT_EQ(queues[0]->Front().data(), shared.CurrentData());
        EXPECT_EQ(queues[0]->Front().size(), shared.CurrentBytes());
        EXPECT_EQ(queues[0]->Capacity(), std::string().capacity());
        for (size_t i = 0; i < 3; ++i) {
            EXPECT_EQ(queues[i]->Size(), expected[i].size());
            EXPECT_EQ(Drain(*queues[i], chunk), expected[i]) << "queue " << i;
        }
        EXPECT_EQ(shared.Holders(), 0u);
        EXPECT_EQ(shared.CurrentBytes(), 0u);
    }
}

// A queue whose socket is full keeps pointing into the shared bytes (no
// copy of its own), across as many blocks as it lags behind; a block is
// emptied and used again once no queue holds it, and a line placed in an
// emptied block's earlier generation is placed again rather than read from
// where it was.
TEST(ClientSendQueue, UnsentSharedBytesStayWhereTheyAreUntilSent)
{
    CSharedSendBuffer shared;
    CClientSendQueue slow;
    CClientSendQueue fast;
    slow.SetShared(&shared);
    fast.SetShared(&shared);
    sLine first{"U,AAA,1\n", {}};
    slow.AppendShared(first.text, first.place);
    fast.AppendShared(first.text, first.place);
    slow.Consume(3); // a partial send
    EXPECT_EQ(Drain(fast, 100), first.text);
    EXPECT_EQ(shared.Holders(), 1u);
    EXPECT_EQ(slow.Front().data(), shared.CurrentData() + 3);
    EXPECT_EQ(slow.Capacity(), std::string().capacity());

    // Lines of a kilobyte until three blocks are full: the slow queue holds
    // them all, the fast one only what it has not sent.
    std::string expectedSlow = first.text.substr(3);
    std::string expectedFast;
    std::vector<sLine> big;
    const size_t count = 3 * CSharedSendBuffer::kBlockBytes / 1024 + 1;
    for (size_t i = 0; i < count; ++i) {
        big.push_back({std::string(1023, static_cast<char>('a' + i % 26)) + "\n", {}});
    }
    for (sLine& line : big) {
        slow.AppendShared(line.text, line.place);
        fast.AppendShared(line.text, line.place);
        expectedSlow += line.text;
        expectedFast += line.text;
        if (fast.Size() > 5000) {
            std::string sent = Drain(fast, 4096);
            EXPECT_EQ(sent, expectedFast.substr(0, sent.size()));
            expectedFast.erase(0, sent.size());
        }
    }
    EXPECT_EQ(shared.FullBlocks(), 3u);
    EXPECT_EQ(slow.Capacity(), std::string().capacity());
    EXPECT_EQ(slow.Pieces(), 4u);
    EXPECT_EQ(Drain(fast, 4096), expectedFast);
    EXPECT_EQ(Drain(slow, 1000), expectedSlow);
    EXPECT_EQ(shared.Holders(), 0u);
    EXPECT_EQ(shared.FullBlocks(), 0u);
    EXPECT_EQ(shared.CurrentBytes(), 0u);

    // The emptied block now holds other bytes where the first line was.
    sLine other{"U,ZZZ,9\n", {}};
    fast.AppendShared(other.text, other.place);
    slow.AppendShared(first.text, first.place);
    EXPECT_EQ(Drain(slow, 5), first.text);
    EXPECT_EQ(Drain(fast, 5), other.text);

    // A line longer than a block gets a block of its own.
    sLine huge{std::string(CSharedSendBuffer::kBlockBytes + 10, 'h') + "\n", {}};
    slow.AppendShared(huge.text, huge.place);
    fast.AppendShared(huge.text, huge.place);
    EXPECT_EQ(Drain(fast, 70000), huge.text);
    EXPECT_EQ(Drain(slow, 1 << 20), huge.text);

    // Clearing lets go as well, and so does destruction.
    slow.AppendShared(first.text, first.place);
    slow.Clear(true);
    EXPECT_TRUE(slow.Empty());
    {
        CClientSendQueue gone;
        gone.SetShared(&shared);
        gone.AppendShared(other.text, other.place);
        EXPECT_EQ(shared.Holders(), 1u);
    }
    EXPECT_EQ(shared.Holders(), 0u);
}

// Own lines between shared ones: short shared pieces join the own bytes
// (one piece to send), long ones stay shared; the order is kept whatever
// the socket takes at a time, also when sent own bytes are compacted away
// while others wait.
TEST(ClientSendQueue, OwnAndSharedPiecesKeepTheirOrder)
{
    CSharedSendBuffer shared;
    CClientSendQueue queue;
    queue.SetShared(&shared);
    sLine shortLine{"Q,AAA,1\n", {}};
    sLine longLine{std::string(CClientSendQueue::kJoinBytes, 'L') + "\n", {}};
    queue.AppendShared(shortLine.text, shortLine.place);
    queue.Append("T,1\n");
    queue.AppendShared(shortLine.text, shortLine.place);
    EXPECT_EQ(queue.Pieces(), 2u); // the first line joined the own bytes
    queue.AppendShared(longLine.text, longLine.place);
    queue.Own() += "T,2\n";
    EXPECT_EQ(queue.Pieces(), 3u); // the long run stays shared
    std::string expected = shortLine.text + "T,1\n" + shortLine.text + longLine.text + "T,2\n";
    EXPECT_EQ(queue.Size(), expected.size());
    EXPECT_EQ(Drain(queue, 3), expected);
    EXPECT_EQ(shared.Holders(), 0u);

    // Many own bytes sent while a shared piece and more own bytes wait.
    const std::string own(100 * 1024, 'o');
    queue.Append(own);
    queue.AppendShared(longLine.text, longLine.place);
    queue.Append("T,3\n");
    std::string sent;
    while (sent.size() < own.size()) {
        const std::string_view front = queue.Front();
        const size_t count = std::min<size_t>(front.size(), 8192);
        sent.append(front.substr(0, count));
        queue.Consume(count);
    }
    queue.Compact();
    EXPECT_EQ(sent, own);
    EXPECT_EQ(Drain(queue, 7), longLine.text + "T,3\n");
    EXPECT_EQ(shared.Holders(), 0u);
}

// A connection taken over by a new object sends the old object's bytes
// first, then the new one's.
TEST(ClientSendQueue, TakenOverBytesGoFirst)
{
    CSharedSendBuffer shared;
    CClientSendQueue old;
    CClientSendQueue taker;
    old.SetShared(&shared);
    taker.SetShared(&shared);
    sLine line{"U,AAA,1\n", {}};
    old.Append("S,OLD\n");
    old.AppendShared(line.text, line.place);
    old.Consume(2);
    taker.Append("S,CURRENT PROTOCOL,6.2\n");
    taker.PrependFrom(old);
    EXPECT_TRUE(old.Empty());
    EXPECT_EQ(Drain(taker, 3), "OLD\n" + line.text + "S,CURRENT PROTOCOL,6.2\n");
    EXPECT_EQ(shared.Holders(), 0u);
}

} // namespace
} // namespace tw
