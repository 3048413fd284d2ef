// The client forms of a news server answer: the XML document passed on line
// by line, or one of the four text conversions (configuration, headlines,
// story, story counts). Pure functions of the collected answer text; the news
// service classes choose the line form of their protocol version.
//
// Every conversion parses the whole text as one XML document. A text that does
// not parse, or parses without a root element, gives the single parse-error
// line "E,<error text>  Error Code:<n>." (with the request id in front, except
// for the story) ended by the form's line end.
#pragma once

#include <string>
#include <string_view>

namespace tw {

struct sZuvuLineForm {
    std::string requestId; // the request id and ",", or empty
    std::string tag;       // "LN," in protocol 6.2, else empty
    std::string lineEnd;   // the line end of a text-form line
    bool oldForm = false;  // old request forms: XML lines go out without any prefix
};

// The XML form: every line of the text behind the request id and the tag.
std::string ZuvuXmlLines(std::string_view replyText, const sZuvuLineForm& form);

std::string ZuvuConfigToText(const std::string& replyText, const sZuvuLineForm& form, std::string_view errorText);
std::string ZuvuHeadlinesToText(const std::string& replyText, const sZuvuLineForm& form, std::string_view errorText);
std::string ZuvuStoryToText(const std::string& replyText, const sZuvuLineForm& form, std::string_view errorText);
std::string ZuvuStoryCountsToText(const std::string& replyText, const sZuvuLineForm& form,
                                  std::string_view errorText);

} // namespace tw
