/*
 * Shows a window without activating it and records its closing in m_destroyed, which stops further
 * closes and activation reports.
 */
#include "platform/ui/PopupWnd.h"

#include <QCloseEvent>
#include <QEvent>

namespace tw {

CPopupWnd::CPopupWnd(QWidget* owner)
    : QWidget(owner, Qt::Tool | Qt::WindowStaysOnTopHint | Qt::FramelessWindowHint)
{
    setAttribute(Qt::WA_ShowWithoutActivating);
}

CPopupWnd::~CPopupWnd() = default;

void CPopupWnd::ShowWithoutActivation()
{
    setAttribute(Qt::WA_ShowWithoutActivating);
    show();
    raise();
}

void CPopupWnd::DestroyWindow()
{
    if (!m_destroyed) {
        close();
    }
}

void CPopupWnd::SetDeleteOnDestroy(bool deleteOnDestroy)
{
    setAttribute(Qt::WA_DeleteOnClose, deleteOnDestroy);
}

void CPopupWnd::OnActivate(bool)
{
}

void CPopupWnd::changeEvent(QEvent* event)
{
    QWidget::changeEvent(event);
    if (event->type() == QEvent::ActivationChange && !m_destroyed) {
        OnActivate(isActiveWindow());
    }
}

void CPopupWnd::closeEvent(QCloseEvent* event)
{
    // Set before the base class runs, so an activation change during closing no longer reaches
    // OnActivate. A subclass overriding closeEvent must call this one.
    m_destroyed = true;
    QWidget::closeEvent(event);
}

} // namespace tw
