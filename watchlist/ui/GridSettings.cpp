/*
 * Moves five display options between the page's controls and the two places that keep them: three
 * switches live in the program settings and two counts in the watchlist document. OnInitDialog
 * copies them into the fields and shows them, DoDataExchange reads them back with range checks,
 * and OnApply stores the fields. Nothing is redrawn here.
 */
#include "watchlist/ui/GridSettings.h"

#include <QCheckBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QLabel>

#include "platform/ui/DataExchange.h"
#include "platform/ui/NumberEdit.h"
#include "watchlist/engine/WatchlistDoc.h"
#include "watchlist/engine/WatchlistSettings.h"

namespace tw {

CGridSettings::CGridSettings(watchlist::CWatchlistDoc& doc, watchlist::IWatchlistSettings& settings)
    : CPropertyPage("Grid"), m_doc(doc), m_settings(settings)
{
    auto* outer = new QGridLayout(this);
    auto* group = new QGroupBox("Watchlist information", this);
    outer->addWidget(group, 0, 0);
    auto* layout = new QGridLayout(group);
    auto check = [&](int id, const char* text, int row) {
        auto* box = new QCheckBox(text, group);
        SetControl(id, box);
        layout->addWidget(box, row, 0, 1, 2);
    };
    auto number = [&](int id, const char* text, int row) {
        auto* edit = new CNumberEdit(CNumberEdit::Kind::Digits, group);
        edit->setMaximumWidth(60);
        SetControl(id, edit);
        layout->addWidget(new QLabel(text, group), row, 0);
        layout->addWidget(edit, row, 1);
    };
    check(kIdShowEllipsis, "Show Ellipsis", 0);
    check(kIdShowGridLines, "Show Gridlines", 1);
    number(kIdLockedColumns, "Number of locked columns:", 2);
    number(kIdTrailingRows, "Number of blank trailing rows:", 3);
    check(kIdShowShading, "Show shading in printed Watchlist", 4);
    outer->setRowStretch(1, 1);
}

bool CGridSettings::OnInitDialog()
{
    showEllipsis = m_settings.GetBool("ShowEllipsis") ? 1 : 0;
    showGridLines = m_settings.GetBool("ShowGridLines") ? 1 : 0;
    showShading = m_settings.GetBool("ShowShading") ? 1 : 0;
    lockedColumns = m_doc.lockedColumns;
    trailingRows = m_doc.trailingRows;
    // Has to follow the assignments, or the controls would show the fields' old values.
    UpdateData(false);
    return true;
}

void CGridSettings::DoDataExchange(CDataExchange& dx)
{
    DDX_Check(dx, kIdShowEllipsis, showEllipsis);
    DDX_Check(dx, kIdShowGridLines, showGridLines);
    DDX_Text(dx, kIdLockedColumns, lockedColumns);
    if (dx.Saving()) {
        // More locked columns than shown ones would lock the whole grid.
        int shown = 0;
        const watchlist::CColumnMap& columns = m_doc.GetColumnMap();
        // With a display count of 7 and two of the positions 1 to 6 at width 0, four columns are
        // shown: 4 is accepted and 5 refused. Position 0 is not counted.
        for (int p = 1; p < columns.GetDisplayCount(); ++p) {
            shown += columns.ByPosition(p)->width > 0 ? 1 : 0;
        }
        DDV_MinMaxInt(dx, lockedColumns, 0, shown);
    }
    DDX_Text(dx, kIdTrailingRows, trailingRows);
    // The range is checked only while saving, so showing the document's value never triggers the
    // check.
    if (dx.Saving()) {
        DDV_MinMaxInt(dx, trailingRows, 0, watchlist::kMaxTrailingRows);
    }
    DDX_Check(dx, kIdShowShading, showShading);
}

// Writes the fields, not the controls, so UpdateData(true) must have run before. The document is
// not marked as modified here; RunSettingsCommand does that after OK.
bool CGridSettings::OnApply()
{
    m_settings.SetBool("ShowEllipsis", showEllipsis != 0);
    m_settings.SetBool("ShowGridLines", showGridLines != 0);
    m_doc.lockedColumns = lockedColumns;
    m_doc.trailingRows = trailingRows;
    m_settings.SetBool("ShowShading", showShading != 0);
    return true;
}

} // namespace tw
