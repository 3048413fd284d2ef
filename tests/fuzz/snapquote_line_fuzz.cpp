// Fuzzes the snapshot quote program's reading of its lines: the frame shows
// one symbol (KRNX) and each input line goes through the framework's table
// of first bytes, as its connections hand lines over, so the level 1 store
// takes the 'Q', 'P' and 'F' lines and the frame writes them into its
// sheet; system, not-found and Lookup lines reach the frame too. Checked:
// the tick history keeps its length, and each cell the sheet reports as
// changed (which the grid then reads back) lies inside the sheet.
#include "client_framework/SettingsStore.h"
#include "snapquote/engine/MainFrame.h"
#include "tests/fuzz/FuzzSupport.h"

#include <cstdint>
#include <cstdlib>
#include <string_view>

using FuzzFrame = fuzz::LineRoutingFrame<tw::snapquote::CMainFrame>;

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    fuzz::QuietRun();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    tw::SettingsStore::Instance().Reset();
    {
        FuzzFrame frame;
        frame.RegisterSettings();
        tw::SettingsStore::Instance().Seal();
        tw::SettingsStore::Instance().SetString("CurrentSymbol", "KRNX");
        frame.Sheet().CellChanged = [](int row, int column) {
            if (row < 0 || row >= tw::snapquote::kRows || column < 0 || column >= tw::snapquote::kColumns) {
                std::abort();
            }
        };
        frame.LoadCurrentSymbol();
        fuzz::ForEachLine(data, size, [&](std::string_view line) {
            frame.Route(line);
            if (frame.TickHistory().size() > tw::snapquote::CMainFrame::kTickHistoryLength) {
                std::abort();
            }
        });
    }
    tw::SettingsStore::Instance().Reset();
    return 0;
}
