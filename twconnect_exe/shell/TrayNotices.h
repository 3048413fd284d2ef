// CTrayNotices: what the main dialog tells the user through the tray: the
// operation alert of a port that cannot listen, the data-queue alert
// (DataQueueAlert.h) checked once a second, and the notice of a newer
// release after a login. With a window side each is a balloon (and, for
// the alerts, the tray's picture); without one the operation alert goes to
// standard error, the data-queue alert to the log, and the release notice
// nowhere (it is a balloon only).
//
// Every method runs on the main loop's thread; the window side, when one is
// attached, outlives its attachment.
#pragma once

#include "common/ClientStats.h"
#include "common/LogMux.h"
#include "twconnect_exe/shell/DataQueueAlert.h"

#include <functional>
#include <string>
#include <vector>

namespace tw {

class IStatsDlgUi;

class CTrayNotices {
public:
    void SetUi(IStatsDlgUi* ui) { m_ui = ui; }
    CDataQueueAlert& QueueAlert() { return m_queueAlert; }
    const CDataQueueAlert& QueueAlert() const { return m_queueAlert; }

    void ShowOperationAlert(const std::string& text);
    // The largest Level 1 or Level 2 queue (KB) against the thresholds: a
    // change of state shows its picture and balloon.
    void CheckQueueAlert(double largest);
    // A balloon when the release the login server named (asked only with a
    // window side) is newer than this program's.
    void ShowVersionNotice(const std::function<std::string()>& latestVersion);

private:
    CLogMux m_log;
    CDataQueueAlert m_queueAlert;
    IStatsDlgUi* m_ui = nullptr;
};

} // namespace tw
