// Reading back what callgrind counted: the total a dump file states.
#pragma once

#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <optional>
#include <string>

namespace twbench {

// The instructions a callgrind dump file counts: its "totals:" line, else
// its "summary:" line; nothing when the file cannot be read or states
// neither. The totals come first because a dump taken after counting was
// switched off and on again can state a summary that wrapped below zero
// (the file's own totals are right).
inline std::optional<uint64_t> CallgrindDumpTotal(const std::string& path)
{
    std::ifstream in(path);
    std::optional<uint64_t> summary;
    for (std::string line; std::getline(in, line);) {
        if (line.rfind("totals:", 0) == 0) {
            return std::strtoull(line.c_str() + 7, nullptr, 10);
        }
        if (!summary && line.rfind("summary:", 0) == 0) {
            summary = std::strtoull(line.c_str() + 8, nullptr, 10);
        }
    }
    return summary;
}

} // namespace twbench
