// TWTimeAndSales: the time and sales display program.
#include "client_framework/KorvexWinAppEx.h"
#include "client_framework/ProgramConstants.h"
#include "client_framework/ui/DisplayProgram.h"
#include "time_and_sales/ui/TimeAndSalesMainFrame.h"

#include <string>
#include <vector>

// Hands the shared display runner an application object built from this program's constants, a
// factory that makes the main frame once the application is passed in, and the arguments without
// argv[0].
int main(int argc, char** argv)
{
    tw::CKorvexWinAppEx app(*tw::FindProgramConstants("TWTimeAndSales.exe"));
    const std::vector<std::string> args(argv + 1, argv + argc);
    return tw::RunDisplayProgram(
        app,
        [](tw::CKorvexWinAppEx& application) {
            return std::make_unique<tw::tns::CTimeAndSalesMainFrame>(&application);
        },
        args);
}
