// CListChooser: the two-list chooser of a dialog page: an available list
// and a displayed list side by side, each under its label, with Add,
// Remove, Up and Down. The page names the labels, the button texts, the
// control ids (the lists and buttons are the page's controls under them,
// and a button's click runs the page's OnCommand with its id), whether
// several entries can be selected at once, and where the buttons stand;
// the page decides when a move runs, what is enabled and what is saved.
//
// The moves are those of the column lists (ColumnLists.h), every entry
// keeping its number (the list box's item data): Add sends the selected
// available entries to the end of the displayed list, where the last of
// them becomes the selection; Remove sends the selected displayed entries
// to the end of the available list; Up and Down move the selected
// displayed entries by one place, a first entry going to the bottom and a
// last one to the top. The lists change without telling their selection
// handlers. UI thread only.
#pragma once

#include "client_framework/ColumnLists.h"

#include <QWidget>

namespace tw {

class CDialog;
class CListBox;

struct sListChooserSetup {
    const char* availableLabel;
    const char* displayedLabel;
    int availableList;
    int displayedList;
    int add;
    int remove;
    int up;
    int down;
    const char* addText;
    const char* removeText;
    const char* upText;
    const char* downText;
    // Ctrl and Shift clicks select several entries; otherwise one.
    bool extendedSelection;
    // All four buttons between the lists (Add and Remove over Up and Down);
    // otherwise only Add stands between them, and Up, Down and (at the
    // bottom) Remove right of the displayed list.
    bool buttonsBetween;
};

class CListChooser : public QWidget {
public:
    CListChooser(CDialog& page, const sListChooserSetup& setup, QWidget* parent);
    ~CListChooser() override;

    CListBox& Available() const { return *m_available; }
    CListBox& Displayed() const { return *m_displayed; }

    // Fills both lists; entries marked selected are selected.
    void Fill(const ColumnList& available, const ColumnList& displayed);
    static ColumnList Entries(const CListBox& list);

    // Add and Remove return the place the first moved entry had in its
    // list, or -1 when no entry was selected (nothing moves).
    int Add();
    int Remove();
    void Up();
    void Down();
    // The move of one of the setup's button ids; false for any other id.
    bool RunCommand(int id);

private:
    static void Write(CListBox& list, const ColumnList& entries);
    // Add (true) or Remove.
    int Transfer(bool add);

    sListChooserSetup m_setup;
    CListBox* m_available;
    CListBox* m_displayed;
};

} // namespace tw
