// twconnect: the connection manager. It shows its windows and tray icon
// when a display is there, and runs the same without them otherwise.
#include "twconnect_exe/shell/TwconnectApp.h"
#include "twconnect_exe/ui/TwconnectUi.h"

#include "platform/ProgramLauncher.h"

int main(int argc, char** argv)
{
    // Read before any thread starts: the mark leaves the environment.
    const bool background = tw::TakeStartInBackground();
    tw::CTwconnectApp app;
    app.SetUiFactory([background]() -> std::unique_ptr<tw::IStatsDlgUi> {
        std::unique_ptr<tw::CTwconnectUi> ui = tw::CTwconnectUi::Create();
        if (ui) {
            ui->SetStartInBackground(background);
        }
        return ui;
    });
    return app.Run(argc, argv);
}
