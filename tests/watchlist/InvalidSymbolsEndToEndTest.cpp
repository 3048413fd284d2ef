// Symbols the feed does not know, against the real programs: twvendorsim
// behind the real twconnect, the watchlist's window in this process on the
// offscreen platform. Unknown symbols' rows turn into invalid-symbol rows,
// a typed comma shows its own message, and the saved file carries the
// invalid symbols in "Symbols" and not in "Annotations".
#include "client_framework/KorvexWinAppEx.h"
#include "client_framework/SettingsStore.h"
#include "client_framework/ui/KorvexFrameWnd.h"
#include "platform/ui/UiApplication.h"
#include "platform/ui/UiMessageBox.h"
#include "tests/support/ProgramHarness.h"
#include "tests/support/Pump.h"
#include "tests/support/Screenshots.h"
#include "tests/watchlist/StrayTwconnects.h"
#include "watchlist/MainFrame.h"
#include "watchlist/WatchlistGrid.h"
#include "watchlist/WatchlistUi.h"
#include "watchlist/WatchlistView.h"

#include <gtest/gtest.h>

#include <fstream>

namespace {

using namespace std::chrono_literals;
using namespace tw;

class InvalidSymbolsEndToEnd : public twtest::ProgramHarness {
protected:
    void SetUp() override
    {
        ProgramHarness::SetUp();
        SettingsStore::Instance().Reset();
        SetMessageBoxRecordFile(Home() + "/boxes.txt");
        StartSim({"--rate", "20", "--news-interval", "0"});
        StartTwconnect(adminPort);
        ASSERT_TRUE(twtest::WaitForPort(lookupPort, 20s)) << Log();
        ASSERT_TRUE(WaitForLevel1Stream()) << Log();
    }
    void TearDown() override
    {
        SetMessageBoxRecordFile({});
        twtest::StopStrayTwconnects(twconnect.Pid());
    }
    template <typename Pred>
    bool PumpUntil(Pred pred, std::chrono::milliseconds limit)
    {
        return twtest::RunUntil([&] { ui.PumpFor(loop, 10ms); }, pred, limit);
    }

    CUiApplication ui{CUiApplication::Mode::Offscreen};
    CEventLoop loop;
};

TEST_F(InvalidSymbolsEndToEnd, UnknownSymbolsBecomeInvalidRowsAndTravelInSymbols)
{
    const std::string file = Home() + "/Mixed.wat";
    std::ofstream(file, std::ios::binary)
        << "Columns=Symbol:900;Last:800;Bid:800;Ask:800;\r\n"
        << "Symbols=KRNX:1,;NOSUCHSYM:3,7,;\r\n"
        << "Annotations=5:\"XYZQQ\" is an Invalid Symbol.;9:#kept;\r\n"
        << "Window=40;30;900;420;FALSE;FALSE\r\n";

    CKorvexWinAppEx app(WatchlistConstants());
    app.SetInstallFolder(twtest::BinDir());
    CMainFrame frame(&app);
    CKorvexFrameWnd window(frame);
    ASSERT_EQ(window.Create(), 0);
    window.show();
    app.CommandLine().ParseCommandLine({file});
    frame.ApplyCommandLinePlacement(app.CommandLine());
    CWatchlistView* view = dynamic_cast<CWatchlistUi&>(*frame.Ui()).View();
    ASSERT_NE(view, nullptr);
    CWatchlistGrid& grid = view->Grid();
    watchlist::CWatchlistDoc& doc = frame.Document();
    // The older file's invalid row is a symbol again, to be asked about.
    EXPECT_EQ(doc.GetSymbolMap().GetSymbolAt(5), "XYZQQ");

    const std::string message = "#\"NOSUCHSYM\" is an Invalid or Unauthorized Symbol.";
    ASSERT_TRUE(PumpUntil(
        [&] {
            return grid.GetItemText(3, 1) == message && grid.GetItemText(7, 1) == message
                   && grid.GetItemText(5, 1) == "#\"XYZQQ\" is an Invalid or Unauthorized Symbol.";
        },
        30s))
        << grid.GetItemText(3, 1) << " | " << grid.GetItemText(5, 1);
    EXPECT_FALSE(doc.GetSymbolMap().HasSymbol("NOSUCHSYM"));

    // A symbol typed with a comma shows the comma message once the feed answers.
    grid.OnEndEditCell(6, 1, "AB,CD");
    ASSERT_TRUE(PumpUntil([&] { return grid.GetItemText(6, 1) == "Symbols cannot contain commas."; }, 20s));
    ASSERT_TRUE(PumpUntil([&] { return !grid.GetItemText(1, 2).empty(); }, 20s)); // KRNX fills
    EXPECT_TRUE(window.SaveImage(twtest::ScreenshotPath("watchlist_invalid_symbols.png")));

    std::string error;
    const std::string saved = Home() + "/Saved.wat";
    ASSERT_TRUE(frame.SaveWatchlist(saved, error)) << error;
    std::ifstream in(saved, std::ios::binary);
    const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    const size_t symbols = text.find("\r\nSymbols=") + 10;
    const std::string symbolsValue = text.substr(symbols, text.find("\r\n", symbols) - symbols);
    EXPECT_NE(symbolsValue.find("KRNX:1,;"), std::string::npos) << symbolsValue;
    EXPECT_NE(symbolsValue.find("NOSUCHSYM:3,7,;"), std::string::npos) << symbolsValue;
    EXPECT_NE(symbolsValue.find("XYZQQ:5,;"), std::string::npos) << symbolsValue;
    EXPECT_EQ(symbolsValue.find("ERR_COMMA"), std::string::npos) << symbolsValue;
    EXPECT_NE(text.find("\r\nAnnotations=6:Symbols cannot contain commas.;9:#kept;\r\n"), std::string::npos) << text;
}

} // namespace
