// CFilterSearchDlg: the filter conditions dialog: five rows of column
// (sorted drop-down list), operator ("=" to "NOT BLANK") and value, joined
// by "ALL conditions must be True" or "ANY conditions can be True". The
// caller fills FilterColumns and the previous conditions, runs it, and
// takes the conditions back only when it ended with OK ("Done"). A
// condition without a needed value shows "Value required" and keeps the
// dialog open with the focus on that value; the fields change only when
// "Done" succeeds. A row with a column and no operator counts as "="
// (FilterConditions.h).
//
// A program builds the dialog for its own needs with sFilterDialogBuild;
// the default build is the framework's dialog 10102, "Set Filter
// Conditions and Scope". UI thread only.
#pragma once

#include "client_framework/FilterConditions.h"
#include "platform/ui/Dialog.h"

#include <array>
#include <string>
#include <vector>

namespace tw {

class CComboBox;

struct sFilterDialogBuild {
    std::string caption = "Set Filter Conditions and Scope";
    // A "Filter Target" group with "Apply Filter to CALLS" and "Apply
    // filter to PUTS" (ApplyToCalls, ApplyToPuts), beside the logical
    // operators above the rows; without it the logical operators stand
    // below the rows.
    bool targets = false;
    // Value fields that turn typed letters into upper case.
    bool upperCaseValues = false;
    // A saved condition's column is selected by its whole name; otherwise
    // by the first column name that begins with it (letter case ignored
    // either way).
    bool wholeColumnNames = false;
    // The least width of the column lists in pixels (0: as their texts need).
    int columnWidth = 0;
};

class CFilterSearchDlg : public CDialog {
public:
    static constexpr std::array<int, kFilterRows> kColumnIds = {218, 219, 220, 221, 222};
    static constexpr std::array<int, kFilterRows> kOperatorIds = {208, 206, 205, 209, 207};
    static constexpr std::array<int, kFilterRows> kValueIds = {223, 224, 225, 226, 227};
    static constexpr int kAll = 213;
    static constexpr int kAny = 214;
    static constexpr int kApplyCalls = 216;
    static constexpr int kApplyPuts = 217;
    static constexpr int kClearColumns = 228;
    static constexpr int kClearOperators = 229;
    static constexpr int kClearValues = 230;

    explicit CFilterSearchDlg(const sFilterDialogBuild& build = {}, QWidget* parent = nullptr);
    ~CFilterSearchDlg() override;

    std::vector<std::string> FilterColumns;
    // In and out: one entry per condition, in row order, kept in step.
    std::vector<std::string> ConditionColumns;
    std::vector<int> ConditionOperators; // indexes into kFilterOperators
    std::vector<std::string> ConditionValues;
    int MatchAll = 0;
    // In and out, with targets only.
    int ApplyToCalls = 1;
    int ApplyToPuts = 1;

    CComboBox& ColumnBox(int row) { return *m_columns[static_cast<size_t>(row)]; }
    CComboBox& OperatorBox(int row) { return *m_operators[static_cast<size_t>(row)]; }

protected:
    bool OnInitDialog() override;
    void OnOK() override;
    void OnCommand(int id) override;

private:
    const sFilterDialogBuild m_build;
    std::array<CComboBox*, kFilterRows> m_columns{};
    std::array<CComboBox*, kFilterRows> m_operators{};
};

} // namespace tw
