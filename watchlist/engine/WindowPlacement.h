// The main window's restored rectangle as a watchlist file records it, and
// the test a window applies before it uses one from a file.
#pragma once

#include <vector>

namespace tw::watchlist {

struct WindowRect {
    int left = 0;
    int top = 0;
    int width = 0;
    int height = 0;
    bool operator==(const WindowRect&) const = default;
};

struct WindowPlacement {
    WindowRect rect;
    bool maximized = false;
    bool alwaysOnTop = false;
};

// Smallest window a file may ask for, in pixels.
inline constexpr int kMinWindowWidth = 200;
inline constexpr int kMinWindowHeight = 100;
// How much of a screen the window must cover to be reachable there.
inline constexpr int kMinVisibleOverlap = 50;

// True when the rectangle is at least the smallest window and overlaps one of
// the screens by kMinVisibleOverlap pixels in both directions; a rectangle
// that fails keeps the window where the system put it.
bool IsUsableWindowRect(const WindowRect& rect, const std::vector<WindowRect>& screens);

} // namespace tw::watchlist
