// Diagnostics: the support tool that tests twconnect end to end and reports
// on its clients, its logging, the network and the machine.
#include "diagnostics/ui/DiagnosticsApp.h"

#include <string>
#include <vector>

int main(int argc, char** argv)
{
    tw::diagnostics::CTWDiagnosticsApp app;
    return app.Run(std::vector<std::string>(argv + 1, argv + argc));
}
