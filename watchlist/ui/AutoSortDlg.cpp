/*
 * Moves the auto-sort settings between the document and a set of controls. The constructor builds
 * the controls, OnInitDialog fills them from the document, and OnOK reads them back, has CSort
 * check them and stores them only when no message comes back. OnEnableAutoSort ties the other
 * controls to the check box. Column names, interval conversion and checks come from CSort, so the
 * dialog holds no sorting rules itself.
 */
#include "watchlist/ui/AutoSortDlg.h"

#include "platform/ui/ComboBox.h"
#include "platform/ui/UiMessageBox.h"
#include "watchlist/engine/Sort.h"
#include "watchlist/engine/WatchlistDoc.h"

#include <QCheckBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QRadioButton>

#include <climits>
#include <cstdlib>

namespace tw {

using watchlist::CSort;

CAutoSortDlg::CAutoSortDlg(CSort& sort, QWidget* parent)
    : CDialog(parent), m_sort(sort), m_columns(new CComboBox(CComboBox::kSorted, this)),
      m_units(new CComboBox(CComboBox::kDropDownList, this))
{
    SetCaption("Auto Sort");
    auto* layout = new QGridLayout(this);
    auto* enable = new QCheckBox("Enable Auto Sort", this);
    SetControl(kIdEnable, enable);
    QObject::connect(enable, &QCheckBox::clicked, this, [this] { OnEnableAutoSort(); });
    layout->addWidget(enable, 0, 0, 1, 3);

    auto* order = new QGroupBox("Sort Order", this);
    auto* orderLayout = new QHBoxLayout(order);
    auto* ascending = new QRadioButton("Ascending", order);
    auto* descending = new QRadioButton("Descending", order);
    orderLayout->addWidget(ascending);
    orderLayout->addWidget(descending);
    SetControl(kIdAscending, ascending);
    SetControl(kIdDescending, descending);
    layout->addWidget(order, 1, 0, 1, 3);

    layout->addWidget(new QLabel("Column to Sort By:", this), 2, 0);
    SetControl(kIdColumn, m_columns);
    layout->addWidget(m_columns, 2, 1, 1, 2);

    layout->addWidget(new QLabel("Auto Sort Time:", this), 3, 0);
    auto* interval = new QLineEdit(this);
    SetControl(kIdInterval, interval);
    layout->addWidget(interval, 3, 1);
    // Added in kUnitNames order because the list index is later cast to CSort::Unit; sorting or
    // reordering this box would change the meaning of the choice.
    for (const char* unit : CSort::kUnitNames) {
        m_units->AddString(unit);
    }
    SetControl(kIdUnits, m_units);
    layout->addWidget(m_units, 3, 2);

    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(MakeButton(kIdOk, "OK", true));
    buttons->addWidget(MakeButton(kIdCancel, "Cancel"));
    buttons->addStretch();
    layout->addLayout(buttons, 4, 0, 1, 3);
}

std::vector<std::string> CAutoSortDlg::ColumnItems() const
{
    std::vector<std::string> items;
    for (int i = 0; i < m_columns->GetCount(); ++i) {
        items.push_back(m_columns->GetLBText(i));
    }
    return items;
}

bool CAutoSortDlg::ChooseColumn(const std::string& name)
{
    if (name.empty()) {
        m_columns->SetCurSel(-1);
        return true;
    }
    // An unknown name returns false before SetCurSel is called, so the current choice stays.
    const int index = m_columns->FindStringExact(-1, name);
    return index != CComboBox::kError && m_columns->SetCurSel(index) != CComboBox::kError;
}

bool CAutoSortDlg::ChooseUnit(int unit)
{
    return m_units->SetCurSel(unit) != CComboBox::kError;
}

bool CAutoSortDlg::OnInitDialog()
{
    const watchlist::CWatchlistDoc& doc = m_sort.GetDocument();
    SetCheck(kIdEnable, doc.autoSort);
    SetCheck(doc.sortAscending ? kIdAscending : kIdDescending, true);
    std::string selected;
    for (const std::string& name : m_sort.ColumnChoices(selected)) {
        m_columns->AddString(name);
    }
    // The column box is created as kSorted, so a position in ColumnChoices need not be the
    // position in the box; the selected name is looked up by its text. With no name, nothing is
    // selected.
    m_columns->SetCurSel(selected.empty() ? -1 : m_columns->FindStringExact(-1, selected));
    const CSort::sInterval shown = CSort::PresetInterval(doc.autoSortIntervalMs / 1000);
    SetItemText(kIdInterval, std::to_string(shown.value));
    m_units->SetCurSel(shown.unit);
    // QCheckBox emits clicked for user action, not when code sets the check, so the starting
    // enabled state has to be applied by hand.
    OnEnableAutoSort();
    return true;
}

void CAutoSortDlg::OnEnableAutoSort()
{
    const bool on = IsChecked(kIdEnable);
    for (const int id : {kIdAscending, kIdDescending, kIdColumn, kIdInterval, kIdUnits}) {
        EnableItem(id, on);
    }
}

void CAutoSortDlg::OnOK()
{
    const bool on = IsChecked(kIdEnable);
    // No selection is index -1, which becomes an empty name for CheckAutoSort instead of an index
    // passed to GetLBText.
    const std::string column = m_columns->GetCurSel() < 0 ? std::string() : m_columns->GetLBText(m_columns->GetCurSel());
    const std::string entered = ItemText(kIdInterval);
    char* end = nullptr;
    // The end pointer shows whether the whole text was used: "15" stops at the terminator, "15s"
    // stops at the "s" and is refused. Digits too many for long long give its limit, which fails
    // the INT_MAX test.
    const long long value = std::strtoll(entered.c_str(), &end, 10);
    // Text that is no whole number, or one too long for the box, is out of range.
    const bool number = !entered.empty() && end != nullptr && *end == '\0' && value > INT_MIN && value < INT_MAX;
    const int unit = std::max(m_units->GetCurSel(), 0);
    // Text that is no valid number is passed on as -1 seconds, so it is reported through the same
    // check as a bad interval.
    const long long seconds = number ? CSort::ToSeconds(value, static_cast<CSort::Unit>(unit)) : -1;
    const std::string message = CSort::CheckAutoSort(on, column, seconds);
    if (!message.empty()) {
        UiMessageBox(message, "", mb::kOk);
        // Returning without EndDialog keeps the dialog open with the user's entries in place.
        return;
    }
    // Reading one radio button is enough: both share the group box as parent, and Qt makes such
    // buttons exclusive.
    m_sort.StoreAutoSort(on, IsChecked(kIdAscending), column, seconds);
    EndDialog(kIdOk);
}

} // namespace tw
