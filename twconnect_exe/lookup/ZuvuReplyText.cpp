/*
 * Formats the collected news answer for the client, either as its own XML lines or converted to
 * plain records. The four converters parse the whole text through ParseRoot, walk the element tree
 * and return finished lines; when parsing fails they return the error line that ParseRoot wrote
 * instead. Request id, tag and line end come in through sZuvuLineForm, so the functions need no
 * knowledge of the connection or the protocol class.
 */
#include "twconnect_exe/lookup/ZuvuReplyText.h"

#include <fmt/format.h>
#include <tinyxml2.h>

namespace tw {

namespace {

using tinyxml2::XMLDocument;
using tinyxml2::XMLElement;

// Parses the text; on failure fills error with the parse-error line.
const XMLElement* ParseRoot(XMLDocument& doc, const std::string& text, const sZuvuLineForm& form,
                            std::string_view errorText, bool withRequestId, std::string& error)
{
    // The returned root points into doc, so the caller owns doc and must keep it until its walk
    // ends. error is written only on failure, which lets callers pass their output string.
    int code = doc.Parse(text.c_str(), text.size());
    const XMLElement* root = code == tinyxml2::XML_SUCCESS ? doc.RootElement() : nullptr;
    if (root != nullptr) {
        return root;
    }
    if (code == tinyxml2::XML_SUCCESS) {
        code = tinyxml2::XML_ERROR_EMPTY_DOCUMENT; // parsed, but nothing to read
    }
    error = (withRequestId ? form.requestId : std::string()) +
            fmt::format("E,{}  Error Code:{}.", errorText, code) + form.lineEnd;
    return nullptr;
}

std::string Attribute(const XMLElement* e, const char* name)
{
    const char* value = e->Attribute(name);
    return value != nullptr ? value : "";
}

// A missing child, or one without text, gives an empty field, so the later fields of a record keep
// their places.
std::string ChildText(const XMLElement* e, const char* name)
{
    const XMLElement* child = e->FirstChildElement(name);
    const char* text = child != nullptr ? child->GetText() : nullptr;
    return text != nullptr ? text : "";
}

std::string Line(const sZuvuLineForm& form, std::string_view text)
{
    std::string line = form.requestId + form.tag;
    line.append(text);
    line += form.lineEnd;
    return line;
}

std::string TypeFields(const XMLElement* e)
{
    return fmt::format("{},{},{},{}", Attribute(e, "type"), Attribute(e, "name"), Attribute(e, "auth_code"),
                       Attribute(e, "icon_id"));
}

} // namespace

std::string ZuvuXmlLines(std::string_view replyText, const sZuvuLineForm& form)
{
    std::string out;
    // The old form passes the document on without prefixes; only its trailing line ends are
    // replaced by a single CR LF.
    if (form.oldForm) {
        out.assign(replyText);
        while (!out.empty() && (out.back() == '\n' || out.back() == '\r')) {
            out.pop_back();
        }
        return out + "\r\n";
    }
    const std::string prefix = form.requestId + form.tag;
    const std::string lineStart = "\r\n" + prefix;
    out = prefix;
    out.reserve(replyText.size() + prefix.size() + 64);
    for (char c : replyText) {
        if (c == '\n') {
            out += lineStart;
        } else {
            out += c;
        }
    }
    // The text ends after its last real character: trailing line starts go.
    while (!out.empty() && lineStart.find(out.back()) != std::string::npos) {
        // Drops each trailing character that also occurs in lineStart, in whatever order. With the
        // tag LN, and no request id, x> and a newline first become LN,x> CR LF LN, and then shrink
        // back to LN,x>. An empty text loses its prefix too and leaves only the final CR LF.
        out.pop_back();
    }
    return out + "\r\n";
}

std::string ZuvuConfigToText(const std::string& replyText, const sZuvuLineForm& form, std::string_view errorText)
{
    XMLDocument doc;
    std::string out;
    const XMLElement* root = ParseRoot(doc, replyText, form, errorText, true, out);
    if (root == nullptr) {
        return out;
    }
    for (auto* category = root->FirstChildElement("category"); category != nullptr;
         category = category->NextSiblingElement("category")) {
        // Parents are written before their children, so the category and major type of a MINOR
        // line are the last such lines above it.
        out += Line(form, "CATEGORY," + Attribute(category, "name"));
        for (auto* major = category->FirstChildElement("major_type"); major != nullptr;
             major = major->NextSiblingElement("major_type")) {
            out += Line(form, "MAJOR," + TypeFields(major));
            for (auto* minor = major->FirstChildElement("minor_type"); minor != nullptr;
                 minor = minor->NextSiblingElement("minor_type")) {
                out += Line(form, "MINOR," + TypeFields(minor));
            }
        }
    }
    return out;
}

std::string ZuvuHeadlinesToText(const std::string& replyText, const sZuvuLineForm& form, std::string_view errorText)
{
    XMLDocument doc;
    std::string out;
    const XMLElement* root = ParseRoot(doc, replyText, form, errorText, true, out);
    if (root == nullptr) {
        return out;
    }
    for (auto* item = root->FirstChildElement(); item != nullptr; item = item->NextSiblingElement()) {
        // Without child elements all five fields would be empty, so such an element gives no line.
        if (item->FirstChildElement() == nullptr) {
            continue;
        }
        out += Line(form, fmt::format("N,{},{},{},{},{}", ChildText(item, "source"), ChildText(item, "id"),
                                      ChildText(item, "symbols"), ChildText(item, "timestamp"),
                                      ChildText(item, "text")));
    }
    return out;
}

std::string ZuvuStoryToText(const std::string& replyText, const sZuvuLineForm& form, std::string_view errorText)
{
    XMLDocument doc;
    std::string out;
    // false leaves the request id out of the story's error line, unlike in the other converters.
    const XMLElement* root = ParseRoot(doc, replyText, form, errorText, false, out);
    if (root == nullptr) {
        return out;
    }
    const std::string prefix = form.requestId + form.tag;
    const std::string lineStart = "\r\n" + prefix;
    for (auto* story = root->FirstChildElement(); story != nullptr; story = story->NextSiblingElement()) {
        if (story->FirstChildElement() == nullptr) {
            continue;
        }
        out += prefix + "<BEGIN>";
        // Several story_text elements run together without a separator. A newline inside becomes
        // CR LF plus the prefix, so that each client line of the story carries request id and tag.
        for (auto* text = story->FirstChildElement("story_text"); text != nullptr;
             text = text->NextSiblingElement("story_text")) {
            const char* body = text->GetText();
            for (const char* p = body != nullptr ? body : ""; *p != '\0'; ++p) {
                if (*p == '\n') {
                    out += lineStart;
                } else {
                    out += *p;
                }
            }
        }
        out += "<END>";
        out += form.lineEnd;
    }
    return out;
}

std::string ZuvuStoryCountsToText(const std::string& replyText, const sZuvuLineForm& form,
                                  std::string_view errorText)
{
    XMLDocument doc;
    std::string out;
    const XMLElement* root = ParseRoot(doc, replyText, form, errorText, true, out);
    if (root == nullptr) {
        return out;
    }
    // All counts share one line: AAA with 3 stories and BBB with 1 give Story Counts:AAA,3:BBB,1
    // behind the prefix.
    out = form.requestId + form.tag + "Story Counts";
    std::string name;
    std::string count;
    bool any = false;
    for (auto* symbol = root->FirstChildElement("symbol"); symbol != nullptr;
         symbol = symbol->NextSiblingElement("symbol")) {
        // A missing attribute keeps the previous symbol's value.
        if (const char* v = symbol->Attribute("Name")) {
            name = v;
        }
        if (const char* v = symbol->Attribute("StoryCount")) {
            count = v;
        }
        out += ":" + name + "," + count;
        any = true;
    }
    // Without a symbol the colon is still written, so the line reads Story Counts: with nothing
    // behind it.
    if (!any) {
        out += ":";
    }
    return out + form.lineEnd;
}

} // namespace tw
