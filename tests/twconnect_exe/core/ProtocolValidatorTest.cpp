/*
 * Checks the protocol version lookup both ways, text to table index and index to text, and the
 * looser form check, which passes some texts the lookup rejects.
 */
#include "twconnect_exe/core/ProtocolValidator.h"

#include <gtest/gtest.h>

using namespace tw;

// Parts compare as numbers: 06.2 equals 6.2, and 4.10 shares index 0 with 4.9. A text without a
// match gives -1.
TEST(ProtocolValidator, MapsRequestedVersionsToTableIndexes)
{
    CProtocolValidator validator;
    struct Case {
        const char* text;
        int id;
    } cases[] = {
        {"6.2", 6}, {"6.3", -1}, {"6.1", 5}, {"5.9", 3}, {"5.5", 3}, {"4.9", 0}, {"4.10", 0},
        {"4.8", -1}, {"5", -1}, {"5.0.1", -1}, {"5.a", -1}, {"", -1}, {"6.10", -1}, {"06.2", 6},
        {".", -1}, {"6.", 3}, {"99999999999.1", -1}, {" 6.2", -1},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(validator.GetProtocolId(c.text), c.id) << c.text;
    }
}

TEST(ProtocolValidator, WellFormedTextsAndVersionTexts)
{
    CProtocolValidator validator;
    // Exactly one dot is required but digits beside it are optional, so "." passes here although
    // GetProtocolId returns -1 for it.
    EXPECT_TRUE(validator.IsWellFormed("6.2"));
    EXPECT_TRUE(validator.IsWellFormed("."));
    EXPECT_TRUE(validator.IsWellFormed(".5"));
    EXPECT_TRUE(validator.IsWellFormed("5."));
    EXPECT_FALSE(validator.IsWellFormed(""));
    EXPECT_FALSE(validator.IsWellFormed("62"));
    EXPECT_FALSE(validator.IsWellFormed("6..2"));
    EXPECT_FALSE(validator.IsWellFormed("6.2\n"));

    for (const sProtocolVersion& version : ProtocolVersionTable) {
        EXPECT_EQ(validator.GetVersionText(version.index), version.text);
        EXPECT_EQ(validator.GetProtocolId(version.text), version.index);
    }
    // The lookup's failure value can be passed straight back and gives empty text.
    EXPECT_EQ(validator.GetVersionText(-1), "");
    EXPECT_EQ(validator.GetVersionText(7), "");
    EXPECT_EQ(validator.GetVersionText(kCurrentProtocolId), kCurrentProtocolVersion);
}
