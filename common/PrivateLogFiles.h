// Log files name the account and the symbols it watches: they are for their
// user alone. A log is written only in a folder of this user that is not a
// link and that others cannot write (so nobody else can plant a link or a
// FIFO under a log's name there), each file made with mode 0600 and opened
// only when it is a regular file of this user. A folder or file refused is
// said in one log line (the process's default logger) and nothing is
// written there.
#pragma once

#include <spdlog/common.h>

#include <string>

namespace tw {

// What a sink's open throws for a file refused (its line is logged already).
class CRefusedLogFile : public spdlog::spdlog_ex {
public:
    using spdlog::spdlog_ex::spdlog_ex;
};

// True when folder may hold logs; else false after one log line.
bool CanHoldLogs(const std::string& folder);

// The hooks a rotating file sink opens its files with: each file is made
// (or checked) as above before the sink opens it, older files of the same
// name left readable by others are narrowed to 0600, and a file refused
// makes the sink's open fail (CRefusedLogFile).
spdlog::file_event_handlers PrivateLogFiles();

} // namespace tw
