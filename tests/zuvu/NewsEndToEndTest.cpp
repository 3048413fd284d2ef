// The news document driven headless over real Level1 and Lookup connections
// of the real twconnect logged in to the real twvendorsim: the harness does
// what the news frame does with the lines (joins the configuration, parses
// headline records, gathers story lines) and the document does the rest.
#include "platform/Speech.h"
#include "platform/ui/SoundPlayer.h"
#include "tests/support/ProgramHarness.h"
#include "tests/zuvu/RecordingFrame.h"
#include "zuvu/engine/Filter.h"
#include "zuvu/engine/ZuvuDoc.h"
#include "zuvu/engine/ZuvuGlobals.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>
#include <fstream>
#include <iterator>

namespace twtest {

namespace {

using namespace tw::zuvu;

// Drives one document through the stages of a news session: configuration, headlines, a plain and
// a premium story, an e-mail, then a live alert with sound and speech. Pump reads lines from both
// connections until a condition holds; ParseRecord and OnLookupLine turn them into document calls,
// and the fixture's flags, counters and key list tell the test when a stage is over. Requests go
// the other way, from the document through the recording frame's sink to the Lookup connection.
// The stages build on each other: filters are saved before they are loaded, the configuration
// comes before headlines, and stories need the headline keys.
std::string Today()
{
    const std::time_t now = std::time(nullptr);
    std::tm local{};
    localtime_r(&now, &local);
    char text[16];
    std::strftime(text, sizeof text, "%Y%m%d", &local);
    return text;
}

// The fields of a news record "N,source,id,symbols,stamp,text...".
bool ParseRecord(const std::string& fields, tagHeadlineItem& record)
{
    std::vector<std::string> parts;
    size_t start = 0;
    // Only the first five commas separate fields, so a headline may hold commas itself:
    // "N,TWN,12,:IBM:,20240131120000,Up, then down" gives the headline "Up, then down". Fewer than
    // five commas is no record, and the caller's item is left untouched.
    for (int i = 0; i < 5; ++i) {
        const size_t comma = fields.find(',', start);
        if (comma == std::string::npos) {
            return false;
        }
        parts.push_back(fields.substr(start, comma - start));
        start = comma + 1;
    }
    record = {};
    record.Source = parts[1];
    record.StoryId = parts[2];
    record.Symbols = parts[3];
    record.TimeStamp = parts[4];
    record.Headline = fields.substr(start);
    return parts[0] == "N";
}

// The longest run of silent 16-bit samples in a mono wave, and its whole
// length, in seconds.
double LongestSilence(const std::string& path, double& total)
{
    std::ifstream in(path, std::ios::binary);
    const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    // 44 bytes is the length of a plain PCM wave header; the samples start right after it. On this
    // early return total is not set, so the caller must give it a value first.
    if (bytes.size() < 44 || bytes.compare(0, 4, "RIFF") != 0) {
        return -1;
    }
    // The sample rate stands little-endian at byte 24. The casts to unsigned keep a byte of 0x80
    // or more from spreading its sign into the higher bits.
    const int rate = static_cast<unsigned char>(bytes[24]) | static_cast<unsigned char>(bytes[25]) << 8 |
                     static_cast<unsigned char>(bytes[26]) << 16;
    size_t run = 0;
    size_t longest = 0;
    for (size_t i = 44; i + 1 < bytes.size(); i += 2) {
        const auto sample = static_cast<int16_t>(static_cast<unsigned char>(bytes[i]) |
                                                 static_cast<unsigned char>(bytes[i + 1]) << 8);
        // A sample counts as silent below an amplitude of 64, not only at zero, and one louder
        // sample starts the run again. At a rate of 22050, 2.5 seconds of silence is a run of
        // 55125 samples.
        run = std::abs(sample) < 64 ? run + 1 : 0;
        longest = std::max(longest, run);
    }
    total = rate > 0 ? static_cast<double>(bytes.size() - 44) / 2 / rate : -1;
    return rate > 0 ? static_cast<double>(longest) / rate : -1;
}

// The document is declared after the frame and so is destroyed before it, which keeps the frame
// pointer it was given valid for its whole life.
class NewsEndToEnd : public ProgramHarness {
protected:
    // Reads Lookup lines and hands them to the document as the frame does,
    // until done() holds.
    bool Pump(const std::function<bool()>& done, std::chrono::seconds limit = 30s)
    {
        const auto deadline = std::chrono::steady_clock::now() + limit;
        std::string line;
        // The condition and the deadline are looked at only between rounds. A round drains Level1
        // and then Lookup until each has been quiet for 10 ms, so more lines than the condition
        // needs may be handled before Pump returns.
        while (!done() && std::chrono::steady_clock::now() < deadline) {
            while (level1.ReadLine(line, 10ms)) {
                tagHeadlineItem record;
                if (line.rfind("N,", 0) == 0 && ParseRecord(line, record)) {
                    doc.AddHeadline(record, "N");
                }
            }
            while (lookup.ReadLine(line, 10ms)) {
                OnLookupLine(line);
            }
        }
        // Asked once more, so a condition met in the last round before the deadline still counts
        // as success.
        return done();
    }

    void OnLookupLine(const std::string& line)
    {
        lookupLines.push_back(line);
        if (line.rfind(kTagConfig, 0) == 0) {
            if (line.find("!ENDMSG!") != std::string::npos) {
                doc.ParseConfiguration(config);
                configured = true;
            } else {
                // The 11 characters cut off are "LConfig," and "LN,", which leaves the bare XML.
                // The min keeps substr from throwing on a shorter line.
                config += line.substr(std::min<size_t>(11, line.size()));
            }
        } else if (line.rfind("LHe", 0) == 0) {
            // The tag is everything before the first comma. It goes to AddHeadline with the
            // record, and its length tells where ",LN," must stand; the record itself begins 4
            // characters later.
            const std::string tag = line.substr(0, line.find(','));
            tagHeadlineItem record;
            if (line.find("!ENDMSG!") != std::string::npos) {
                ++headlineEnds;
            } else if (line.compare(tag.size(), 4, ",LN,") == 0 && ParseRecord(line.substr(tag.size() + 4), record)) {
                doc.AddHeadline(record, tag);
            }
        } else if (line.rfind("LSt", 0) == 0) {
            const size_t comma = line.find(',');
            // "LStory" is 6 characters long, so "LStoryTWN000001,LN,text" gives the key
            // "TWN000001". The document put the key into the request's tag, and this is how the
            // answer finds its headline again.
            const std::string key = line.substr(6, comma - 6);
            if (line.find("!ENDMSG!") != std::string::npos) {
                doc.StoreStory(story, key);
                storedKeys.push_back(key);
                // Story lines carry on in one buffer until the end mark, so it must be emptied
                // here or the next story would begin with this one's text.
                story.clear();
            } else {
                const size_t second = line.find(',', comma + 1);
                // The text starts after the second comma and may hold commas of its own. Lines are
                // joined with CR LF, with none before the first.
                story += (story.empty() ? "" : "\r\n") + line.substr(second + 1);
            }
        } else if (line.rfind(kTagEmail, 0) == 0 && line.find("!ENDMSG!") != std::string::npos) {
            emailEnded = true;
        }
    }

    std::string FindKey(const std::function<bool(const tagHeadlineItem&)>& pick)
    {
        std::vector<tagHeadlineItem> all;
        doc.GetAllHeadlines(all);
        for (const auto& h : all) {
            if (pick(h)) {
                return h.HeadlineKey;
            }
        }
        return {};
    }

    LineClient level1;
    LineClient lookup;
    RecordingFrame frame;
    CZuvuDoc doc;
    std::vector<std::string> lookupLines;
    std::string config;
    bool configured = false;
    int headlineEnds = 0;
    std::string story;
    std::vector<std::string> storedKeys;
    bool emailEnded = false;
};

TEST_F(NewsEndToEnd, ConfigurationHeadlinesStoriesAndAnAlertOverRealPorts)
{
    ::setenv("TIDEWELL_AUDIO", "none", 1);
    // The globals belong to the process and outlive a test, so they are reset before the
    // configuration fills them.
    Globals() = {};
    StartSim({"--date", Today(), "--time", "12:00:00", "--news-interval", "0"});
    StartTwconnect(level1Port);
    ASSERT_TRUE(WaitForPort(lookupPort, 30s)) << twconnect.Output();
    ASSERT_TRUE(level1.Connect(level1Port));
    ASSERT_TRUE(lookup.Connect(lookupPort));
    // The protocol is set on both connections before any other request, because the parsing above
    // counts on the layout of the lines that follow it.
    for (LineClient* c : {&level1, &lookup}) {
        ASSERT_TRUE(c->Send("S,SET PROTOCOL,6.2\r\n"));
    }
    ASSERT_TRUE(level1.Send("S,NEWSON\r\n"));

    // Filters as the filter editor saves them: a message window with the
    // built-in sound, and speech.
    CFilter beep;
    beep.SetName("IBM beep");
    beep.AddSource("TWN");
    beep.AddSymbol("IBM");
    beep.MessageBoxMode = kMessageDefault;
    beep.SoundMode = kSoundDefault;
    ASSERT_TRUE(beep.Save());
    CFilter speak;
    speak.SetName("IBM speech");
    speak.AddSource("TWN");
    speak.AddSymbol("IBM");
    speak.MessageBoxMode = kMessageNone;
    speak.SoundMode = kSoundSpeech;
    speak.SpeechText = "News for %SYMBOLS%. %PAUSE2.5% %HEADLINE%";
    ASSERT_TRUE(speak.Save());

    // The frame records each request and then passes it on here; the result of the real send is
    // what the document gets back.
    frame.sink = [this](const std::string& line) { return lookup.Send(line); };
    doc.SetFrame(&frame);
    ASSERT_EQ(doc.LoadFilters(), 1);
    // The last field is the tag the answer lines come back with, and OnLookupLine sorts them by
    // it.
    ASSERT_TRUE(lookup.Send("NCG,x,LConfig\r\n"));
    ASSERT_TRUE(Pump([&] { return configured; })) << "no configuration";
    EXPECT_EQ(Globals().AllZuvuName, "All Zuvu");
    std::vector<tagMajorItem> majors;
    EXPECT_EQ(doc.Sources().GetMajorItems("All Zuvu", majors), 4);

    // Headlines: each code once, every record stored under its key.
    doc.RequestHeadlines();
    size_t counted = 0;
    for (const auto& s : frame.sent) {
        // A bool adds 0 or 1, so this counts the requests the document marked as counted and
        // passes over the others.
        counted += s.counted;
    }
    ASSERT_EQ(counted, 1u) << "6 distinct codes fit one request";
    ASSERT_TRUE(Pump([&] { return headlineEnds == 1; })) << "headlines never ended";
    // Ends the first load without firing filters on the headlines just received. Until this call
    // new headlines raise no alert, so the live news line at the end depends on it.
    doc.OnFirstLoadDone(false);
    std::vector<tagHeadlineItem> all;
    ASSERT_GT(doc.GetAllHeadlines(all), 3);
    for (const auto& h : all) {
        EXPECT_EQ(h.HeadlineKey.rfind(h.Source, 0), 0u) << h.HeadlineKey;
    }

    // A story with its links, its text escaped and no "<BEGIN>".
    const std::string plainKey = FindKey([](const tagHeadlineItem& h) { return h.Source == "TWN"; });
    ASSERT_FALSE(plainKey.empty());
    ASSERT_TRUE(doc.OpenStory(plainKey));
    // The key is noted only after StoreStory has returned, so the page is read once the document
    // has taken the story.
    ASSERT_TRUE(Pump([&] { return !storedKeys.empty(); })) << "story never came";
    std::ifstream page(doc.StoryPagePath());
    std::string html((std::istreambuf_iterator<char>(page)), std::istreambuf_iterator<char>());
    EXPECT_NE(html.find("<A HREF=\"http://news.example.com/"), std::string::npos) << html;
    EXPECT_NE(html.find("<A HREF=\"http://www.example.com\" TARGET=\"_blank\">www.example.com</A>"),
              std::string::npos) << html;
    EXPECT_NE(html.find("Q&amp;A: guidance &lt;raised&gt; &amp; costs &gt; plan."), std::string::npos) << html;
    EXPECT_EQ(html.find("BEGIN"), std::string::npos) << html;
    EXPECT_EQ(html.find("END&gt;"), std::string::npos) << html;

    // The premium story, read with the premium symbol IBM.
    const std::string premiumKey = FindKey([](const tagHeadlineItem& h) { return h.Source == "PRM"; });
    ASSERT_FALSE(premiumKey.empty());
    frame.symbolAnswers = {{kIdOk, "ibm"}};
    ASSERT_TRUE(doc.OpenStory(premiumKey));
    EXPECT_EQ(frame.sent.back().line.substr(0, 12), "NSY,99736677");
    ASSERT_TRUE(Pump([&] { return storedKeys.size() == 2; })) << "premium story never came";
    // A new stream is assigned because the old one stands at the end of the earlier page.
    page = std::ifstream(doc.StoryPagePath());
    html.assign(std::istreambuf_iterator<char>(page), std::istreambuf_iterator<char>());
    EXPECT_NE(html.find("Premium research for IBM"), std::string::npos) << html;
    EXPECT_NE(html.find("<A HREF=\"http://research.example.com/IBM\""), std::string::npos) << html;
    EXPECT_NE(html.find("&lt;updated weekly&gt;"), std::string::npos) << html;

    // An e-mailed story is accepted.
    ASSERT_EQ(doc.EmailStory(plainKey, "reader@example.com"), 1);
    ASSERT_TRUE(Pump([&] { return emailEnded; })) << "no answer to the e-mail request";
    // The end mark alone does not show success, since an error line could come before it. So the
    // lines collected are searched for the error form of the e-mail tag.
    for (const auto& l : lookupLines) {
        EXPECT_NE(l.rfind("LEmail,E,", 0), 0u) << l;
    }

    // A news line for IBM fires both filters.
    const std::string wave = Home() + "/speech.wav";
    // Speech file and sound recording are switched on before the news line is asked for, otherwise
    // the alert could play before anything listens.
    tw::SetSpeechWaveFile(wave);
    tw::SetSoundRecording(true);
    ASSERT_EQ(sim.Control("NEWS LEVEL1 IBM").at(0).rfind("OK", 0), 0u);
    // Waits for both the window and the speech, as they come from two filters. The speech filter
    // shows no message, which is why exactly one alert window is expected.
    ASSERT_TRUE(Pump([&] { return !frame.alerts.empty() && tw::SpokenCount() > 0; }))
        << "the news line fired no alert";
    EXPECT_EQ(frame.alerts.size(), 1u);
    EXPECT_EQ(frame.alerts[0].first.rfind("IBM beep - ", 0), 0u) << frame.alerts[0].first;
    EXPECT_EQ(tw::RecordedSounds(), std::vector<std::string>{"play resource 14022 async"});
    // The wave is measured only when speaking has ended; before that the pause or the words after
    // it could be missing from the file.
    ASSERT_TRUE(tw::WaitSpeechIdle(30s));
    double seconds = 0;
    const double silence = LongestSilence(wave, seconds);
    EXPECT_GE(silence, 2.5);
    // If the pause measures 2.6 seconds, the file must last more than 3.6, so a file holding
    // nothing but silence does not pass.
    EXPECT_GT(seconds, silence + 1.0) << "words spoken around the pause";
    tw::SetSoundRecording(false);
    tw::SetSpeechWaveFile("");
}

} // namespace

} // namespace twtest
