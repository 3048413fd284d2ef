/*
 * Holds a news filter's criteria and actions, moves them to and from the registry and tests
 * headlines against them. Load takes a filter only when the filter list names it and its values
 * can all be read; it then goes through AddWatchlist for each watchlist name, so the symbols come
 * from the files and only the names are stored. WatchlistSymbols and m_watchlistSet hold the same
 * symbols, one for their order and one for the lookups in Matches, and have to change together.
 * Save and Delete touch the list and the filter's own key inside one WriteSettings call.
 */
#include "zuvu/engine/Filter.h"

#include "platform/UserFile.h"

#include "common/KorvexRegBase.h"
#include "zuvu/engine/ZuvuFrameLink.h"
#include "zuvu/engine/ZuvuRegistry.h"
#include "zuvu/engine/ZuvuText.h"

#include <spdlog/spdlog.h>

#include <algorithm>
#include <filesystem>
#include <fstream>

namespace tw::zuvu {

namespace {

// The comparison is exact, so texts that differ only in case are both kept. Refusing an empty text
// keeps the Add methods from storing a blank criterion.
bool AddUnique(std::vector<std::string>& set, const std::string& text)
{
    if (text.empty() || std::find(set.begin(), set.end(), text) != set.end()) {
        return false;
    }
    set.push_back(text);
    return true;
}

// Appends without clearing list first. The result tells whether the set held something: an empty
// set added to a list of three gives false and leaves the three.
bool CopyList(const std::vector<std::string>& set, std::vector<std::string>& list)
{
    list.insert(list.end(), set.begin(), set.end());
    return !set.empty();
}

// The symbols of a "Symbols" value: entries "symbol:more;" when the text
// holds ":", else symbols each followed by ",". An unclosed last entry is
// dropped, as the watchlist itself writes every entry with its ";". A
// symbol already in seen is not added again.
void ParseSymbols(const std::string& text, std::vector<std::string>& out, SymbolSet& seen)
{
    const bool entries = text.find(':') != std::string::npos;
    // One ":" anywhere decides the form of the whole text. "AA:1;BB:2;AA:3;" is cut at ";" and
    // gives AA and BB; "AA,BB," is cut at ",".
    const char end = entries ? ';' : ',';
    size_t start = 0;
    for (size_t stop = text.find(end); stop != std::string::npos; stop = text.find(end, start)) {
        std::string piece = text.substr(start, stop - start);
        if (entries) {
            piece = piece.substr(0, piece.find(':'));
        }
        // The set takes a copy first, so the piece can still be moved into out. In the other order
        // the set would get a moved-from string.
        if (seen.insert(piece).second) {
            out.push_back(std::move(piece));
        }
        start = stop + 1;
    }
}

// The saved watchlist file of a name: the watchlist program writes ".wat".
std::string WatchlistPath(const std::string& name)
{
    const std::string folder = CWatchlistReg().GetFolder();
    for (const char* ext : {".wat", ".WAT"}) {
        const std::string path = folder + name + ext;
        // With the error_code form a failed lookup counts as false instead of throwing, so a
        // missing folder just leads on to the next ending.
        std::error_code ec;
        if (std::filesystem::is_regular_file(path, ec)) {
            return path;
        }
    }
    return folder + name + ".wat";
}

// The value of "Symbols" in the section named after the watchlist, or
// "Default" when the file has no such section (a saved watchlist has none).
std::string ProfileSymbols(const std::string& content, const std::string& section)
{
    // Empty until the first section header, so a "Symbols=" line above it is passed over.
    std::string current;
    size_t pos = 0;
    while (pos < content.size()) {
        size_t eol = content.find('\n', pos);
        std::string line = content.substr(pos, eol == std::string::npos ? std::string::npos : eol - pos);
        pos = eol == std::string::npos ? content.size() : eol + 1;
        line = Trim(line);
        if (line.size() >= 2 && line.front() == '[' && line.back() == ']') {
            current = line.substr(1, line.size() - 2);
        } else if (!current.empty() && current == section && line.rfind("Symbols=", 0) == 0) {
            // Skips the 8 characters of "Symbols=". An empty value comes back empty, which
            // AddWatchlist treats differently from "Default".
            return line.substr(8);
        }
    }
    return "Default";
}

} // namespace

// The copy constructor and operator= both come through here, so a field added to the class but not
// listed here is silently lost in copies.
void CFilter::Assign(const CFilter& other)
{
    if (this == &other) {
        return;
    }
    Sources = other.Sources;
    Words = other.Words;
    Symbols = other.Symbols;
    Watchlists = other.Watchlists;
    WatchlistSymbols = other.WatchlistSymbols;
    // Without this a copy would still list the symbols, but its Matches would see no watchlist
    // criterion.
    m_watchlistSet = other.m_watchlistSet;
    MessageBoxMode = other.MessageBoxMode;
    SoundMode = other.SoundMode;
    MessageBoxText = other.MessageBoxText;
    WaveFile = other.WaveFile;
    SpeechText = other.SpeechText;
    Name = other.Name;
}

// The result has no criteria, so its Matches accepts any headline: test the full filter first.
// Item is left empty and has to be set before Fire.
CFilter CFilter::ActionsOnly() const
{
    CFilter actions;
    actions.Name = Name;
    actions.MessageBoxMode = MessageBoxMode;
    actions.SoundMode = SoundMode;
    actions.MessageBoxText = MessageBoxText;
    actions.WaveFile = WaveFile;
    actions.SpeechText = SpeechText;
    return actions;
}

// A refused name leaves the old one in place.
bool CFilter::SetName(const std::string& name)
{
    const std::string trimmed = Trim(name);
    if (!IsStorableName(trimmed)) {
        return false;
    }
    Name = trimmed;
    return true;
}

bool CFilter::AddSource(const std::string& code)
{
    return AddUnique(Sources, Trim(code));
}

bool CFilter::AddSymbol(const std::string& symbol)
{
    return AddUnique(Symbols, Trim(symbol));
}

bool CFilter::AddWord(const std::string& word)
{
    return AddUnique(Words, word);
}

bool CFilter::AddWatchlist(const std::string& name, IZuvuFrame* frame)
{
    const std::string trimmed = Trim(name);
    if (!AddUnique(Watchlists, trimmed)) {
        return false;
    }
    // A watchlist is a file title: a name that leaves the folder reads nothing.
    std::string content;
    bool read = trimmed.find('/') == std::string::npos;
    if (read) {
        std::string why;
        read = ReadUserFile(WatchlistPath(trimmed), 16u << 20, content, why);
    }
    // The name stays in Watchlists although its file gave nothing, so Save still stores it and a
    // later Load tries the file again.
    if (!read) {
        const std::string text = "Error opening one of the Watchlists. Please close the application and try again.";
        if (frame != nullptr) {
            frame->MessageBox(text, "", kMbOk | kMbIconError);
        } else {
            spdlog::error("Zuvu: {} ({})", text, trimmed);
        }
        return true;
    }
    std::string value = ProfileSymbols(content, trimmed);
    if (value.empty()) {
        return true;
    }
    // The first "Symbols=" anywhere in the file is taken here, whatever its section. It needs a
    // line end after it; without one no symbols are imported.
    if (value == "Default") {
        const size_t at = content.find("Symbols=");
        const size_t eol = at == std::string::npos ? std::string::npos : content.find('\n', at);
        if (eol == std::string::npos) {
            return true;
        }
        // With "Symbols=" at 10 and the line end at 30 this takes 30 - 10 - 8 = 12 characters. The
        // line end cannot lie inside the 8, so the length does not go below 0.
        value = content.substr(at + 8, eol - at - 8);
        if (!value.empty() && value.back() == '\r') {
            value.pop_back();
        }
        std::vector<std::string> symbols;
        SymbolSet seen;
        // The added ":" forces the ";" form: "AA;BB;" becomes "AA;BB;:" and gives AA and BB, the
        // last ":" being dropped as an unclosed entry.
        ParseSymbols(value.find(':') != std::string::npos ? value : value + ":", symbols, seen);
        std::string list;
        for (const auto& s : symbols) {
            list += s + ",";
        }
        // The value is now in the "," form, "AA,BB,", so both routes end in the same parse below,
        // which leaves out symbols an earlier watchlist has already brought.
        value = list;
    }
    ParseSymbols(value, WatchlistSymbols, m_watchlistSet);
    return true;
}

bool CFilter::GetSources(std::vector<std::string>& list) const
{
    return CopyList(Sources, list);
}

bool CFilter::GetWords(std::vector<std::string>& list) const
{
    return CopyList(Words, list);
}

bool CFilter::GetSymbols(std::vector<std::string>& list) const
{
    return CopyList(Symbols, list);
}

bool CFilter::GetWatchlists(std::vector<std::string>& list) const
{
    return CopyList(Watchlists, list);
}

int CFilter::GetMessageBoxMode() const
{
    if (MessageBoxMode == kMessageNone || MessageBoxMode == kMessageDefault) {
        return MessageBoxMode;
    }
    return MessageBoxMode == kMessageCustom && !MessageBoxText.empty() ? kMessageCustom : -1;
}

int CFilter::GetSoundMode() const
{
    switch (SoundMode) {
    case kSoundNone:
    case kSoundDefault: return SoundMode;
    case kSoundWaveFile: return WaveFile.empty() ? -1 : kSoundWaveFile;
    case kSoundSpeech: return SpeechText.empty() ? -1 : kSoundSpeech;
    default: return -1;
    }
}

// Goes by the effective modes, so a wave file mode without a file or a speech mode without a text
// is no action, just like the two "none" modes.
bool CFilter::HasAction() const
{
    const int message = GetMessageBoxMode();
    const int sound = GetSoundMode();
    return message == kMessageDefault || message == kMessageCustom || sound == kSoundDefault ||
           sound == kSoundWaveFile || sound == kSoundSpeech;
}

bool CFilter::Load(const std::string& name, IZuvuFrame* frame)
{
    const std::string trimmed = Trim(name);
    if (!IsStorableName(trimmed)) {
        return false;
    }
    CZuvuKey zuvu(kZuvuKey);
    std::string list;
    // The filter's own key is not enough: a name missing from the list fails the load even if its
    // values are there.
    if (!zuvu.Open() || !zuvu.Read(kFilterListValue, list) || !IsListElement(list, trimmed)) {
        return false;
    }
    CZuvuKey key = CZuvuKey(kFiltersKey).Child(trimmed);
    if (!key.Open()) {
        return false;
    }
    std::string types, words, symbols, watchlists, messageText, waveFile, speechText;
    uint32_t messageMode = 0, soundMode = 0;
    // All nine values go into locals before a field is touched, so a missing one fails the load
    // and leaves the filter as it was.
    if (!key.Read(kFilterSourcesValue, types) || !key.Read(kFilterWordsValue, words) ||
        !key.Read(kFilterSymbolsValue, symbols) || !key.Read(kFilterWatchlistsValue, watchlists) ||
        !key.Read(kFilterMessageModeValue, messageMode) || !key.Read(kFilterMessageTextValue, messageText) ||
        !key.Read(kFilterSoundModeValue, soundMode) || !key.Read(kFilterWaveFileValue, waveFile) ||
        !key.Read(kFilterSpeechTextValue, speechText)) {
        return false;
    }
    Sources = SplitAll(types);
    Words = SplitAll(words);
    Symbols = SplitAll(symbols);
    // The three are emptied together before the names are added again. AddWatchlist refuses a name
    // still in Watchlists and would then not read its file.
    Watchlists.clear();
    WatchlistSymbols.clear();
    m_watchlistSet.clear();
    for (const auto& w : SplitAll(watchlists)) {
        AddWatchlist(w, frame);
    }
    // Write stores the mode unsigned; the cast gives the sign back, so 4294967295 is read as -1.
    MessageBoxMode = static_cast<int32_t>(messageMode);
    MessageBoxText = messageText;
    SoundMode = static_cast<int32_t>(soundMode);
    WaveFile = waveFile;
    SpeechText = speechText;
    Name = trimmed;
    return true;
}

bool CFilter::Save() const
{
    // -1 is the mode of a fresh filter, so both modes must have been set. Sources is the one
    // criterion that may not be empty.
    if (MessageBoxMode == -1 || SoundMode == -1 || !IsStorableName(Name) || Sources.empty()) {
        return false;
    }
    // The list and the filter's values are one save: a crash or a failed
    // write never leaves a listed filter without its values.
    return WriteSettings([&] { return Write(); }).Ok();
}

bool CFilter::Write() const
{
    CZuvuKey zuvu(kZuvuKey);
    bool created = false;
    if (!zuvu.Create(&created)) {
        return false;
    }
    // With the list "A,B" and the name C this writes "A,B,C". A name already listed is not added
    // again, so saving twice keeps one entry.
    std::string list;
    if (created || !zuvu.Read(kFilterListValue, list) || list.empty()) {
        list = Name;
    } else if (!IsListElement(list, Name)) {
        list += "," + Name;
    }
    if (!zuvu.Write(kFilterListValue, list)) {
        return false;
    }
    CZuvuKey key = CZuvuKey(kFiltersKey).Child(Name);
    if (!key.Create()) {
        return false;
    }
    return key.Write(kFilterSourcesValue, Join(Sources)).Ok() && key.Write(kFilterWordsValue, Join(Words)).Ok() &&
           key.Write(kFilterSymbolsValue, Join(Symbols)).Ok() &&
           key.Write(kFilterWatchlistsValue, Join(Watchlists)).Ok() &&
           key.Write(kFilterMessageModeValue, static_cast<uint32_t>(MessageBoxMode)).Ok() &&
           key.Write(kFilterMessageTextValue, MessageBoxText).Ok() &&
           key.Write(kFilterSoundModeValue, static_cast<uint32_t>(SoundMode)).Ok() &&
           key.Write(kFilterWaveFileValue, WaveFile).Ok() && key.Write(kFilterSpeechTextValue, SpeechText).Ok();
}

// An empty list leaves nothing to delete and counts as success; a name that cannot be taken out of
// the list fails before anything is written.
bool CFilter::Delete() const
{
    if (!IsStorableName(Name)) {
        return false;
    }
    CZuvuKey zuvu(kZuvuKey);
    std::string list;
    if (!zuvu.OpenToWrite() || !zuvu.Read(kFilterListValue, list)) {
        return false;
    }
    if (list.empty()) {
        return true;
    }
    if (!RemoveListElement(list, Name)) {
        return false;
    }
    // The list and the filter's key go together or not at all.
    return WriteSettings([&] {
        CZuvuKey filters(kFiltersKey);
        return zuvu.Write(kFilterListValue, list).Ok() && filters.OpenToWrite().Ok() &&
               filters.DeleteChild(Name).Ok();
    }).Ok();
}

// A headline has to meet each criterion that is set; an empty one is passed. Within a criterion
// one hit is enough: with the words "bank" and "merger" either will do. Words are found as
// case-sensitive substrings, so "bank" hits "banks" but not "Bank".
bool CFilter::Matches(const tagHeadlineItem& item) const
{
    if (!Sources.empty() && std::find(Sources.begin(), Sources.end(), item.Source) == Sources.end()) {
        return false;
    }
    if (!Words.empty() && std::none_of(Words.begin(), Words.end(), [&](const std::string& w) {
            return item.Headline.find(w) != std::string::npos || item.Keywords.find(w) != std::string::npos;
        })) {
        return false;
    }
    // A headline that carries no symbols passes this test and the watchlist test. One that carries
    // some has to meet both when both are set.
    if (!Symbols.empty() && !item.Symbols.empty() && !SymbolListed(Symbols, item.Symbols)) {
        return false;
    }
    if (!m_watchlistSet.empty() && !item.Symbols.empty() && !SymbolListed(m_watchlistSet, item.Symbols)) {
        return false;
    }
    return true;
}

} // namespace tw::zuvu
