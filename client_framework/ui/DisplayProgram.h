// RunDisplayProgram: the start-up every display program follows, after its
// application object exists: the UI (windows drawn offscreen when there is
// no display, so the program still runs), the thread's event loop, the
// common start of the application (log, jump list), the main frame and its
// window (whose OnCreate registers the settings, builds ribbon and status
// bar and starts the program's own sequence), the window shown, the command
// line parsed and its placement applied, the workspace-save broadcast
// received, the about box offered; then the loop runs until the window
// closes, first telling the user when the settings store was found damaged
// and reset (TellSettingsReset). Returns the program's exit code.
#pragma once

#include <chrono>
#include <functional>
#include <memory>
#include <string>
#include <vector>

class QWidget;

namespace tw {

class CKorvexMainFrame;
class CProgramLog;
class CKorvexWinAppEx;

// Quotes that trickle in a line at a time are taken in batches at most this
// often (CUiApplication::SetPumpPacing): the windows show them on their own
// refresh timers (100 ms and more) anyway, while waking for every line costs
// a busy chain or book a wake-up per line all day.
inline constexpr std::chrono::milliseconds kDisplayPumpPacing{50};

using FrameFactory = std::function<std::unique_ptr<CKorvexMainFrame>(CKorvexWinAppEx& app)>;

int RunDisplayProgram(CKorvexWinAppEx& app, const FrameFactory& makeFrame, const std::vector<std::string>& args);

// Shows the about box of the application over the frame, modally.
void ShowAboutBox(CKorvexWinAppEx& app, CKorvexMainFrame& frame, QWidget* parent);
// The settings store's faults and news, each told in a box of the window's
// once it is met (logged too), unless a box of the program's own took it;
// the news that kept saves were written has the information icon. Until
// the handler is removed (SetRegistryFaultHandler({})).
void ShowSettingsFaultsInBoxes(QWidget& window, CKorvexMainFrame& frame, CProgramLog& log);

} // namespace tw
