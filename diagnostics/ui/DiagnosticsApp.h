// CTWDiagnosticsApp: the Diagnostics program. One instance per user: a
// second start asks the running one (by a registered message) to bring its
// window to the front and ends at once without a window. The command line
// takes every display program option and "-type"; none of them changes
// what Diagnostics does (the sheet always opens on its first page). Without
// a display the window is drawn offscreen, so the program still runs.
#pragma once

#include "client_framework/KorvexCommandLineInfo.h"

#include <string>
#include <vector>

namespace tw::diagnostics {

class CTWDiagnosticsApp {
public:
    // Runs the program until its window closes; the exit code.
    int Run(const std::vector<std::string>& args);

    const CKorvexCommandLineInfo& CommandLine() const { return m_commandLine; }

private:
    CKorvexCommandLineInfo m_commandLine;
};

} // namespace tw::diagnostics
