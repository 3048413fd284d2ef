#include <gtest/gtest.h>

#include <climits>

#include "watchlist/engine/WindowPlacement.h"

namespace tw::watchlist::test {
namespace {

TEST(WindowPlacementTest, OnlyARectangleOnSomeScreenIsUsed)
{
    const std::vector<WindowRect> screens{{0, 0, 1920, 1080}, {1920, 0, 1280, 1024}};
    struct Case {
        WindowRect rect;
        bool usable;
    };
    const Case cases[] = {
        {{100, 100, 800, 600}, true},
        {{2000, 100, 800, 600}, true},      // on the second screen
        {{0, 0, 0, 0}, false},              // no "Window" line
        {{100, 100, 50, 600}, false},       // too narrow to use
        {{-5000, -5000, 800, 600}, false},  // off every screen
        {{3190, 100, 800, 600}, false},     // 10 pixels on the right screen only
        {{-780, 100, 800, 600}, false},     // 20 pixels left of the first screen
        {{-700, 100, 800, 600}, true},      // 100 pixels reachable
        {{INT_MAX - 10, INT_MAX - 10, INT_MAX, INT_MAX}, false},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(IsUsableWindowRect(c.rect, screens), c.usable)
            << c.rect.left << "," << c.rect.top << " " << c.rect.width << "x" << c.rect.height;
    }
    EXPECT_FALSE(IsUsableWindowRect({100, 100, 800, 600}, {}));
}

} // namespace
} // namespace tw::watchlist::test
