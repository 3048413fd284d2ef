// CSystemTray: the program's icon in the notification area, with its
// tooltip, a picture that can change, balloons, a popup menu on a right
// click and the default command on a double click.
//
// The owner hands in three functions at Create: the icon loader (resource
// id -> picture; an empty picture means "cannot be loaded", and SetIcon then
// changes nothing), the menu builder (called before every display of the
// menu, so check marks and run-time items are current) and the command sink
// (the chosen menu item's id, and the default item's id on a double click).
// A click on a balloon calls the balloon handler with the callback message
// that was current when it was clicked: each balloon sets that number, so
// the owner knows which balloon it was.
//
// When there is no notification area (no display, or a desktop without
// one), the object still keeps its state (picture, callback message, last
// balloon) and logs what it would have shown; nothing else changes. Qt puts
// the icon back by itself when the desktop's panel restarts.
//
// UI thread only; the owner's functions must stay valid while it lives.
// Destroying the object removes the icon.
#pragma once

#include "platform/ui/Menu.h"

#include <QIcon>

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>

class QSystemTrayIcon;

namespace tw {

class CSystemTray {
public:
    struct sHandlers {
        std::function<QIcon(uint32_t resourceId)> loadIcon;
        std::function<CMenu()> buildMenu;
        std::function<void(uint32_t commandId)> onCommand;
        std::function<void(uint32_t callbackMessage)> onBalloonClick;
    };
    static constexpr size_t kMaxTooltip = 127;
    static constexpr size_t kMaxBalloonText = 255;
    static constexpr size_t kMaxBalloonTitle = 63;

    CSystemTray();
    virtual ~CSystemTray();
    CSystemTray(const CSystemTray&) = delete;
    CSystemTray& operator=(const CSystemTray&) = delete;

    // False when it already exists. The tooltip is cut to 127 characters.
    bool Create(const std::string& tooltip, uint32_t iconResource, uint32_t iconId, uint32_t callbackMessage,
                std::chrono::seconds balloonTimeout, sHandlers handlers);
    bool IsCreated() const { return m_created; }
    // True when the icon is really in a notification area.
    bool IsShown() const { return m_icon != nullptr; }

    bool SetIcon(uint32_t resourceId);
    uint32_t IconResource() const { return m_iconResource; }
    void SetCallbackMessage(uint32_t message) { m_callbackMessage = message; }
    uint32_t CallbackMessage() const { return m_callbackMessage; }
    // Text up to 255 characters, title up to 63.
    void ShowBalloon(const std::string& text, const std::string& title, std::chrono::seconds shownFor);
    const std::string& LastBalloonText() const { return m_balloonText; }
    const std::string& LastBalloonTitle() const { return m_balloonTitle; }
    void SetMenuDefaultItem(uint32_t commandId) { m_defaultItem = commandId; }
    uint32_t MenuDefaultItem() const { return m_defaultItem; }
    const std::string& Tooltip() const { return m_tooltip; }

    // The notifications (the icon's own signals call these; so may tests).
    // The menu as it would be shown now.
    CMenu PrepareMenu();
    void OnRightClick();
    void OnDoubleClick();
    void OnBalloonClicked();

protected:
    // Before every display of the menu; the default does nothing.
    virtual void CustomizeMenu(CMenu& menu);

private:
    sHandlers m_handlers;
    std::unique_ptr<QSystemTrayIcon> m_icon;
    bool m_created = false;
    uint32_t m_iconResource = 0;
    uint32_t m_iconId = 0;
    uint32_t m_callbackMessage = 0;
    uint32_t m_defaultItem = 0;
    std::chrono::seconds m_balloonTimeout{10};
    std::string m_tooltip;
    std::string m_balloonText;
    std::string m_balloonTitle;
};

} // namespace tw
