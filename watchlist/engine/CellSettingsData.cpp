/*
 * Loads one formatting record from the first selected cell and writes it back over the whole
 * selection. LoadFromSelection fills the working record and, beside it, the record the cells would
 * inherit; IsUnchanged compares the two. Apply uses that answer to choose between storing the
 * record and removing the cells' own ones. Records sit in one store by row and column: (0, 0) is
 * the grid's, (0, c) a column's, the others belong to cells.
 */
#include "watchlist/engine/CellSettingsData.h"

#include <fmt/format.h>

#include "watchlist/engine/WatchlistDoc.h"

namespace tw::watchlist {

// Takes over only the type-defaults choice. LoadFromSelection must run before FontText,
// IsUnchanged or Apply, which would otherwise work on a default record.
CCellSettingsData::CCellSettingsData(CWatchlistDoc& doc, const sSelection& selection, int lastVisibleColumn)
    : m_doc(doc), m_store(doc.GetFormatting()), m_sel(selection), m_lastVisible(lastVisibleColumn)
{
    useTypeDefaults = doc.useDefaultAlignment;
}

bool CCellSettingsData::IsWholeRows() const
{
    // Rows are not looked at, so a selection of whole columns from 1 to the last shown one passes
    // too; Apply therefore asks for whole columns first.
    return m_sel.firstColumn == 1 && m_sel.lastColumn >= m_lastVisible;
}

void CCellSettingsData::LoadFromSelection()
{
    const CSettings::SETTINGS* grid = m_store.GetCell(0, 0);
    const CSettings::SETTINGS* column = m_store.GetCell(0, m_sel.firstColumn);
    // What the selected cells fall back to without records of their own: a
    // column its grid record, cells their column's record. A column compared
    // with its own record would lose it on an unchanged OK.
    if (IsWholeColumns() || column == nullptr) {
        m_base = grid != nullptr ? *grid : CSettings::SETTINGS{};
    } else {
        m_base = *column;
    }
    m_working = m_store.GetEffective(m_sel.firstRow, m_sel.firstColumn);
    precision = m_store.GetPrecision(m_sel.firstRow, m_sel.firstColumn);
    m_columnDefaultPrecision = m_store.GetColumnPrecision(m_sel.firstColumn);
}

std::string CCellSettingsData::FontText() const
{
    const char* style = m_working.bold != 0 ? (m_working.italic != 0 ? "Bold Italic" : "Bold")
                                            : (m_working.italic != 0 ? "Italic" : "Regular");
    return fmt::format("{}; {}; {} pt.", m_working.face, style, m_working.size);
}

bool CCellSettingsData::IsUnchanged() const
{
    CSettings::SETTINGS working = m_working;
    working.precision = m_base.precision; // the precision is judged by the column's default
    return working == m_base && precision == m_columnDefaultPrecision;
}

void CCellSettingsData::RestoreDefaults()
{
    m_store.SetDefaults();
    for (int r = 0; r <= m_store.GetHighestRow(); ++r) {
        // Starting at column 1 spares the grid's own record at (0, 0), while row 0 takes the
        // column records along.
        for (int c = 1; c <= m_store.GetHighestColumn(); ++c) {
            m_store.RemoveCell(r, c, true);
        }
    }
    m_store.SetUseGridPrecision(false);
    m_store.RecalcRowHeights();
    m_doc.useDefaultAlignment = true;
    // Runs after the store is reset, so that the page shows the defaults. It does not touch
    // useTypeDefaults, which is set separately below.
    LoadFromSelection();
    useTypeDefaults = true;
}

void CCellSettingsData::Apply()
{
    CSettings::SETTINGS record = m_working;
    record.precision = precision;
    if (OffersTypeDefaults()) {
        m_doc.useDefaultAlignment = useTypeDefaults;
    }
    const bool unchanged = IsUnchanged();
    const int highestRow = m_store.GetHighestRow();
    if (IsWholeColumns()) {
        for (int c = m_sel.firstColumn; c <= m_sel.lastColumn; ++c) {
            for (int r = 1; r <= highestRow; ++r) {
                // A cell's own record would hide the column's, so it goes whether the column
                // record is stored or removed.
                m_store.RemoveCell(r, c, true);
            }
            if (unchanged) {
                m_store.RemoveCell(0, c, true);
            } else {
                m_store.SetCell(0, c, record);
            }
        }
    } else if (IsWholeGrid()) {
        // Row 0 is included so that column records go as well. The grid record is stored even when
        // unchanged, since nothing stands above it to inherit from.
        for (int r = 0; r <= highestRow; ++r) {
            for (int c = 0; c <= m_lastVisible; ++c) {
                if (r == 0 && c == 0) {
                    m_store.SetCell(0, 0, record);
                } else {
                    m_store.RemoveCell(r, c, true);
                }
            }
        }
        m_store.SetUseGridPrecision(true);
    } else {
        // Whole rows reach every shown column; a block only its own.
        const int firstColumn = IsWholeRows() ? 1 : m_sel.firstColumn;
        const int lastColumn = IsWholeRows() ? m_lastVisible : m_sel.lastColumn;
        for (int r = m_sel.firstRow; r <= m_sel.lastRow; ++r) {
            for (int c = firstColumn; c <= lastColumn; ++c) {
                if (unchanged) {
                    m_store.RemoveCell(r, c, true);
                } else if (m_doc.IsAnnotationRow(r)) {
                    // A block over columns 3 to 5 stores one record at column 1; going on would
                    // only write the same record there again.
                    m_store.SetCell(r, 1, record); // the row shows one text from column 1
                    break;
                } else {
                    m_store.SetCell(r, c, record);
                }
            }
        }
    }
    m_store.RecalcRowHeights();
}

} // namespace tw::watchlist
