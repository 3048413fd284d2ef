// Registered messages: one id per name for every process of the user, and
// broadcasts that reach each receiver's event loop as posted messages.
#include "platform/RegisteredMessage.h"

#include "platform/UserPaths.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

namespace {

using namespace std::chrono_literals;

TEST(RegisteredMessage, OneIdPerNameWhateverItsCase)
{
    // Ids are compared with each other and with the registered range, not with fixed numbers, so
    // the test holds whatever id a name is given.
    const uint32_t save = tw::RegisterWindowMessage("TIDEWELL_SAVE_WORKSPACE");
    const uint32_t status = tw::RegisterWindowMessage("TWCONNECT_STATUS_UPDATE");
    EXPECT_GE(save, tw::kFirstRegisteredMessage);
    EXPECT_LE(save, tw::kLastRegisteredMessage);
    EXPECT_NE(save, status);
    EXPECT_EQ(tw::RegisterWindowMessage("tidewell_save_workspace"), save);
    EXPECT_EQ(tw::RegisterWindowMessage("TWCONNECT_STATUS_UPDATE"), status);
    // Must outlive the loop below, whose string_view only points into it. A refused name yields 0,
    // which lies outside the asserted range of ids.
    const std::string tooLong(256, 'x');
    for (std::string_view bad : {std::string_view(""), std::string_view("a\nb"), std::string_view(tooLong)}) {
        EXPECT_EQ(tw::RegisterWindowMessage(bad), 0u);
    }
}

TEST(RegisteredMessage, ABroadcastReachesEveryReceiverAndNothingElseGetsThrough)
{
    tw::CEventLoop loop;
    tw::CMessageBroadcastReceiver first;
    tw::CMessageBroadcastReceiver second;
    ASSERT_TRUE(first.Start(loop));
    ASSERT_TRUE(second.Start(loop));
    std::vector<tw::sThreadMessage> received;
    // Filled only while the loop runs, so nothing is expected in it before RunFor.
    loop.SetMessageHandler([&](const tw::sThreadMessage& m) { received.push_back(m); });

    // A socket left behind by a process that is gone is cleared away.
    const std::string stale = tw::MessageSocketFolder() + "/999999-0.sock";
    {
        int fd = ::socket(AF_UNIX, SOCK_DGRAM, 0);
        sockaddr_un addr{};
        addr.sun_family = AF_UNIX;
        std::snprintf(addr.sun_path, sizeof addr.sun_path, "%s", stale.c_str());
        // bind creates the socket file and close does not remove it, which leaves a path that no
        // process is bound to.
        ASSERT_EQ(::bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr), 0);
        ::close(fd);
    }

    const uint32_t id = tw::RegisterWindowMessage("TIDEWELL_SAVE_WORKSPACE");
    // The result counts receivers reached: 2, without the stale socket. The -1 sets every bit of
    // wParam, so a narrowed value would show up below.
    EXPECT_EQ(tw::BroadcastMessage(id, static_cast<uintptr_t>(-1), 7), 2);
    EXPECT_FALSE(std::filesystem::exists(stale));
    // Not a registered message: dropped by the receivers.
    tw::BroadcastMessage(tw::WM_QUIT, 0, 0);
    // Gives the WM_QUIT broadcast time to arrive too, so a count of exactly 2 shows it was
    // dropped.
    loop.RunFor(200ms);
    ASSERT_EQ(received.size(), 2u);
    for (const auto& m : received) {
        EXPECT_EQ(m.message, id);
        EXPECT_EQ(static_cast<intptr_t>(m.wParam), -1);
        EXPECT_EQ(m.lParam, 7);
    }

    second.Stop();
    // If Stop has cleared the path, this falls back to the stale one, already gone.
    EXPECT_FALSE(std::filesystem::exists(second.SocketPath().empty() ? stale : second.SocketPath()));
    EXPECT_EQ(tw::BroadcastMessage(id, 1, 0), 1);
}

} // namespace
