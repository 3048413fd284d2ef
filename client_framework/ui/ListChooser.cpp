/*
 * Builds the two lists and their buttons, and carries out each move on copies of the list
 * contents. A move reads the entries with their selection and item data, lets the column list
 * functions rearrange them, and writes the result back. RunCommand maps a button's id to its move.
 * The list boxes hold the only lasting copy of the entries, so nothing has to be kept in step with
 * them.
 */
#include "client_framework/ui/ListChooser.h"

#include "platform/ui/Dialog.h"
#include "platform/ui/ListBox.h"

#include <QGridLayout>
#include <QLabel>
#include <QSignalBlocker>
#include <QVBoxLayout>

namespace tw {

CListChooser::CListChooser(CDialog& page, const sListChooserSetup& setup, QWidget* parent)
    : QWidget(parent), m_setup(setup)
{
    auto* grid = new QGridLayout(this);
    grid->setContentsMargins(0, 0, 0, 0);
    grid->addWidget(new QLabel(setup.availableLabel, this), 0, 0);
    grid->addWidget(new QLabel(setup.displayedLabel, this), 0, 2);
    m_available = new CListBox(setup.extendedSelection, this);
    m_displayed = new CListBox(setup.extendedSelection, this);
    page.SetControl(setup.availableList, m_available);
    page.SetControl(setup.displayedList, m_displayed);
    grid->addWidget(m_available, 1, 0);
    grid->addWidget(m_displayed, 1, 2);
    auto* between = new QVBoxLayout();
    between->addStretch();
    between->addWidget(page.MakeButton(setup.add, setup.addText));
    // The grid's columns are 0 for the available list, 1 for the buttons between, 2 for the
    // displayed list and 3 for the buttons beside it, which is filled only in the other layout.
    if (setup.buttonsBetween) {
        between->addWidget(page.MakeButton(setup.remove, setup.removeText));
        between->addSpacing(12);
        between->addWidget(page.MakeButton(setup.up, setup.upText));
        between->addWidget(page.MakeButton(setup.down, setup.downText));
    } else {
        auto* beside = new QVBoxLayout();
        beside->addWidget(page.MakeButton(setup.up, setup.upText));
        beside->addWidget(page.MakeButton(setup.down, setup.downText));
        beside->addStretch();
        beside->addWidget(page.MakeButton(setup.remove, setup.removeText));
        grid->addLayout(beside, 1, 3);
    }
    between->addStretch();
    grid->addLayout(between, 1, 1);
}

CListChooser::~CListChooser() = default;

ColumnList CListChooser::Entries(const CListBox& list)
{
    ColumnList entries;
    for (int i = 0; i < list.GetCount(); ++i) {
        entries.push_back({list.GetText(i), list.GetSel(i), list.GetItemData(i)});
    }
    return entries;
}

void CListChooser::Write(CListBox& list, const ColumnList& entries)
{
    // Blocks the list's signals until the function returns, so no handler connected to them runs
    // on a half-filled list.
    const QSignalBlocker quiet(&list);
    list.ResetContent();
    int current = -1;
    for (const sColumnEntry& entry : entries) {
        // The item data and the selection go to the index AddString returns, which keeps them with
        // their own entry.
        const int index = list.AddString(entry.name);
        list.SetItemData(index, entry.data);
        if (entry.selected) {
            list.SetSel(index, true);
            // Keeps the first selected entry: with entries 2 and 4 selected, current stays 2.
            current = current < 0 ? index : current;
        }
    }
    if (current >= 0) {
        // NoUpdate moves only the current row; a plain setCurrentRow could replace the selection
        // just restored.
        list.setCurrentRow(current, QItemSelectionModel::NoUpdate);
    }
}

void CListChooser::Fill(const ColumnList& available, const ColumnList& displayed)
{
    Write(*m_available, available);
    Write(*m_displayed, displayed);
}

int CListChooser::Transfer(bool add)
{
    ColumnList available = Entries(*m_available);
    ColumnList displayed = Entries(*m_displayed);
    // Has to be read before Fill, which empties and rebuilds both lists.
    const int first = (add ? m_available : m_displayed)->GetCurSel();
    (add ? AddSelectedColumns : RemoveSelectedColumns)(available, displayed);
    Fill(available, displayed);
    return first;
}

int CListChooser::Add() { return Transfer(true); }

int CListChooser::Remove() { return Transfer(false); }

void CListChooser::Up()
{
    // Only the displayed list has an order to change, so the available list is not rewritten.
    ColumnList displayed = Entries(*m_displayed);
    MoveSelectedColumnsUp(displayed);
    Write(*m_displayed, displayed);
}

void CListChooser::Down()
{
    ColumnList displayed = Entries(*m_displayed);
    MoveSelectedColumnsDown(displayed);
    Write(*m_displayed, displayed);
}

// True means the id was one of the four buttons, not that an entry moved; with nothing selected
// the result is still true.
bool CListChooser::RunCommand(int id)
{
    if (id == m_setup.add) {
        Add();
    } else if (id == m_setup.remove) {
        Remove();
    } else if (id == m_setup.up) {
        Up();
    } else if (id == m_setup.down) {
        Down();
    } else {
        return false;
    }
    return true;
}

} // namespace tw
