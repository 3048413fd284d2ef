// CListBox: a list of texts addressed by index, unsorted, with one or many
// selected entries (extended selection: Ctrl and Shift clicks), each entry
// with a number of the caller's. CCheckListBox adds a check box to every
// entry. Handlers: double click (the entry's index, -1 below the entries)
// and selection change. UI thread only.
#pragma once

#include <QListWidget>

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace tw {

class CListBox : public QListWidget {
public:
    static constexpr int kError = -1; // LB_ERR

    explicit CListBox(bool extendedSelection = false, QWidget* parent = nullptr);
    ~CListBox() override;

    int AddString(const std::string& text);
    // At index (-1: at the end).
    int InsertString(int index, const std::string& text);
    // Remaining count, or kError for a bad index.
    int DeleteString(int index);
    void ResetContent();
    int GetCount() const { return count(); }
    std::string GetText(int index) const;
    bool SetItemData(int index, intptr_t data);
    intptr_t GetItemData(int index) const;

    // Single selection: the selected index or kError.
    int GetCurSel() const;
    int SetCurSel(int index);
    // Extended selection.
    bool GetSel(int index) const;
    bool SetSel(int index, bool selected);
    int GetSelCount() const;
    std::vector<int> GetSelItems() const; // in list order
    // The first entry after start (wrapping) equal to the text, letter case
    // ignored; kError when none.
    int FindStringExact(int start, const std::string& text) const;

    void SetDoubleClickHandler(std::function<void(int index)> handler) { m_onDoubleClick = std::move(handler); }
    void SetSelChangeHandler(std::function<void()> handler) { m_onSelChange = std::move(handler); }

protected:
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    virtual QListWidgetItem* MakeItem(const std::string& text) const;

private:
    std::function<void(int)> m_onDoubleClick;
    std::function<void()> m_onSelChange;
};

class CCheckListBox : public CListBox {
public:
    explicit CCheckListBox(QWidget* parent = nullptr);

    bool SetCheck(int index, bool checked);
    bool GetCheck(int index) const;

protected:
    QListWidgetItem* MakeItem(const std::string& text) const override;
};

} // namespace tw
