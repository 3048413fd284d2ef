#include "common/MarkupText.h"

#include <gtest/gtest.h>

using tw::EscapeMarkup;

TEST(EscapeMarkup, MarkupCharactersBecomeEntitiesQuotesOnlyWhenAsked)
{
    struct Case {
        std::string text;
        std::string plain;  // quotes false
        std::string quoted; // quotes true
    };
    const Case cases[] = {
        {"", "", ""},
        {"ABC 12.5", "ABC 12.5", "ABC 12.5"},
        {"a&b", "a&amp;b", "a&amp;b"},
        {"<B>x</B>", "&lt;B&gt;x&lt;/B&gt;", "&lt;B&gt;x&lt;/B&gt;"},
        {"say \"hi\"", "say \"hi\"", "say &quot;hi&quot;"},
        // An entity already in the text is escaped again: the text is text.
        {"&amp;", "&amp;amp;", "&amp;amp;"},
        // The apostrophe, line ends, control and non-ASCII bytes stay.
        {"O'Neil\r\n\t\x01", "O'Neil\r\n\t\x01", "O'Neil\r\n\t\x01"},
        {"caf\xc3\xa9 <&\">", "caf\xc3\xa9 &lt;&amp;\"&gt;", "caf\xc3\xa9 &lt;&amp;&quot;&gt;"},
        {std::string("a\0<b", 4), std::string("a\0&lt;b", 7), std::string("a\0&lt;b", 7)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(EscapeMarkup(c.text, false), c.plain);
        EXPECT_EQ(EscapeMarkup(c.text, true), c.quoted);
    }
}
