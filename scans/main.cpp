// TWScans: the market scans display program.
#include "client_framework/KorvexWinAppEx.h"
#include "client_framework/ProgramConstants.h"
#include "client_framework/ui/DisplayProgram.h"
#include "scans/ui/ScansUi.h"

#include <string>
#include <vector>

// Looks up the constants for "TWScans.exe", parses the arguments after the program name for the
// scans options, then passes them with a factory for the main frame to RunDisplayProgram, whose
// result becomes the exit code.
int main(int argc, char** argv)
{
    tw::CKorvexWinAppEx app(*tw::FindProgramConstants("TWScans.exe"));
    const std::vector<std::string> args(argv + 1, argv + argc);
    tw::scans::CScansCommandLineInfo scansOptions; // "server" and "port": kept, not used
    scansOptions.Parse(args);
    return tw::RunDisplayProgram(
        app,
        [](tw::CKorvexWinAppEx& application) { return std::make_unique<tw::scans::CScansMainFrame>(&application); },
        args);
}
