// A display program's frame and window in the test process, against the
// real twconnect and twvendorsim: the simulator and twconnect started for
// the demo account (with the scans services the test names), the program's
// Admin and Level1 connections through relays that keep what it sent, its
// boxes recorded to a file, the offscreen UI and the thread's event loop.
// Open makes the frame (Frame, built on the application) and its window as
// the program does, then applies the command line given.
#pragma once

#include "client_framework/KorvexWinAppEx.h"
#include "client_framework/ProgramConstants.h"
#include "client_framework/SettingsStore.h"
#include "client_framework/ui/KorvexFrameWnd.h"
#include "client_framework/ui/ProgramKeys.h"
#include "platform/EventLoop.h"
#include "platform/ui/CommonDialogs.h"
#include "platform/ui/UiApplication.h"
#include "platform/ui/UiMessageBox.h"
#include "tests/support/ProgramHarness.h"
#include "tests/support/Pump.h"
#include "tests/support/RecordingRelay.h"
#include "tests/support/Screenshots.h"
#include "tests/support/StrayTwconnects.h"

#include <gtest/gtest.h>

#include <QLabel>
#include <QStatusBar>

#include <signal.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

namespace twtest {

template <class Frame>
class DisplayWindowHarness : public ProgramHarness {
protected:
    DisplayWindowHarness(const char* exeName, std::string scans = "MRKTSCANS")
        : app(*tw::FindProgramConstants(exeName)), m_scans(std::move(scans))
    {
    }

    void SetUp() override
    {
        using namespace std::chrono_literals;
        ProgramHarness::SetUp();
        accounts = WriteDemoAccount(kPassword, 500, m_scans);
        tw::SettingsStore::Instance().Reset();
        records = Home() + "/boxes.txt";
        tw::SetMessageBoxRecordFile(records);
        ASSERT_NO_FATAL_FAILURE(StartSim());
        ASSERT_NO_FATAL_FAILURE(StartTwconnect(adminPort));
        ASSERT_TRUE(WaitForPort(lookupPort, 20s)) << Log();
        ASSERT_TRUE(WaitForLevel1Stream()) << Log();
        admin = std::make_unique<RecordingRelay>(adminPort);
        level1 = std::make_unique<RecordingRelay>(level1Port);
        SetStartup("AdminPort", std::to_string(admin->Port()));
        SetStartup("Level1Port", std::to_string(level1->Port()));
    }
    void TearDown() override
    {
        window.reset();
        frame.reset();
        tw::ClearCommonDialogAnswers();
        tw::SetMessageBoxRecordFile({});
        StopStrayTwconnects(twconnect.Pid());
    }

    void Open(const std::vector<std::string>& args = {})
    {
        app.SetInstallFolder(BinDir());
        frame = std::make_unique<Frame>(&app);
        window = std::make_unique<tw::CKorvexFrameWnd>(*frame);
        ASSERT_EQ(window->Create(), 0);
        tw::AddProgramKeys(*window);
        window->show();
        app.CommandLine().ParseCommandLine(args);
        frame->ApplyCommandLinePlacement(app.CommandLine());
    }
    template <typename Pred>
    bool PumpUntil(Pred pred, std::chrono::milliseconds limit = std::chrono::seconds(30))
    {
        return RunUntil([&] { ui.PumpFor(loop, std::chrono::milliseconds(10)); }, pred, limit);
    }
    // Every text the status bar shows: its panes' and its message.
    std::vector<std::string> StatusTexts() const
    {
        std::vector<std::string> texts{window->statusBar()->currentMessage().toStdString()};
        for (const QLabel* label : window->statusBar()->findChildren<QLabel*>()) {
            texts.push_back(label->text().toStdString());
        }
        return texts;
    }
    // The words of the stale mark while it shows, else empty.
    std::string BandWords() const
    {
        const QLabel* band = window->findChild<QLabel*>("staleMark");
        return band != nullptr && !band->isHidden() ? band->text().toStdString() : std::string();
    }
    // At each width the status bar's panes lie inside the bar and apart from
    // each other (their rectangles), and a pane whose text is cut says it
    // whole in its tooltip (photographed as <name>_<width>.png).
    void PanesApartAt(const std::string& name, const std::vector<int>& widths)
    {
        for (const int width : widths) {
            SCOPED_TRACE(width);
            window->resize(width, window->height());
            ASSERT_TRUE(PumpUntil([&] { return window->statusBar()->width() == width; }, std::chrono::seconds(5)));
            ui.PumpFor(loop, std::chrono::milliseconds(100));
            std::vector<const QLabel*> panes;
            for (const QLabel* label : window->statusBar()->findChildren<QLabel*>()) {
                if (label->isVisible()) {
                    panes.push_back(label);
                }
            }
            ASSERT_FALSE(panes.empty());
            const QRect bar = window->statusBar()->rect();
            for (size_t i = 0; i < panes.size(); ++i) {
                const QRect at = panes[i]->geometry();
                const std::string pane = panes[i]->objectName().toStdString() + " \"" + panes[i]->text().toStdString() + "\"";
                EXPECT_TRUE(bar.contains(at)) << pane;
                for (size_t j = i + 1; j < panes.size(); ++j) {
                    EXPECT_FALSE(at.intersects(panes[j]->geometry()))
                        << pane << " over " << panes[j]->objectName().toStdString();
                }
                const bool fits =
                    panes[i]->fontMetrics().horizontalAdvance(panes[i]->text()) <= panes[i]->contentsRect().width();
                if (!fits) {
                    EXPECT_EQ(panes[i]->toolTip(), panes[i]->text()) << pane;
                }
            }
            EXPECT_TRUE(window->grab().save(
                QString::fromStdString(ScreenshotPath(name + "_" + std::to_string(width) + ".png"))));
        }
    }
    // Some text of the status bar holds part.
    bool StatusShows(const std::string& part) const
    {
        for (const std::string& text : StatusTexts()) {
            if (text.find(part) != std::string::npos) {
                return true;
            }
        }
        return false;
    }
    // The status bar says connected somewhere.
    bool SaysConnected() const
    {
        for (const std::string& text : StatusTexts()) {
            if (text.find("Connected") != std::string::npos && text.find("Not Connected") == std::string::npos &&
                text.find("Disconnected") == std::string::npos) {
                return true;
            }
        }
        return false;
    }
    // The logs of the program in this process (every log but twconnect's).
    static std::string ProgramLogs()
    {
        std::string text;
        for (const auto& entry : std::filesystem::directory_iterator(Home() + "/logs")) {
            const std::string name = entry.path().filename().string();
            if (name.find(std::to_string(::getpid())) != std::string::npos) {
                const std::string log = ReadFile(entry.path().string());
                text += name + ":\n" + log.substr(log.size() > 6000 ? log.size() - 6000 : 0) + "\n";
            }
        }
        return text;
    }
    // twconnect killed (-9). From here on the registry names twconnect's
    // own ports (the program's next connections go to it directly, not
    // through the relays), so that the twconnect the program starts again
    // itself listens where it should.
    // The program started a twconnect of its own when it opened; that one
    // hands its product to the test's and ends. One still starting when the
    // test's is killed would take its place as the instance, and the outage
    // would end before the program's own rounds did anything: it has ended
    // first.
    void KillTwconnect()
    {
        using namespace std::chrono_literals;
        ASSERT_TRUE(WaitUntil([&] { return ProcessesOfHome(Home(), twconnect.Pid(), "twconnect").empty(); }, 30s))
            << ProcessesOfHome(Home(), twconnect.Pid(), "twconnect").size() << " twconnects of the program still run";
        SetStartup("AdminPort", std::to_string(adminPort));
        SetStartup("Level1Port", std::to_string(level1Port));
        ASSERT_EQ(::kill(twconnect.Pid(), SIGKILL), 0);
        twconnect.Wait(10s);
    }
    // twconnect killed: at once the window marks its values stale and no
    // status text says connected (photographed as <name>_stale.png). The
    // program starts twconnect again; once live (data shows) the mark is
    // gone (<name>_live_again.png). kept, when given, holds while the mark
    // shows: what the window showed is still there under it.
    void LoseTwconnectForAWhile(const std::string& name, const std::function<bool()>& live,
                                const std::function<bool()>& kept = {})
    {
        using namespace std::chrono_literals;
        ASSERT_NO_FATAL_FAILURE(KillTwconnect());
        ASSERT_TRUE(PumpUntil([&] { return frame->Links().IsFeedDown(); }, 20s)) << Log();
        EXPECT_TRUE(window->ValuesShownStale());
        // Told as twconnect gone: never as the feed down, nor as a port held
        // by someone (a twconnect that ended right after taking a
        // connection holds nothing).
        const std::string words = BandWords();
        EXPECT_EQ(words, tw::CKorvexFrameWnd::kStaleText);
        EXPECT_FALSE(SaysConnected()) << ::testing::PrintToString(StatusTexts());
        if (kept) {
            EXPECT_TRUE(kept()) << "what the window showed was not kept while stale";
        }
        EXPECT_TRUE(window->grab().save(QString::fromStdString(ScreenshotPath(name + "_stale.png"))));
        // Until the program is connected again, nothing says it is.
        bool saidConnected = false;
        ASSERT_TRUE(PumpUntil(
            [&] {
                if (frame->Links().IsFeedDown() && SaysConnected()) {
                    saidConnected = true;
                }
                return !frame->Links().IsFeedDown() && !frame->Links().IsReconnecting() && live();
            },
            55s))
            << ::testing::PrintToString(StatusTexts()) << " feed down " << frame->Links().IsFeedDown() << ", reconnecting "
            << frame->Links().IsReconnecting() << ", live " << live() << "\n"
            << ProgramLogs();
        EXPECT_FALSE(saidConnected) << "a status text said connected before the program was";
        EXPECT_TRUE(PumpUntil([&] { return !window->ValuesShownStale(); }));
        ui.PumpFor(loop, std::chrono::milliseconds(200));
        EXPECT_TRUE(window->grab().save(QString::fromStdString(ScreenshotPath(name + "_live_again.png"))));
    }

    // What the boxes shown so far recorded.
    std::string Boxes() const
    {
        std::ifstream in(records);
        std::stringstream text;
        text << in.rdbuf();
        return text.str();
    }

    tw::CUiApplication ui{tw::CUiApplication::Mode::Offscreen};
    tw::CEventLoop loop;
    std::string records;
    std::unique_ptr<RecordingRelay> admin;
    std::unique_ptr<RecordingRelay> level1;
    tw::CKorvexWinAppEx app;
    std::unique_ptr<Frame> frame;
    std::unique_ptr<tw::CKorvexFrameWnd> window;

private:
    std::string m_scans;
};

} // namespace twtest
