// The texts of a fired alert: message window title and text, speech markup
// and its SSML form.
#include "platform/ui/SoundPlayer.h"
#include "tests/zuvu/RecordingFrame.h"
#include "zuvu/engine/Filter.h"
#include "zuvu/engine/FireFilter.h"

#include <gtest/gtest.h>

namespace twtest {

namespace {

using namespace tw::zuvu;

// Keywords stays unset, which the texts show as "None."; the doubled colon in Symbols must not
// give an empty symbol.
tagHeadlineItem Item()
{
    tagHeadlineItem item;
    item.StoryId = "42";
    item.Source = "TWN";
    item.SourceName = "Tidewell Newswire";
    item.TimeStamp = "20240131235959";
    item.Symbols = ":IBM::MSFT:";
    item.Headline = "IBM beats";
    return item;
}

TEST(AlertText, MessageWindow)
{
    struct Case {
        const char* what;
        int mode;
        std::string custom;
        std::string headline;
        std::string title;
        std::string text;
    };
    // The time in the title depends on the headline, not on the stamp: the second case has the
    // same TimeStamp but no headline, and its title is the bare filter name.
    const std::vector<Case> cases = {
        {"default", kMessageDefault, "", "IBM beats", "Watch - 2024-01-31 23:59:59", "IBM beats"},
        {"default, no headline", kMessageDefault, "", "", "Watch", "Filter \"Watch\" was Fired"},
        {"custom empty shows the headline", kMessageCustom, "", "IBM beats", "Watch - 2024-01-31 23:59:59",
         "IBM beats"},
        {"custom placeholders", kMessageCustom, "%DATE% %TIME% %HEADLINE% [%KEYWORDS%] [%SYMBOLS%] %SOURCE% %SOURCESHORT%",
         "IBM beats", "Watch - 2024-01-31 23:59:59",
         "2024-01-31 23:59:59 IBM beats [None.] [IBM, MSFT] Tidewell Newswire TWN"},
    };
    for (const auto& c : cases) {
        tagHeadlineItem item = Item();
        item.Headline = c.headline;
        std::string title, text;
        ASSERT_TRUE(AlertWindowText("Watch", c.mode, c.custom, item, title, text)) << c.what;
        EXPECT_EQ(title, c.title) << c.what;
        EXPECT_EQ(text, c.text) << c.what;
    }
    std::string title, text;
    EXPECT_FALSE(AlertWindowText("Watch", kMessageNone, "", Item(), title, text));
}

TEST(AlertText, SpeechMarkup)
{
    struct Case {
        std::string speech;
        std::string inner; // between <sapi> and </sapi>
    };
    tagHeadlineItem item = Item();
    // The pause is given in seconds and cut to whole milliseconds, so 1.9999 gives 1999. No number
    // means one second, text that is no number means 0, and without the closing percent sign only
    // the word is replaced, which leaves the 2 behind as text.
    const std::vector<Case> cases = {
        {"%PAUSE2.5%", "<silence msec=\"2500\" />"},
        {"%PAUSE1.9999%", "<silence msec=\"1999\" />"},
        {"a%PAUSE%b", "a<silence msec=\"1000\" />b"},
        {"%PAUSEx%", "<silence msec=\"0\" />"},
        {"x%PAUSE2", "x<silence msec=\"0\" />2"},
        {"%SYMBOLS%", "<SPELL>IBM</SPELL><SPELL>MSFT</SPELL>"},
        {"%KEYWORDS%", "None."},
        {"%DATE% %TIME%",
         "<context ID = \"date_ymd\">2024-01-31</context> <context ID = \"time\">23:59:59</context>"},
        {"%SOURCESHORT% %SOURCE%", "<SPELL>TWN</SPELL> Tidewell Newswire"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(SpeechMarkup(c.speech, item), "<sapi>" + c.inner + "</sapi>") << c.speech;
    }
    // Item text is escaped before it goes between the tags, so a headline cannot open an element.
    // With no SourceName, %SOURCE% falls back to the short code, spelled out.
    item.Headline = "A<B & \"C\"";
    item.SourceName.clear();
    item.Source = "<X>";
    item.Symbols = ":A&B:";
    EXPECT_EQ(SpeechMarkup("%HEADLINE%|%SOURCE%|%SYMBOLS%", item),
              "<sapi>A&lt;B &amp; \"C\"|<SPELL>&lt;X&gt;</SPELL>|<SPELL>A&amp;B</SPELL></sapi>");
}

TEST(AlertText, SsmlKeepsOnlyTheAlertsOwnElements)
{
    // Silence becomes a break and SPELL a say-as, while context is dropped and its text kept. An
    // entity already there is not escaped twice.
    EXPECT_EQ(SpeechMarkupToSsml("<sapi>Hi<silence msec=\"2500\" /><SPELL>IBM</SPELL> <context ID = \"time\">23:59:59"
                                 "</context> A&lt;B</sapi>"),
              "<speak>Hi<break time=\"2500ms\"/><say-as interpret-as=\"characters\">IBM</say-as> 23:59:59 "
              "A&lt;B</speak>");
    // An element of another kind is turned into plain text, and a bare ampersand is escaped.
    EXPECT_EQ(SpeechMarkupToSsml("<sapi><audio src=\"x\"/> R&D > 1</sapi>"),
              "<speak>&lt;audio src=\"x\"/&gt; R&amp;D &gt; 1</speak>");
}

TEST(AlertText, FireShowsTheWindowThenSounds)
{
    tw::SetSoundRecording(true);
    RecordingFrame frame;
    CFilter f;
    f.SetName("Watch");
    f.MessageBoxMode = kMessageCustom;
    f.MessageBoxText = "%HEADLINE% at %TIME%";
    f.SoundMode = kSoundDefault;
    f.Item = Item();
    f.Fire(&frame);
    ASSERT_EQ(frame.alerts.size(), 1u);
    EXPECT_EQ(frame.alerts[0].second, "IBM beats at 23:59:59");
    EXPECT_EQ(f.MessageBoxText, "IBM beats at 23:59:59") << "expanded in the fired copy";
    EXPECT_EQ(tw::RecordedSounds(), std::vector<std::string>{"play resource 14022 async"});

    // MessageBoxText still holds text, so it is the mode alone that keeps the second firing from
    // adding an alert.
    f.SoundMode = kSoundWaveFile;
    f.WaveFile = "/nonexistent/alert.wav";
    f.MessageBoxMode = kMessageNone;
    f.Fire(&frame);
    EXPECT_EQ(frame.alerts.size(), 1u);
    // The switch belongs to no object, so it would stay on for later tests in the same process.
    tw::SetSoundRecording(false);
}

TEST(AlertText, EffectiveModes)
{
    CFilter f;
    f.MessageBoxMode = kMessageCustom;
    f.SoundMode = kSoundNone;
    // The getter gives -1 for a custom message with no text, though AlertWindowText falls back to
    // the headline for the same input. Speech without SpeechText is treated alike, and HasAction
    // follows these results, not the stored modes.
    EXPECT_EQ(f.GetMessageBoxMode(), -1);
    EXPECT_FALSE(f.HasAction()) << "an empty custom message and no sound never fire";
    f.SoundMode = kSoundDefault;
    EXPECT_TRUE(f.HasAction());
    f.SoundMode = kSoundSpeech;
    EXPECT_EQ(f.GetSoundMode(), -1);
    f.SpeechText = "x";
    EXPECT_EQ(f.GetSoundMode(), kSoundSpeech);
}

} // namespace

} // namespace twtest
