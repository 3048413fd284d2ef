// twconnect: the connection manager. It shows its windows and tray icon
// when a display is there, and runs the same without them otherwise.
#include "twconnect_exe/shell/TwconnectApp.h"
#include "twconnect_exe/ui/TwconnectUi.h"

#include "common/PeerCheck.h"
#include "platform/AsyncSocket.h"
#include "platform/ProgramLauncher.h"

int main(int argc, char** argv)
{
    // Read before any thread starts: the mark leaves the environment.
    const bool background = tw::TakeStartInBackground();
    // A desktop's usual soft limit of descriptors is far below what a crowd
    // of clients needs; the hard limit is ours to take. Past three quarters
    // of it another user's connections are refused, so that the user's own
    // programs are still served.
    tw::CAsyncSocket::RaiseDescriptorLimit();
    tw::CAsyncSocket::SetAcceptGate([](tw::SOCKET accepted) { return tw::IsPeerSameUser(accepted); });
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
