/*
 * Table tests for two readings of a version text: a comparison that takes each part as a number,
 * so 6.10 is above 6.9, and a split into major and minor.
 */
#include "common/VersionText.h"
#include "twconnect_exe/core/ProgramVersion.h"

#include <gtest/gtest.h>

using namespace tw;

TEST(VersionText, ComparesPartByPartNumerically)
{
    // Extra parts count even when zero, so 6.2 is below 6.2.0, while the non-numeric x equals 0.
    struct Case {
        const char* a;
        const char* b;
        int result;
    } cases[] = {
        {"6.10", "6.9", 1}, {"6.2", "6.2.0", -1}, {"6", "6", 0}, {"6.2", "6.2", 0}, {"4.10", "4.9", 1},
        {"5.0", "6.2", -1}, {"6.2.4.2", "6.2.4.10", -1}, {"x", "0", 0}, {"", "1", -1}, {".", "4.9", -1},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(CompareVersionText(c.a, c.b), c.result) << c.a << " vs " << c.b;
        EXPECT_EQ(CompareVersionText(c.b, c.a), -c.result) << c.b << " vs " << c.a;
    }
}

TEST(VersionText, ParsesProtocolVersions)
{
    struct Case {
        const char* text;
        int majorVersion;
        int minorVersion;
    } cases[] = {
        {"6.2", 6, 2}, {"5.0", 5, 0}, {"6", 6, 0}, {".5", 0, 0}, {"abc", 0, 0}, {"6.2.4", 6, 2}, {"4.x", 4, 0},
    };
    for (const Case& c : cases) {
        // No row expects -1, so an output the parser left unset fails the test, even where 0 is
        // expected.
        int majorVersion = -1;
        int minorVersion = -1;
        ParseProtocolVersion(c.text, majorVersion, minorVersion);
        EXPECT_EQ(majorVersion, c.majorVersion) << c.text;
        EXPECT_EQ(minorVersion, c.minorVersion) << c.text;
    }
    int majorVersion = 0;
    int minorVersion = 0;
    GetOwnProtocolVersion(majorVersion, minorVersion);
    EXPECT_EQ(majorVersion, 6);
    EXPECT_EQ(minorVersion, 2);
}
