// CSortSelectionDlg: "Sort Selection (Sort done ONCE)" (dialog 204), the
// modal dialog of up to three sort keys for the option grids, each
// ascending or descending, and the grids the sort applies to. The caller
// sets the offered names, the flags and the current keys; after OK it reads
// the flags and the chosen keys (a list without a choice adds no key, so
// later keys move up). UI thread only.
#pragma once

#include "platform/ui/Dialog.h"

#include <array>
#include <string>
#include <vector>

namespace tw {

class CComboBox;

class CSortSelectionDlg : public CDialog {
public:
    static constexpr int kApplyCalls = 216, kApplyPuts = 217;
    static constexpr std::array<int, 3> kColumnIds = {218, 219, 220};
    static constexpr std::array<int, 3> kAscendingIds = {234, 236, 238};
    static constexpr std::array<int, 3> kDescendingIds = {235, 237, 239};
    static constexpr int kClearColumns = 240;

    explicit CSortSelectionDlg(QWidget* parent = nullptr);
    ~CSortSelectionDlg() override;

    std::vector<std::string> OfferedColumns;
    int ApplyToCalls = 1;
    int ApplyToPuts = 1;
    std::vector<std::string> SortColumns; // in and out
    std::vector<std::string> SortOrders;  // "A" or "D"

    CComboBox& ColumnBox(int key) { return *m_columns[static_cast<size_t>(key)]; }

protected:
    bool OnInitDialog() override;
    void OnOK() override;
    void OnCommand(int id) override;

private:
    std::array<CComboBox*, 3> m_columns{};
};

} // namespace tw
