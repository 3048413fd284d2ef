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
#include <string_view>
#include <utility>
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

// Where the font has them, text shaping prints "ff", "fi", "fl", "ffi",
// "ffl" and "st" as one ligature glyph, and pdftotext reads the ligature's
// own code point (U+FB00 to U+FB06): spelled out, a word reads as printed.
inline std::string WithoutLigatures(std::string text)
{
    static const std::pair<std::string_view, std::string_view> kLigatures[] = {
        {"\xEF\xAC\x80", "ff"}, {"\xEF\xAC\x81", "fi"},  {"\xEF\xAC\x82", "fl"}, {"\xEF\xAC\x83", "ffi"},
        {"\xEF\xAC\x84", "ffl"}, {"\xEF\xAC\x85", "st"}, {"\xEF\xAC\x86", "st"}};
    for (const auto& [ligature, letters] : kLigatures) {
        for (size_t at = text.find(ligature); at != std::string::npos; at = text.find(ligature, at + letters.size())) {
            text.replace(at, ligature.size(), letters);
        }
    }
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
                         detail::WithoutLigatures((*it)[5].str())});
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
