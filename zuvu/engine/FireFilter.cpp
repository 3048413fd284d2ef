/*
 * Turns a fired filter and its headline into an alert window and a sound or speech. Fire gets the
 * window's title and text from AlertWindowText, then acts on SoundMode. Speech takes two steps:
 * SpeechMarkup fills the placeholders and writes the alert's own elements, and SpeechMarkupToSsml
 * knows those elements by their exact spelling, so a change to one function's strings needs the
 * same change in the other. Fire writes the filled texts back into the filter it runs on.
 */
#include "zuvu/engine/FireFilter.h"

#include "common/MarkupText.h"
#include "common/TextUtil.h"
#include "platform/Speech.h"
#include "platform/ui/SoundPlayer.h"
#include "zuvu/engine/Filter.h"
#include "zuvu/engine/ZuvuFrameLink.h"
#include "zuvu/engine/ZuvuText.h"

#include <fmt/format.h>
#include <spdlog/spdlog.h>

#include <algorithm>
#include <cstdlib>
#include <mutex>

namespace tw::zuvu {

namespace {

// Every "::" as sep, then every remaining ":" removed.
std::string Unwrap(const std::string& field, const std::string& sep)
{
    std::string text = field;
    // The order matters: ":AA::BB:" becomes ":AA, BB:" and then "AA, BB". Removing single colons
    // first would leave "AABB".
    ReplaceAll(text, "::", sep);
    std::erase(text, ':');
    return text;
}

std::string Spell(const std::string& text)
{
    return "<SPELL>" + EscapeMarkup(text, false) + "</SPELL>";
}

// Each "%PAUSE<seconds>%" as a silence of that many milliseconds.
std::string ExpandPauses(const std::string& text)
{
    static const std::string kPause = "%PAUSE";
    std::string out;
    size_t pos = 0;
    for (size_t at = text.find(kPause); at != std::string::npos; at = text.find(kPause, pos)) {
        out.append(text, pos, at - pos);
        const size_t numberAt = at + kPause.size();
        const size_t close = text.find('%', numberAt);
        int msec = 0;
        if (close == std::string::npos) {
            // An unclosed "%PAUSE" becomes a silence of 0 and the text after it is kept: "Wait
            // %PAUSE2" ends in that silence followed by "2".
            out += "<silence msec=\"0\" />";
            pos = numberAt;
            break;
        }
        // "%PAUSE%" without a number is one second.
        if (close == numberAt) {
            msec = 1000;
        } else {
            const std::string number = text.substr(numberAt, close - numberAt);
            // "%PAUSE2.5%" gives 2500, "%PAUSE90%" is held to 60000 and a negative number to 0.
            // Clamping before the cast keeps the product within int.
            const double seconds = AtofText(number);
            // A silence longer than a minute is no pause an alert means.
            msec = static_cast<int>(std::clamp(seconds, 0.0, 60.0) * 1000.0);
        }
        out += fmt::format("<silence msec=\"{}\" />", msec);
        pos = close + 1;
    }
    out.append(text, std::min(pos, text.size()), std::string::npos);
    return out;
}

bool StartsWith(const std::string& text, size_t at, const char* prefix)
{
    // compare stops at the end of the text, so a tail shorter than the prefix is simply unequal.
    // It throws when at lies beyond the end, so callers must pass a position within the text.
    return text.compare(at, std::char_traits<char>::length(prefix), prefix) == 0;
}

} // namespace

// A stamp of fewer than 8 characters is returned as it stands.
std::string AlertDate(const std::string& t)
{
    const std::string d = t.substr(0, 8);
    if (d.size() < 8) {
        return d;
    }
    return d.substr(0, 4) + "-" + d.substr(4, 2) + "-" + d.substr(6, 2);
}

// Begins after the 8 date characters, so a stamp with only a date gives an empty time. Fewer than
// 4 time characters are returned unsplit.
std::string AlertTime(const std::string& t)
{
    const std::string s = t.size() > 8 ? t.substr(8) : std::string();
    if (s.size() < 4) {
        return s;
    }
    return s.substr(0, 2) + ":" + s.substr(2, 2) + ":" + s.substr(4);
}

std::string PlainList(const std::string& field)
{
    const std::string text = Unwrap(field, ", ");
    return text.empty() ? "None." : text;
}

std::string SpelledList(const std::string& field)
{
    if (field.empty()) {
        return "None.";
    }
    // The separator has no blank here, unlike in PlainList, so no piece is spelled with a leading
    // blank.
    const std::string text = Unwrap(field, ",");
    std::string out;
    size_t start = 0;
    for (size_t comma = text.find(','); comma != std::string::npos; comma = text.find(',', start)) {
        // Two commas in a row enclose an empty piece, which is skipped.
        if (comma > start) {
            out += Spell(text.substr(start, comma - start));
        }
        start = comma + 1;
    }
    return out + Spell(text.substr(start));
}

// title and text are left untouched when the result is false.
bool AlertWindowText(const std::string& filterName, int messageBoxMode, const std::string& messageBoxText,
                     const tagHeadlineItem& item, std::string& title, std::string& text)
{
    const std::string date = AlertDate(item.TimeStamp);
    const std::string time = AlertTime(item.TimeStamp);
    const std::string dated = fmt::format("{} - {} {}", filterName, date, time);
    if (messageBoxMode == kMessageDefault) {
        if (item.Headline.empty()) {
            text = "Filter \"" + filterName + "\" was Fired";
            title = filterName;
        } else {
            text = item.Headline;
            title = dated;
        }
        return true;
    }
    if (messageBoxMode != kMessageCustom) {
        return false;
    }
    text = messageBoxText;
    ReplaceAll(text, "%DATE%", date);
    ReplaceAll(text, "%TIME%", time);
    // Tested after the date and time are filled in, so a text of just "%DATE%" also falls back to
    // the headline when the item has no time stamp.
    if (text.empty()) {
        text = item.Headline;
    } else {
        ReplaceAll(text, "%HEADLINE%", item.Headline);
        ReplaceAll(text, "%KEYWORDS%", PlainList(item.Keywords));
        ReplaceAll(text, "%SYMBOLS%", PlainList(item.Symbols));
        // The closing "%" keeps this from matching inside "%SOURCESHORT%", which is still whole
        // for the next step.
        ReplaceAll(text, "%SOURCE%", item.SourceName.empty() ? item.Source : item.SourceName);
        ReplaceAll(text, "%SOURCESHORT%", item.Source);
    }
    title = dated;
    return true;
}

std::string SpeechMarkup(const std::string& speechText, const tagHeadlineItem& item)
{
    // Pauses go first, while the text is still the filter's own, so a "%PAUSE" inside a headline
    // filled in later is not turned into a silence.
    std::string text = ExpandPauses(speechText);
    ReplaceAll(text, "%DATE%", "<context ID = \"date_ymd\">" + AlertDate(item.TimeStamp) + "</context>");
    ReplaceAll(text, "%TIME%", "<context ID = \"time\">" + AlertTime(item.TimeStamp) + "</context>");
    ReplaceAll(text, "%HEADLINE%", EscapeMarkup(item.Headline, false));
    ReplaceAll(text, "%SYMBOLS%", SpelledList(item.Symbols));
    ReplaceAll(text, "%KEYWORDS%", SpelledList(item.Keywords));
    const std::string spelledSource = Spell(item.Source);
    ReplaceAll(text, "%SOURCESHORT%", spelledSource);
    ReplaceAll(text, "%SOURCE%", item.SourceName.empty() ? spelledSource : EscapeMarkup(item.SourceName, false));
    return "<sapi>" + text + "</sapi>";
}

std::string SpeechMarkupToSsml(const std::string& markup)
{
    // Only the alert's own elements are mapped; anything else that looks
    // like markup (in the user's text) is spoken as text, never obeyed.
    std::string out;
    size_t i = 0;
    while (i < markup.size()) {
        const char c = markup[i];
        if (c == '<') {
            const size_t close = markup.find('>', i);
            // Without a ">" the tag stays empty, matches no element and ends in the last branch,
            // so close + 1 is not reached with npos.
            const std::string tag = close == std::string::npos ? std::string() : markup.substr(i, close - i + 1);
            if (tag == "<sapi>") {
                out += "<speak>";
            } else if (tag == "</sapi>") {
                out += "</speak>";
            } else if (tag == "<SPELL>") {
                out += "<say-as interpret-as=\"characters\">";
            } else if (tag == "</SPELL>") {
                out += "</say-as>";
            } else if (tag.starts_with("<context ID = \"") && tag.ends_with("\">")) {
                // a context only names how its text reads; the text stays
            } else if (tag == "</context>") {
            } else if (tag.starts_with("<silence msec=\"") && tag.ends_with("\" />")) {
                // 15 characters stand before the number in a silence element, so a silence of 2500
                // becomes a break of "2500ms".
                out += fmt::format("<break time=\"{}ms\"/>", AtoiText(std::string_view(tag).substr(15)));
            } else {
                // Only the "<" itself is used up. Scanning goes on at the next character, so one
                // of the alert's own elements further on is still recognised.
                out += "&lt;";
                ++i;
                continue;
            }
            i = close + 1;
            continue;
        }
        if (c == '&') {
            bool entity = false;
            for (const char* e : {"&amp;", "&lt;", "&gt;", "&quot;", "&apos;"}) {
                entity = entity || StartsWith(markup, i, e);
            }
            // An "&" that begins one of the five entities is kept, and the rest of the entity
            // follows as plain characters; escaping it again would have the entity's letters
            // spoken. The "&" in "R&D" is escaped.
            out += entity ? "&" : "&amp;";
        } else if (c == '>') {
            out += "&gt;";
        } else {
            out += c;
        }
        ++i;
    }
    return out;
}

// Item has to be set before the call. A second call on the same object would start from the texts
// the first one filled in: the placeholders would be gone and the speech markup wrapped twice.
void CFilter::Fire(IZuvuFrame* frame)
{
    std::string title;
    std::string text;
    if (AlertWindowText(Name, MessageBoxMode, MessageBoxText, Item, title, text)) {
        if (MessageBoxMode == kMessageCustom) {
            MessageBoxText = text;
        }
        const CFireFilterDialog dialog(text, title);
        if (frame != nullptr) {
            frame->ShowAlertWindow(dialog.Caption(), dialog.Text);
        } else {
            spdlog::info("Zuvu: alert \"{}\": {}", dialog.Caption(), dialog.Text);
        }
    }
    switch (SoundMode) {
    case kSoundDefault: {
        static std::once_flag registered;
        // Registers the tone once per process and before its first play, even if two threads
        // arrive here together.
        std::call_once(registered, [] {
            RegisterSoundResource(kDefaultSoundResource, MakeToneWave(1, 16, 22050, 0.6, 660.0));
        });
        PlaySoundResource(kDefaultSoundResource, snd::kAsync);
        break;
    }
    case kSoundWaveFile: PlaySoundFile(WaveFile, snd::kAsync); break;
    case kSoundSpeech:
        SpeechText = SpeechMarkup(SpeechText, Item);
        Speak(SpeechMarkupToSsml(SpeechText));
        break;
    default: break;
    }
}

} // namespace tw::zuvu
