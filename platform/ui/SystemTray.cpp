/*
 * Keeps the state of one notification area icon and, when a Qt application and a notification area
 * both exist, mirrors it into a QSystemTrayIcon. Create stores the owner's handlers before
 * anything else uses them, because SetIcon and the icon's signals go through them. Clicks arrive
 * as Qt signals, run the On... methods and end in the owner's functions. A null m_icon marks the
 * case without a display, where the methods update only the members.
 */
#include "platform/ui/SystemTray.h"

#include "platform/ui/UiApplication.h"

#include <QCursor>
#include <QMenu>
#include <QSystemTrayIcon>

#include <spdlog/spdlog.h>

namespace tw {

CSystemTray::CSystemTray() = default;

CSystemTray::~CSystemTray() = default;

bool CSystemTray::Create(const std::string& tooltip, uint32_t iconResource, uint32_t iconId,
                         uint32_t callbackMessage, std::chrono::seconds balloonTimeout, sHandlers handlers)
{
    if (m_created) {
        return false;
    }
    // Set on both paths below and not cleared again, so a second Create fails even if no icon
    // could be shown.
    m_created = true;
    m_handlers = std::move(handlers);
    m_tooltip = tooltip.substr(0, kMaxTooltip);
    m_iconId = iconId;
    m_callbackMessage = callbackMessage;
    m_balloonTimeout = balloonTimeout;
    if (!CUiApplication::Active() || !QSystemTrayIcon::isSystemTrayAvailable()) {
        spdlog::info("No notification area: the icon '{}' is not shown.", m_tooltip);
        // The loader still runs here, so IconResource() reports the id once its picture loads,
        // although nothing is drawn.
        SetIcon(iconResource);
        return true;
    }
    m_icon = std::make_unique<QSystemTrayIcon>();
    m_icon->setToolTip(QString::fromStdString(m_tooltip));
    // The icon is also the connection's context object: the connection ends with the icon, which
    // this object owns, so the captured this stays valid.
    QObject::connect(m_icon.get(), &QSystemTrayIcon::activated, m_icon.get(),
                     [this](QSystemTrayIcon::ActivationReason reason) {
                         if (reason == QSystemTrayIcon::Context) {
                             OnRightClick();
                         } else if (reason == QSystemTrayIcon::DoubleClick) {
                             OnDoubleClick();
                         }
                     });
    QObject::connect(m_icon.get(), &QSystemTrayIcon::messageClicked, m_icon.get(), [this] { OnBalloonClicked(); });
    SetIcon(iconResource);
    m_icon->show();
    return true;
}

bool CSystemTray::SetIcon(uint32_t resourceId)
{
    const QIcon picture = m_handlers.loadIcon ? m_handlers.loadIcon(resourceId) : QIcon();
    // Leaving before the assignment keeps the recorded id paired with the picture last loaded.
    if (picture.isNull()) {
        return false;
    }
    m_iconResource = resourceId;
    if (m_icon) {
        m_icon->setIcon(picture);
    }
    return true;
}

void CSystemTray::ShowBalloon(const std::string& text, const std::string& title, std::chrono::seconds shownFor)
{
    m_balloonText = text.substr(0, kMaxBalloonText);
    m_balloonTitle = title.substr(0, kMaxBalloonTitle);
    if (!m_icon) {
        spdlog::info("Balloon not shown (no notification area): {}: {}", m_balloonTitle, m_balloonText);
        return;
    }
    const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(shownFor).count();
    m_icon->showMessage(QString::fromStdString(m_balloonTitle), QString::fromStdString(m_balloonText),
                        QSystemTrayIcon::Information, static_cast<int>(ms));
}

void CSystemTray::CustomizeMenu(CMenu&)
{
}

CMenu CSystemTray::PrepareMenu()
{
    CMenu menu = m_handlers.buildMenu ? m_handlers.buildMenu() : CMenu();
    CustomizeMenu(menu);
    return menu;
}

void CSystemTray::OnRightClick()
{
    // Built before the check, so the menu builder and CustomizeMenu run even without a Qt
    // application.
    const CMenu menu = PrepareMenu();
    if (!CUiApplication::Active()) {
        return;
    }
    QMenu* popup = BuildQMenu(menu, nullptr, m_handlers.onCommand, m_defaultItem);
    // popup() returns at once and the menu has no parent, so closing it is what frees it.
    popup->setAttribute(Qt::WA_DeleteOnClose);
    popup->popup(QCursor::pos());
}

void CSystemTray::OnDoubleClick()
{
    // Id 0 stands for no default item.
    if (m_defaultItem != 0 && m_handlers.onCommand) {
        m_handlers.onCommand(m_defaultItem);
    }
}

void CSystemTray::OnBalloonClicked()
{
    if (m_handlers.onBalloonClick) {
        m_handlers.onBalloonClick(m_callbackMessage);
    }
}

} // namespace tw
