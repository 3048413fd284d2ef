// CDownloadDlg: the progress window of an account verification run started
// from the menu: no caption, one centred text (1041) saying what the run is
// doing. UI thread only.
//
// CDownloadProgress is how the verification worker thread drives it: every
// operation, its construction and destruction included, is queued to the
// thread of the context object (the UI thread), where the window is made,
// changed and deleted; no Qt widget is touched on the worker thread. The
// window open at a moment is kept in *current, which only the UI thread
// touches. The context object and *current must outlive the worker's runs
// (calls still queued when the context goes are dropped).
#pragma once

#include "platform/ui/UiDialog.h"
#include "twconnect_exe/shell/AccountVerification.h"

#include <QPointer>

namespace tw {

class CDownloadDlg : public CUiDialog {
public:
    enum : int { IDC_TEXT = 1041 };

    explicit CDownloadDlg(QWidget* parent = nullptr);
    ~CDownloadDlg() override;
};

class CDownloadProgress : public IVerificationProgress {
public:
    CDownloadProgress(QObject* context, QPointer<CDownloadDlg>* current);
    ~CDownloadProgress() override;
    CDownloadProgress(const CDownloadProgress&) = delete;
    CDownloadProgress& operator=(const CDownloadProgress&) = delete;

    void ShowText(const std::string& text) override;
    void Hide() override;

private:
    QObject* m_context;
    QPointer<CDownloadDlg>* m_current;
};

} // namespace tw
