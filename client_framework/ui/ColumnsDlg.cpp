#include "client_framework/ui/ColumnsDlg.h"

#include "platform/ui/ListBox.h"

#include <QGridLayout>
#include <QLabel>
#include <QVBoxLayout>

namespace tw {

CColumnsDlg::CColumnsDlg(const std::string& caption) : CPropertyPage(caption)
{
    SetCaption("Select Columns to Appear in Report");
    auto* layout = new QGridLayout(this);
    layout->addWidget(new QLabel("Available columns:", this), 0, 0);
    layout->addWidget(new QLabel("Displayed Columns:", this), 0, 2);
    m_available = new CListBox(true, this);
    m_displayed = new CListBox(true, this);
    SetControl(kAvailableList, m_available);
    SetControl(kDisplayedList, m_displayed);
    layout->addWidget(m_available, 1, 0);
    layout->addWidget(m_displayed, 1, 2);
    auto* buttons = new QVBoxLayout();
    buttons->addStretch();
    buttons->addWidget(MakeButton(kAdd, "&Add"));
    buttons->addWidget(MakeButton(kRemove, "&Remove"));
    buttons->addSpacing(12);
    buttons->addWidget(MakeButton(kUp, "&Up"));
    buttons->addWidget(MakeButton(kDown, "&Down"));
    buttons->addStretch();
    layout->addLayout(buttons, 1, 1);
    // A double click moves one entry across, as the buttons do.
    m_available->SetDoubleClickHandler([this](int) {
        if (m_available->GetSelCount() == 1) {
            OnAdd();
        }
    });
    m_displayed->SetDoubleClickHandler([this](int) {
        if (m_displayed->GetSelCount() == 1) {
            OnRemove();
        }
    });
}

CColumnsDlg::~CColumnsDlg() = default;

ColumnList CColumnsDlg::Read(const CListBox& box)
{
    ColumnList list;
    for (int i = 0; i < box.GetCount(); ++i) {
        list.push_back({box.GetText(i), box.GetSel(i)});
    }
    return list;
}

void CColumnsDlg::Write(CListBox& box, const ColumnList& list)
{
    box.ResetContent();
    int current = -1;
    for (const sColumnEntry& entry : list) {
        const int index = box.AddString(entry.name);
        if (entry.selected) {
            box.SetSel(index, true);
            current = current < 0 ? index : current;
        }
    }
    if (current >= 0) {
        box.setCurrentRow(current, QItemSelectionModel::NoUpdate);
    }
}

bool CColumnsDlg::OnInitDialog()
{
    ColumnList available;
    ColumnList displayed;
    InitColumnLists(AvailableColumns, DisplayedColumns, available, displayed);
    Write(*m_available, available);
    Write(*m_displayed, displayed);
    return true;
}

void CColumnsDlg::OnCommand(int id)
{
    switch (id) {
    case kAdd:
        OnAdd();
        break;
    case kRemove:
        OnRemove();
        break;
    case kUp:
        OnUp();
        break;
    case kDown:
        OnDown();
        break;
    default:
        CPropertyPage::OnCommand(id);
    }
}

void CColumnsDlg::OnAdd()
{
    ColumnList available = Read(*m_available);
    ColumnList displayed = Read(*m_displayed);
    AddSelectedColumns(available, displayed);
    Write(*m_available, available);
    Write(*m_displayed, displayed);
}

void CColumnsDlg::OnRemove()
{
    ColumnList available = Read(*m_available);
    ColumnList displayed = Read(*m_displayed);
    RemoveSelectedColumns(available, displayed);
    Write(*m_available, available);
    Write(*m_displayed, displayed);
}

void CColumnsDlg::OnUp()
{
    ColumnList displayed = Read(*m_displayed);
    MoveSelectedColumnsUp(displayed);
    Write(*m_displayed, displayed);
}

void CColumnsDlg::OnDown()
{
    ColumnList displayed = Read(*m_displayed);
    MoveSelectedColumnsDown(displayed);
    Write(*m_displayed, displayed);
}

bool CColumnsDlg::OnApply()
{
    DisplayedColumns = ColumnNames(Read(*m_displayed));
    AvailableColumns = ColumnNames(Read(*m_available));
    return true;
}

} // namespace tw
