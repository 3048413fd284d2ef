#include "client_framework/ui/FilterSearchDlg.h"

#include "platform/ui/ComboBox.h"
#include "platform/ui/UiMessageBox.h"

#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QRadioButton>
#include <QVBoxLayout>

namespace tw {

CFilterSearchDlg::CFilterSearchDlg() : CDialog(nullptr)
{
    SetCaption("Set Filter Conditions and Scope");
    auto* layout = new QVBoxLayout(this);
    auto* conditions = new QGroupBox("Search/Filter Conditions", this);
    auto* grid = new QGridLayout(conditions);
    grid->addWidget(new QLabel("Filter on these\ncolumns.", conditions), 0, 0);
    grid->addWidget(new QLabel("Operator to apply\nto column value.", conditions), 0, 2);
    grid->addWidget(new QLabel("Value to check\nin column. Enter \"NULL\" for blank.", conditions), 0, 3);
    for (int k = 0; k < kFilterRows; ++k) {
        const auto i = static_cast<size_t>(k);
        m_columns[i] = new CComboBox(CComboBox::kSorted, conditions);
        m_operators[i] = new CComboBox(CComboBox::kDropDownList, conditions);
        for (const char* op : kFilterOperators) {
            m_operators[i]->AddString(op);
        }
        auto* value = new QLineEdit(conditions);
        SetControl(kColumnIds[i], m_columns[i]);
        SetControl(kOperatorIds[i], m_operators[i]);
        SetControl(kValueIds[i], value);
        grid->addWidget(m_columns[i], k + 1, 0);
        grid->addWidget(new QLabel("is", conditions), k + 1, 1);
        grid->addWidget(m_operators[i], k + 1, 2);
        grid->addWidget(value, k + 1, 3);
    }
    layout->addWidget(conditions);
    auto* logic = new QGroupBox("Logical Operators", this);
    auto* logicRow = new QHBoxLayout(logic);
    auto* all = new QRadioButton("ALL conditions must be True", logic);
    auto* any = new QRadioButton("ANY conditions can be True", logic);
    logicRow->addWidget(all);
    logicRow->addWidget(any);
    SetControl(kAll, all);
    SetControl(kAny, any);
    layout->addWidget(logic);
    auto* buttons = new QHBoxLayout();
    buttons->addWidget(MakeButton(kClearColumns, "Clear Columns"));
    buttons->addWidget(MakeButton(kClearOperators, "Clear Operators"));
    buttons->addWidget(MakeButton(kClearValues, "Clear Values"));
    buttons->addStretch();
    buttons->addWidget(MakeButton(kIdOk, "Done", true));
    layout->addLayout(buttons);
}

CFilterSearchDlg::~CFilterSearchDlg() = default;

bool CFilterSearchDlg::OnInitDialog()
{
    for (int k = 0; k < kFilterRows; ++k) {
        const auto i = static_cast<size_t>(k);
        m_columns[i]->ResetContent();
        for (const std::string& column : FilterColumns) {
            m_columns[i]->AddString(column);
        }
        m_operators[i]->SetCurSel(0);
        SetItemText(kValueIds[i], "");
    }
    SetCheck(kAll, MatchAll == 1);
    SetCheck(kAny, MatchAll != 1);
    sFilterConditions saved{ConditionColumns, ConditionOperators, ConditionValues, MatchAll};
    const auto rows = FilterRowsFromConditions(saved);
    for (size_t k = 0; k < rows.size() && k < ConditionColumns.size(); ++k) {
        m_columns[k]->SetCurSel(m_columns[k]->FindString(-1, rows[k].column));
        m_operators[k]->SetCurSel(rows[k].op);
        SetItemText(kValueIds[k], rows[k].value);
    }
    return true;
}

void CFilterSearchDlg::OnOK()
{
    std::array<sFilterRow, kFilterRows> rows;
    for (size_t k = 0; k < rows.size(); ++k) {
        if (m_columns[k]->GetCurSel() >= 0) {
            rows[k].column = m_columns[k]->GetLBText(m_columns[k]->GetCurSel());
        }
        rows[k].op = m_operators[k]->GetCurSel();
        rows[k].value = ItemText(kValueIds[k]);
    }
    sFilterConditions conditions;
    const int missing = CollectFilterConditions(rows, conditions);
    if (missing >= 0) {
        UiMessageBox("Value required", Caption(), mb::kOk);
        if (QWidget* edit = Control(kValueIds[static_cast<size_t>(missing)])) {
            edit->setFocus();
        }
        return;
    }
    ConditionColumns = std::move(conditions.columns);
    ConditionOperators = std::move(conditions.operators);
    ConditionValues = std::move(conditions.values);
    MatchAll = IsChecked(kAll) ? 1 : 0;
    EndDialog(kIdOk);
}

void CFilterSearchDlg::OnCommand(int id)
{
    switch (id) {
    case kClearColumns:
        for (CComboBox* box : m_columns) {
            box->SetCurSel(-1);
        }
        break;
    case kClearOperators:
        for (CComboBox* box : m_operators) {
            box->SetCurSel(-1);
        }
        break;
    case kClearValues:
        for (int id : kValueIds) {
            SetItemText(id, "");
        }
        break;
    default:
        CDialog::OnCommand(id);
    }
}

} // namespace tw
