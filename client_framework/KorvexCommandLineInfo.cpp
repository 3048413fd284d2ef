/*
 * Reads the arguments as a small state machine. ParseCommandLine decides for each argument whether
 * it is an option and hands it to ParseParam, which sets a flag or stores a value. The waiting
 * flags live in the object, not in the loop, so the state carries over from one ParseParam call to
 * the next.
 */
#include "client_framework/KorvexCommandLineInfo.h"

#include "common/TextUtil.h"

#include <strings.h>

namespace tw {

namespace {

bool Is(std::string_view param, const char* name)
{
    // The lengths are compared first, as a string_view need not end in a null; "topmost" and "to"
    // therefore both fail against "top".
    return param.size() == std::char_traits<char>::length(name) &&
           ::strncasecmp(param.data(), name, param.size()) == 0;
}

std::string Upper(std::string_view text)
{
    std::string out(text);
    for (char& c : out) {
        if (c >= 'a' && c <= 'z') {
            c = static_cast<char>(c - 'a' + 'A');
        }
    }
    return out;
}

// The options the programs know.
bool IsOptionName(std::string_view param)
{
    // A name that ParseParam handles but this list lacks would work after "-", yet "/name" would
    // be taken as a file name.
    for (const char* name : {"symbol", "top", "bottom", "left", "right", "max", "min", "type", "interval"}) {
        if (Is(param, name)) {
            return true;
        }
    }
    return false;
}

} // namespace

void CKorvexCommandLineInfo::ParseCommandLine(const std::vector<std::string>& args)
{
    for (size_t i = 0; i < args.size(); ++i) {
        std::string_view param = args[i];
        // An absolute path begins with "/" too: "/" marks an option only
        // when an option's name follows.
        const bool option =
            !param.empty() && (param[0] == '-' || (param[0] == '/' && IsOptionName(param.substr(1))));
        if (option) {
            param.remove_prefix(1);
        }
        ParseParam(param, option, i + 1 == args.size());
    }
}

void CKorvexCommandLineInfo::ParseParam(std::string_view param, bool option, bool)
{
    if (option) {
        if (Is(param, "symbol")) {
            m_expectSymbol = true;
        } else if (Is(param, "top")) {
            m_expectTop = true;
        } else if (Is(param, "bottom")) {
            m_expectBottom = true;
        } else if (Is(param, "left")) {
            m_expectLeft = true;
        } else if (Is(param, "right")) {
            m_expectRight = true;
        } else if (Is(param, "max")) {
            // "-max -min" sets m_maximize, then computes m_minimize as !true, so the second option
            // changes nothing.
            m_maximize = !m_minimize;
        } else if (Is(param, "min")) {
            m_minimize = !m_maximize;
        } else if (Is(param, "type")) {
            m_expectType = true;
        } else if (Is(param, "interval")) {
            m_expectInterval = true;
        }
        return;
    }
    // With "-left -top 5 7" both flags wait: 5 goes to m_top and 7 to m_left.
    if (m_expectSymbol) {
        m_symbol = Upper(param);
        m_expectSymbol = false;
    } else if (m_expectTop) {
        m_top = AtoiText(param);
        m_expectTop = false;
    } else if (m_expectBottom) {
        m_bottom = AtoiText(param);
        m_expectBottom = false;
    } else if (m_expectLeft) {
        m_left = AtoiText(param);
        m_expectLeft = false;
    } else if (m_expectRight) {
        m_right = AtoiText(param);
        m_expectRight = false;
    } else if (m_expectType) {
        m_type = std::string(param);
        m_expectType = false;
    } else if (m_expectInterval) {
        m_interval = std::string(param);
        m_expectInterval = false;
    } else {
        m_fileName = std::string(param);
    }
}

// The file name, max and min, and the waiting flags stay. Four zero edges make HasRectangle false.
void CKorvexCommandLineInfo::ClearOneShotValues()
{
    m_symbol.clear();
    m_type.clear();
    m_interval.clear();
    m_left = m_top = m_right = m_bottom = 0;
}

} // namespace tw
