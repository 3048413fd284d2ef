/*
 * Reports each message box to the log and standard error first, then lets the installed presenter,
 * if there is one, supply the answer.
 */
#include "twconnect_exe/shell/MessageBox.h"

#include <cstdio>

namespace tw {

namespace {

MessageBoxPresenter& Presenter()
{
    static MessageBoxPresenter presenter;
    return presenter;
}

} // namespace

void SetMessageBoxPresenter(MessageBoxPresenter presenter)
{
    Presenter() = std::move(presenter);
}

int ShowMessageBox(CLogMux& log, std::string_view text, unsigned type)
{
    log.Log(LOG_INFORMATION, LOG_STATUS, "Message box ({:#x}): {}", type, text);
    std::fprintf(stderr, "twconnect: %.*s\n", static_cast<int>(text.size()), text.data());
    std::fflush(stderr);
    // A copy, so a presenter replaced during its own call stays alive.
    if (const MessageBoxPresenter presenter = Presenter()) {
        return presenter(text, type);
    }
    return IDOK;
}

} // namespace tw
