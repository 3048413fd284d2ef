// The real main dialog over Qt's offscreen platform, for the window tests:
// free ports for every local service, the window side, the dialog and,
// when a test asks for it, the login thread with its credential store, as
// the program starts them. Everything is torn down in the program's order.
#pragma once

#include "common/KorvexPorts.h"
#include "common/RegValue.h"
#include "platform/EventLoop.h"
#include "platform/NamedEvent.h"
#include "twconnect_exe/shell/LoginThread.h"
#include "twconnect_exe/shell/StartupReg.h"
#include "twconnect_exe/shell/StatsDlg.h"
#include "twconnect_exe/shell/TwconnectApp.h"
#include "twconnect_exe/ui/TwconnectUi.h"

#include "tests/support/Process.h"
#include "tests/support/Startup.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <memory>
#include <string>

namespace uitest {

using namespace std::chrono_literals;

using twtest::Home;
using twtest::SetStartup;

class MainDialogFixture : public ::testing::Test {
protected:
    void SetUp() override
    {
        for (const char* name : {"AdminPort", "Level1Port", "Level2Port", "LookupPort", "DerivativePort"}) {
            SetStartup(name, std::to_string(twtest::FreePort()));
        }
        SetStartup("ShutdownDelayStartup", "60");
        ui = tw::CTwconnectUi::Create(tw::CUiApplication::Mode::Offscreen);
        ASSERT_NE(ui, nullptr);
    }

    void TearDown() override
    {
        if (dialog) {
            dialog->DestroyWindow();
        }
        app.SetLoginThread(nullptr, {});
        if (loginThread) {
            loginThread->PostThreadMessage(tw::WM_QUIT, 0, 0);
            loginThread->Join(5s);
        }
        dialog.reset();
        loginThread.reset();
        ui.reset();
    }

    void MakeDialog()
    {
        dialog = std::make_unique<tw::CStatsDlg>(app, loop);
        dialog->SetUi(ui.get());
    }

    // The login thread and its credential store, as the program starts them.
    void StartLoginThread()
    {
        tw::CNamedEvent authEvent;
        ASSERT_TRUE(authEvent.Create("TidewellAuthEvent"));
        tw::CStatsDlg* d = dialog.get();
        loginThread = std::make_unique<tw::CLoginThread>([d](const tw::sLoginPost& post) {
            d->Post(post.message, post.wParam, static_cast<intptr_t>(post.window));
        });
        ASSERT_TRUE(loginThread->CreateThread(true));
        tw::CLoginThread* thread = loginThread.get();
        app.SetLoginThread(&thread->Logic(), [thread](uint32_t message, uintptr_t wParam) {
            thread->PostThreadMessage(message, wParam, 0);
        });
        thread->ResumeThread();
        ASSERT_EQ(authEvent.Wait(10s), tw::CNamedEvent::WaitResult::Signalled);
    }

    // Runs Qt and the dialog's loop until done() or limit.
    template <typename Pred>
    bool PumpUntil(Pred done, std::chrono::milliseconds limit = 5s)
    {
        const auto deadline = std::chrono::steady_clock::now() + limit;
        while (!done()) {
            if (std::chrono::steady_clock::now() > deadline || !ui->Application().PumpFor(loop, 20ms)) {
                return done();
            }
        }
        return true;
    }

    tw::CTwconnectApp app;
    tw::CEventLoop loop;
    std::unique_ptr<tw::CTwconnectUi> ui;
    std::unique_ptr<tw::CStatsDlg> dialog;
    std::unique_ptr<tw::CLoginThread> loginThread;
};

} // namespace uitest
