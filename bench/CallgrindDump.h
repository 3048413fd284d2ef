// Reading back what callgrind counted: the total a dump file states.
#pragma once

#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <optional>
#include <string>

namespace twbench {

// The instructions a callgrind dump file counts (its "totals:" or
// "summary:" line); nothing when the file cannot be read or states none.
inline std::optional<uint64_t> CallgrindDumpTotal(const std::string& path)
{
    std::ifstream in(path);
    for (std::string line; std::getline(in, line);) {
        if (line.rfind("totals:", 0) == 0 || line.rfind("summary:", 0) == 0) {
            return std::strtoull(line.c_str() + line.find(':') + 1, nullptr, 10);
        }
    }
    return std::nullopt;
}

} // namespace twbench
