// chains::CFilterSearchDlg: the option chains build of the filter dialog
// (dialog 201, "Set Filter Conditions and Scope (Filtering done ONCE)"):
// the framework dialog's five rows of column, operator and value joined by
// ALL or ANY, plus the two targets "Apply Filter to CALLS" and "Apply
// filter to PUTS", value fields that upper-case what is typed, and the
// operators handed over as their texts. The rows' rules are the
// framework's (FilterConditions.h): a row with a column and no operator
// counts as "="; a missing value shows "Value required" and keeps the
// dialog open with the focus on that value. UI thread only.
#pragma once

#include "client_framework/FilterConditions.h"
#include "platform/ui/Dialog.h"

#include <array>
#include <string>
#include <vector>

namespace tw {
class CComboBox;
}

namespace tw::chains {

class CFilterSearchDlg : public CDialog {
public:
    static constexpr std::array<int, kFilterRows> kColumnIds = {218, 219, 220, 221, 222};
    static constexpr std::array<int, kFilterRows> kOperatorIds = {208, 206, 205, 209, 207};
    static constexpr std::array<int, kFilterRows> kValueIds = {223, 224, 225, 226, 227};
    static constexpr int kApplyCalls = 216, kApplyPuts = 217;
    static constexpr int kAll = 213, kAny = 214;
    static constexpr int kClearColumns = 228, kClearOperators = 229, kClearValues = 230;

    explicit CFilterSearchDlg(QWidget* parent = nullptr);
    ~CFilterSearchDlg() override;

    std::vector<std::string> OfferedColumns;
    std::vector<std::string> ConditionColumns, ConditionOperators, ConditionValues; // in and out
    int ApplyToCalls = 1;
    int ApplyToPuts = 1;
    int MatchAll = 0;

    CComboBox& ColumnBox(int row) { return *m_columns[static_cast<size_t>(row)]; }
    CComboBox& OperatorBox(int row) { return *m_operators[static_cast<size_t>(row)]; }

protected:
    bool OnInitDialog() override;
    void OnOK() override;
    void OnCommand(int id) override;

private:
    std::array<CComboBox*, kFilterRows> m_columns{};
    std::array<CComboBox*, kFilterRows> m_operators{};
};

} // namespace tw::chains
