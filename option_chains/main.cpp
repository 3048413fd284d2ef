// TWOptionChains: the option chains display program.
#include "client_framework/KorvexWinAppEx.h"
#include "client_framework/ProgramConstants.h"
#include "client_framework/ui/DisplayProgram.h"
#include "option_chains/ui/OptionChainsMainFrame.h"

#include <string>
#include <vector>

int main(int argc, char** argv)
{
    tw::CKorvexWinAppEx app(*tw::FindProgramConstants("TWOptionChains.exe"));
    // The program's own path in argv[0] is left out, so only real arguments are passed on.
    const std::vector<std::string> args(argv + 1, argv + argc);
    // The lambda puts off building the main frame until RunDisplayProgram has the application
    // ready, and its unique_ptr hands over ownership.
    return tw::RunDisplayProgram(
        app,
        [](tw::CKorvexWinAppEx& application) { return std::make_unique<tw::COptionChainsMainFrame>(&application); },
        args);
}
