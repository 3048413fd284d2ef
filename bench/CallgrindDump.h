// Reading back what callgrind counted: the total a dump file states.
#pragma once

#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <optional>
#include <map>
#include <string>
#include <string_view>
#include <vector>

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

// The calls a callgrind dump file counts into the functions whose names
// contain any of the given texts, summed over every caller (the "calls="
// line after each "cfn=" line); 0 when the file cannot be read. Names are
// read in the file's compressed form as well: "(id) name" the first time,
// "(id)" after.
inline uint64_t CallgrindCallsInto(const std::string& path, const std::vector<std::string>& names)
{
    std::ifstream in(path);
    std::map<std::string, bool, std::less<>> matchById; // by "(id)"
    const auto matches = [&](std::string_view spec) {
        const size_t close = spec.rfind(')', spec.find(' '));
        if (spec.starts_with('(') && close != std::string_view::npos) {
            const std::string_view id = spec.substr(0, close + 1);
            if (close + 1 < spec.size()) {
                const std::string_view name = spec.substr(close + 1);
                bool any = false;
                for (const std::string& wanted : names) {
                    any = any || name.find(wanted) != std::string_view::npos;
                }
                matchById[std::string(id)] = any;
            }
            const auto known = matchById.find(id);
            return known != matchById.end() && known->second;
        }
        for (const std::string& wanted : names) {
            if (spec.find(wanted) != std::string_view::npos) {
                return true;
            }
        }
        return false;
    };
    uint64_t calls = 0;
    bool counting = false; // the last "cfn=" named a wanted function
    for (std::string line; std::getline(in, line);) {
        const std::string_view text(line);
        if (text.starts_with("fn=")) {
            matches(text.substr(3)); // learns the id
        } else if (text.starts_with("cfn=")) {
            counting = matches(text.substr(4));
        } else if (text.starts_with("calls=")) {
            if (counting) {
                calls += std::strtoull(line.c_str() + 6, nullptr, 10);
            }
            counting = false;
        }
    }
    return calls;
}

} // namespace twbench
