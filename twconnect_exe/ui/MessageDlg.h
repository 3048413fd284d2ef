// CMessageDlg: a modal "Error" window that shows a text (1039) and counts
// down from 30 seconds (1040, between "Tidewell will automatically close in "
// and "seconds."), then closes itself; "Close Now" closes it at once. The
// program uses it for a fatal login failure when no login window is open.
// Each tick shows one second less; on the tick after 0 it closes, so it is
// visible for about 31 seconds.
//
// Run with exec(); UI thread only. The tick period is 1000 ms unless a
// caller (a test) gives another.
#pragma once

#include "platform/ui/UiDialog.h"

#include <chrono>

class QTimer;

namespace tw {

class CMessageDlg : public CUiDialog {
public:
    enum : int { kCloseNow = 1, IDC_TEXT = 1039, IDC_SECONDS = 1040 };
    static constexpr int kSeconds = 30;

    CMessageDlg(QWidget* parent, const std::string& text,
                std::chrono::milliseconds tick = std::chrono::milliseconds(1000));
    ~CMessageDlg() override;

    int SecondsLeft() const { return m_secondsLeft; }

private:
    void OnTick();

    int m_secondsLeft = kSeconds;
    QTimer* m_timer = nullptr;
};

} // namespace tw
