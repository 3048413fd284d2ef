// The snapshot quote window when twconnect's Level1 port is held by another
// process while twconnect is started again, against the real twconnect and
// twvendorsim: twconnect is killed and the port taken before the program's
// rounds start it again; the new twconnect keeps its other ports and tries
// the Level1 port again. Meanwhile no status text says connected and the
// feed's pane (and the program's log) names what holds the port: the
// program's own refusal of another user's listener, or, for a listener of
// the user's own (believed), what twconnect's status says. Once the holder
// goes the program is served and says connected.
#include "snapquote/ui/SnapQuoteUi.h"
#include "tests/support/DisplayWindowHarness.h"
#include "tests/support/ForeignPeer.h"

#include <gtest/gtest.h>

#include <fmt/format.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <functional>
#include <string>

namespace {

using namespace std::chrono_literals;

// A listening socket of this process on a port (never accepting).
class OwnHolder {
public:
    explicit OwnHolder(int port) : m_socket(::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0))
    {
        const int on = 1;
        ::setsockopt(m_socket, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        address.sin_port = htons(static_cast<uint16_t>(port));
        m_ready = ::bind(m_socket, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0 &&
                  ::listen(m_socket, 16) == 0;
    }
    ~OwnHolder() { Stop(); }
    OwnHolder(const OwnHolder&) = delete;
    OwnHolder& operator=(const OwnHolder&) = delete;
    bool Ready() const { return m_ready; }
    // Closing the listener resets the connections it never accepted.
    void Stop()
    {
        if (m_socket >= 0) {
            ::close(m_socket);
            m_socket = -1;
        }
    }

private:
    int m_socket;
    bool m_ready = false;
};

class SnapQuoteHeldPort : public twtest::DisplayWindowHarness<tw::snapquote::CSnapQuoteMainFrame> {
protected:
    SnapQuoteHeldPort() : DisplayWindowHarness("TWSnapQuote.exe") {}

    // The status text that begins with prefix, or empty.
    std::string TextStartingWith(const std::string& prefix) const
    {
        for (const std::string& text : StatusTexts()) {
            if (text.rfind(prefix, 0) == 0) {
                return text;
            }
        }
        return {};
    }

    // Connected and live; twconnect killed and the Level1 port taken by
    // hold(); the feed's pane must come to show a text beginning with
    // prefix (checked by shows) with nothing saying connected, and the
    // stale mark that text after its own beginning (band: which link is
    // down), then release() frees the port and the program is live again.
    void HeldAcrossTheRestart(const std::string& picture, const std::function<bool()>& hold, const std::string& prefix,
                              const std::function<bool(const std::string&)>& shows, const std::string& band,
                              const std::function<void()>& release)
    {
        // The program's log, as the program opens it.
        app.Log().SetName("TWSnapQuote.exe");
        app.Log().Open();
        ASSERT_TRUE(app.Log().IsOpen());
        ASSERT_NO_FATAL_FAILURE(Open({"-symbol", "KRNX"}));
        window->resize(456, 900);
        // The symbol's name (row 0, column 1) is shown before the outage and
        // kept, under the stale mark, through it.
        const auto name = [&] { return frame->Sheet().Cell(0, 1).text; };
        ASSERT_TRUE(PumpUntil([&] { return SaysConnected() && !frame->ValuesStale() && !name().empty(); }, 40s))
            << ::testing::PrintToString(StatusTexts());
        const std::string shownName = name();
        ASSERT_NO_FATAL_FAILURE(KillTwconnect());
        // Taken before the program's loop runs again, so before any round
        // of it starts twconnect.
        ASSERT_TRUE(hold());

        ASSERT_TRUE(PumpUntil([&] { return frame->Links().IsFeedDown(); }, 20s)) << Log();
        std::string saidConnected;
        const auto noteConnected = [&] {
            if (saidConnected.empty() && SaysConnected()) {
                saidConnected = ::testing::PrintToString(StatusTexts());
            }
        };
        std::string reason;
        ASSERT_TRUE(PumpUntil(
            [&] {
                noteConnected();
                reason = TextStartingWith(prefix);
                return !reason.empty() && shows(reason);
            },
            40s))
            << ::testing::PrintToString(StatusTexts()) << "\n"
            << ProgramLogs() << Log();
        // Stays so across a few of twconnect's status lines.
        ui.PumpFor(loop, 2500ms);
        noteConnected();
        EXPECT_EQ(saidConnected, "") << "a status text said connected while the port was held";
        EXPECT_EQ(TextStartingWith(prefix), reason) << ::testing::PrintToString(StatusTexts());
        EXPECT_TRUE(frame->Links().IsFeedDown());
        EXPECT_TRUE(window->ValuesShownStale());
        EXPECT_EQ(BandWords(), band + reason + ". The values shown are the last ones received.");
        EXPECT_EQ(name(), shownName);
        EXPECT_NE(ProgramLogs().find(reason), std::string::npos) << ProgramLogs();
        EXPECT_TRUE(window->grab().save(QString::fromStdString(twtest::ScreenshotPath(picture + "_held.png"))));

        release();
        ASSERT_TRUE(PumpUntil(
            [&] {
                return !frame->Links().IsFeedDown() && !frame->Links().IsReconnecting() && !frame->ValuesStale() &&
                       SaysConnected();
            },
            40s))
            << ::testing::PrintToString(StatusTexts()) << "\n"
            << ProgramLogs();
        EXPECT_EQ(TextStartingWith(prefix), "") << ::testing::PrintToString(StatusTexts());
        EXPECT_TRUE(PumpUntil([&] { return !window->ValuesShownStale(); }));
        EXPECT_TRUE(window->grab().save(QString::fromStdString(twtest::ScreenshotPath(picture + "_served.png"))));
        EXPECT_EQ(Boxes(), "");
    }
};

TEST_F(SnapQuoteHeldPort, AnotherUsersProcessIsNamedUntilItLeaves)
{
    if (!twtest::ForeignPeer::Available()) {
        GTEST_SKIP() << "needs root to run a process as another user";
    }
    std::optional<twtest::ForeignPeer> holder;
    HeldAcrossTheRestart(
        "snapquote_held_by_other_user",
        [&] {
            holder.emplace(twtest::ForeignPeer::Listener(level1Port));
            return holder->Ready();
        },
        fmt::format("Tidewell's Level1 port {} is held by another user's process ", level1Port),
        [](const std::string& text) {
            return text.ends_with(fmt::format(" (uid {})", twtest::ForeignPeer::kUid));
        },
        "Not live: refused to connect, ", [&] { holder->Stop(); });
}

TEST_F(SnapQuoteHeldPort, AProcessOfTheUsersOwnIsNamedAsTwconnectSaysUntilItLeaves)
{
    std::optional<OwnHolder> holder;
    HeldAcrossTheRestart(
        "snapquote_held_by_own_process",
        [&] {
            holder.emplace(level1Port);
            return holder->Ready();
        },
        fmt::format("Tidewell's Level1 port {} is held by ", level1Port),
        [](const std::string& text) {
            return text.ends_with(fmt::format("(pid {}, uid {})", ::getpid(), ::getuid()));
        },
        "Not live: Tidewell cannot serve this program, ", [&] { holder->Stop(); });
}

} // namespace
