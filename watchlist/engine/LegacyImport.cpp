// The older sectioned watchlist form, converted into the current document.
#include <spdlog/spdlog.h>

#include <fmt/format.h>

#include <map>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "client_framework/marketdata/FeedNumbers.h"
#include "watchlist/engine/WatchlistDoc.h"
#include "watchlist/engine/WatchlistFileManager.h"

namespace tw::watchlist {

using namespace tw::marketdata;

namespace {

// Older column names and their current ones, applied in this order to the
// whole list as plain text replacements ("Split #n" became two columns).
constexpr std::pair<std::string_view, std::string_view> kColumnRenames[] = {
    {"52 Week High", "52wk High"},
    {"52 Week Low", "52wk Low"},
    {";Ask Volume;", ";A Size;"},
    {"Average Volume", "Avg Vol"},
    {"Avg Volume", "Avg Vol"},
    {"Balance Date", "Bal Date"},
    {";Bid Volume;", ";B Size;"},
    {"Chg From Open", "ChgFrmOpn"},
    {"Cmn Shr Out", "Shares Out"},
    {"Cur Assets", "Assets"},
    {"Cur EPS", "EPS"},
    {"Cur Liab", "Liabilities"},
    {"Debt", "LT Debt"},
    {"Div Amount", "Div Amt"},
    {"Div Exp Date", "Ex Div Date"},
    {"ET Change", "ET Chg"},
    {"Expiration Date", "Exp Date"},
    {"Growth %", "5yr Growth %"},
    {"Leaps", "Leap Symbols"},
    {"Net Asset Value", "Tot Assets"},
    {"Open Interest", "Open Int"},
    {"Options", "Option Symbols"},
    {"Pay Date", "Div Pay Date"},
    {"Split #1", "Split1 Date;Split1 Ratio"},
    {"Split #2", "Split2 Date;Split2 Ratio"},
    {"Strike Price", "Strike"},
    {";Time;", ";T Time;"},
    {"Trade Volume", "Tick Vol"},
    {"UPC11830 IND", "Restricted"},
    {"Years High", "Cal High"},
    {"Years Low", "Cal Low"},
    {"% Change", "% Chg"},
};

// Comparison phrases of the older alert sentences, longest first so that
// "greater than or equal to" is not taken for "greater than".
constexpr std::pair<std::string_view, std::string_view> kComparisons[] = {
    {"greater than or equal to", ">="},
    {"less than or equal to", "<="},
    {"greater than", ">"},
    {"less than", "<"},
    {"equal to", "="},
};

// The searched text must not be empty, since an empty one is found at every position.
void ReplaceAll(std::string& text, std::string_view from, std::string_view to)
{
    size_t at = 0;
    while ((at = text.find(from, at)) != std::string::npos) {
        text.replace(at, from.size(), to);
        at += to.size(); // past the new text: a replacement holding the old one cannot repeat
    }
}

// The text up to the next "," (taken with it), or nothing when there is none.
bool NextListEntry(std::string_view& rest, std::string_view& entry)
{
    // An entry counts only with its comma: "2,5" gives 2 and then ends, leaving 5 unread. On false
    // both arguments stay as they were.
    const size_t comma = rest.find(',');
    if (comma == std::string_view::npos) {
        return false;
    }
    entry = rest.substr(0, comma);
    rest.remove_prefix(comma + 1);
    return true;
}

bool HoldsAny(std::string_view text, std::string_view characters)
{
    return text.find_first_of(characters) != std::string_view::npos;
}

bool IsTrue(std::string_view value)
{
    // Exact match in capitals; other spellings count as false.
    return value == "TRUE";
}

// One alert record ("symbol:field,op,value,enabled;") from an older alert
// sentence, or empty when the sentence is not one.
std::string ConvertAlert(std::string_view value)
{
    // The sentence has the form symbol^state^words. For example, "ABC^Enabled^Alert when the Last
    // Price is greater than or equal to 12.5" becomes "ABC:Last,>=,12.5,TRUE;".
    const size_t caret1 = value.find('^');
    if (caret1 == std::string_view::npos) {
        return {};
    }
    const std::string_view symbol = TrimSpace(value.substr(0, caret1));
    std::string_view rest = value.substr(caret1 + 1);
    const size_t caret2 = rest.find('^');
    const std::string_view state = rest.substr(0, caret2);
    // Without a second caret no words remain, so the search for "when the " fails and the sentence
    // is rejected.
    rest = caret2 == std::string_view::npos ? std::string_view() : rest.substr(caret2 + 1);
    const size_t when = rest.find("when the ");
    // The record's own separators cannot stand in a symbol.
    if (symbol.empty() || HoldsAny(symbol, ":,; ") || when == std::string_view::npos) {
        return {};
    }
    rest.remove_prefix(when + 9);
    // Without " is " the field takes all the remaining text. That is accepted only for Zuvu, whose
    // record needs no comparison from the sentence.
    const size_t is = rest.find(" is ");
    std::string field(rest.substr(0, is));
    const std::string_view condition = is == std::string_view::npos ? std::string_view() : rest.substr(is + 4);
    if (field == "Price" || field == "Last Price") {
        field = "Last";
    }
    // The field goes into a record divided by these characters, so one of them inside it would
    // shift the parts that follow.
    if (field.empty() || HoldsAny(field, ":,;")) {
        return {};
    }
    // Any state other than exactly "Enabled" gives an alert that is kept but switched off.
    const char* enabled = state == "Enabled" ? "TRUE" : "FALSE";
    if (field == "Zuvu") {
        return fmt::format("{}:Zuvu,=,1,{};", symbol, enabled);
    }
    if (is == std::string_view::npos) {
        return {};
    }
    // When no phrase matches, the whole condition is read as the number and compared for equality,
    // so "is 50" becomes "=,50".
    std::string_view operation = "=";
    std::string_view number = condition;
    for (const auto& [words, symbolText] : kComparisons) {
        if (condition.starts_with(words)) {
            operation = symbolText;
            number = condition.substr(words.size());
            break;
        }
    }
    return fmt::format("{}:{},{},{},{};", symbol, field, operation, ReadDouble(TrimSpace(number)), enabled);
}

} // namespace

bool CWatchlistFileManager::ImportLegacyFile(const std::string& path)
{
    std::string text;
    std::string error;
    // A file that cannot be read leaves the document's contents as they were; only the status text
    // changes.
    if (!ReadFile(path, text, error)) {
        spdlog::error("Watchlist: older watchlist not imported: {}", error);
        m_doc.SetStatus(IWatchlistDocView::kStatusPane, fmt::format("Unable to read the watchlist \"{}\"",
                                                                 CWatchlistDoc::TitleFromPath(path)));
        return false;
    }
    ImportLegacyText(text);
    return true;
}

// Applies placement, columns and formatting as their lines are met, but collects symbols,
// annotations and alerts until the end. Symbols and their rows stand on separate lines, as do
// annotations and theirs, so they can be paired only once all lines are read, whatever their
// order.
void CWatchlistFileManager::ImportLegacyText(std::string_view text)
{
    CWatchlistDoc& d = m_doc;
    const CSettings::SETTINGS* gridRecord = d.m_formatting.GetCell(0, 0);
    // A copy rather than the pointer, because parsing the file's formatting further down may
    // change the record it points to.
    const CSettings::SETTINGS noted = gridRecord != nullptr ? *gridRecord : CSettings::SETTINGS{};

    std::string symbols;
    std::string symbolRows;
    std::string annotations;
    std::string annotationRows;
    std::string alerts;
    while (!text.empty()) {
        const size_t feed = text.find('\n');
        if (feed == std::string_view::npos) {
            break; // a last line without its line feed is not used
        }
        std::string_view line = text.substr(0, feed);
        text.remove_prefix(feed + 1);
        if (!line.empty() && line.back() == '\r') {
            line.remove_suffix(1); // written on a system that ends lines with CR LF
        }
        // The line is split at its first "=", so a value may contain more of them.
        const size_t equals = line.find('=');
        if (line.empty() || equals == std::string_view::npos) {
            continue;
        }
        const std::string_view key = line.substr(0, equals);
        const std::string_view value = line.substr(equals + 1);
        if (key == "RectLeft") {
            d.m_placement.rect.left = ReadInt(value);
        } else if (key == "RectTop") {
            d.m_placement.rect.top = ReadInt(value);
        } else if (key == "RectWidth") {
            d.m_placement.rect.width = ReadInt(value);
        } else if (key == "RectHeight") {
            d.m_placement.rect.height = ReadInt(value);
        } else if (key == "Maximized") {
            d.m_placement.maximized = IsTrue(value);
        } else if (key == "AlwaysOnTop") {
            d.m_placement.alwaysOnTop = IsTrue(value);
        } else if (key == "LockColumns") {
            d.lockedColumns = std::max(ReadInt(value), 0);
        } else if (key == "ColumnNames") {
            std::string names = value.empty() ? std::string("Symbol;") : std::string(value);
            // This has to come before the renames: several of them match a name between
            // semicolons, and LoadColumnNames splits at semicolons.
            ReplaceAll(names, ",", ";");
            // The symbol column is put first when the list lacks it. This also gives the name that
            // was first a leading ";", which a rename such as ";Time;" needs to match.
            if (names.find(";Symbol;") == std::string::npos && !names.starts_with("Symbol;")) {
                names.insert(0, "Symbol;");
            }
            // For example, "Symbol;Last;Time;Split #1;" becomes "Symbol;Last;T Time;Split1
            // Date;Split1 Ratio;".
            for (const auto& [from, to] : kColumnRenames) {
                ReplaceAll(names, from, to);
            }
            d.m_columns.LoadColumnNames(names);
            d.GetColumnMap().FindSpecialColumns();
        } else if (key == "Symbols") {
            symbols = value;
        } else if (key == "SymbolNumbers") {
            symbolRows = value;
        } else if (key == "Annotations") {
            // Puts "#" in front of the entries without doubling one that follows a comma.
            // "Hold,#Sell," grows to "#Hold,##Sell,#", shrinks to "#Hold,#Sell,#" and, without the
            // mark after the last comma, ends as "#Hold,#Sell,".
            annotations = "#" + std::string(value);
            ReplaceAll(annotations, ",", ",#");
            ReplaceAll(annotations, ",##", ",#");
            if (annotations.ends_with(",#")) {
                annotations.pop_back();
            }
        } else if (key == "AnnoNumbers") {
            annotationRows = value;
        } else if (key == "Formatting") {
            d.m_formatting.Parse(value);
        } else if (key.substr(0, 11) == "AlertNumber") {
            // Only the first 11 characters are compared, so a key with a number after them matches
            // too. The records are joined and loaded in one call after the loop.
            const std::string record = ConvertAlert(value);
            if (record.empty()) {
                spdlog::warn("Watchlist: older alert \"{}\" is no alert sentence; skipped", value);
            } else {
                alerts += record;
            }
        }
    }
    d.m_alerts.LoadAlertsText(alerts);

    std::string_view symbolRest = symbols;
    std::string_view rowRest = symbolRows;
    std::string_view symbol;
    std::string_view row;
    // Pairs the lists by place: "ABC,XYZ," with "2,5," puts ABC on row 2 and XYZ on row 5. The
    // shorter list ends the loop, and a skipped pair uses up both entries, so the later ones stay
    // aligned.
    while (NextListEntry(symbolRest, symbol) && NextListEntry(rowRest, row)) {
        const int r = ReadInt(row);
        // ":" and ";" separate the items of the "Symbols" value, so a symbol holding one could not
        // be read back after a save.
        if (r < 1 || r > CSymbolMap::kMaxRow || HoldsAny(symbol, ":;")) {
            spdlog::warn("Watchlist: older symbol \"{}\" on row {} skipped", symbol, r);
            continue;
        }
        d.m_symbols.AddRow(std::string(symbol), r);
    }

    // Keyed by row, so when a row is listed twice the later text wins and the document is given
    // one text for it.
    std::map<int, std::string> texts;
    std::string_view annotationRest = annotations;
    rowRest = annotationRows;
    std::string_view annotation;
    while (NextListEntry(annotationRest, annotation) && NextListEntry(rowRest, row)) {
        const int r = ReadInt(row);
        if (r >= 1 && r <= CSymbolMap::kMaxRow) {
            std::string kept(annotation);
            std::erase(kept, ';'); // it would end the item early
            texts[r] = std::move(kept);
        }
    }
    for (const auto& [r, text] : texts) {
        d.m_annotations.SetText(r, text);
    }

    // The grid record keeps its colours and font whatever the file's
    // formatting said; its alignment and precision are the file's.
    CSettings::SETTINGS grid = d.m_formatting.GetCell(0, 0) != nullptr ? *d.m_formatting.GetCell(0, 0) : noted;
    // Without a grid record before the import these are the type's default values, which then
    // replace whatever the file's formatting set for them.
    grid.background = noted.background;
    grid.text = noted.text;
    grid.upBackground = noted.upBackground;
    grid.upText = noted.upText;
    grid.downBackground = noted.downBackground;
    grid.downText = noted.downText;
    grid.annotationBackground = noted.annotationBackground;
    grid.annotationText = noted.annotationText;
    grid.face = noted.face;
    grid.bold = noted.bold;
    grid.italic = noted.italic;
    grid.size = noted.size;
    // The changes so far were made to a copy, so the record has to be stored back to take effect.
    d.m_formatting.SetCell(0, 0, grid);
}

} // namespace tw::watchlist
