// Level1Requests: the request grammar of the Level1 port. ReadLevel1Request
// reads one request line of a client (without its line end) and calls the
// handler of ILevel1Requests it names, with the line's argument; the
// handlers answer. A line that names no request calls nothing and reads as
// false. Two requests whose answer is the grammar's own (the key check and
// the echo) are answered through SendLine.
//
// The helpers below it turn the arguments of the field selection and log
// level requests into what a handler needs, without sending anything.
//
// The functions keep no state; the target must stay alive during a call.
#pragma once

#include "twconnect_exe/core/FieldTables.h"

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace tw {

class CLogMux;

// What a Level1 client does for the requests of the grammar.
class ILevel1Requests {
public:
    // One-letter requests: 'w', 't', 'r', 'f' and 'T' (rest: what follows the letter).
    virtual void Watch(std::string_view symbol) = 0;
    virtual void WatchTradesOnly(std::string_view symbol) = 0;
    virtual void Unwatch(std::string_view symbol) = 0;
    virtual void RefreshSymbol(std::string_view symbol) = 0;
    virtual void SendTime(std::string_view rest) = 0;
    // An "S,..." line (the whole line); ReadLevel1SystemCommand reads the
    // current grammar's. False when it names no command.
    virtual bool ProcessSystemCommand(std::string_view line) = 0;

    // The system commands.
    virtual void SetProtocol(std::string_view version) = 0;
    virtual void SetZuvu(bool on) = 0;
    virtual void SetTimestamps(bool on) = 0;
    virtual void WatchRegional(std::string_view symbol) = 0;
    virtual void UnwatchRegional(std::string_view symbol) = 0;
    virtual void RequestDisconnect() = 0;
    virtual void RequestConnect() = 0;
    virtual void SendStats() = 0;
    virtual void SendCurrentUpdateFieldNames() = 0;
    virtual void SendAllUpdateFieldNames() = 0;
    virtual void SendFundamentalFieldNames() = 0;
    virtual void SelectUpdateFields(std::string_view list) = 0;
    virtual void SendWatches() = 0;
    virtual void UnwatchAll() = 0;
    // The whole "S,SET LOG LEVELS,..." line.
    virtual void SetLogLevels(std::string_view line) = 0;
    virtual void SetClientName(std::string_view name) = 0;
    // Queues one line of text (the line end is the client's).
    virtual void SendLine(std::string_view text) = 0;

protected:
    ~ILevel1Requests() = default;
};

// The one-letter requests; an "S," line goes to target.ProcessSystemCommand.
bool ReadLevel1Request(ILevel1Requests& target, std::string_view line);
// The system commands of the current grammar.
bool ReadLevel1SystemCommand(ILevel1Requests& target, std::string_view line);

// The fields a "S,SELECT UPDATE FIELDS" list names (comma separated, blanks
// around a name ignored, a name given again or "Symbol" skipped), looked up
// in table.
struct sFieldSelectionRequest {
    bool valid = false;
    std::string unknownName;          // the first name table does not know (when not valid)
    std::vector<uint16_t> ids;        // in the list's order
    std::string selectedNames;        // "Symbol," and the names, comma separated
    std::string codes;                // the fields' codes joined by '-'
};
sFieldSelectionRequest ReadFieldSelection(std::string_view list, const CFieldTable& table);

// Applies a "S,SET LOG LEVELS" line to the process's log categories
// (",Off" anywhere turns every category off), logging each change to log.
// errorLines: an "E," line for each unknown level name; answer: the
// "S,CURRENT LOG LEVELS" line.
struct sLogLevelsAnswer {
    std::vector<std::string> errorLines;
    std::string answer;
};
sLogLevelsAnswer ApplyLogLevels(std::string_view line, CLogMux& log);

} // namespace tw
