// CComboBox: a drop-down list or editable combo box addressed the way the
// programs' dialog code addresses one: items by index, each with a number
// of the caller's (item data), the selection by index (-1 for none).
//
// Styles fixed at construction: sorted (AddString inserts in case-blind
// alphabetical order and returns where the item went), upper case (typed
// text is upper-cased), editable (an edit field above the list; without it
// the box is a drop-down list). A change of selection by the user or by
// SetCurSel calls the selection handler. UI thread only.
#pragma once

#include <QComboBox>

#include <cstdint>
#include <functional>
#include <string>

namespace tw {

class CComboBox : public QComboBox {
public:
    enum Style : unsigned {
        kDropDownList = 0,
        kEditable = 1,
        kSorted = 2,
        kUpperCase = 4,
    };
    static constexpr int kError = -1; // CB_ERR

    explicit CComboBox(unsigned style = kDropDownList, QWidget* parent = nullptr);
    ~CComboBox() override;

    // Index of the new item; sorted boxes place it in order.
    int AddString(const std::string& text);
    // At index (-1: at the end), never sorted.
    int InsertString(int index, const std::string& text);
    // Remaining count, or kError for a bad index.
    int DeleteString(int index);
    void ResetContent();
    int GetCount() const { return count(); }

    std::string GetLBText(int index) const;
    bool SetItemData(int index, intptr_t data);
    intptr_t GetItemData(int index) const; // kError for a bad index

    int GetCurSel() const { return currentIndex(); }
    // -1 clears the selection; kError (and no change) for a bad index.
    int SetCurSel(int index);
    // The first item at or after start + 1 (wrapping) whose text begins with
    // the text, letter case ignored; kError when none.
    int FindString(int start, const std::string& text) const;
    // The same for the whole text.
    int FindStringExact(int start, const std::string& text) const;
    // Finds as FindString and selects it; kError when none.
    int SelectString(int start, const std::string& text);

    // The edit field's text (editable boxes) or the selected item's text.
    std::string GetWindowText() const;
    void SetWindowText(const std::string& text);

    void SetSelChangeHandler(std::function<void(int index)> handler) { m_onSelChange = std::move(handler); }

private:
    int Find(int start, const std::string& text, bool exact) const;
    void InsertQuietly(int index, const QString& text);

    unsigned m_style;
    std::function<void(int)> m_onSelChange;
};

} // namespace tw
