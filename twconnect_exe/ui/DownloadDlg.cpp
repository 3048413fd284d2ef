/*
 * Turns calls from a worker thread into events for the context object's thread, where one progress
 * window is made, shown, hidden and deleted. The events share one receiver and run in the order
 * they were posted, so the window exists before its first text arrives and goes after its last.
 * The calls return at once, without waiting for the window.
 */
#include "twconnect_exe/ui/DownloadDlg.h"

#include <QLabel>
#include <QMetaObject>
#include <QVBoxLayout>

namespace tw {

CDownloadDlg::CDownloadDlg(QWidget* parent) : CUiDialog(parent)
{
    setWindowFlags(Qt::Dialog | Qt::FramelessWindowHint);
    auto* text = new QLabel(this);
    text->setAlignment(Qt::AlignCenter);
    text->setWordWrap(true);
    text->setMinimumWidth(320);
    SetControl(IDC_TEXT, text);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(text);
}

CDownloadDlg::~CDownloadDlg() = default;

CDownloadProgress::CDownloadProgress(QObject* context, QPointer<CDownloadDlg>* current)
    : m_context(context), m_current(current)
{
    QMetaObject::invokeMethod(
        context,
        [current] {
            delete current->data(); // a window a previous run left behind
            *current = new CDownloadDlg();
        },
        Qt::QueuedConnection);
}

CDownloadProgress::~CDownloadProgress()
{
    // The pointer is copied into the lambda instead of using this, because the object is already
    // gone when the event runs.
    QMetaObject::invokeMethod(
        m_context,
        [current = m_current] {
            delete current->data();
            *current = nullptr;
        },
        Qt::QueuedConnection);
}

void CDownloadProgress::ShowText(const std::string& text)
{
    QMetaObject::invokeMethod(
        m_context,
        [current = m_current, text] {
            // The QPointer turns null when the window is deleted elsewhere; the text is then
            // dropped.
            if (CDownloadDlg* window = current->data()) {
                window->SetItemText(CDownloadDlg::IDC_TEXT, text);
                window->show();
            }
        },
        Qt::QueuedConnection);
}

void CDownloadProgress::Hide()
{
    QMetaObject::invokeMethod(
        m_context,
        [current = m_current] {
            if (CDownloadDlg* window = current->data()) {
                window->hide();
            }
        },
        Qt::QueuedConnection);
}

} // namespace tw
