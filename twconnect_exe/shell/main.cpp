// twconnect: the connection manager.
#include "twconnect_exe/shell/TwconnectApp.h"

int main(int argc, char** argv)
{
    tw::CTwconnectApp app;
    return app.Run(argc, argv);
}
