// CSort: the watchlist's sort, without a window. It reorders the rows of a
// document by one column (the document's sort column and direction) and
// holds the rules of the "Auto Sort" dialog: how an interval in seconds is
// shown, which columns can be chosen, what OK refuses and what it stores.
//
// A sort never moves cells: it works out a new row order (element k is the
// old row that becomes row k + 1) and hands it to the document, whose
// per-row stores (symbols, notes, annotations, formatting) follow it; the
// window then rebuilds its grid from the document.
//
// Keys: the cell text the document would show for the symbol (one per
// symbol, not per row), the note of each row for "Notes", the text the row
// shows for "Alerts", "Zuvu" and "Latest Headline", nothing for the user's
// own columns. Numbers are compared as numbers (text that is no number
// counts as 0), other texts without regard to case first, then by their
// character codes. Rows with equal keys keep the order they had, so a
// repeated sort (auto sort) never shuffles them.
//
// The document must outlive the object. UI thread only.
#pragma once

#include <string>
#include <vector>

namespace tw::watchlist {

class CWatchlistDoc;

class CSort {
public:
    // Interval units as the dialog's unit box lists them.
    enum Unit : int { kSeconds = 0, kMinutes = 1, kHours = 2 };
    static constexpr const char* kUnitNames[3] = {"Seconds", "Minute(s)", "Hour(s)"};
    static constexpr int kMinSeconds = 5;
    static constexpr int kMaxSeconds = 36000;
    static constexpr const char* kNoColumnMessage = "Please select a column to sort the Watchlist.";
    static constexpr const char* kIntervalMessage =
        "Please select time between:  5 - 36000 Seconds; 1 - 600 Minute(s); or 1 - 10 Hour(s)";

    struct sInterval {
        int value = 5;
        Unit unit = kSeconds;
        bool operator==(const sInterval&) const = default;
    };

    explicit CSort(CWatchlistDoc& doc) : m_doc(doc) {}
    CWatchlistDoc& GetDocument() const { return m_doc; }

    // The interval the dialog shows for a number of seconds: in the largest
    // unit that divides it, 5 seconds below 5, 10 hours above 36000.
    static sInterval PresetInterval(int seconds);
    // The seconds an entered number in a unit stands for.
    static long long ToSeconds(long long value, Unit unit);
    // The message OK shows, empty when the values may be stored.
    static std::string CheckAutoSort(bool autoSort, const std::string& columnName, long long seconds);

    // The names the column box offers (shown columns but the row numbers, in
    // catalogue order) and, in selected, the sort column's name (or empty).
    std::vector<std::string> ColumnChoices(std::string& selected) const;
    // OK's storing: auto sort on takes the direction, the column by name
    // (-1 when no column has it) and the interval; off keeps column and
    // direction and sets the interval to 5 seconds.
    void StoreAutoSort(bool autoSort, bool ascending, const std::string& columnName, long long seconds);

    // The new row order for the rows first to last (-1, -1: all used rows)
    // by the document's sort column and direction; empty when the column is
    // the row-number column or names none, or there is nothing to sort.
    std::vector<int> ComputeRowOrder(int first, int last) const;
    // ComputeRowOrder applied to the document; false when nothing was sorted.
    bool SortRows(int first, int last);

private:
    CWatchlistDoc& m_doc;
};

} // namespace tw::watchlist
