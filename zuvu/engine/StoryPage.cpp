/*
 * Turns a story into an HTML page and writes that page to a private folder. The text is escaped
 * first, then line ends become breaks and web addresses become links; StoryPageText sets the
 * result between a style block built from the stored font and a footer with source and time. The
 * order matters, since escaping later would destroy the added tags.
 */
#include "zuvu/engine/StoryPage.h"

#include "platform/UserFile.h"

#include "common/MarkupText.h"
#include "common/TextUtil.h"
#include "platform/UserPaths.h"
#include "zuvu/engine/ZuvuRegistry.h"
#include "zuvu/engine/ZuvuText.h"

#include <fmt/format.h>
#include <spdlog/spdlog.h>

#include <cstring>

namespace tw::zuvu {

namespace {

constexpr const char* kPageSuffix = "~~!korvexTempZuvu.html";

bool IsClosing(char c)
{
    return c == ')' || c == ',' || c == '.' || c == ';';
}

// One pass over the text: every address beginning with start becomes a link;
// hrefPrefix goes in front of it in the HREF.
std::string LinkPass(std::string text, const std::string& start, const std::string& hrefPrefix, bool skipAfterSlash)
{
    size_t from = 0;
    for (;;) {
        const size_t at = text.find(start, from);
        if (at == std::string::npos) {
            return text;
        }
        if (skipAfterSlash) {
            // Part of an address already linked (or of a longer one), or
            // inside a link made by the first pass.
            const size_t open = text.rfind("<A ", at);
            // An opening tag before this point with no closing tag after it means that the match
            // lies inside a link.
            const size_t closed = text.rfind("</A>", at);
            const bool insideLink = open != std::string::npos && (closed == std::string::npos || closed < open);
            if ((at > 0 && text[at - 1] == '/') || insideLink) {
                const size_t end = text.find("</A>", at);
                if (end == std::string::npos) {
                    return text;
                }
                from = end + 4;
                continue;
            }
        }
        // An address runs to the next blank, and one with no blank after it stays plain text.
        // PrepareStoryText puts a blank before each break so that an address at a line's end is
        // found too.
        const size_t blank = text.find(' ', at);
        if (blank == std::string::npos) {
            return text;
        }
        size_t j = blank - 1;
        if (text[j] == '>') {
            from = j + 2;
            continue;
        }
        // Closing punctuation stays outside the link: an address followed by a bracket and a comma
        // gives up both.
        while (j > at && IsClosing(text[j])) {
            --j;
        }
        if (text[j] == '>' || j < at + start.size()) {
            from = j + 2;
            continue;
        }
        const std::string address = text.substr(at, j - at + 1);
        const std::string link =
            fmt::format("<A HREF=\"{}{}\" TARGET=\"_blank\">{}</A> ", hrefPrefix, address, address);
        text.replace(at, address.size(), link);
        // The new link holds the address twice, so the search goes on behind its closing tag;
        // otherwise it would find those copies and link them again.
        from = text.find("</A>", at) + 4;
    }
}

// A stored font text as a style value: nothing that could end the value,
// the rule or the style element.
std::string StyleValue(const std::string& text)
{
    std::string out;
    for (char c : text) {
        // strchr also finds the terminating zero of its list, so a zero character is dropped like
        // the listed ones.
        if (std::strchr("<>&{};\"\\", c) == nullptr && static_cast<unsigned char>(c) >= 0x20) {
            out += c;
        }
    }
    return out;
}

} // namespace

std::string StoryPagePath(const void* mainWindow)
{
    // The window's pointer becomes part of the file name, which gives windows open at the same
    // time separate pages.
    const std::string folder = UserRuntimeFolder();
    if (!EnsurePrivateFolder(folder)) {
        return {};
    }
    return fmt::format("{}/{}{}", folder, mainWindow, kPageSuffix);
}

std::string LinkAddresses(const std::string& text)
{
    // Full addresses go first, and the second pass steps over what lies in their links. That pass
    // adds the scheme, because a browser would take a bare host name as a path relative to the
    // page.
    return LinkPass(LinkPass(text, "http://", "", false), "www.", "http://", true);
}

std::string PrepareStoryText(const std::string& story)
{
    std::string text = EscapeMarkup(story, true);
    ReplaceAll(text, "\n", " <BR>");
    return LinkAddresses(text);
}

std::string PrepareRewriteText(const std::string& storyText)
{
    std::string text = EscapeMarkup(storyText, true);
    ReplaceAll(text, "\n", "<BR>");
    return text;
}

std::string BuildStyleBlock()
{
    std::string body;
    std::string pre;
    // The page reads the font's texts into buffers of this size.
    constexpr uint32_t kPageBufferBytes = 1024;
    CZuvuKey key(kFontKey);
    // Each value is optional: a missing one leaves out its declaration, and without the key both
    // rules stay empty.
    if (key.Open().Ok()) {
        uint32_t color = 0;
        if (key.Read(kFontColorValue, color).Ok()) {
            // Red is the low byte: a stored 0x0000FF80 becomes #80ff00.
            const std::string c =
                fmt::format("COLOR: #{:02x}{:02x}{:02x};", color & 0xFF, (color >> 8) & 0xFF, (color >> 16) & 0xFF);
            body += c;
            pre += c;
        }
        std::string text;
        if (key.Read(kFontFaceNameValue, text, kPageBufferBytes).Ok()) {
            body += "FONT-FAMILY: " + StyleValue(text) + ";";
            // PRE gets a fixed-width font whatever face is stored, so columns set with blanks in a
            // story stay aligned.
            pre += "FONT-FAMILY: Courier New;";
        }
        if (key.Read(kFontWeightValue, text, kPageBufferBytes).Ok()) {
            body += "FONT-WEIGHT: " + StyleValue(text) + ";";
            pre += "FONT-WEIGHT: " + StyleValue(text) + ";";
        }
        if (key.Read(kFontItalicValue, text, kPageBufferBytes).Ok() && AtoiText(text) != 0) {
            body += "FONT-STYLE: ITALIC;";
            pre += "FONT-STYLE: ITALIC;";
        }
        if (key.Read(kFontSizeValue, text, kPageBufferBytes).Ok()) {
            // The stored size counts tenths of a point, and the division cuts fractions off: 120
            // gives 12pt, and so does 125.
            const std::string size = fmt::format("FONT-SIZE: {}pt", AtoiText(text) / 10);
            body += size;
            pre += size;
        }
    }
    return "<STYLE>\nBODY\n{\n" + body + "\n}\n" + "\nPRE{\n" + pre + "\n}\n</STYLE>\n";
}

std::string StoryPageText(const std::string& preparedStory, const std::string& sourceName,
                          const std::string& timeStamp)
{
    std::string page = "<HTML>\n";
    page += BuildStyleBlock();
    page += "<BODY>\n<P>\n";
    page += "\t<P>\n";
    page += "\t<PRE>\n";
    // The story goes in as it is, so the caller must have escaped it already; source and time are
    // escaped below.
    page += preparedStory;
    page += "\n\t</PRE>\n";
    page += "</P>\n";
    page += "\t<P>&nbsp;</P><HR>\n";
    page += "\t<TABLE ALIGN=\"LEFT\" BORDER=\"0\" WIDTH=100%>\n";
    page += "\t\t<TR ALIGN=\"LEFT\">\n";
    page += "\t\t\t<TD ALIGN=\"LEFT\" COLSPAN=\"10\"> <B>Source: </B> " + EscapeMarkup(sourceName, true);
    page += "</TD>\n";
    page += "<TD ALIGN=\"CENTER\" COLSPAN=\"10\">&nbsp;</TD>\n";
    page += "\t\t\t<TD ALIGN=\"RIGHT\" COLSPAN=\"10\"> <B>Time Stamp: </B> " + EscapeMarkup(timeStamp, true);
    page += "</TD>\n";
    page += "\t\t</TR>\n";
    page += "\t</TABLE>\n</P>\n";
    page += "</BODY>\n";
    page += "</HTML>\n";
    return page;
}

bool WriteFileReplacing(const std::string& path, const std::string& text)
{
    // Only in a folder nobody else can put a file or link into; private
    // to this user whatever the old page's permissions were.
    ReplaceOptions options;
    options.permissions = 0600;
    options.forcePermissions = true;
    options.privateFolder = true;
    std::string why;
    // The reason for a failure goes to the log; the caller learns just that the page was not
    // written.
    if (!ReplaceUserFile(path, text, why, options)) {
        spdlog::error("Zuvu: {}", why);
        return false;
    }
    return true;
}

} // namespace tw::zuvu
