// Free text kept per grid row of a watchlist (1 = first row under the
// header): the annotation rows' texts and the notes on symbol rows. Both
// follow the rows when rows are inserted, deleted, moved or sorted, and
// both travel in the watchlist file as "row:text;" records in ascending row
// order. An entry with an empty text counts as absent: setting one removes
// the row's entry.
//
// Rows outside 1..kMaxRow are never stored; a shift that would push an
// entry past kMaxRow drops it (with a log line). UI thread only.
#pragma once

#include <map>
#include <string>
#include <string_view>
#include <vector>

namespace tw::watchlist {

class CRowTextMap {
public:
    static constexpr int kMaxRow = 10000;

    // Stores the text for the row (an empty text removes the row's entry);
    // false for a row outside 1..kMaxRow.
    bool SetText(int row, std::string text);
    // True and the row's text when the row has an entry; out left alone otherwise.
    bool Lookup(int row, std::string& out) const;
    std::string GetTextAt(int row) const;
    bool HasRow(int row) const;
    void RemoveRow(int row);
    void RemoveAll() { m_rows.clear(); }
    bool IsEmpty() const { return m_rows.empty(); }
    // The highest row holding an entry; 0 when there is none.
    int GetMaxRow() const;

    // Rows deleted (insert false: the entries of rows row..row+count-1 go,
    // the rows below move up by count) or inserted before row (the entries of
    // rows row and below move down by count).
    void ShiftRows(int row, bool insert, int count);
    // The entry of row from goes to row to; the rows between close up behind
    // it and open in front of it.
    void MoveRow(int from, int to);
    // Keeps only the entries whose row is listed.
    void RetainRows(const std::vector<int>& rows);
    // Element k of order names the old row that becomes row k + 1; rows the
    // order does not name lose their entries.
    void ApplyRowOrder(const std::vector<int>& order);

    // "%i:%s;" per entry in ascending rows: the file's "Annotations" records.
    std::string GetText() const;
    const std::map<int, std::string>& Entries() const { return m_rows; }

private:
    std::map<int, std::string> m_rows;
};

// Notes never hold ";", ":" or ",", which separate the file's items: the
// text without them.
std::string CleanNote(std::string_view text);
// The file's "Notes" value: the records of GetText with every CR LF as "::".
std::string FormatNotesValue(const CRowTextMap& notes);
// Adds the notes of a "Notes" value: per complete "row:note;" record, "::"
// becomes CR LF and the separators are removed; a row of 0 or below, or an
// empty note, is skipped; text after the last ";" is no record.
void LoadNotesValue(CRowTextMap& notes, std::string_view text);

} // namespace tw::watchlist
