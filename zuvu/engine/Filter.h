// CFilter: one news filter (also called an alert): criteria over incoming
// headlines (sources, words, symbols, saved watchlists) and the actions
// taken when a new headline matches (a message window, a sound, speech).
// Filters live in the registry under the news program's key: the list
// "Filters" and one key per filter under "TWFILTERS".
//
// The document keeps its filters by value (Assign copies), fills Item of a
// copy and fires the copy, so the stored filter keeps its placeholders.
// UI thread only; speech runs on the speech queue's own thread.
#pragma once

#include "zuvu/engine/ZuvuHeadline.h"
#include "zuvu/engine/ZuvuText.h"

#include <string>
#include <vector>

namespace tw::zuvu {

class IZuvuFrame;

// The plain record the document hands to the filter editor and the tree.
struct tagFilterItem {
    std::string Name;
    std::vector<std::string> Sources;
    std::vector<std::string> Words;
    std::vector<std::string> Symbols;
    std::vector<std::string> Watchlists;
    std::vector<std::string> WatchlistSymbols;
    int MessageBoxMode = -1;
    std::string MessageBoxText;
    int SoundMode = -1;
    std::string WaveFile;
    std::string SpeechText;
};

// Sound modes and message window modes as stored.
inline constexpr int kSoundNone = 0, kSoundDefault = 1, kSoundWaveFile = 2, kSoundSpeech = 3;
inline constexpr int kMessageNone = 0, kMessageDefault = 1, kMessageCustom = 2;

// The built-in alert sound.
inline constexpr int kDefaultSoundResource = 14022;

class CFilter {
public:
    CFilter() = default;
    virtual ~CFilter() = default;
    CFilter(const CFilter& other) { Assign(other); }
    CFilter& operator=(const CFilter& other)
    {
        Assign(other);
        return *this;
    }

    // Copies the sets, modes, texts and Name; not Item.
    void Assign(const CFilter& other);
    // A filter with only the name, modes and texts Fire acts on: firing
    // never copies the criteria, however many symbols its watchlists hold.
    CFilter ActionsOnly() const;

    // A name is trimmed; empty, or holding ",", "\" or 0x05 (which the
    // registry layout cannot hold), is refused.
    bool SetName(const std::string& name);
    bool AddSource(const std::string& code);
    bool AddSymbol(const std::string& symbol);
    // Words keep their blanks.
    bool AddWord(const std::string& word);
    // Appends the name and imports the watchlist's symbols, each once
    // (WatchlistSymbols keeps them in their first order); true whenever the
    // name was appended. A file that cannot be read is reported through the
    // frame's message box when a frame is given.
    bool AddWatchlist(const std::string& name, IZuvuFrame* frame = nullptr);

    bool GetSources(std::vector<std::string>& list) const;
    bool GetWords(std::vector<std::string>& list) const;
    bool GetSymbols(std::vector<std::string>& list) const;
    bool GetWatchlists(std::vector<std::string>& list) const;

    // The effective modes: -1 where the stored mode cannot act.
    int GetMessageBoxMode() const;
    int GetSoundMode() const;
    bool HasAction() const;

    bool Load(const std::string& name, IZuvuFrame* frame = nullptr);
    // The filter list and the filter's values as one save: all of them or
    // nothing after a crash or a failed write. Delete likewise.
    bool Save() const;
    bool Delete() const;

    bool Matches(const tagHeadlineItem& item) const;

    // Runs the actions for Item: the message window (through the frame; a
    // log line without one), then the sound or the speech.
    void Fire(IZuvuFrame* frame);

    tagHeadlineItem Item;
    std::string Name;
    std::string SpeechText;
    std::string WaveFile;
    std::string MessageBoxText;
    int32_t SoundMode = -1;
    int32_t MessageBoxMode = -1;
    std::vector<std::string> Sources;
    std::vector<std::string> Words;
    std::vector<std::string> Symbols;
    std::vector<std::string> Watchlists;
    std::vector<std::string> WatchlistSymbols;

private:
    // Save's writes, inside its save.
    bool Write() const;
    // WatchlistSymbols as a set, for Matches; changed with it.
    SymbolSet m_watchlistSet;
};

} // namespace tw::zuvu
