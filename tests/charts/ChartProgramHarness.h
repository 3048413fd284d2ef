// The real twvendorsim and twconnect on free loopback ports, and TWCharts'
// frame and view in this process on the offscreen platform: boxes go through
// the record switch into boxes.txt, the settings start and end empty, and
// screenshots carry the fixture's prefix.
#pragma once

#include "charts/app/ui/ChartFormWnd.h"
#include "charts/app/ui/ChartsMainFrame.h"
#include "client_framework/KorvexWinAppEx.h"
#include "client_framework/ProgramConstants.h"
#include "client_framework/SettingsStore.h"
#include "client_framework/ui/KorvexFrameWnd.h"
#include "platform/EventLoop.h"
#include "platform/ui/UiApplication.h"
#include "platform/ui/UiMessageBox.h"
#include "tests/support/ProgramHarness.h"
#include "tests/support/Pump.h"
#include "tests/support/Screenshots.h"

#include <QApplication>

#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace twtest {

class ChartProgramHarness : public ProgramHarness {
protected:
    explicit ChartProgramHarness(std::string shotPrefix) : m_shotPrefix(std::move(shotPrefix)) {}

    void SetUp() override
    {
        ProgramHarness::SetUp();
        tw::SettingsStore::Instance().Reset();
        tw::SetMessageBoxRecordFile(boxes);
    }
    void TearDown() override
    {
        // Closed in reverse: the window before its frame before the program.
        m_window.reset();
        m_frame.reset();
        m_app.reset();
        tw::SetMessageBoxRecordFile("");
        tw::SettingsStore::Instance().Reset();
    }

    template <typename Pred>
    bool PumpUntil(Pred done, std::chrono::milliseconds limit = std::chrono::seconds(20))
    {
        return RunUntil([&] { ui.PumpFor(loop, std::chrono::milliseconds(20)); }, done, limit);
    }

    // A market day in full swing (with the extra simulator options), and the
    // chart program started on it with the command line, in a shown frame
    // window of the given type and size.
    template <typename Window = tw::CKorvexFrameWnd>
    void OpenChart(const std::vector<std::string>& commandLine, int width, int height,
                   const std::vector<std::string>& simulatorOptions = {})
    {
        std::vector<std::string> options{"--date", "20240501", "--time", "11:00:00"};
        options.insert(options.end(), simulatorOptions.begin(), simulatorOptions.end());
        ASSERT_NO_FATAL_FAILURE(StartSim(std::move(options)));
        ASSERT_NO_FATAL_FAILURE(StartTwconnect(adminPort));
        ASSERT_TRUE(WaitForLevel1Stream());
        ASSERT_NO_FATAL_FAILURE(StartProgram<Window>(commandLine, width, height));
    }

    // The chart program started (again) with the command line, its settings
    // read from the profile.
    template <typename Window = tw::CKorvexFrameWnd>
    void StartProgram(const std::vector<std::string>& commandLine, int width, int height)
    {
        m_app = std::make_unique<tw::CKorvexWinAppEx>(*tw::FindProgramConstants("TWCharts.exe"));
        m_app->CommandLine().ParseCommandLine(commandLine);
        m_frame = std::make_unique<tw::charts::CChartsMainFrame>(m_app.get());
        m_window = std::make_unique<Window>(*m_frame);
        ASSERT_EQ(m_window->Create(), 0);
        m_window->resize(width, height);
        m_window->show();
        EXPECT_EQ(m_window->GetTitle(), "Tidewell Charts"); // before the symbol loads
        ASSERT_NE(m_frame->FormWindow(), nullptr);
    }

    // Closes the program; what it stored stays in the profile for the next start.
    void CloseProgram()
    {
        m_window.reset();
        m_frame.reset();
        m_app.reset();
        tw::SettingsStore::Instance().Reset();
    }

    template <typename Window = tw::CKorvexFrameWnd>
    Window& FrameWindow()
    {
        return static_cast<Window&>(*m_window);
    }
    tw::charts::CChartsMainFrame& Frame() { return *m_frame; }
    tw::charts::CChartFormWnd& Form() { return *m_frame->FormWindow(); }
    tw::charts::CChartFormView& View() { return Form().View(); }
    tw::charts::CChartHistRequest& Store() { return m_frame->Store(); }

    // The reply has ended and the view has drawn its records.
    bool Loaded() { return Store().ReplyComplete && !View().IsLoading() && Store().GetRecordCount() > 0; }

    std::string ShotPath(const std::string& name) const { return ScreenshotPath(m_shotPrefix + name + ".png"); }
    void Shot(tw::CKorvexFrameWnd& window, const std::string& name)
    {
        QApplication::processEvents();
        EXPECT_TRUE(window.SaveImage(ShotPath(name))) << name;
    }

    tw::CUiApplication ui{tw::CUiApplication::Mode::Offscreen};
    tw::CEventLoop loop;
    const std::string boxes = Home() + "/boxes.txt";

private:
    std::string m_shotPrefix;
    std::unique_ptr<tw::CKorvexWinAppEx> m_app;
    std::unique_ptr<tw::charts::CChartsMainFrame> m_frame;
    std::unique_ptr<tw::CKorvexFrameWnd> m_window;
};

} // namespace twtest
