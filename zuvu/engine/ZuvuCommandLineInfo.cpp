#include "zuvu/engine/ZuvuCommandLineInfo.h"

#include <strings.h>

namespace tw::zuvu {

namespace {

bool Is(std::string_view param, const char* name)
{
    return param.size() == std::char_traits<char>::length(name) &&
           ::strncasecmp(param.data(), name, param.size()) == 0;
}

} // namespace

void CZuvuCommandLineInfo::ParseCommandLine(const std::vector<std::string>& args)
{
    for (size_t i = 0; i < args.size(); ++i) {
        std::string_view param = args[i];
        // "/" marks an option only before one of this program's own names
        // (the base's other names too), so an absolute path stays a parameter.
        bool option = !param.empty() && param[0] == '-';
        if (!option && !param.empty() && param[0] == '/') {
            const std::string_view name = param.substr(1);
            for (const char* known :
                 {"symbol", "top", "bottom", "left", "right", "max", "min", "type", "interval", "name", "keyword"}) {
                option = option || Is(name, known);
            }
        }
        if (option) {
            param.remove_prefix(1);
        }
        ParseParam(param, option, i + 1 == args.size());
    }
}

void CZuvuCommandLineInfo::ParseParam(std::string_view param, bool option, bool last)
{
    if (option && Is(param, "name")) {
        ExpectName = true;
    } else if (ExpectName && !option) {
        Name = std::string(param);
        ExpectName = false;
    } else if (option && Is(param, "keyword")) {
        ExpectKeyword = true;
    } else if (ExpectKeyword && !option) {
        Keyword = std::string(param);
        ExpectKeyword = false;
    }
    // The base sees every parameter. A value of "name" or "keyword" is
    // consumed here, so it must not become the base's file name.
    CKorvexCommandLineInfo::ParseParam(param, option, last);
}

} // namespace tw::zuvu
