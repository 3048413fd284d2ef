// The texts of a fired alert: its message window (CFireFilterDialog's text
// and title) and its speech markup, made from the filter's texts and the
// headline (tagHeadlineItem) being fired.
//
// The speech markup is the alert's own: "<silence msec=... />", "<context
// ID = ...>", "<SPELL>", all inside "<sapi>"; headline, source and list texts
// enter it with & < > escaped. SpeechMarkupToSsml turns it into the speech
// engine's SSML.
#pragma once

#include "zuvu/engine/ZuvuHeadline.h"

#include <string>

namespace tw::zuvu {

// The message window of an alert: its text (edit 1102) and caption; an
// empty title keeps the template's caption "Filter...".
class CFireFilterDialog {
public:
    static constexpr const char* kTemplateCaption = "Filter...";

    CFireFilterDialog(std::string text, std::string title) : Text(std::move(text)), Title(std::move(title)) {}
    std::string Caption() const { return Title.empty() ? kTemplateCaption : Title; }

    std::string Text;
    std::string Title;
};

// YYYY-MM-DD and HH:MM:SS of a YYYYMMDDHHMMSS stamp.
std::string AlertDate(const std::string& timeStamp);
std::string AlertTime(const std::string& timeStamp);
// ":IBM::MSFT:" as "IBM, MSFT"; "None." when empty.
std::string PlainList(const std::string& field);
// ":IBM::MSFT:" as "<SPELL>IBM</SPELL><SPELL>MSFT</SPELL>"; "None." when the
// field is empty. Pieces are escaped.
std::string SpelledList(const std::string& field);

// The message window for a filter name and message mode (1 default, 2
// custom with its text); false when the mode shows none.
bool AlertWindowText(const std::string& filterName, int messageBoxMode, const std::string& messageBoxText,
                     const tagHeadlineItem& item, std::string& title, std::string& text);

// The speech markup of a speech text for the item.
std::string SpeechMarkup(const std::string& speechText, const tagHeadlineItem& item);

// The markup as SSML for the speech engine: silence as a break, SPELL as
// spelled characters, context as its text.
std::string SpeechMarkupToSsml(const std::string& markup);

} // namespace tw::zuvu
