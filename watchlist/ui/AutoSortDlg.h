// CAutoSortDlg: the "Auto Sort" dialog. The user turns the automatic sort
// on or off and picks its direction, column and interval (seconds, minutes
// or hours). OK refuses a missing column and an interval outside 5 seconds
// to 10 hours with a box and stays open; otherwise it stores the choice in
// the document (the rules are CSort's). What follows OK (sorting at once,
// the auto-sort timer) is the caller's.
//
// The sort and its document must outlive the dialog. UI thread only.
#pragma once

#include "platform/ui/Dialog.h"

namespace tw::watchlist {
class CSort;
}

namespace tw {

class CComboBox;

class CAutoSortDlg : public CDialog {
public:
    static constexpr int kIdEnable = 222;
    static constexpr int kIdAscending = 223;
    static constexpr int kIdDescending = 224;
    static constexpr int kIdColumn = 227;
    static constexpr int kIdInterval = 228;
    static constexpr int kIdUnits = 231;

    explicit CAutoSortDlg(watchlist::CSort& sort, QWidget* parent = nullptr);

    // The column box's items, in the order shown.
    std::vector<std::string> ColumnItems() const;
    // As the user choosing an item of the column or units box by its text.
    bool ChooseColumn(const std::string& name);
    bool ChooseUnit(int unit);

protected:
    bool OnInitDialog() override;
    void OnOK() override;

private:
    void OnEnableAutoSort();

    watchlist::CSort& m_sort;
    CComboBox* m_columns;
    CComboBox* m_units;
};

} // namespace tw
