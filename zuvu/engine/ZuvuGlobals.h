// Program-wide values of the news program, shared by the document, the
// frame and the views: the command line's name and symbols, the name of the
// "All Zuvu" category once the configuration held it, and the filter the
// filter editor selects first. UI thread only.
#pragma once

#include <string>
#include <vector>

namespace tw::zuvu {

inline constexpr const char* kAllZuvuCategory = "All Zuvu";

struct sZuvuGlobals {
    std::string CommandLineName;
    std::vector<std::string> CommandLineSymbols;
    std::string AllZuvuName;
    std::string SelectedFilterName;
};

sZuvuGlobals& Globals();

} // namespace tw::zuvu
