// Level1Requests: reading the Level1 port's request lines.
#include "twconnect_exe/client_services/Level1Requests.h"

#include "common/EchoText.h"
#include "common/LogMux.h"
#include "common/TextUtil.h"

#include <fmt/format.h>

#include <array>
#include <functional>
#include <set>

namespace tw {

namespace {


} // namespace

// True means the letter was recognized, not that the request succeeded: the handlers for symbols
// and time report nothing back here. Letters are case-sensitive, so "tIBM" watches trades while
// "T" asks for the time.
bool ReadLevel1Request(ILevel1Requests& target, std::string_view line)
{
    if (line.empty()) {
        return false;
    }
    const std::string_view rest = line.substr(1);
    switch (line[0]) {
    case 'w':
        target.Watch(rest);
        return true;
    case 't':
        target.WatchTradesOnly(rest);
        return true;
    case 'r':
        target.Unwatch(rest);
        return true;
    case 'f':
        target.RefreshSymbol(rest);
        return true;
    case 'T':
        target.SendTime(rest);
        return true;
    case 'S':
        // The whole line is passed, not rest, because ReadLevel1SystemCommand compares from the
        // leading "S,".
        return target.ProcessSystemCommand(line);
    default:
        return false;
    }
}

// The tests run from top to bottom and the first match wins. Commands without arguments must match
// exactly, so a trailing blank makes them unknown and the result false.
bool ReadLevel1SystemCommand(ILevel1Requests& target, std::string_view line)
{
    if (line.starts_with("S,SET PROTOCOL")) {
        // The prefix has 14 characters and the separator is the 15th: "S,SET PROTOCOL,6.2" gives
        // "6.2". Without an argument the target gets an empty text, not a refusal.
        target.SetProtocol(line.size() > 15 ? line.substr(15) : std::string_view());
    } else if (line == "S,NEWSON") {
        target.SetZuvu(true);
    } else if (line == "S,NEWSOFF") {
        target.SetZuvu(false);
    } else if (line == "S,TIMESTAMPSOFF") {
        target.SetTimestamps(false);
    } else if (line == "S,TIMESTAMPSON") {
        target.SetTimestamps(true);
    } else if (line.starts_with("S,REGON") && line.size() > 8) {
        target.WatchRegional(line.substr(8));
    } else if (line.starts_with("S,REGOFF") && line.size() > 9) {
        target.UnwatchRegional(line.substr(9));
    } else if (line.find("S,KEY") != std::string_view::npos) {
        target.SendLine("S,KEYOK");
    } else if (line == "S,DISCONNECT") {
        target.RequestDisconnect();
    } else if (line == "S,CONNECT") {
        target.RequestConnect();
    } else if (line == "S,ECHO") {
        target.SendLine("S,ECHO,Got it");
    } else if (line == "S,REQUEST STATS") {
        target.SendStats();
    } else if (line == "S,REQUEST CURRENT UPDATE FIELDNAMES") {
        target.SendCurrentUpdateFieldNames();
    } else if (line == "S,REQUEST ALL UPDATE FIELDNAMES") {
        target.SendAllUpdateFieldNames();
    } else if (line == "S,REQUEST FUNDAMENTAL FIELDNAMES") {
        target.SendFundamentalFieldNames();
    } else if (line.starts_with("S,SELECT UPDATE FIELDS") && line.size() > 23) {
        target.SelectUpdateFields(line.substr(23));
    } else if (line == "S,REQUEST WATCHES") {
        target.SendWatches();
    } else if (line == "S,UNWATCH ALL") {
        target.UnwatchAll();
    } else if (line.starts_with("S,SET LOG LEVELS")) {
        // ApplyLogLevels counts pieces from the start of the line, so the prefix is left on.
        target.SetLogLevels(line);
    } else if (line.starts_with("S,SET CLIENT NAME")) {
        target.SetClientName(line.size() > 18 ? line.substr(18) : std::string_view());
    } else {
        return false;
    }
    return true;
}

sFieldSelectionRequest ReadFieldSelection(std::string_view list, const CFieldTable& table)
{
    sFieldSelectionRequest request;
    // Seeding the set with these two names makes a request for them a silent skip; Symbol is
    // already at the head of the names.
    std::set<std::string, std::less<>> used{"Message ID", "Symbol"};
    std::string names = "Symbol,";
    std::vector<std::string> pieces;
    SplitString(',', list, pieces, true);
    for (const std::string& raw : pieces) {
        const std::string_view piece = TrimBlanks(raw);
        if (piece.empty() || used.count(piece) != 0) {
            continue;
        }
        used.emplace(piece);
        const FieldLookup found = table.FindName(piece);
        if (!found.found) {
            // The first unknown name ends the reading before valid is set. Fields collected up to
            // then stay in the request, so a caller must look at valid before using ids or codes.
            request.unknownName = std::string(piece);
            return request;
        }
        request.ids.push_back(found.id);
        request.codes += table.CodeOfIndex(found.index);
        request.codes += '-';
        names += piece;
        names += ',';
    }
    request.valid = true;
    // For "Last,Bid,Last", if both are known, the names become "Symbol,Last,Bid" with two ids. An
    // empty list is valid too and gives just "Symbol"; codes may then be empty, hence the test
    // before pop_back.
    request.selectedNames = names.substr(0, names.size() - 1);
    if (!request.codes.empty()) {
        request.codes.pop_back();
    }
    return request;
}

// The names given are the complete new set, not an addition: a category that is on and not named
// is turned off.
sLogLevelsAnswer ApplyLogLevels(std::string_view line, CLogMux& log)
{
    sLogLevelsAnswer result;
    if (line.find(",Off") != std::string_view::npos) {
        // Starts at 1 here and in the loops below, so category 0 is neither changed nor reported.
        for (unsigned c = 1; c < kLogCategoryCount; ++c) {
            LogCategoryMask.set(c, false);
        }
        log.Log(LOG_INFORMATION, LOG_STATUS, "Turning off all LogLevels.");
        result.answer = "S,CURRENT LOG LEVELS,Off";
        return result;
    }
    std::vector<std::string> pieces;
    SplitString(',', line, pieces);
    std::array<bool, kLogCategoryCount> wanted{};
    // Pieces 0 and 1 are "S" and the command itself. A line with no names leaves wanted all false,
    // which turns every category from 1 on off.
    for (size_t i = 2; i < pieces.size(); ++i) {
        bool known = false;
        for (unsigned c = 1; c < kLogCategoryCount; ++c) {
            if (LogCategoryTable[c].name == pieces[i]) {
                wanted[c] = true;
                known = true;
            }
        }
        if (!known) {
            // An unknown name adds an error line but does not stop the request; the valid names
            // beside it still take effect.
            result.errorLines.push_back(fmt::format("E,{} is not a valid logging level.,", EchoText(pieces[i])));
        }
    }
    result.answer = "S,CURRENT LOG LEVELS";
    // Walking the table rather than the request puts the answer in table order and names a
    // category once even if it was asked for twice.
    for (unsigned c = 1; c < kLogCategoryCount; ++c) {
        const bool was = LogCategoryMask.test(c);
        if (wanted[c]) {
            LogCategoryMask.set(c, true);
            if (!was) {
                log.Log(LOG_INFORMATION, LOG_STATUS, "Turning on LogLevel {}.", LogCategoryTable[c].name);
            }
            result.answer += ',';
            result.answer += LogCategoryTable[c].name;
        } else {
            if (was) {
                log.Log(LOG_INFORMATION, LOG_STATUS, "Turning off LogLevel {}.", LogCategoryTable[c].name);
            }
            // Cleared after the message, just as the other branch sets the bit before it, so each
            // change is logged while the category is on.
            LogCategoryMask.set(c, false);
        }
    }
    return result;
}

} // namespace tw
