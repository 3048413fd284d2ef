// sStatsDlgIds: the numbers of the main dialog's window: the targets of its
// posts, its timers, its messages, the commands of its window and tray menu
// and the callback messages of its tray balloons. The dialog (StatsDlg.h)
// takes them as its own names (CStatsDlg::ID_EXIT); the window side and the
// tray use them without the rest of the dialog.
#pragma once

#include "twconnect_exe/shell/DataQueueAlert.h"

#include <cstdint>

namespace tw {

struct sStatsDlgIds {
    // Post targets (lParam of the posted message).
    static constexpr intptr_t kMainWindow = 1;
    static constexpr intptr_t kLoginWindow = 2;

    // Timers.
    static constexpr uintptr_t kStatusTimer = 122; // 1000 ms: status refresh
    static constexpr uintptr_t kSlowTimer = 125;   // 5000 ms, started by message 1038
    static constexpr uintptr_t kResetNoticeTimer = 126; // once, as the loop starts: a settings reset said

    // Messages of the main window.
    static constexpr uint32_t WM_COMMAND = 0x0111;
    static constexpr uint32_t WM_TIMECHANGE = 0x001E;
    static constexpr uint32_t WM_START_SLOW_TIMER = 1038;
    static constexpr uintptr_t ID_START_FEED = 32771;
    static constexpr uintptr_t ID_STOP_FEED = 32772;
    static constexpr uintptr_t ID_EXIT = 32774;
    static constexpr uintptr_t ID_AUTOCONNECT = 32812;
    static constexpr uintptr_t ID_DONE = 1000;
    static constexpr uintptr_t ID_FEED_STATS = 32773;
    static constexpr uintptr_t ID_STATS_WITH_LOGIN = 32790;
    static constexpr uintptr_t ID_STATS_ANONYMOUS = 32791;
    static constexpr uintptr_t ID_DATA_QUEUE_MONITORING = 32813;
    // Tray pictures and the callback message of an operation alert's balloon.
    static constexpr uint32_t kNormalIcon = CDataQueueAlert::kNormalIcon;
    static constexpr uint32_t kOperationAlertIcon = CDataQueueAlert::kHeavyIcon;
    static constexpr uint32_t kOperationAlertBalloon = 32872;
    static constexpr uintptr_t ID_ACCOUNT_VERIFICATION = 32792;
    static constexpr uintptr_t ID_LAUNCH_DIAGNOSTICS = 32787;
    static constexpr uintptr_t ID_OPEN_INSTALL_FOLDER = 32788;
    static constexpr uintptr_t ID_OPEN_LOG_FOLDER = 32798;
    static constexpr uintptr_t ID_SAVE_WORKSPACE = 32808;
    static constexpr uintptr_t ID_HOMEPAGE = 32824;
    static constexpr uintptr_t ID_DOWNLOADS = 32825;
    static constexpr uintptr_t ID_CONTACT_US = 32826;
    static constexpr uint32_t kVersionNoticeBalloon = 32868;
};

} // namespace tw
