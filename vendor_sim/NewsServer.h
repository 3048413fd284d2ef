// The simulated news server (server kind 13): one command per connection,
// led by the news login string ("-L <account>,<token>|"; a login text with
// no "|" of its own right before the first option is taken too), each
// option ended by "|" and the command by "\n":
//   "-c|"                                 the news configuration
//   "-t <types>|-s <symbols>|-m <n>|-d <dates>|" (each optional) headlines
//   "-n <story id>|" [ "-x <address>|" ]  one story (also "sent" by e-mail)
//   "-e <symbols>|" [-t ...|] [-d ...|]   story counts per symbol
// Lists are comma-separated; dates are YYYYMMDD or YYYYMMDD-YYYYMMDD items.
// The answer is an XML document cut into blocks (16-bit little-endian
// length, type 0x15, compression 1, zlib data of at most kBlockText bytes of
// text), then the close. A command that cannot be read is answered with one
// block of type 0x16 holding the reason.
//
// The configuration's first category, "All Zuvu", holds every major type.
// Headlines are a pure function of the symbol universe and the date: every
// listed equity has kStoriesPerDay stories a day, and the story id encodes
// date, symbol and number, so "-n" finds the story of any headline. The
// premium source "PRM" has one report a day with a 16-character id
// beginning "99"; asked for with a premium symbol's two-digit character
// codes in its characters 2 to 15, the story names that symbol. Stories
// carry "http://" and "www." addresses and texts with & < >. Ids of no such
// form (the quote stream's news ids, for instance) get a short generic
// story.
#pragma once

#include "vendor_sim/SimClock.h"
#include "vendor_sim/SimServer.h"
#include "vendor_sim/SymbolUniverse.h"

#include <map>
#include <string>

namespace tw::vsim {

class CLiveNews;

class CNewsServer : public CSimServer {
public:
    static constexpr size_t kBlockText = 32768;
    static constexpr int kStoriesPerDay = 3;
    static constexpr int kDefaultHeadlines = 20;
    static constexpr int kMaxHeadlines = 1000;

    CNewsServer(CSimEventLoop& loop, const CSymbolUniverse& universe, const CSimClock& clock);
    // The quote feed's live headlines, whose stories this server then tells.
    void SetLiveNews(const CLiveNews* liveNews) { liveNews_ = liveNews; }

    // The answer to one command, already framed into blocks.
    std::string Answer(const std::string& command) const;
    // The XML document of a command; false (and the reason) when the command
    // cannot be read.
    bool Document(const std::string& command, std::string& xml, std::string& error) const;

    // Frames text into blocks of the given type.
    static std::string Blocks(const std::string& text, unsigned char type = 0x15);

protected:
    void OnAccepted(CSimConnection&) override {}
    void OnLine(CSimConnection& conn, const std::string& line) override;
    std::string LoggedText(const std::string& line) const override;

private:
    // The account's news login string ("-L <account>,<token>|") leads every
    // command that the connection manager sends.
    static constexpr const char* kLoginPrefix = "-L ";
    // Length of that login piece at the start of a command (its "|"
    // included); 0 when the command does not begin with one.
    static size_t LoginLength(const std::string& command);
    // Splits a command, after any login piece, into its options (letter ->
    // value); false when it is not a command.
    static bool ParseCommand(const std::string& command, std::map<char, std::string>& options);

    std::string ConfigDocument() const;
    bool HeadlinesDocument(const std::map<char, std::string>& o, std::string& xml, std::string& error) const;
    std::string StoryDocument(const std::string& id) const;
    bool CountsDocument(const std::map<char, std::string>& o, std::string& xml, std::string& error) const;

    const CSymbolUniverse& universe_;
    const CSimClock& clock_;
    const CLiveNews* liveNews_ = nullptr;
};

} // namespace tw::vsim
