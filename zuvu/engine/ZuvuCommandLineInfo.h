// CZuvuCommandLineInfo: the news program's command line. Besides the
// display programs' options (symbol, placement, type, interval) it takes
// "name" and "keyword", each with the next plain parameter as its value.
// A flag that comes while "name" still waits is tested against "keyword"
// and leaves "name" waiting, so the next plain parameter is the name.
#pragma once

#include "client_framework/KorvexCommandLineInfo.h"

#include <string>
#include <string_view>
#include <vector>

namespace tw::zuvu {

class CZuvuCommandLineInfo : public CKorvexCommandLineInfo {
public:
    // Every argument (without the program path) in order.
    void ParseCommandLine(const std::vector<std::string>& args);
    void ParseParam(std::string_view param, bool option, bool last);

    std::string Name;
    bool ExpectName = false;
    std::string Keyword;
    bool ExpectKeyword = false;
};

} // namespace tw::zuvu
