// For tests of the watchlist's frame and window in this process on the
// offscreen platform, without a feed: the settings reset, an install folder
// without twconnect (its start fails with a box), and the boxes through the
// record switch until the test ends. The fixtures name the ports themselves.
#pragma once

#include "client_framework/KorvexWinAppEx.h"
#include "client_framework/SettingsStore.h"
#include "platform/EventLoop.h"
#include "platform/ui/UiApplication.h"
#include "platform/ui/UiMessageBox.h"
#include "tests/support/Process.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <utility>
#include <vector>

namespace twtest {

class OffscreenWindowTest : public ::testing::Test {
protected:
    OffscreenWindowTest() : ui(tw::CUiApplication::Mode::Offscreen), app(tw::WatchlistConstants())
    {
        namespace fs = std::filesystem;
        tw::SettingsStore::Instance().Reset();
        const fs::path install = fs::path(Home()) / "install";
        fs::create_directories(install);
        app.SetInstallFolder(install.string());
        records = Home() + "/boxes.txt";
        fs::remove(records);
        tw::SetMessageBoxRecordFile(records);
    }
    ~OffscreenWindowTest() override { tw::SetMessageBoxRecordFile({}); }

    // The boxes recorded but the one about starting twconnect.
    std::vector<std::pair<std::string, std::string>> OtherBoxes() const
    {
        auto boxes = tw::ReadMessageBoxRecord(records);
        std::erase_if(boxes, [](const auto& box) { return box.second.starts_with("Unable to launch twconnect"); });
        return boxes;
    }
    // A file of the text in the test's home folder: its path.
    std::string WriteFile(const std::string& name, const std::string& text) const
    {
        const std::string path = Home() + "/" + name;
        std::ofstream(path, std::ios::binary) << text;
        return path;
    }

    tw::CUiApplication ui;
    tw::CEventLoop loop;
    tw::CKorvexWinAppEx app;
    std::string records;
};

} // namespace twtest
