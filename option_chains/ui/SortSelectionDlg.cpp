/*
 * Builds the sort dialog's controls in code and carries the caller's fields into them and back.
 * The constructor makes one row per sort key, tying a list and its two radio buttons together by
 * the index k. OnInitDialog loads the rows from the public fields, so these must be set before the
 * dialog runs, and OnOK rewrites them just before it closes.
 */
#include "option_chains/ui/SortSelectionDlg.h"

#include "platform/ui/ComboBox.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QRadioButton>
#include <QVBoxLayout>

namespace tw {

CSortSelectionDlg::CSortSelectionDlg(QWidget* parent) : CDialog(parent)
{
    SetCaption("Sort Selection (Sort done ONCE)");
    auto* layout = new QVBoxLayout(this);
    auto* target = new QGroupBox("Filter Target", this);
    auto* targetRow = new QHBoxLayout(target);
    auto* calls = new QCheckBox("Apply Sort to CALLS", target);
    auto* puts = new QCheckBox("Apply sort to PUTS", target);
    SetControl(kApplyCalls, calls);
    SetControl(kApplyPuts, puts);
    targetRow->addWidget(calls);
    targetRow->addWidget(puts);
    layout->addWidget(target);

    auto* row = new QHBoxLayout();
    auto* columns = new QGroupBox("Column Selection", this);
    auto* columnList = new QVBoxLayout(columns);
    auto* orders = new QGroupBox("Sort Order", this);
    auto* orderGrid = new QGridLayout(orders);
    for (size_t k = 0; k < m_columns.size(); ++k) {
        m_columns[k] = new CComboBox(CComboBox::kSorted, columns);
        m_columns[k]->setMinimumWidth(160);
        SetControl(kColumnIds[k], m_columns[k]);
        columnList->addWidget(m_columns[k]);
        // The radio buttons of all rows share one parent, which Qt would treat as a single
        // exclusive set; a group per row lets each key keep its own order.
        auto* group = new QButtonGroup(this);
        auto* ascending = new QRadioButton("Ascending", orders);
        auto* descending = new QRadioButton("Descending", orders);
        group->addButton(ascending);
        group->addButton(descending);
        SetControl(kAscendingIds[k], ascending);
        SetControl(kDescendingIds[k], descending);
        orderGrid->addWidget(ascending, static_cast<int>(k), 0);
        orderGrid->addWidget(descending, static_cast<int>(k), 1);
    }
    row->addWidget(columns);
    row->addWidget(orders);
    layout->addLayout(row);
    auto* buttons = new QHBoxLayout();
    buttons->addWidget(MakeButton(kClearColumns, "Clear Columns"));
    buttons->addStretch();
    buttons->addWidget(MakeButton(kIdOk, "OK", true));
    layout->addLayout(buttons);
}

CSortSelectionDlg::~CSortSelectionDlg() = default;

bool CSortSelectionDlg::OnInitDialog()
{
    for (CComboBox* box : m_columns) {
        box->ResetContent();
        for (const std::string& name : OfferedColumns) {
            box->AddString(name);
        }
    }
    SetCheck(kApplyCalls, true);
    SetCheck(kApplyPuts, true);
    // Defaults for missing input: with an empty SortColumns this choice stands, and rows beyond
    // the end of SortOrders stay ascending.
    m_columns[0]->SelectString(-1, "Symbol");
    for (int id : kAscendingIds) {
        SetCheck(id, true);
    }
    // Only the value 1 ticks a box; 2 or -1 would clear it, and OnOK would then store 0.
    SetCheck(kApplyCalls, ApplyToCalls == 1);
    SetCheck(kApplyPuts, ApplyToPuts == 1);
    for (size_t k = 0; k < m_columns.size() && k < SortColumns.size(); ++k) {
        m_columns[k]->SelectString(-1, SortColumns[k]);
    }
    for (size_t k = 0; k < kAscendingIds.size() && k < SortOrders.size(); ++k) {
        // Anything other than exactly "A", even "a" or an empty string, shows as descending.
        const bool ascending = SortOrders[k] == "A";
        SetCheck(kAscendingIds[k], ascending);
        SetCheck(kDescendingIds[k], !ascending);
    }
    return true;
}

void CSortSelectionDlg::OnOK()
{
    ApplyToCalls = IsChecked(kApplyCalls) ? 1 : 0;
    ApplyToPuts = IsChecked(kApplyPuts) ? 1 : 0;
    // Both vectors are rebuilt in step, so one index describes one key: choices in rows 0 and 2
    // come out as entries 0 and 1, each with its own row's order.
    SortColumns.clear();
    SortOrders.clear();
    for (size_t k = 0; k < m_columns.size(); ++k) {
        const int selected = m_columns[k]->GetCurSel();
        if (selected >= 0) {
            SortColumns.push_back(m_columns[k]->GetLBText(selected));
            SortOrders.emplace_back(IsChecked(kAscendingIds[k]) ? "A" : "D");
        }
    }
    EndDialog(kIdOk);
}

void CSortSelectionDlg::OnCommand(int id)
{
    if (id == kClearColumns) {
        // Orders and target boxes keep their state, and the caller's fields change only on OK.
        for (CComboBox* box : m_columns) {
            box->SetCurSel(-1);
        }
        return;
    }
    CDialog::OnCommand(id);
}

} // namespace tw
