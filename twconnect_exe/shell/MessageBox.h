// Message boxes of the connection manager. Every box is logged
// ("Information") and written to standard error. With a display, the window
// side installs a presenter that shows the box and returns the answer;
// without one (no display) the box is not shown and takes its default
// answer at once, so nothing ever waits for a user who is not there.
#pragma once

#include "common/LogMux.h"

#include <functional>
#include <string_view>

namespace tw {

constexpr unsigned MB_OK = 0x0000;
constexpr unsigned MB_ICONWARNING = 0x0030;
constexpr int IDOK = 1;

// Shows a box and returns its answer. UI thread only.
using MessageBoxPresenter = std::function<int(std::string_view text, unsigned type)>;

// Installs (or, with an empty function, removes) the presenter.
void SetMessageBoxPresenter(MessageBoxPresenter presenter);

// The answer of the box: the presenter's, else the default (IDOK for every
// box the program shows).
int ShowMessageBox(CLogMux& log, std::string_view text, unsigned type = MB_OK);

} // namespace tw
