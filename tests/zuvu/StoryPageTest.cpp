// The story page: its exact text, links made on escaped text, and the file
// written in the private runtime folder without following a planted link.
#include "platform/Registry.h"
#include "platform/UserPaths.h"
#include "tests/zuvu/RecordingFrame.h"
#include "zuvu/engine/StoryPage.h"
#include "zuvu/engine/ZuvuDoc.h"
#include "zuvu/engine/ZuvuGlobals.h"
#include "zuvu/engine/ZuvuRegistry.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <sys/stat.h>
#include <unistd.h>

namespace twtest {

namespace {

using namespace tw;
using namespace tw::zuvu;

// Checks the story text and the whole page file against exact strings. The file test feeds a
// CZuvuDoc the three things a page draws on: the font key in the registry, the category
// configuration and a headline record. StoreStory then writes the page, and ReadAll fetches its
// raw bytes. The same document rewrites the page once a symlink has taken its place.
std::string ReadAll(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

TEST(StoryPage, Links)
{
    struct Case {
        std::string story;
        std::string page;
    };
    const std::vector<Case> cases = {
        {"See http://a.com. Next", "See <A HREF=\"http://a.com\" TARGET=\"_blank\">http://a.com</A> . Next"},
        {"at the end http://a.com", "at the end http://a.com"},
        {"http://www.a.com x", "<A HREF=\"http://www.a.com\" TARGET=\"_blank\">http://www.a.com</A>  x"},
        {"www.a.com x", "<A HREF=\"http://www.a.com\" TARGET=\"_blank\">www.a.com</A>  x"},
        {"ftp://www.a.com x", "ftp://www.a.com x"},
        {"https://a.com x", "https://a.com x"},
        {"<script>alert(1)</script> x", "&lt;script&gt;alert(1)&lt;/script&gt; x"},
        {"http://a.com/\"onclick=x x",
         "<A HREF=\"http://a.com/&quot;onclick=x\" TARGET=\"_blank\">http://a.com/&quot;onclick=x</A>  x"},
        {"one\ntwo http://b.com\nthree",
         "one <BR>two <A HREF=\"http://b.com\" TARGET=\"_blank\">http://b.com</A>  <BR>three"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(PrepareStoryText(c.story), c.page) << c.story;
    }
}

TEST(StoryPage, ExactFileOfATwoLineStory)
{
    {
        CRegKey font;
        ASSERT_EQ(font.Create(HKEY_CURRENT_USER, kFontKey), RegFault::None);
        // The low byte is red, so 0x000080FF comes out in the page's order as #ff8000.
        font.SetDWORDValue("Color", 0x000080FF); // red 255, green 128, blue 0
        // The angle brackets are dropped from the page; left in, this name would close the style
        // block early.
        font.SetStringValue("FaceName", "DejaVu Sans</STYLE>");
        font.SetStringValue("Italic", "0");
        // Tenths of a point: 120 gives 12pt.
        font.SetStringValue("Size", "120");
    }
    Globals() = {};
    RecordingFrame frame;
    CZuvuDoc doc;
    doc.SetFrame(&frame);
    int window = 0;
    doc.SetMainWindow(&window);
    doc.ParseConfiguration(
        "<c><category name=\"All Zuvu\"><major_type type=\"TWN\" name=\"Tide &amp; Wire\"/></category></c>");
    tagHeadlineItem record;
    // Matches the major_type above, which is how the page can show "Tide & Wire" as the source.
    record.Source = "TWN";
    record.StoryId = "1";
    record.TimeStamp = "20240131235959";
    doc.AddHeadline(record, kTagHeadlines);

    // The BEGIN and END marks reach neither the page nor GetStoryText, which keeps the CR LF and
    // the raw tag that the page escapes.
    doc.StoreStory("<BEGIN>First line\r\nSecond <b> line<END>", "TWN000000");
    const std::string path = doc.StoryPagePath();
    ASSERT_EQ(path.rfind(UserRuntimeFolder() + "/", 0), 0u) << path;
    EXPECT_TRUE(path.ends_with("~~!korvexTempZuvu.html")) << path;
    EXPECT_EQ(ReadAll(path),
              "<HTML>\n<STYLE>\nBODY\n{\nCOLOR: #ff8000;FONT-FAMILY: DejaVu Sans/STYLE;FONT-SIZE: 12pt\n}\n"
              "\nPRE{\nCOLOR: #ff8000;FONT-FAMILY: Courier New;FONT-SIZE: 12pt\n}\n</STYLE>\n"
              "<BODY>\n<P>\n\t<P>\n\t<PRE>\nFirst line <BR>Second &lt;b&gt; line\n\t</PRE>\n</P>\n"
              "\t<P>&nbsp;</P><HR>\n\t<TABLE ALIGN=\"LEFT\" BORDER=\"0\" WIDTH=100%>\n\t\t<TR ALIGN=\"LEFT\">\n"
              "\t\t\t<TD ALIGN=\"LEFT\" COLSPAN=\"10\"> <B>Source: </B> Tide &amp; Wire</TD>\n"
              "<TD ALIGN=\"CENTER\" COLSPAN=\"10\">&nbsp;</TD>\n"
              "\t\t\t<TD ALIGN=\"RIGHT\" COLSPAN=\"10\"> <B>Time Stamp: </B> 20240131235959</TD>\n"
              "\t\t</TR>\n\t</TABLE>\n</P>\n</BODY>\n</HTML>\n");
    EXPECT_EQ(doc.GetStoryText(), "First line\r\nSecond <b> line");
    ASSERT_FALSE(frame.hints.empty());
    EXPECT_EQ(frame.hints.back().ItemKey, "TWN000000");

    // A link planted under the page's name is replaced, never written through.
    const std::string victim = UserRuntimeFolder() + "/victim.txt";
    // The temporary stream closes at the end of this statement, so "keep" is on disk before the
    // rewrite.
    std::ofstream(victim) << "keep";
    // create_symlink fails if the name is already taken.
    std::filesystem::remove(path);
    std::filesystem::create_symlink(victim, path);
    EXPECT_EQ(doc.RewriteStoryPage("TWN000000"), 1);
    EXPECT_EQ(ReadAll(victim), "keep");
    EXPECT_FALSE(std::filesystem::is_symlink(path));
    EXPECT_NE(ReadAll(path).find("First line\r<BR>Second &lt;b&gt; line"), std::string::npos);
    struct stat st {};
    ASSERT_EQ(::stat(UserRuntimeFolder().c_str(), &st), 0);
    // The mask keeps the group and other bits: mode 0700 gives 0, while 0750 would give 050.
    EXPECT_EQ(st.st_mode & 077, 0u) << "the folder is private";
}

} // namespace

} // namespace twtest
