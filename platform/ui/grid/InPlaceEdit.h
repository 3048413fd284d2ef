// CInPlaceEdit: the edit box a grid puts over a cell while the user edits
// it. Enter, Tab, Up and Down end the edit keeping the text (the grid then
// moves the focus as the key says), Escape ends it dropping the text, and
// so does nothing else than losing the focus, which keeps the text. The
// grid owns the edit (Qt child of its viewport) and is told once, through
// CGridCtrl::OnInPlaceEditEnded; the edit then deletes itself later.
#pragma once

#include <QLineEdit>

#include <string>

namespace tw {

class CGridCtrl;

class CInPlaceEdit : public QLineEdit {
public:
    CInPlaceEdit(CGridCtrl& grid, QWidget* parent, int row, int col, const std::string& text);
    ~CInPlaceEdit() override;

    int Row() const { return m_row; }
    int Col() const { return m_col; }
    // Ends the edit; cancel drops the text. lastKey is the Qt key that ended
    // it (0 for none). Runs once.
    void EndEdit(bool cancel, int lastKey = 0);

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;

private:
    CGridCtrl& m_grid;
    int m_row;
    int m_col;
    bool m_ended = false;
};

} // namespace tw
