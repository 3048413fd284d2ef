/*
 * Ties F1 to a command id, while Ctrl+Q calls close() through a captured reference to the window.
 */
#include "client_framework/ui/ProgramKeys.h"

#include "client_framework/KorvexMainFrame.h"
#include "client_framework/ui/KorvexFrameWnd.h"
#include "platform/ui/Accelerators.h"

namespace tw {

void AddProgramKeys(CKorvexFrameWnd& window)
{
    AddAccelerator(window, "F1", ID_HELP);
    AddWindowShortcut(window, "Ctrl+Q", [&window] { window.close(); });
}

} // namespace tw
