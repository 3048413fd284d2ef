// The pages keep their reports with "\r\n" line ends (the texts the
// procedures write); a text box shows them with plain newlines.
#pragma once

#include <QString>

#include <string_view>

namespace tw::diagnostics {

inline QString ShownReportText(std::string_view text)
{
    QString shown = QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
    shown.remove(QLatin1Char('\r'));
    return shown;
}

} // namespace tw::diagnostics
