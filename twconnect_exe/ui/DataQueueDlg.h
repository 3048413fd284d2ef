// CDataQueueDlg: "Data Queue Warnings", where the user sets the light (1042)
// and heavy (1043) thresholds in KB. It opens with the saved values; OK
// saves the leading integer of each box (0 when it has none, no error
// shown) and switches monitoring on in the settings (the running program's
// alerts follow from its next start; the thresholds within a second);
// Cancel changes nothing.
//
// Modeless; a new one each time. UI thread only.
#pragma once

#include "platform/ui/UiDialog.h"

namespace tw {

class CDataQueueDlg : public CUiDialog {
public:
    enum : int { IDC_LIGHT = 1042, IDC_HEAVY = 1043, IDC_NOTE = 1044 };

    explicit CDataQueueDlg(QWidget* parent = nullptr);
    ~CDataQueueDlg() override;

    // OK: saves the thresholds and switches monitoring on.
    void accept() override;
};

} // namespace tw
