// CL2ReportPrinter: the printed report of the symbol on display, built as
// one HTML text from fixed templates: the title (symbol and company name),
// the level 1 quote and fundamental tables, the bid table above the ask
// table in the panes' order with each row in its price level's tier colours
// (background and text, as the panes show them), and the recent trades. No
// cell of the book and trades tables wraps, so no number is split. Every
// value that comes from the feed or the vendor is HTML-escaped, so a name or
// description is shown as text; the page carries no script.
//
// PrintReport writes the text to a file of its own ("RPT" + a unique part,
// made exclusively in the user's private runtime folder), hands it to the
// printer and deletes it once printing has ended. UI thread only; the
// settings and sources must outlive the object.
#pragma once

#include "market_depth/engine/DepthSources.h"
#include "market_depth/engine/L2Settings.h"

#include <string>

namespace tw::market_depth {

// Prints an HTML file; false when nothing was printed.
class IReportPrinter {
public:
    virtual ~IReportPrinter() = default;
    virtual bool PrintHtmlFile(const std::string& path, const std::string& title) = 0;
};

// The unfilled cells of the templates (no catalogue column feeds them)
// print empty.
inline constexpr const char* kUnfilledPlaceholders[] = {"Bid Tick", "Regional Vol", "Exp Date", "Strike",
                                                        "7day Yield", "12M EPS",      "Cond"};

class CL2ReportPrinter {
public:
    enum class Result {
        NoSymbol,    // nothing printed, no file made
        FileFailed,  // the file could not be made or written: nothing printed
        Printed,     // handed to the printer (which may still have printed nothing)
    };
    static constexpr const char* kFileFailedText = "Could not create the report file.";

    CL2ReportPrinter(const CL2Settings* settings, const sDepthSources& sources);
    virtual ~CL2ReportPrinter() = default;

    // The whole report of the symbol; empty for an empty symbol.
    std::string BuildReport(const std::string& symbol);
    Result PrintReport(const std::string& symbol, IReportPrinter& printer);
    // The folder the report's file is made in.
    static std::string ReportFolder();

    int BidOrder() const { return m_bidOrder; }
    int AskOrder() const { return m_askOrder; }

private:
    std::string BookTable(char side, int order) const;
    std::string TradesTable() const;
    std::string FillLevel1(const std::string& text) const;

    const CL2Settings* m_settings;
    sDepthSources m_sources;
    int m_bidOrder = 2;
    int m_askOrder = 2;
    std::string m_symbol;
};

// A COLORREF (0x00BBGGRR) as six lower-case hexadecimal digits red, green,
// blue.
std::string ReportColor(std::uint32_t colorRef);

} // namespace tw::market_depth
