// The number of pages of a PDF file's text, as a printing test counts
// them: each page object ("/Type /Page", not the "/Type /Pages" tree).
#pragma once

#include <string>

namespace twtest {

inline int CountPdfPages(const std::string& pdf)
{
    int pages = 0;
    for (size_t at = pdf.find("/Type /Page"); at != std::string::npos; at = pdf.find("/Type /Page", at + 1)) {
        if (pdf.compare(at, 12, "/Type /Pages") != 0) {
            ++pages;
        }
    }
    return pages;
}

} // namespace twtest
