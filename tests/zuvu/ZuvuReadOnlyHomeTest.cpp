// The news program itself, offscreen, started on a home whose file system is
// read-only from the start (a tmpfs of the test's own mount namespace,
// remounted read-only; root only): it reads the settings there, a change
// made in its settings dialog is accepted, said to the user and kept, and
// once the home is writable again it is written while the program runs, so
// that the next start reads it.
//
// Each start of the program runs in a child process of the test (the
// program's own run, as its main calls it), with a "user" thread that acts
// on its windows through the UI thread as a person would: a click on the
// ribbon's Settings button, keys in the dialog, OK.
#include "platform/Registry.h"
#include "platform/ui/Dialog.h"
#include "platform/ui/UiMessageBox.h"
#include "tests/support/FullDisk.h"
#include "tests/support/Process.h"
#include "tests/support/Screenshots.h"
#include "tests/support/StrayProcesses.h"
#include "tests/support/TwconnectProcess.h"
#include "tests/support/Wait.h"
#include "client_framework/ui/KorvexFrameWnd.h"
#include "zuvu/ui/ZuvuDialogs.h"
#include "zuvu/ui/ZuvuProgram.h"
#include "zuvu/ui/ZuvuWindow.h"

#include <QAbstractButton>
#include <QApplication>
#include <QLineEdit>
#include <QMetaObject>
#include <QTest>

#include <gtest/gtest.h>

#include <sys/mount.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace {

using namespace std::chrono_literals;
namespace fs = std::filesystem;

// The user's side of a running program: runs work on its UI thread and
// waits for what the program shows. Every failure is noted, not thrown.
class User {
public:
    std::vector<std::string> failures;

    void Fail(const std::string& what) { failures.push_back(what); }

    // Runs work on the UI thread and waits until it has run; false when it
    // did not run in time (the program stuck or gone).
    bool OnUi(const std::function<void()>& work, std::chrono::milliseconds limit = 10s)
    {
        auto state = std::make_shared<sDone>();
        QMetaObject::invokeMethod(
            qApp,
            [work, state] {
                work();
                std::lock_guard lock(state->mutex);
                state->done = true;
                state->changed.notify_all();
            },
            Qt::QueuedConnection);
        std::unique_lock lock(state->mutex);
        return state->changed.wait_for(lock, limit, [&] { return state->done; });
    }
    // Posts work to the UI thread without waiting (a click that opens a
    // modal dialog returns only when the dialog ends).
    static void Post(const std::function<void()>& work) { QMetaObject::invokeMethod(qApp, work, Qt::QueuedConnection); }

    bool UiUntil(const std::function<bool()>& done, std::chrono::milliseconds limit = 30s)
    {
        const auto deadline = std::chrono::steady_clock::now() + limit;
        while (std::chrono::steady_clock::now() < deadline) {
            bool met = false;
            if (OnUi([&] { met = done(); }) && met) {
                return true;
            }
            std::this_thread::sleep_for(20ms);
        }
        return false;
    }

    static tw::CKorvexFrameWnd* Window()
    {
        for (QWidget* widget : QApplication::topLevelWidgets()) {
            if (auto* window = dynamic_cast<tw::CKorvexFrameWnd*>(widget); window != nullptr && window->isVisible()) {
                return window;
            }
        }
        return nullptr;
    }
    static tw::zuvu::CSettingsDialog* Dialog()
    {
        return dynamic_cast<tw::zuvu::CSettingsDialog*>(QApplication::activeModalWidget());
    }

    // Opens the settings dialog with the ribbon's button, as a user does,
    // and answers it with act; false when it did not open or close.
    bool InSettings(const std::function<void(tw::zuvu::CSettingsDialog&)>& act)
    {
        Post([] {
            if (tw::CKorvexFrameWnd* window = Window()) {
                tw::CRibbonElement* button = window->Ribbon().FindByID(tw::zuvu::cmd::kSettings);
                if (button != nullptr) {
                    static_cast<QAbstractButton*>(button->Widget())->click();
                }
            }
        });
        if (!UiUntil([] { return Dialog() != nullptr; }, 10s)) {
            Fail("the settings dialog did not open");
            return false;
        }
        OnUi([&] { act(*Dialog()); });
        if (!UiUntil([] { return Dialog() == nullptr; }, 10s)) {
            Fail("the settings dialog did not close");
            return false;
        }
        return true;
    }

    // The limit the dialog shows when opened; empty when it did not open.
    std::string ShownLimit(const std::string& shot)
    {
        std::string shown;
        InSettings([&](tw::zuvu::CSettingsDialog& dialog) {
            shown = dialog.ItemText(tw::zuvu::CSettingsDialog::kLimit);
            dialog.grab().save(QString::fromStdString(twtest::ScreenshotPath(shot)));
            dialog.PressButton(tw::CDialog::kIdCancel);
        });
        return shown;
    }

    // Types limit into the dialog's field and presses OK.
    void ChangeLimit(const std::string& limit)
    {
        InSettings([&](tw::zuvu::CSettingsDialog& dialog) {
            QWidget* field = dialog.Control(tw::zuvu::CSettingsDialog::kLimit);
            field->setFocus();
            QTest::keyClick(field, Qt::Key_A, Qt::ControlModifier);
            QTest::keyClick(field, Qt::Key_Delete);
            QTest::keyClicks(field, QString::fromStdString(limit));
            dialog.PressButton(tw::CDialog::kIdOk);
        });
    }

    void CloseProgram()
    {
        Post([] {
            if (tw::CKorvexFrameWnd* window = Window()) {
                window->close();
            }
        });
    }

private:
    struct sDone {
        std::mutex mutex;
        std::condition_variable changed;
        bool done = false;
    };
};

class ReadOnlyHome : public ::testing::Test {
protected:
    void SetUp() override
    {
        outputs = twtest::Home();
        home = outputs + "/small";
        if (!twtest::MountSmallDisk(home, 16 << 20, why)) {
            GTEST_SKIP() << why;
        }
        ::setenv("TW_TEST_OUTPUT_DIR", outputs.c_str(), 1);
        ::setenv("TIDEWELL_HOME", home.c_str(), 1);
        ::setenv("QT_QPA_PLATFORM", "offscreen", 1);
        boxes = outputs + "/boxes.txt";
        ::setenv("TIDEWELL_MESSAGEBOX_RECORD", boxes.c_str(), 1);
        // Free ports for the twconnect the program starts; the writer's
        // thread ends before any program is forked.
        std::thread([] { twtest::TwconnectProcess ports; }).join();
    }
    void TearDown() override
    {
        ::mount(nullptr, home.c_str(), nullptr, MS_REMOUNT, nullptr);
        twtest::StopProcessesOfHome(home, 0, {}, 3s, false);
    }

    // A remount to read-only waits until no file there is open for writing
    // any more (the last program's, as its process ends).
    bool SetReadOnly(bool readOnly) const
    {
        return twtest::WaitUntil(
            [&] {
                return ::mount(nullptr, home.c_str(), nullptr, MS_REMOUNT | (readOnly ? MS_RDONLY : 0), nullptr) == 0;
            },
            10s);
    }

    // Starts the news program in a child process and acts on it with the
    // user; the failures the user noted, or why the run failed.
    std::vector<std::string> RunProgram(const std::function<void(User&)>& act)
    {
        const std::string report = outputs + "/user-report.txt";
        fs::remove(report);
        std::fflush(nullptr);
        const pid_t child = ::fork();
        if (child == 0) {
            // A display as far as the program can tell, so that it shows its
            // dialogs; Qt's offscreen platform draws them.
            ::setenv("DISPLAY", ":tidewell-test", 1);
            ::setenv("QT_QPA_OFFSCREEN_NO_GLX", "1", 1);
            User user;
            std::thread side([&] {
                if (!twtest::WaitUntil([] { return qApp != nullptr; }, 30s) ||
                    !user.UiUntil([] { return User::Window() != nullptr; }, 30s)) {
                    user.Fail("the program's window did not show");
                } else {
                    act(user);
                }
                user.CloseProgram();
            });
            char name[] = "DUVazu";
            char* argv[] = {name, nullptr};
            const int code = tw::zuvu::RunZuvuProgram(1, argv);
            side.join();
            if (code != 0) {
                user.Fail("the program ended with " + std::to_string(code));
            }
            std::ofstream out(report);
            for (const std::string& failure : user.failures) {
                out << failure << "\n";
            }
            out.close();
            ::_exit(0);
        }
        int status = 0;
        if (::waitpid(child, &status, 0) != child || !WIFEXITED(status) || WEXITSTATUS(status) != 0) {
            return {"the program's process crashed or was stopped (status " + std::to_string(status) + ")"};
        }
        twtest::StopProcessesOfHome(home, 0, {}, 3s, false);
        std::vector<std::string> failures;
        std::ifstream in(report);
        for (std::string line; std::getline(in, line);) {
            failures.push_back(line);
        }
        return failures;
    }

    std::vector<std::string> Boxes() const
    {
        std::vector<std::string> texts;
        for (const auto& [caption, text] : tw::ReadMessageBoxRecord(boxes)) {
            if (!text.starts_with("Unable to launch twconnect")) {
                texts.push_back(text);
            }
        }
        return texts;
    }

    std::string outputs;
    std::string home;
    std::string boxes;
    std::string why;
};

TEST_F(ReadOnlyHome, ASettingsChangeIsSaidKeptAndWrittenOnceTheHomeIsWritable)
{
    if (::geteuid() != 0) {
        GTEST_SKIP() << "the home is remounted read-only as root";
    }
    // A first start on the writable home saves a limit of its own.
    EXPECT_EQ(RunProgram([](User& user) { user.ChangeLimit("120"); }), std::vector<std::string>{});
    ASSERT_TRUE(SetReadOnly(true)) << std::strerror(errno);
    fs::remove(boxes);

    const std::string store = home + "/registry.db";
    EXPECT_EQ(RunProgram([&](User& user) {
                  // The settings are read, not replaced by defaults.
                  if (const std::string shown = user.ShownLimit("readonly-home-start.png"); shown != "120") {
                      user.Fail("the dialog showed " + shown + " where 120 was saved");
                  }
                  user.ChangeLimit("250");
                  // Told where the user looks: the change waits.
                  const bool told = twtest::WaitUntil(
                      [&] {
                          for (const auto& [caption, text] : tw::ReadMessageBoxRecord(boxes)) {
                              if (text.starts_with("Settings could not be saved in " + store) &&
                                  text.find("kept") != std::string::npos) {
                                  return true;
                              }
                          }
                          return false;
                      },
                      10s);
                  if (!told) {
                      user.Fail("the user was not told the change waits");
                  }
                  // Kept meanwhile: the program shows what the user saved.
                  if (const std::string shown = user.ShownLimit("readonly-home-kept.png"); shown != "250") {
                      user.Fail("after the save the dialog showed " + shown);
                  }
                  if (!SetReadOnly(false)) {
                      user.Fail("the home could not be made writable");
                  }
                  if (!tw::WaitForRegistrySaves(30s)) {
                      user.Fail("the kept change was not written once the home was writable");
                  }
              }),
              std::vector<std::string>{});
    bool writtenSaid = false;
    for (const std::string& text : Boxes()) {
        EXPECT_EQ(text.find("cannot be read"), std::string::npos) << text;
        writtenSaid = writtenSaid || text.starts_with("The settings kept meanwhile were saved");
    }
    EXPECT_TRUE(writtenSaid) << ::testing::PrintToString(Boxes());

    // The next start reads the change from the store.
    EXPECT_EQ(RunProgram([](User& user) {
                  if (const std::string shown = user.ShownLimit("readonly-home-restart.png"); shown != "250") {
                      user.Fail("after a restart the dialog showed " + shown);
                  }
              }),
              std::vector<std::string>{});
}

} // namespace
