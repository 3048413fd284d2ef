// Reading printed PDF files in tests: the number of pages of a PDF file's
// text, as a printing test counts them (each page object, "/Type /Page",
// not the "/Type /Pages" tree); the words of a page with their boxes in
// points (poppler's pdftotext), and a page rendered to PNG (pdftoppm) to
// look at.
#pragma once

#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <regex>
#include <string>
#include <vector>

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

namespace detail {

// Runs a program (no shell) and returns what it wrote on its output.
inline std::string RunForOutput(const std::vector<std::string>& args)
{
    int out[2];
    if (::pipe(out) != 0) {
        return {};
    }
    const pid_t pid = ::fork();
    if (pid == 0) {
        ::dup2(out[1], 1);
        ::close(out[0]);
        ::close(out[1]);
        std::vector<char*> argv;
        for (const std::string& arg : args) {
            argv.push_back(const_cast<char*>(arg.c_str()));
        }
        argv.push_back(nullptr);
        ::execvp(argv[0], argv.data());
        ::_exit(127);
    }
    ::close(out[1]);
    std::string text;
    char buffer[4096];
    for (ssize_t n; (n = ::read(out[0], buffer, sizeof buffer)) > 0;) {
        text.append(buffer, static_cast<size_t>(n));
    }
    ::close(out[0]);
    int status = 0;
    ::waitpid(pid, &status, 0);
    return text;
}

} // namespace detail

struct sPdfWord {
    double xMin, yMin, xMax, yMax; // points, from the page's top left
    std::string text;
};

inline std::vector<sPdfWord> PdfPageWords(const std::string& path, int page)
{
    const std::string html = detail::RunForOutput(
        {"pdftotext", "-bbox", "-f", std::to_string(page), "-l", std::to_string(page), path, "-"});
    static const std::regex word(
        R"re(<word xMin="([0-9.]+)" yMin="([0-9.]+)" xMax="([0-9.]+)" yMax="([0-9.]+)">([^<]*)</word>)re");
    std::vector<sPdfWord> words;
    for (std::sregex_iterator it(html.begin(), html.end(), word), end; it != end; ++it) {
        words.push_back({std::stod((*it)[1]), std::stod((*it)[2]), std::stod((*it)[3]), std::stod((*it)[4]),
                         (*it)[5].str()});
    }
    return words;
}

// pngBase gets ".png" appended by pdftoppm.
inline void RenderPdfPage(const std::string& path, int page, const std::string& pngBase)
{
    detail::RunForOutput({"pdftoppm", "-png", "-r", "60", "-f", std::to_string(page), "-l", std::to_string(page),
                          "-singlefile", path, pngBase});
}

} // namespace twtest
