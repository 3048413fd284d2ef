/*
 * Turns a watchlist document into the text of its file and back, and moves such text to and from
 * disk. FormatWatchlist gathers the document's fields, two display settings and the window
 * placement into one string; ParseLine applies that text to the same places, one line at a time.
 * The two must agree on key names, item order and units, or saved values load differently.
 * ReadFile and WriteFileReplacing touch no document and share one size limit.
 */
#include "watchlist/engine/WatchlistFileManager.h"

#include "platform/UserFile.h"

#include <sys/stat.h>

#include <algorithm>
#include <string_view>

#include <fmt/format.h>

#include "client_framework/marketdata/FeedNumbers.h"
#include "watchlist/engine/WatchlistDoc.h"

namespace tw::watchlist {

using namespace tw::marketdata;

namespace {

// ParseLine compares with exactly "TRUE", so these spellings are part of the file format; any
// other text, "true" or an empty value included, reads as off.
const char* Bool(bool on)
{
    return on ? "TRUE" : "FALSE";
}

// The text up to the next ";" (all of it when there is none); rest moves past it.
std::string_view NextField(std::string_view& rest)
{
    // With "10;20" the first call returns "10" and leaves "20"; the second finds no ";", so substr
    // takes everything to the end and rest becomes empty. Further calls return empty fields, so a
    // line with too few items is still worked through.
    const size_t semi = rest.find(';');
    const std::string_view field = rest.substr(0, semi);
    rest = semi == std::string_view::npos ? std::string_view() : rest.substr(semi + 1);
    return field;
}

} // namespace

std::string CWatchlistFileManager::FormatWatchlist(const WindowPlacement& placement) const
{
    const CWatchlistDoc& d = m_doc;
    std::string text;
    text += fmt::format("Window={};{};{};{};{};{}\r\n", placement.rect.left, placement.rect.top, placement.rect.width,
                        placement.rect.height, Bool(placement.maximized), Bool(placement.alwaysOnTop));
    text += fmt::format("TrailingRows={}\r\n", d.trailingRows);
    text += fmt::format("LockedColumns={}\r\n", d.lockedColumns);
    text += fmt::format("ShowRowNumbers={}\r\n", Bool(d.showRowNumbers));
    text += fmt::format("ShowToolBar={}\r\n", Bool(d.showToolBar));
    text += fmt::format("ShowEllipsis={}\r\n", Bool(m_settings.GetBool("ShowEllipsis")));
    text += fmt::format("ShowGridLines={}\r\n", Bool(m_settings.GetBool("ShowGridLines")));
    text += fmt::format("UseGridPrecision={}\r\n", Bool(d.m_formatting.GetUseGridPrecision()));
    text += fmt::format("UseDefaultAlignment={}\r\n", Bool(d.useDefaultAlignment));
    text += fmt::format("Sort={};{};{};{}\r\n", d.sortColumn, Bool(d.sortAscending), Bool(d.autoSort),
                        d.autoSortIntervalMs / 1000);
    text += "Columns=";
    const CColumnMap& columns = d.m_columns;
    for (int p = 1; p < columns.GetDisplayCount(); ++p) {
        const sColumnInfo* info = columns.ByPosition(p);
        // Widths are stored times ten, so a column 100 wide is written as its name and ":1000;".
        // One of zero width gets no item, so the file does not keep it.
        if (info->width > 0 && info->name != " ") {
            text += fmt::format("{}:{};", info->name, info->width * 10);
        }
    }
    text += "\r\n";
    text += "Symbols=" + m_doc.m_invalid.BuildSymbolsValue() + "\r\n";
    text += "Annotations=" + m_doc.m_invalid.BuildAnnotationsValue() + "\r\n";
    text += "Alerts=" + d.m_alerts.GetAlertsText() + "\r\n";
    text += "Notes=" + FormatNotesValue(d.m_notes) + "\r\n";
    text += "Formatting=" + d.m_formatting.FormatAll() + "\r\n";
    return text;
}

void CWatchlistFileManager::ParseLine(std::string_view line)
{
    const size_t equals = line.find('=');
    if (equals == std::string_view::npos) {
        return;
    }
    const std::string_view key = line.substr(0, equals);
    std::string_view value = line.substr(equals + 1);
    CWatchlistDoc& d = m_doc;
    if (key == "Columns") {
        std::string columns(value);
        // A list without a Symbol column gets one in front: "Last:500;Bid:500;" becomes
        // "Symbol:1000;Last:500;Bid:500;". The search includes the ";" before the name so that a
        // longer name ending in "Symbol" is not taken for it.
        if (value.empty()
            || (value.size() >= 7 && value.substr(0, 7) != "Symbol:" && value.find(";Symbol:") == std::string_view::npos)) {
            columns.insert(0, "Symbol:1000;");
        }
        d.m_columns.LoadColumns(columns);
    } else if (key == "Symbols") {
        // The document rebuilds the row index once the whole file is read.
        m_rowsPastLimit += d.m_symbols.SetSymbolsText(value, false);
    } else if (key == "Annotations") {
        d.m_invalid.LoadAnnotationsValue(value);
    } else if (key == "Alerts") {
        d.m_alerts.LoadAlertsText(value);
    } else if (key == "Notes") {
        LoadNotesValue(d.m_notes, value);
    } else if (key == "Formatting") {
        d.m_formatting.Parse(value);
    } else if (key == "Window") {
        WindowPlacement placement;
        placement.rect.left = ReadInt(NextField(value));
        placement.rect.top = ReadInt(NextField(value));
        placement.rect.width = ReadInt(NextField(value));
        placement.rect.height = ReadInt(NextField(value));
        placement.maximized = NextField(value) == "TRUE";
        // The last item is compared as whatever remains, without NextField, so it must have no ";"
        // after it, which is how FormatWatchlist writes it.
        placement.alwaysOnTop = value == "TRUE";
        d.m_placement = placement;
    } else if (key == "TrailingRows") {
        d.trailingRows = std::clamp(ReadInt(value), 0, kMaxTrailingRows);
    } else if (key == "LockedColumns") {
        d.lockedColumns = std::max(ReadInt(value), 0);
    } else if (key == "ShowRowNumbers") {
        d.showRowNumbers = value == "TRUE";
    } else if (key == "ShowToolBar") {
        d.showToolBar = value == "TRUE";
    } else if (key == "UseGridPrecision") {
        d.m_formatting.SetUseGridPrecision(value == "TRUE");
    } else if (key == "UseDefaultAlignment") {
        d.useDefaultAlignment = value == "TRUE";
    } else if (key == "ShowEllipsis" || key == "ShowGridLines") {
        // These two are kept in m_settings and not in the document, so loading a watchlist changes
        // them there, and FormatWatchlist reads them back from the same place.
        m_settings.SetBool(std::string(key), value == "TRUE");
    } else if (key == "Sort") {
        d.sortColumn = ReadInt(NextField(value));
        d.sortAscending = NextField(value) == "TRUE";
        d.autoSort = NextField(value) == "TRUE";
        // The file holds seconds, the document milliseconds: 30 becomes 30000. The clamp comes
        // before the multiplication, so a huge number cannot overflow and a negative one becomes
        // 0.
        d.autoSortIntervalMs = std::clamp(ReadInt(NextField(value)), 0, kMaxAutoSortSeconds) * 1000;
    }
}

bool CWatchlistFileManager::ReadFile(const std::string& path, std::string& text, std::string& error)
{
    // Opened without waiting (a FIFO would hold the open until a writer
    // came), not through a link, and read only when it is a regular file in
    // a folder nobody else can write.
    if (ReadUserFile(path, kMaxFileBytes, text, error)) {
        return true;
    }
    struct stat info {};
    // Gives a plainer reason when the path is something like a directory or a device. lstat does
    // not follow links, so a link, like a missing file, keeps the reason ReadUserFile gave.
    if (::lstat(path.c_str(), &info) == 0 && !S_ISREG(info.st_mode) && !S_ISLNK(info.st_mode)) {
        error = fmt::format("\"{}\" is not a watchlist file", path);
    }
    return false;
}

bool CWatchlistFileManager::WriteFileReplacing(const std::string& path, std::string_view text, std::string& error)
{
    // A file ReadFile would refuse is not written: the old one stays.
    if (text.size() > kMaxFileBytes) {
        error = fmt::format("\"{}\" not saved: the watchlist would be larger than {} bytes", path, kMaxFileBytes);
        return false;
    }
    // A new file gets the usual permissions; one replaced keeps its own.
    ReplaceOptions options;
    options.permissions = 0644;
    options.removeLeftovers = true;
    return ReplaceUserFile(path, text, error, options);
}

} // namespace tw::watchlist
