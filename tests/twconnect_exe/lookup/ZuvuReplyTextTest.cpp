/*
 * Checks two stages apart: turning XML into reply lines, and splitting a byte stream into
 * compressed blocks. The text tests pass an XML string and a line form made by Form, which holds
 * the request id, tag and line end. The reader test builds its blocks with Block and pushes them
 * through Feed, which collects good and bad blocks in one list in order of arrival.
 */
#include "twconnect_exe/lookup/ZuvuBlockReader.h"
#include "twconnect_exe/lookup/ZuvuReplyText.h"

#include <gtest/gtest.h>

#include <cstring>
#include <zlib.h>

namespace tw {
namespace {

sZuvuLineForm Form(std::string id, std::string tag = "LN,", std::string end = "\r\n")
{
    sZuvuLineForm f;
    f.requestId = std::move(id);
    f.tag = std::move(tag);
    f.lineEnd = std::move(end);
    return f;
}

TEST(ZuvuReplyText, XmlLinesCarryIdAndTag)
{
    // The blank line at the end of the input gives no output line, while the last line of the next
    // case gets a line end although its input has none.
    EXPECT_EQ(ZuvuXmlLines("<a>\n<b/>\n</a>\n\n", Form("C,")), "C,LN,<a>\r\nC,LN,<b/>\r\nC,LN,</a>\r\n");
    EXPECT_EQ(ZuvuXmlLines("<a>\n</a>", Form("", "")), "<a>\r\n</a>\r\n");
    sZuvuLineForm old = Form("", "", "\n");
    old.oldForm = true;
    // In the old form the inner break stays a bare LF and the text as a whole ends in CR LF.
    EXPECT_EQ(ZuvuXmlLines("<a>\n</a>\n", old), "<a>\n</a>\r\n");
}

TEST(ZuvuReplyText, ConfigLinesInDocumentOrder)
{
    const std::string xml = R"(<config>
  <category name="Wires">
    <major_type type="AB" name="Alpha" auth_code="1" icon_id="3">
      <minor_type type="AB1" name="Alpha One" auth_code="1" icon_id="4"/>
    </major_type>
    <major_type type="CD" name="Delta"/>
  </category>
</config>)";
    // The output puts auth_code before icon_id, so Alpha ends in 1,3. Delta has neither attribute
    // and keeps both commas, so the number of fields does not change.
    EXPECT_EQ(ZuvuConfigToText(xml, Form("C,"), "Error processing news config from server."),
              "C,LN,CATEGORY,Wires\r\nC,LN,MAJOR,AB,Alpha,1,3\r\nC,LN,MINOR,AB1,Alpha One,1,4\r\n"
              "C,LN,MAJOR,CD,Delta,,\r\n");
}

TEST(ZuvuReplyText, HeadlinesStoriesAndCounts)
{
    const std::string headlines = "<headlines><item><id>22</id><source>AB</source><symbols>:KRNX:</symbols>"
                                  "<timestamp>20240102 093000</timestamp><text>Up</text></item><empty/></headlines>";
    EXPECT_EQ(ZuvuHeadlinesToText(headlines, Form(""), "x"), "LN,N,AB,22,:KRNX:,20240102 093000,Up\r\n");

    const std::string story = "<stories><story><story_text>one\ntwo</story_text></story></stories>";
    EXPECT_EQ(ZuvuStoryToText(story, Form("S,"), "x"), "S,LN,<BEGIN>one\r\nS,LN,two<END>\r\n");

    // B has no StoryCount and takes over the 3 of the symbol before it.
    EXPECT_EQ(ZuvuStoryCountsToText("<counts><symbol Name=\"A\" StoryCount=\"3\"/><symbol Name=\"B\"/></counts>",
                                    Form(""), "x"),
              "LN,Story Counts:A,3:B,3\r\n");
    EXPECT_EQ(ZuvuStoryCountsToText("<counts/>", Form(""), "x"), "LN,Story Counts:\r\n");
}

TEST(ZuvuReplyText, ParseErrorsGiveOneLine)
{
    std::string text = ZuvuHeadlinesToText("<a><b></a>", Form("H,"), "Error processing news headlines from server.");
    EXPECT_EQ(text.rfind("H,E,Error processing news headlines from server.  Error Code:", 0), 0u) << text;
    // The story's parse error carries no request id; a document without a root is an error too.
    text = ZuvuStoryToText("<!-- nothing -->", Form("S,"), "Error processing news story from server.");
    EXPECT_EQ(text.rfind("E,Error processing news story from server.  Error Code:", 0), 0u) << text;
}

std::string Block(const std::string& text, unsigned char type = 0x15, unsigned char compression = 1)
{
    uLongf size = compressBound(text.size());
    // compress needs room for the worst case and sets size to the length really used, hence the
    // resize afterwards.
    std::string packed(size, '\0');
    compress(reinterpret_cast<Bytef*>(packed.data()), &size, reinterpret_cast<const Bytef*>(text.data()),
             text.size());
    packed.resize(size);
    // The length counts the type byte, the compression byte and the packed data but not its own
    // two bytes, and goes low byte first: 300 packed bytes give 302, sent as 0x2E 0x01. It has to
    // fit in 16 bits, which limits the packed size and not the text.
    size_t n = packed.size() + 2;
    std::string block;
    block += static_cast<char>(n & 0xFF);
    block += static_cast<char>(n >> 8);
    block += static_cast<char>(type);
    block += static_cast<char>(compression);
    return block + packed;
}

void Feed(CZuvuBlockReader& reader, const std::string& bytes, std::vector<CZuvuBlockReader::sBlock>& out)
{
    for (char c : bytes) { // one byte at a time: partial blocks must wait
        *reader.FreeSpace() = c;
        reader.Commit(1);
        reader.TakeBlocks(out);
    }
}

TEST(ZuvuBlockReader, ReadsBlocksAcrossReceivesAndReportsBadOnes)
{
    CZuvuBlockReader reader;
    std::vector<CZuvuBlockReader::sBlock> blocks;
    std::string full(65535, 'x');
    // The explicit length 3 keeps the zero byte inside the last block; without it the C string
    // would end there.
    Feed(reader, Block("<a>") + Block("x", 0x16) + Block("x", 0x15, 3) + Block(full) + std::string("\x01\x00\x15", 3),
         blocks);
    ASSERT_EQ(blocks.size(), 5u);
    EXPECT_TRUE(blocks[0].ok);
    EXPECT_EQ(blocks[0].text, "<a>");
    EXPECT_EQ(blocks[1].error, "Unknown Server Error");
    EXPECT_EQ(blocks[2].error, "Unknown Compression Type: 3");
    EXPECT_TRUE(blocks[3].ok);
    EXPECT_EQ(blocks[3].text.size(), 65535u);
    EXPECT_EQ(blocks[4].error, "Unknown Server Error"); // a body too short for its type bytes

    // 70000 bytes exceed the 65535 that were just unpacked, and zlib reports an output buffer that
    // is too small as Z_BUF_ERROR, which is -5. The same reader takes this block, so the bad ones
    // before did not stop it.
    std::string tooBig(70000, 'y');
    blocks.clear();
    Feed(reader, Block(tooBig), blocks);
    ASSERT_EQ(blocks.size(), 1u);
    EXPECT_EQ(blocks[0].error, "Uncompress Error: -5");
}

} // namespace
} // namespace tw
