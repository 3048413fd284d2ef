/*
 * Serves news made up on demand from the symbol universe, the date and the clock. A command line
 * is split into options, which choose a configuration, story, count or headline document; the XML
 * is then compressed into framed blocks, sent, and the connection closed. Headlines are not
 * stored: the same symbol, day and number give the same headline again, which is how a story or a
 * count agrees with the list. Changing how ids or headlines are formed therefore means changing
 * the story lookup with it.
 */
#include "vendor_sim/NewsServer.h"
#include "vendor_sim/LiveNews.h"

#include "common/MarkupText.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <set>
#include <vector>
#include <zlib.h>

namespace tw::vsim {

namespace {

constexpr const char* kSources[] = {"TWN", "HBW", "PRX"};
constexpr const char* kHeadlineForms[] = {
    "%s reports quarterly results",        "%s shares active in heavy trading",
    "%s announces new product line",       "Analyst raises outlook for %s",
    "%s schedules investor conference",    "%s names new chief financial officer",
};
// Bounds the days of one date list, and with them the work of a request over all equities.
constexpr int kMaxDays = 31;
// A dash counts as an option only with one of these letters behind it and then a space or the end
// of the piece. Parsing and log masking both use the list, so a new option has to be added here.
constexpr const char* kOptionLetters = "ctsmdnxe";

std::vector<std::string> SplitList(const std::string& text)
{
    // Empty items are dropped: "A,,B," gives A and B, and an empty text gives no items.
    std::vector<std::string> items;
    size_t start = 0;
    while (start <= text.size()) {
        size_t comma = text.find(',', start);
        std::string item = text.substr(start, comma == std::string::npos ? std::string::npos : comma - start);
        if (!item.empty()) {
            items.push_back(item);
        }
        if (comma == std::string::npos) {
            break;
        }
        start = comma + 1;
    }
    return items;
}

// Day numbers of a date list ("YYYYMMDD" and "YYYYMMDD-YYYYMMDD" items),
// newest first; false for an item that is no date.
bool ReadDays(const std::string& text, int64_t today, std::vector<int64_t>& days)
{
    // The descending set puts the newest day first and merges days named by overlapping items.
    std::set<int64_t, std::greater<>> set;
    if (text.empty()) {
        set.insert(today);
    }
    for (const auto& item : SplitList(text)) {
        const size_t dash = item.find('-');
        int64_t first = 0, last = 0;
        // Without a dash the position is npos, so substr takes the whole item as the date.
        if (!DaysFromDateNumber(std::atoi(item.substr(0, dash).c_str()), first)) {
            return false;
        }
        last = first;
        if (dash != std::string::npos && !DaysFromDateNumber(std::atoi(item.substr(dash + 1).c_str()), last)) {
            return false;
        }
        // A range written backwards is read as if its ends were in order.
        if (last < first) {
            std::swap(first, last);
        }
        // Filled from the newest end, so a long range loses its oldest days: 20240101-20240331
        // keeps 1 to 31 March. Once the set is full, later items are still checked as dates but
        // add nothing.
        for (int64_t d = last; d >= first && set.size() < kMaxDays; --d) {
            set.insert(d);
        }
    }
    days.assign(set.begin(), set.end());
    return true;
}

struct sHeadline {
    std::string id;
    const char* source;
    std::string symbol;
    int64_t day;
    int minute;
    std::string text;
};

// Depends on nothing but its arguments, so lists, counts and stories that call it with the same
// symbol, day and number agree.
sHeadline MakeHeadline(const sSimSymbol& s, int64_t day, int number)
{
    sHeadline h;
    const int date = DateNumber(day);
    // The id is YYMMDD, then four digits of symbol index and one of story number: 2024-03-15,
    // index 42, number 1 gives 24031500421. StoryDocument takes it apart again, which needs an
    // index below 10000 and a number below 10.
    h.id = std::to_string(static_cast<uint64_t>(date % 1000000) * 100000 + s.index * 10 + number);
    // With three sources and numbers 0 to 2, a symbol has one story from each source every day.
    h.source = kSources[(s.index + number) % std::size(kSources)];
    h.symbol = s.symbol;
    h.day = day;
    // Spreads stories from 08:00 to 16:59. Index 42, number 1: 1554 + 211 = 1765, modulo 540 is
    // 145, so minute 625, which is 10:25.
    h.minute = 8 * 60 + static_cast<int>((s.index * 37 + number * 211) % 540);
    char text[256];
    // The chosen form is the format string itself, so each form must hold exactly one %s and no
    // other conversion. A long name is cut to fit the buffer.
    std::snprintf(text, sizeof text, kHeadlineForms[(s.index + number * 7 + date) % std::size(kHeadlineForms)],
                  s.name.c_str());
    h.text = text;
    return h;
}

// Stories appear at their time: none later than the market clock.
bool Published(const sHeadline& h, SimTime now)
{
    return h.day < DayOf(now) || (h.day == DayOf(now) && h.minute <= MinuteOfDay(now));
}

std::string Timestamp(int64_t day, int minute)
{
    char buf[32];
    // Minute 625 of 2024-03-15 becomes 20240315102500; the seconds are fixed at 00.
    std::snprintf(buf, sizeof buf, "%d%02d%02d00", DateNumber(day), minute / 60, minute % 60);
    return buf;
}

constexpr const char* kPremiumSource = "PRM";
constexpr int kPremiumMinute = 8 * 60;

// A premium story id: "99", then 14 digits; a reader puts the two-digit
// character codes of a premium symbol into them (from the third character).
std::string PremiumId(int64_t day)
{
    char id[32];
    // 2024-03-15 gives 9900000000240315: eight zeros leave room for four character codes before
    // the date is overwritten.
    std::snprintf(id, sizeof id, "9900000000%06d", DateNumber(day) % 1000000);
    return id;
}

// True for a premium id; symbol is what its digit pairs spell up to the
// first pair that is no character code (empty: none was put in).
bool IsPremiumId(const std::string& id, std::string& symbol)
{
    if (id.size() != 16 || id.rfind("99", 0) != 0 ||
        id.find_first_not_of("0123456789") != std::string::npos) {
        return false;
    }
    symbol.clear();
    // Seven pairs follow the "99". In 9965666700240315 the pairs 65, 66, 67 spell ABC and 00 ends
    // the symbol. An id with no symbol put in has 00 as its first pair and gives an empty one.
    for (size_t i = 2; i + 1 < id.size(); i += 2) {
        const int code = (id[i] - '0') * 10 + (id[i + 1] - '0');
        // Control codes end the symbol, and so do the comma and the markup characters.
        if (code < 32 || code == ',' || code == '<' || code == '>' || code == '&') {
            break;
        }
        symbol += static_cast<char>(code);
    }
    return true;
}

} // namespace

CNewsServer::CNewsServer(CSimEventLoop& loop, const CSymbolUniverse& universe, const CSimClock& clock)
    : CSimServer(loop, "NEWS"), universe_(universe), clock_(clock)
{
}

void CNewsServer::OnLine(CSimConnection& conn, const std::string& line)
{
    conn.Send(Answer(line));
    conn.CloseAfterFlush();
}

std::string CNewsServer::LoggedText(const std::string& line) const
{
    // The login string in front of the options is not written to the log.
    const size_t login = LoginLength(line);
    if (login > 0) {
        return "****" + line.substr(login);
    }
    // With no login prefix, a login text may still stand right before the first option. The first
    // piece is searched as ParseCommand does it, and what precedes the option is masked: "abc-t
    // TWN|" is logged as "****-t TWN|".
    const size_t bar = line.find('|');
    const std::string first = line.substr(0, bar);
    for (size_t i = 0; i + 1 < first.size(); ++i) {
        if (first[i] == '-' && std::string(kOptionLetters).find(first[i + 1]) != std::string::npos &&
            (i + 2 == first.size() || first[i + 2] == ' ')) {
            return (i > 0 ? "****" : "") + line.substr(i);
        }
    }
    // No option was recognized, so the line could be all login text and none of it is logged.
    return "****";
}

size_t CNewsServer::LoginLength(const std::string& command)
{
    // "-L a,b|-c|" gives 7, the offset of "-c". A prefix with no bar after it counts as no login
    // and gives 0.
    if (command.rfind(kLoginPrefix, 0) != 0) {
        return 0;
    }
    const size_t bar = command.find('|');
    return bar == std::string::npos ? 0 : bar + 1;
}

bool CNewsServer::ParseCommand(const std::string& command, std::map<char, std::string>& options)
{
    std::string text = command.substr(LoginLength(command));
    while (!text.empty() && (text.back() == '\n' || text.back() == '\r')) {
        text.pop_back();
    }
    // The closing bar is required here, so the search for a bar in the loop below finds one for
    // every piece.
    if (text.empty() || text.back() != '|') {
        return false;
    }
    size_t start = 0;
    bool first = true;
    while (start < text.size()) {
        const size_t bar = text.find('|', start);
        std::string piece = text.substr(start, bar - start);
        start = bar + 1;
        size_t at = std::string::npos;
        // In the first piece the option may follow a login text, so every position is tried; in
        // later pieces only position 0 is.
        for (size_t i = 0; i + 1 < piece.size(); ++i) {
            if (piece[i] == '-' && std::string(kOptionLetters).find(piece[i + 1]) != std::string::npos &&
                (i + 2 == piece.size() || piece[i + 2] == ' ')) {
                at = i;
                break;
            }
            if (!first) {
                break; // later options start at once
            }
        }
        if (at == std::string::npos) {
            return false;
        }
        const char letter = piece[at + 1];
        // Skips dash, letter and space: "-t TWN" gives TWN, while "-c" is too short and gives an
        // empty value. A letter given twice keeps its last value.
        options[letter] = at + 3 <= piece.size() ? piece.substr(std::min(at + 3, piece.size())) : std::string();
        first = false;
    }
    return !options.empty();
}

bool CNewsServer::Document(const std::string& command, std::string& xml, std::string& error) const
{
    std::map<char, std::string> o;
    if (!ParseCommand(command, o)) {
        error = "Unknown command";
        return false;
    }
    // The order of these tests decides when options are mixed: c wins over n, n over e, and a
    // command with none of them asks for headlines. Other options beside the winner are ignored or
    // used as its filters.
    if (o.count('c')) {
        xml = ConfigDocument();
        return true;
    }
    if (o.count('n')) {
        const std::string& id = o['n'];
        if (id.empty()) {
            error = "Missing story id";
            return false;
        }
        // The address is only checked for an @; the answer is the same story document as without
        // it.
        if (o.count('x') && o['x'].find('@') == std::string::npos) {
            error = "Bad e-mail address";
            return false;
        }
        xml = StoryDocument(id);
        return true;
    }
    if (o.count('e')) {
        return CountsDocument(o, xml, error);
    }
    return HeadlinesDocument(o, xml, error);
}

std::string CNewsServer::ConfigDocument() const
{
    // "All Zuvu" comes first and holds every major type: the news program
    // lists all news and offers every source in its filter editor from it.
    const std::string twn =
        "<major_type type=\"TWN\" name=\"Tidewell Newswire\" auth_code=\"1\" icon_id=\"1\">\n"
        "<minor_type type=\"TWN.E\" name=\"Earnings\" auth_code=\"1\" icon_id=\"2\"/>\n"
        "<minor_type type=\"TWN.M\" name=\"Markets\" auth_code=\"1\" icon_id=\"3\"/>\n"
        "</major_type>\n";
    const std::string hbw = "<major_type type=\"HBW\" name=\"Harbor Business Wire\" auth_code=\"2\" icon_id=\"4\"/>\n";
    const std::string prx =
        "<major_type type=\"PRX\" name=\"Press Release Exchange\" auth_code=\"3\" icon_id=\"5\"/>\n";
    const std::string prm = std::string("<major_type type=\"") + kPremiumSource +
                            "\" name=\"Premium Research\" auth_code=\"4\" icon_id=\"6\"/>\n";
    // A major type may stand in several categories. Its code must equal the source that headlines
    // carry, since the -t filter compares whole codes.
    return "<news_config>\n"
           "<category name=\"All Zuvu\">\n" + twn + hbw + prx + prm + "</category>\n"
           "<category name=\"Newswires\">\n" + twn + hbw + "</category>\n"
           "<category name=\"Press Releases\">\n" + prx + "</category>\n"
           "<category name=\"Premium\">\n" + prm + "</category>\n"
           "</news_config>\n";
}

bool CNewsServer::HeadlinesDocument(const std::map<char, std::string>& o, std::string& xml,
                                    std::string& error) const
{
    // An option left out reads like an empty one, so no -d means today and no -t means all
    // sources.
    auto get = [&](char c) { auto it = o.find(c); return it != o.end() ? it->second : std::string(); };
    std::vector<int64_t> days;
    if (!ReadDays(get('d'), DayOf(clock_.Now()), days)) {
        error = "Bad date";
        return false;
    }
    int limit = kDefaultHeadlines;
    // Presence matters here: without -m the default applies, but an empty or non-numeric value
    // reads as 0 and lists nothing. A value of 5000 is cut to 1000.
    if (o.count('m')) {
        limit = std::clamp(std::atoi(get('m').c_str()), 0, kMaxHeadlines);
    }
    const auto types = SplitList(get('t'));
    const auto symbolList = SplitList(get('s'));
    std::vector<const sSimSymbol*> symbols;
    // No -s means all equities. Names that are unknown or not equities are skipped, so a list of
    // only such names gives an empty document and not an error.
    if (symbolList.empty()) {
        for (const auto& s : universe_.Symbols()) {
            if (s.kind == eSecurityKind::Equity) {
                symbols.push_back(&s);
            }
        }
    } else {
        for (const auto& name : symbolList) {
            const sSimSymbol* s = universe_.Find(name);
            if (s != nullptr && s->kind == eSecurityKind::Equity) {
                symbols.push_back(s);
            }
        }
    }
    xml = "<headlines>\n";
    int sent = 0;
    for (int64_t day : days) {
        std::vector<sHeadline> list;
        for (const auto* s : symbols) {
            for (int n = 0; n < kStoriesPerDay; ++n) {
                sHeadline h = MakeHeadline(*s, day, n);
                if (!Published(h, clock_.Now())) {
                    continue;
                }
                if (types.empty() || std::find(types.begin(), types.end(), h.source) != types.end()) {
                    list.push_back(std::move(h));
                }
            }
        }
        // Latest first within the day. The stable sort keeps symbol and story order for equal
        // minutes, so the same request lists them alike each time.
        std::stable_sort(list.begin(), list.end(),
                         [](const sHeadline& a, const sHeadline& b) { return a.minute > b.minute; });
        // One premium report a day, for no symbol in particular, leads the
        // day's list: its story is read with a premium symbol put into the id.
        const bool premiumAsked =
            types.empty() || std::find(types.begin(), types.end(), kPremiumSource) != types.end();
        if (symbolList.empty() && premiumAsked) {
            sHeadline h;
            h.id = PremiumId(day);
            h.source = kPremiumSource;
            h.day = day;
            h.minute = kPremiumMinute;
            h.text = "Premium research: sector outlook & <ratings> for the week";
            // Inserted after the sort, so it stays in front although 08:00 is the earliest minute.
            // Before 08:00 today's report is left out.
            if (Published(h, clock_.Now())) {
                list.insert(list.begin(), std::move(h));
            }
        }
        for (const auto& h : list) {
            // The limit runs over all days together and counts premium reports too, so the newest
            // days use it up first.
            if (sent >= limit) {
                break;
            }
            const std::string symbolField = h.symbol.empty() ? std::string() : ":" + h.symbol + ":";
            xml += "<headline><id>" + h.id + "</id><source>" + h.source + "</source><symbols>" + symbolField +
                   "</symbols><timestamp>" + Timestamp(h.day, h.minute) + "</timestamp><text>" +
                   EscapeMarkup(h.text, true) + "</text></headline>\n";
            ++sent;
        }
    }
    xml += "</headlines>\n";
    return true;
}

std::string CNewsServer::StoryDocument(const std::string& id) const
{
    std::string text;
    char* end = nullptr;
    const unsigned long long value = std::strtoull(id.c_str(), &end, 10);
    const sSimSymbol* symbol = nullptr;
    int64_t day = 0;
    int number = 0;
    // Takes a headline id apart: 24031500421 leaves 421, so index 42 and number 1, and 20000000 +
    // 240315 restores the date. Text behind the digits, or a value with no date part, leaves
    // symbol null.
    if (*end == '\0' && value >= 100000) {
        const uint64_t rest = value % 100000;
        const size_t index = rest / 10;
        number = static_cast<int>(rest % 10);
        const auto& all = universe_.Symbols();
        // The index is checked before it is used. The lookup relies on a symbol's index being its
        // position in Symbols().
        if (index < all.size() && all[index].kind == eSecurityKind::Equity && number < kStoriesPerDay &&
            DaysFromDateNumber(static_cast<int>(20000000 + value / 100000), day)) {
            symbol = &all[index];
        }
    }
    std::string premiumSymbol;
    // Premium ids are all digits too, so they are tested before the decoded headline. Live stories
    // come next, and an id that fits none gets the generic text.
    if (IsPremiumId(id, premiumSymbol)) {
        text = premiumSymbol.empty()
                   ? "Premium research\nThis report is read with a premium symbol."
                   : "Premium research for " + premiumSymbol + "\nOutlook & ratings for " + premiumSymbol +
                         " <updated weekly>.\nThe full report: http://research.example.com/" + premiumSymbol +
                         " or www.example.com for more.";
    } else if (const CLiveNews::sStory* live = liveNews_ != nullptr ? liveNews_->Find(id) : nullptr) {
        text = live->headline + "\n" + live->company + " (" + live->symbol +
               ") was in the news today.\nMore details will follow as they become available.";
    } else if (symbol != nullptr) {
        // Made anew from the decoded parts, so the story opens with the same text as its headline.
        const sHeadline h = MakeHeadline(*symbol, day, number);
        const std::string date = std::to_string(DateNumber(day));
        text = h.text + "\n" + symbol->name + " (" + symbol->symbol + ") was in the news on " + date +
               ".\nMore details will follow as they become available.\nQ&A: guidance <raised> & costs > plan."
               "\nRead more at http://news.example.com/" + symbol->symbol + "/" + date +
               ". The company site www.example.com has more.";
    } else {
        text = "Story " + id + "\nNo further text is available for this story.";
    }
    // The texts above hold raw & < > and are escaped once, here; escaping them earlier too would
    // show entities to the reader.
    return "<stories>\n<story><id>" + EscapeMarkup(id, true) + "</id><story_text>" + EscapeMarkup(text, true) +
           "</story_text></story>\n</stories>\n";
}

bool CNewsServer::CountsDocument(const std::map<char, std::string>& o, std::string& xml, std::string& error) const
{
    auto get = [&](char c) { auto it = o.find(c); return it != o.end() ? it->second : std::string(); };
    std::vector<int64_t> days;
    if (!ReadDays(get('d'), DayOf(clock_.Now()), days)) {
        error = "Bad date";
        return false;
    }
    const auto types = SplitList(get('t'));
    xml = "<story_counts>\n";
    // Each name asked for gets an entry in the order given; an unknown symbol or one that is no
    // equity counts 0.
    for (const auto& name : SplitList(get('e'))) {
        int count = 0;
        const sSimSymbol* s = universe_.Find(name);
        if (s != nullptr && s->kind == eSecurityKind::Equity) {
            for (int64_t day : days) {
                for (int n = 0; n < kStoriesPerDay; ++n) {
                    const sHeadline h = MakeHeadline(*s, day, n);
                    // Adds 1 or 0. Two past days give 6 for a symbol, or 2 when -t names one of
                    // the three newswire sources.
                    count += Published(h, clock_.Now()) &&
                             (types.empty() || std::find(types.begin(), types.end(), h.source) != types.end());
                }
            }
        }
        xml += "<symbol Name=\"" + EscapeMarkup(name, true) + "\" StoryCount=\"" + std::to_string(count) + "\"/>\n";
    }
    xml += "</story_counts>\n";
    return true;
}

std::string CNewsServer::Blocks(const std::string& text, unsigned char type)
{
    std::string out;
    size_t pos = 0;
    // The do loop sends one block even for empty text. A text of 70000 bytes makes blocks of
    // 32768, 32768 and 4464, each a complete zlib stream of its own.
    do {
        const size_t take = std::min(kBlockText, text.size() - pos);
        // compress needs room for the worst case and writes the real length back into size, to
        // which the buffer is then cut.
        uLongf size = compressBound(static_cast<uLong>(take));
        std::string packed(size, '\0');
        compress(reinterpret_cast<Bytef*>(packed.data()), &size, reinterpret_cast<const Bytef*>(text.data() + pos),
                 static_cast<uLong>(take));
        packed.resize(size);
        // The length counts the type and compression bytes but not itself: 300 packed bytes give
        // 302, sent as 2E 01. It must fit 16 bits, which limits how far kBlockText can grow.
        const size_t n = packed.size() + 2;
        out += static_cast<char>(n & 0xFF);
        out += static_cast<char>((n >> 8) & 0xFF);
        out += static_cast<char>(type);
        out += static_cast<char>(1);
        out += packed;
        pos += take;
    } while (pos < text.size());
    return out;
}

std::string CNewsServer::Answer(const std::string& command) const
{
    std::string xml;
    std::string error;
    if (!Document(command, xml, error)) {
        return Blocks(error, 0x16);
    }
    return Blocks(xml);
}

} // namespace tw::vsim
