#include "client_framework/ui/SavedPlacement.h"

#include "client_framework/WindowPlacementStore.h"

#include <QGuiApplication>
#include <QScreen>
#include <QWidget>

#include <optional>

namespace tw {

namespace {

// The rectangle itself when any part of it lies on a screen; else the same
// size (at most the screen's) at the top left of the primary screen's
// working area.
QRect OnAnExistingScreen(const QRect& rect)
{
    const QList<QScreen*> screens = QGuiApplication::screens();
    for (const QScreen* screen : screens) {
        if (screen->geometry().intersects(rect)) {
            return rect;
        }
    }
    const QScreen* primary = QGuiApplication::primaryScreen();
    if (primary == nullptr) {
        return rect;
    }
    const QRect area = primary->availableGeometry();
    return QRect(area.topLeft(), rect.size().boundedTo(area.size()));
}

} // namespace

void RestoreSavedPlacement(QWidget& window, const std::string& profile)
{
    const std::optional<sFramePlacement> saved =
        profile.empty() ? std::nullopt : CWindowPlacementStore(profile).Load();
    if (!saved) {
        return;
    }
    window.setGeometry(OnAnExistingScreen(
        QRect(saved->left, saved->top, saved->right - saved->left, saved->bottom - saved->top)));
    if (saved->maximized) {
        window.setWindowState(window.windowState() | Qt::WindowMaximized);
    }
}

void ShowAtSavedPlacement(QWidget& window, const std::string& profile)
{
    RestoreSavedPlacement(window, profile);
    if (window.windowState().testFlag(Qt::WindowMaximized)) {
        window.showMaximized();
    } else {
        window.show();
    }
}

void SaveWindowPlacement(const QWidget& window, const std::string& profile)
{
    if (profile.empty()) {
        return;
    }
    const bool maximized = window.isMaximized();
    QRect restored = maximized || window.isMinimized() ? window.normalGeometry() : window.geometry();
    if (!restored.isValid() || restored.isEmpty()) {
        // Maximised before it was ever shown restored: its current size.
        restored = window.geometry();
    }
    sFramePlacement placement;
    placement.maximized = maximized;
    placement.left = restored.left();
    placement.top = restored.top();
    placement.right = restored.left() + restored.width();
    placement.bottom = restored.top() + restored.height();
    CWindowPlacementStore(profile).Save(placement);
}

} // namespace tw
