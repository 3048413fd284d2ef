/*
 * Lets the user sort report columns into available and displayed ones. The list work is left to a
 * CListChooser, to which buttons and double clicks both lead. OnInitDialog fills the two lists
 * from the public arrays, and OnApply writes the lists back to them, so moves made in between stay
 * in the controls.
 */
#include "client_framework/ui/ColumnsDlg.h"

#include "client_framework/ColumnLists.h"
#include "client_framework/ui/ListChooser.h"
#include "platform/ui/ListBox.h"

#include <QVBoxLayout>

namespace tw {

CColumnsDlg::CColumnsDlg(const std::string& caption) : CPropertyPage(caption)
{
    SetCaption("Select Columns to Appear in Report");
    const sListChooserSetup setup{"Available columns:", "Displayed Columns:", kAvailableList, kDisplayedList,
                                  kAdd, kRemove, kUp, kDown, "&Add", "&Remove", "&Up", "&Down",
                                  /*extendedSelection=*/true, /*buttonsBetween=*/true};
    // The chooser has to exist before the handlers below are set, because AvailableList and
    // DisplayedList dereference m_lists.
    m_lists = new CListChooser(*this, setup, this);
    (new QVBoxLayout(this))->addWidget(m_lists);
    // A double click moves one entry across, as the buttons do.
    AvailableList().SetDoubleClickHandler([this](int) {
        // The list allows an extended selection, so the count is checked: with two entries
        // selected a double click moves nothing, while the Add button still works.
        if (AvailableList().GetSelCount() == 1) {
            OnAdd();
        }
    });
    DisplayedList().SetDoubleClickHandler([this](int) {
        if (DisplayedList().GetSelCount() == 1) {
            OnRemove();
        }
    });
}

CColumnsDlg::~CColumnsDlg() = default;

CListBox& CColumnsDlg::AvailableList() { return m_lists->Available(); }

CListBox& CColumnsDlg::DisplayedList() { return m_lists->Displayed(); }

bool CColumnsDlg::OnInitDialog()
{
    ColumnList available;
    ColumnList displayed;
    InitColumnLists(AvailableColumns, DisplayedColumns, available, displayed);
    m_lists->Fill(available, displayed);
    return true;
}

void CColumnsDlg::OnCommand(int id)
{
    // Ids the chooser does not take as its own go on to the base page.
    if (!m_lists->RunCommand(id)) {
        CPropertyPage::OnCommand(id);
    }
}

void CColumnsDlg::OnAdd() { m_lists->Add(); }

void CColumnsDlg::OnRemove() { m_lists->Remove(); }

void CColumnsDlg::OnUp() { m_lists->Up(); }

void CColumnsDlg::OnDown() { m_lists->Down(); }

bool CColumnsDlg::OnApply()
{
    // The order of the entries in the list becomes the order of the array, which is how Up and
    // Down reach the caller.
    DisplayedColumns = ColumnNames(CListChooser::Entries(DisplayedList()));
    AvailableColumns = ColumnNames(CListChooser::Entries(AvailableList()));
    return true;
}

} // namespace tw
