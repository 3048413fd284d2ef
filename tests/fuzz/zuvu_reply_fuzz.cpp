// Fuzzes the news program's readers: each input line goes through the
// frame's table of first bytes, as its connections hand lines over, so the
// configuration, headline and story replies of the Lookup port and the news
// lines of the Level1 port reach the frame and its document, whose two
// stored filters match the headlines once the first load ends. Afterwards
// every kept headline's story is requested and e-mailed. Each request line
// the program builds must be one whole line: its CR LF at the end and no
// other line end in it (a received text that cut it would make twconnect
// read a second request).
#include "client_framework/SettingsStore.h"
#include "tests/fuzz/FuzzSupport.h"
#include "zuvu/engine/Filter.h"
#include "zuvu/engine/ZuvuGlobals.h"
#include "zuvu/engine/MainFrame.h"

#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

namespace {

void CheckRequest(std::string_view line)
{
    if (line.size() < 2 || line.substr(line.size() - 2) != "\r\n" ||
        line.substr(0, line.size() - 2).find_first_of("\r\n") != std::string_view::npos) {
        std::abort();
    }
}

class FuzzFrame : public fuzz::LineRoutingFrame<tw::zuvu::CMainFrame> {
public:
    bool SendLookupRequest(const std::string& line, bool) override
    {
        CheckRequest(line);
        fuzz::Show(line);
        return true;
    }
};

// A stored filter; with a message text its box shows that text, else the
// headline.
void SaveFilter(const std::string& name, const std::vector<std::string>& sources,
                const std::vector<std::string>& words, const std::vector<std::string>& symbols,
                const std::string& message)
{
    tw::zuvu::CFilter filter;
    filter.SetName(name);
    for (const std::string& source : sources) {
        filter.AddSource(source);
    }
    for (const std::string& word : words) {
        filter.AddWord(word);
    }
    for (const std::string& symbol : symbols) {
        filter.AddSymbol(symbol);
    }
    filter.MessageBoxMode = message.empty() ? tw::zuvu::kMessageDefault : tw::zuvu::kMessageCustom;
    filter.MessageBoxText = message;
    filter.SoundMode = tw::zuvu::kSoundNone;
    if (!filter.Save()) {
        std::abort();
    }
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    fuzz::QuietRun();
    // Two stored filters with a message action (no sound), so that headlines
    // after the first load are matched and fire: one by words, one by symbols.
    SaveFilter("Rates", {"S01", "S03"}, {"rates"}, {}, "Rates news");
    SaveFilter("Korvex", {"S02"}, {}, {"KRNX", "IBM"}, "");
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    tw::SettingsStore::Instance().Reset();
    tw::zuvu::Globals() = tw::zuvu::sZuvuGlobals();
    FuzzFrame frame;
    frame.RegisterSettings();
    tw::SettingsStore::Instance().Seal();
    // The last byte's low bit: whether filters fire for the load itself.
    tw::SettingsStore::Instance().SetBool("FireFiltersOnLoad", size > 0 && (data[size - 1] & 1) != 0);
    frame.Document().LoadFilters();
    fuzz::ForEachLine(data, size, [&](std::string_view line) { frame.Route(line); });

    tw::zuvu::CZuvuDoc& doc = frame.Document();
    std::vector<tw::zuvu::tagHeadlineItem> rows;
    if (static_cast<size_t>(doc.GetAllHeadlines(rows)) > tw::zuvu::kMaxHeadlines) {
        std::abort();
    }
    std::vector<tw::zuvu::tagHeadlineItem> found;
    if (static_cast<size_t>(doc.GetSearchResults(found)) > tw::zuvu::kMaxSearchResults) {
        std::abort();
    }
    rows.insert(rows.end(), found.begin(), found.end());
    for (const tw::zuvu::tagHeadlineItem& row : rows) {
        doc.OpenStory(row.HeadlineKey);
        doc.EmailStory(row.HeadlineKey, "desk@example.com");
    }
    // Whatever ends the story, what is kept stays within its limit (each
    // line end stored as CR LF).
    if (doc.GetStoryText().size() > 2 * 1024 * 1024) {
        std::abort();
    }
    tw::SettingsStore::Instance().Reset();
    return 0;
}
