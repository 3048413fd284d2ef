// What the "Cell" page of the watchlist's "Settings" sheet edits, without
// a window: one formatting record (colours, font, alignment, precision,
// exchange formatting) loaded from the first cell of a selection and, on
// OK, stored for the selected cells, whole rows, whole columns or the whole
// grid; "Restore Defaults" puts the whole grid back to the defaults at once.
//
// The selection is given as the sheet gives it: first row 0 with last row
// 0 means whole columns, first row 0 with first column 0 the whole grid,
// first column 1 with the last column at or after the last shown column
// whole rows. A record equal to what the cells would inherit anyway is not
// stored: the cells' own records go instead.
//
// The document must outlive the object. UI thread only.
#pragma once

#include <string>

#include "watchlist/engine/Settings.h"

namespace tw::watchlist {

class CWatchlistDoc;

class CCellSettingsData {
public:
    struct sSelection {
        int firstRow = 0;
        int firstColumn = 0;
        int lastRow = 0;
        int lastColumn = 0;
    };
    enum Alignment : int { kLeft = 0, kCenter = 1, kRight = 2 };

    CCellSettingsData(CWatchlistDoc& doc, const sSelection& selection, int lastVisibleColumn);

    bool IsWholeGrid() const { return m_sel.firstRow == 0 && m_sel.firstColumn == 0; }
    bool IsWholeColumns() const { return m_sel.firstRow == 0 && m_sel.lastRow == 0 && m_sel.firstColumn != 0; }
    bool IsWholeRows() const;
    // "Use Cell Type Defaults" is offered for whole rows and the whole grid.
    bool OffersTypeDefaults() const { return IsWholeGrid() || IsWholeRows(); }

    // The working record from the selection's first cell.
    void LoadFromSelection();
    // "face; Regular|Bold|Italic|Bold Italic; size pt."
    std::string FontText() const;
    bool IsUnchanged() const;

    CSettings::SETTINGS& Working() { return m_working; }
    const CSettings::SETTINGS& Working() const { return m_working; }
    int precision = 0;          // the precision list's choice
    bool useTypeDefaults = true; // "Use Cell Type Defaults" chosen (when offered)

    // Every record of the grid back to the defaults (at once, whatever the
    // sheet does afterwards), then the page loaded again.
    void RestoreDefaults();
    // OK: the working record stored for the selection.
    void Apply();

private:
    CWatchlistDoc& m_doc;
    CSettings& m_store;
    sSelection m_sel;
    int m_lastVisible;
    CSettings::SETTINGS m_working;
    CSettings::SETTINGS m_base;
    int m_columnDefaultPrecision = 0;
};

} // namespace tw::watchlist
