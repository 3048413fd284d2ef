// Checking a printed grid on its PDF page: every cell's text lies whole
// inside its cell. The cells are found from the page itself: it is
// rendered without antialiasing (pdftoppm), and the grey grid lines the
// grid prints are the rows and columns of pixels that carry their colour
// across most of the grid. The words on the page and their boxes come from
// pdftotext; the words between two neighbouring lines must read as the
// cell's text (nothing elided, cut or pushed into the next cell), and no
// word may cross a line.
#pragma once

#include "platform/ui/grid/GridCellSpan.h"
#include "platform/ui/grid/GridCtrl.h"

#include "tests/support/PdfPages.h"

#include <QColor>
#include <QImage>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <sstream>
#include <string>
#include <vector>

namespace twtest {

// Stands for a cell whose place the text of the cell on its left runs
// across (a span).
inline const std::string kCoveredCell = "\x01covered";

// The texts of a grid's cells as a printed page shows them: rows and
// columns that are not hidden, columns in display order; a cell a span
// covers is kCoveredCell.
inline std::vector<std::vector<std::string>> PrintedGridTexts(const tw::CGridCtrl& grid)
{
    std::vector<int> columns;
    for (int position = 0; position < grid.GetColumnCount(); ++position) {
        const int col = grid.GetColumnOrder().empty() ? position : grid.GetColumnOrder()[static_cast<size_t>(position)];
        if (grid.GetColumnWidth(col) > 0) {
            columns.push_back(col);
        }
    }
    std::vector<std::vector<std::string>> rows;
    for (int row = 0; row < grid.GetRowCount(); ++row) {
        if (grid.GetRowHeight(row) <= 0) {
            continue;
        }
        std::vector<std::string> texts;
        for (int col : columns) {
            const bool covered = grid.IsCellKind<tw::CGridCellSpan>(row, col) &&
                                 static_cast<const tw::CGridCellSpan*>(grid.GetCell(row, col))->IsCovered();
            texts.push_back(covered ? kCoveredCell : grid.GetItemText(row, col));
        }
        rows.push_back(std::move(texts));
    }
    return rows;
}

namespace detail {

// Positions (pixels) of the lines of a picture: indexes whose count of line
// pixels reaches most of the largest count; neighbouring indexes are one
// line, at their middle.
inline std::vector<double> LinesFromCounts(const std::vector<int>& counts)
{
    const int most = counts.empty() ? 0 : *std::max_element(counts.begin(), counts.end());
    std::vector<double> lines;
    if (most < 20) {
        return lines;
    }
    for (size_t i = 0; i < counts.size();) {
        if (counts[i] * 10 < most * 8) {
            ++i;
            continue;
        }
        size_t end = i;
        while (end + 1 < counts.size() && counts[end + 1] * 10 >= most * 8) {
            ++end;
        }
        lines.push_back((static_cast<double>(i) + static_cast<double>(end)) / 2.0);
        i = end + 1;
    }
    return lines;
}

inline std::string Unescaped(std::string text)
{
    static const std::pair<const char*, const char*> entities[] = {
        {"&lt;", "<"}, {"&gt;", ">"}, {"&quot;", "\""}, {"&apos;", "'"}, {"&#39;", "'"}, {"&amp;", "&"}};
    for (const auto& [entity, plain] : entities) {
        for (size_t at = text.find(entity); at != std::string::npos; at = text.find(entity, at + 1)) {
            text.replace(at, std::string(entity).size(), plain);
        }
    }
    return text;
}

// Words separated by single spaces, as pdftotext reads a line of text.
inline std::string Collapsed(const std::string& text)
{
    std::istringstream in(text);
    std::string word;
    std::string joined;
    while (in >> word) {
        joined += (joined.empty() ? "" : " ") + word;
    }
    return joined;
}

} // namespace detail

// The grid lines of a printed page in points from its top left: x of each
// vertical line, y of each horizontal one.
struct sPrintedGridLines {
    std::vector<double> xs;
    std::vector<double> ys;
};

inline sPrintedGridLines PdfPageGridLines(const std::string& pdf, int page)
{
    const int dpi = 144;
    const std::string base = pdf + ".lines" + std::to_string(page);
    detail::RunForOutput({"pdftoppm", "-png", "-r", std::to_string(dpi), "-aa", "no", "-aaVector", "no", "-f",
                          std::to_string(page), "-l", std::to_string(page), "-singlefile", pdf, base});
    const QImage image(QString::fromStdString(base + ".png"));
    std::remove((base + ".png").c_str());
    sPrintedGridLines lines;
    if (image.isNull()) {
        return lines;
    }
    std::vector<int> columns(static_cast<size_t>(image.width()), 0);
    std::vector<int> rows(static_cast<size_t>(image.height()), 0);
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x) {
            const QColor c = image.pixelColor(x, y);
            if (std::abs(c.red() - 128) <= 2 && std::abs(c.green() - 128) <= 2 && std::abs(c.blue() - 128) <= 2) {
                ++columns[static_cast<size_t>(x)];
                ++rows[static_cast<size_t>(y)];
            }
        }
    }
    const double pointsPerPixel = 72.0 / dpi;
    for (double x : detail::LinesFromCounts(columns)) {
        lines.xs.push_back((x + 0.5) * pointsPerPixel);
    }
    for (double y : detail::LinesFromCounts(rows)) {
        lines.ys.push_back((y + 0.5) * pointsPerPixel);
    }
    return lines;
}

// Checks a printed page of a grid against the texts its cells hold
// (PrintedGridTexts, or the rows and columns the page starts with): the
// page's cells, from its top left, show those texts whole. A page that
// shows fewer rows or columns than the texts is checked for those it shows.
inline ::testing::AssertionResult PrintedCellsWhole(const std::string& pdf, int page,
                                                    const std::vector<std::vector<std::string>>& texts)
{
    const sPrintedGridLines lines = PdfPageGridLines(pdf, page);
    if (lines.xs.size() < 3 || lines.ys.size() < 3) {
        return ::testing::AssertionFailure() << "no grid found on page " << page << " of " << pdf << " ("
                                             << lines.xs.size() << " vertical, " << lines.ys.size()
                                             << " horizontal lines)";
    }
    const std::vector<sPdfWord> words = PdfPageWords(pdf, page);
    const double slack = 0.3; // points: a glyph's box may touch its line
    std::ostringstream faults;
    int cellsChecked = 0;
    for (size_t row = 0; row + 1 < lines.ys.size() && row < texts.size(); ++row) {
        const double top = lines.ys[row];
        const double bottom = lines.ys[row + 1];
        // The page's cells of this row: a span's text runs across the cells
        // it covers.
        struct sCell {
            size_t first, last; // columns of the page, inclusive
            double left, right;
            std::vector<const sPdfWord*> words;
        };
        std::vector<sCell> cells;
        for (size_t col = 0; col + 1 < lines.xs.size(); ++col) {
            if (col < texts[row].size() && texts[row][col] == kCoveredCell && !cells.empty()) {
                cells.back().last = col;
                cells.back().right = lines.xs[col + 1];
            } else {
                cells.push_back({col, col, lines.xs[col], lines.xs[col + 1], {}});
            }
        }
        for (const sPdfWord& word : words) {
            const double middle = (word.yMin + word.yMax) / 2.0;
            if (middle < top || middle > bottom) {
                continue;
            }
            if (word.yMin < top - slack || word.yMax > bottom + slack) {
                faults << "\n  row " << row << ": \"" << detail::Unescaped(word.text) << "\" crosses a row line";
            }
            const double centre = (word.xMin + word.xMax) / 2.0;
            for (sCell& cell : cells) {
                if (centre >= cell.left && centre < cell.right) {
                    if (word.xMin < cell.left - slack || word.xMax > cell.right + slack) {
                        faults << "\n  row " << row << " column " << cell.first << ": \""
                               << detail::Unescaped(word.text) << "\" crosses a column line";
                    }
                    cell.words.push_back(&word);
                }
            }
        }
        for (sCell& cell : cells) {
            if (cell.first >= texts[row].size()) {
                break;
            }
            std::sort(cell.words.begin(), cell.words.end(),
                      [](const sPdfWord* a, const sPdfWord* b) { return a->xMin < b->xMin; });
            std::string shown;
            for (const sPdfWord* word : cell.words) {
                shown += (shown.empty() ? "" : " ") + detail::Unescaped(word->text);
            }
            const std::string expected = detail::Collapsed(texts[row][cell.first]);
            if (shown != expected) {
                faults << "\n  row " << row << " column " << cell.first << ": shows \"" << shown << "\", holds \""
                       << expected << "\"";
            }
            ++cellsChecked;
        }
    }
    if (!faults.str().empty()) {
        return ::testing::AssertionFailure() << "page " << page << " of " << pdf << ":" << faults.str();
    }
    return ::testing::AssertionSuccess() << cellsChecked << " cells whole";
}

} // namespace twtest
