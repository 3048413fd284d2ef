#include "zuvu/ui/ZuvuProgram.h"

#include "client_framework/KorvexWinAppEx.h"
#include "client_framework/ProgramConstants.h"
#include "client_framework/ui/DisplayProgram.h"
#include "zuvu/engine/ZuvuCommandLineInfo.h"
#include "zuvu/ui/ZuvuWindow.h"

#include <string>
#include <vector>

namespace tw::zuvu {

int RunZuvuProgram(int argc, char** argv)
{
    CKorvexWinAppEx app(*FindProgramConstants("DUVazu.exe"));
    const std::vector<std::string> args(argv + 1, argv + argc);
    // The news options are read before the window exists: the frame needs
    // the symbols, name and keyword when the configuration arrives.
    CZuvuCommandLineInfo commandLine;
    commandLine.ParseCommandLine(args);
    return RunDisplayProgram(
        app,
        [&commandLine](CKorvexWinAppEx& application) {
            auto frame = std::make_unique<CZuvuMainFrame>(&application);
            frame->SetCommandLine(commandLine);
            return frame;
        },
        args);
}

} // namespace tw::zuvu
