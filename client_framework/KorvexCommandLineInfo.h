// CKorvexCommandLineInfo: a display program's command line. Options begin
// with "-" or "/" ("/" only before an option's name, so an absolute path is
// a parameter) and are matched without regard to case: "symbol", "top",
// "bottom", "left", "right", "type" and "interval" take the next parameter
// as their value; "max" and "min" set a flag (whichever comes first wins).
// A value goes to the first option still waiting for one in the fixed order
// symbol, top, bottom, left, right, type, interval, whatever order the
// options were given in. A parameter that is no option's value becomes the
// file name. Numbers are read as atoi does (no digits: 0).
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace tw {

class CKorvexCommandLineInfo {
public:
    // Parses every argument (without the program path) in order.
    void ParseCommandLine(const std::vector<std::string>& args);
    // One parameter: option is true when it began with "-" or "/" (which
    // param no longer carries).
    void ParseParam(std::string_view param, bool option, bool last);

    // The placement rectangle is empty when right <= left or bottom <= top.
    bool HasRectangle() const { return m_right > m_left && m_bottom > m_top; }
    // Empties symbol, type, interval and the rectangle, once they are used.
    void ClearOneShotValues();

    std::string m_symbol;
    bool m_expectSymbol = false;
    bool m_expectTop = false;
    bool m_expectBottom = false;
    bool m_expectLeft = false;
    bool m_expectRight = false;
    int m_left = 0;
    int m_top = 0;
    int m_right = 0;
    int m_bottom = 0;
    bool m_maximize = false;
    bool m_minimize = false;
    bool m_expectType = false;
    std::string m_type;
    bool m_expectInterval = false;
    std::string m_interval;
    // What the base parsing keeps: the last parameter that was no option.
    std::string m_fileName;
};

} // namespace tw
