// CFilterSearchDlg: the filter conditions dialog (dialog 10102, "Set Filter
// Conditions and Scope"): five rows of column (sorted drop-down list),
// operator ("=" to "NOT BLANK") and value, joined by "ALL conditions must
// be True" or "ANY conditions can be True". The caller fills FilterColumns
// and the previous conditions, runs it, and takes the conditions back only
// when it ended with OK ("Done"). A condition without a needed value shows
// "Value required" and keeps the dialog open; the fields change only when
// "Done" succeeds. UI thread only.
#pragma once

#include "client_framework/FilterConditions.h"
#include "platform/ui/Dialog.h"

#include <array>
#include <string>
#include <vector>

namespace tw {

class CComboBox;

class CFilterSearchDlg : public CDialog {
public:
    static constexpr std::array<int, kFilterRows> kColumnIds = {218, 219, 220, 221, 222};
    static constexpr std::array<int, kFilterRows> kOperatorIds = {208, 206, 205, 209, 207};
    static constexpr std::array<int, kFilterRows> kValueIds = {223, 224, 225, 226, 227};
    static constexpr int kAll = 213;
    static constexpr int kAny = 214;
    static constexpr int kClearColumns = 228;
    static constexpr int kClearOperators = 229;
    static constexpr int kClearValues = 230;

    CFilterSearchDlg();
    ~CFilterSearchDlg() override;

    std::vector<std::string> FilterColumns;
    std::vector<std::string> ConditionColumns;
    std::vector<int> ConditionOperators;
    std::vector<std::string> ConditionValues;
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

} // namespace tw
