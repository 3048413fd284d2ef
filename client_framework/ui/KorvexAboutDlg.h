// CKorvexAboutDlg: the common about box (dialog 100) of the display
// programs: the program's and the suite's versions (edit 1000), a link to
// the support contact page (41001), "Open Log Folder" (41002) and the
// connection statistics (edit 1001 in group 1003), refreshed every two
// seconds while the box is open. OK (1) closes it.
//
// The frame whose connections it shows must outlive the box. UI thread only.
#pragma once

#include "platform/ui/UiDialog.h"

#include <functional>
#include <string>

class QTimer;

namespace tw {

class CKorvexAboutDlg : public CUiDialog {
public:
    static constexpr int IDD = 100;
    static constexpr int IDC_VERSION = 1000;
    static constexpr int IDC_STATISTICS = 1001;
    static constexpr int IDC_STATISTICS_GROUP = 1003;
    static constexpr int IDC_LINK = 41001;
    static constexpr int IDC_OPEN_LOG_FOLDER = 41002;
    static constexpr int IDOK = 1;
    static constexpr int kRefreshTimer = 1;

    // title "About <exe>", version "<exe> v<version>"; statistics gives the
    // frame's connection summary; linkUrl and logFolder are opened on request.
    CKorvexAboutDlg(std::string title, std::string versionText, std::function<std::string()> statistics,
                    std::string linkUrl, std::function<std::string()> logFolder, QWidget* parent = nullptr);
    ~CKorvexAboutDlg() override;

    // Puts the statistics in edit 1001 when the frame has any.
    void RefreshStatistics();
    bool IsTimerRunning() const;

protected:
    void done(int result) override;

private:
    std::function<std::string()> m_statistics;
    std::string m_linkUrl;
    std::function<std::string()> m_logFolder;
    QTimer* m_timer;
};

} // namespace tw
