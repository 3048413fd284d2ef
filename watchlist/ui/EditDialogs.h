// The watchlist's small editing dialogs: the row note editor ("Notes"), the
// "Insert Column" chooser and the rows-or-column question ("Insert"). Each
// runs modally over its caller's data; tests may InitDialog, fill the
// controls and press buttons by id instead. UI thread only.
#pragma once

#include <string>
#include <vector>

#include "platform/ui/Dialog.h"

class QLineEdit;
class QPlainTextEdit;

namespace tw {

namespace watchlist {
class CColumnMap;
class CRowTextMap;
} // namespace watchlist

class CListBox;

// Edits the note of one row of a notes map, which must outlive the dialog.
// OK stores the text without ";", ":" and "," (line breaks as CR LF), or
// removes the row's note when nothing is left; "Clear" only empties the
// edit. Enter presses OK; Ctrl+Enter or Shift+Enter starts a new line.
class CNoteDlg : public CDialog {
public:
    static constexpr int kIdNote = 208;
    static constexpr int kIdClear = 209;

    explicit CNoteDlg(watchlist::CRowTextMap& notes, QWidget* parent = nullptr);

    // Loads the row's note and runs the dialog; its result (kIdOk, kIdCancel).
    int EditNote(int row);
    // The loading half of EditNote (for callers that show the dialog themselves).
    void Prepare(int row);
    int Row() const { return m_row; }

protected:
    void OnOK() override;
    void OnCommand(int id) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    watchlist::CRowTextMap& m_notes;
    QPlainTextEdit* m_edit;
    int m_row = 0;
};

// Offers the catalogue columns the watchlist does not show, sorted, with
// their descriptions, and a custom name; ":" and ";" cannot be typed. The
// column map must outlive the dialog.
class CInsertColumns : public CDialog {
public:
    static constexpr int kIdCustom = 1001;
    static constexpr int kIdPredefined = 1002;
    static constexpr int kIdDescription = 1044;
    static constexpr int kIdReplace = 1042;

    CInsertColumns(const watchlist::CColumnMap& columns, bool allowReplace, QWidget* parent = nullptr);

    // After OK: the custom text, the list's selection and the check box.
    std::string customName;
    std::string selectedName;
    int replace = 0;
    std::string description;
    // The column the dialog settles on: the list's selection when the custom
    // text is empty or names it (letter case aside), else the custom text.
    std::string ChosenName() const;
    std::vector<std::string> ListedNames() const;

protected:
    bool OnInitDialog() override;
    void DoDataExchange(CDataExchange& dx) override;

private:
    void OnCustomChanged();
    void OnListChanged();
    std::string DescriptionOf(const std::string& name) const;

    const watchlist::CColumnMap& m_columns;
    bool m_allowReplace;
    QLineEdit* m_custom;
    CListBox* m_list;
    bool m_filling = false;
};

// "Insert": rows (0) or a column (1).
class CInsertDeleteChoiceDlg : public CDialog {
public:
    static constexpr int kIdRows = 1039;
    static constexpr int kIdColumn = 1040;

    explicit CInsertDeleteChoiceDlg(QWidget* parent = nullptr);
    int choice = 0;

protected:
    bool OnInitDialog() override;
    void DoDataExchange(CDataExchange& dx) override;
};

} // namespace tw
