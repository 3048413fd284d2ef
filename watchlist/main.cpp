// TWWatchlist: the watchlist display program.
#include "client_framework/KorvexWinAppEx.h"
#include "client_framework/ui/DisplayProgram.h"
#include "watchlist/engine/MainFrame.h"

#include <string>
#include <vector>

int main(int argc, char** argv)
{
    // The frame receives a pointer to this local object, which stays valid for as long as
    // RunDisplayProgram runs; the program name is left out of args.
    tw::CKorvexWinAppEx app(tw::WatchlistConstants());
    const std::vector<std::string> args(argv + 1, argv + argc);
    return tw::RunDisplayProgram(
        app, [](tw::CKorvexWinAppEx& application) { return std::make_unique<tw::CMainFrame>(&application); }, args);
}
