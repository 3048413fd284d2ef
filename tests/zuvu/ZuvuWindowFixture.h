// For tests of the news window in this process, drawn offscreen: the
// settings reset, an install folder without twconnect (its start fails with
// a box), boxes through the record switch, and helpers to pump the loop,
// answer a modal dialog while it is shown and read the window's parts.
#pragma once

#include "client_framework/KorvexWinAppEx.h"
#include "client_framework/ProgramConstants.h"
#include "client_framework/SettingsStore.h"
#include "client_framework/ui/KorvexFrameWnd.h"
#include "platform/EventLoop.h"
#include "platform/ui/CommonDialogs.h"
#include "platform/ui/UiApplication.h"
#include "platform/ui/UiMessageBox.h"
#include "tests/support/ModalDialogs.h"
#include "tests/support/Process.h"
#include "tests/support/Screenshots.h"
#include "tests/support/Wait.h"
#include "zuvu/engine/ZuvuCommandLineInfo.h"
#include "zuvu/engine/ZuvuGlobals.h"
#include "zuvu/ui/ZuvuWindow.h"

#include <QApplication>
#include <QStatusBar>
#include <QTimer>

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace twtest {

using namespace std::chrono_literals;

// Holds an offscreen UI application, an event loop and the program's app object for one test, and
// makes the frame and its window on demand. Open parses the same arguments twice, once for the
// frame before creation and once for the placement after the window is shown. The test then pumps
// the loop and reads the status bar, boxes and tree, until Close or the destructor takes the
// window down. The settings store is shared through Instance(), so it is reset at both ends and on
// each Close.
class ZuvuWindowFixture {
public:
    ZuvuWindowFixture() : ui(tw::CUiApplication::Mode::Offscreen), app(*tw::FindProgramConstants("DUVazu.exe"))
    {
        namespace fs = std::filesystem;
        tw::SettingsStore::Instance().Reset();
        // Assigning a fresh value drops what an earlier test in this process left in the globals.
        tw::zuvu::Globals() = tw::zuvu::sZuvuGlobals();
        const fs::path install = fs::path(Home()) / "install";
        fs::create_directories(install);
        app.SetInstallFolder(install.string());
        records = Home() + "/boxes.txt";
        // An old record must go first, or BoxTexts would report boxes of an earlier run; a file
        // that is not there is no error for remove.
        fs::remove(records);
        tw::SetMessageBoxRecordFile(records);
    }
    virtual ~ZuvuWindowFixture()
    {
        // The window closes while the record file is still set, so a box raised during closing is
        // recorded too.
        Close();
        tw::ClearCommonDialogAnswers();
        tw::SetMessageBoxRecordFile({});
        tw::SettingsStore::Instance().Reset();
    }

    // The window, made and shown, with the command line given.
    void Open(const std::vector<std::string>& args = {})
    {
        tw::zuvu::CZuvuCommandLineInfo info;
        info.ParseCommandLine(args);
        frame = std::make_unique<tw::zuvu::CZuvuMainFrame>(&app);
        frame->SetCommandLine(info);
        window = std::make_unique<tw::CKorvexFrameWnd>(*frame);
        window->resize(1200, 700);
        // A failed ASSERT returns from Open only, and the calling test goes on with a window that
        // was never shown.
        ASSERT_EQ(window->Create(), 0);
        window->show();
        // A fresh object keeps options of an earlier Open out of this one.
        app.CommandLine() = tw::CKorvexCommandLineInfo();
        app.CommandLine().ParseCommandLine(args);
        frame->ApplyCommandLinePlacement(app.CommandLine());
    }
    void Close()
    {
        if (window) {
            window->close();
        }
        // The window was built on a reference to the frame, so it goes first. Both pointers are
        // then null, which makes a second Close harmless.
        window.reset();
        frame.reset();
        tw::SettingsStore::Instance().Reset();
    }

    bool PumpUntil(const std::function<bool()>& done, std::chrono::milliseconds limit = 30s)
    {
        return RunUntil([&] { ui.PumpFor(loop, 20ms); }, done, limit);
    }
    void Pump(std::chrono::milliseconds time = 50ms) { ui.PumpFor(loop, time); }

    template <class T>
    bool WhileShown(const std::function<void()>& command, const std::function<void(T&)>& act)
    {
        return twtest::WhileShown<T>(command, act);
    }

    tw::zuvu::CZuvuUi& Ui() { return *frame->Ui(); }
    std::string Status() const { return window->statusBar()->currentMessage().toStdString(); }
    std::vector<std::string> BoxTexts() const
    {
        std::vector<std::string> texts;
        for (const auto& box : tw::ReadMessageBoxRecord(records)) {
            if (!box.second.starts_with("Unable to launch twconnect")) {
                texts.push_back(box.second);
            }
        }
        return texts;
    }
    std::vector<std::string> TreeRoots()
    {
        std::vector<std::string> roots;
        tw::zuvu::CZuvuTreeView* tree = Ui().Tree();
        for (tw::HTREEITEM item = tree->GetRootItem(); item != nullptr; item = tree->GetNextSiblingItem(item)) {
            roots.push_back(tree->GetItemText(item));
        }
        return roots;
    }
    bool Shot(const std::string& name)
    {
        Pump();
        return window->grab().save(QString::fromStdString(ScreenshotPath(name)));
    }

    // Members are built in this order and destroyed in reverse: the application exists before any
    // widget, and the window goes before the frame.
    tw::CUiApplication ui;
    tw::CEventLoop loop;
    tw::CKorvexWinAppEx app;
    std::string records;
    std::unique_ptr<tw::zuvu::CZuvuMainFrame> frame;
    std::unique_ptr<tw::CKorvexFrameWnd> window;
};

} // namespace twtest
