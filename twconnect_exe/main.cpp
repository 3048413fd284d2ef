// twconnect: the connection manager. It shows its windows and tray icon
// when a display is there, and runs the same without them otherwise.
#include "twconnect_exe/shell/TwconnectApp.h"
#include "twconnect_exe/ui/TwconnectUi.h"

int main(int argc, char** argv)
{
    tw::CTwconnectApp app;
    app.SetUiFactory([]() -> std::unique_ptr<tw::IStatsDlgUi> { return tw::CTwconnectUi::Create(); });
    return app.Run(argc, argv);
}
