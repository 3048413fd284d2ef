// The option chains build of the framework's filter dialog (dialog 201):
// its caption says that the filter runs once, it has the calls and puts
// targets, its value fields turn typed letters into upper case, and a
// saved condition's column is found by its whole name. The program keeps
// the operators as their texts (FilterOperatorTexts, FilterOperatorIndexes).
#pragma once

#include "client_framework/ui/FilterSearchDlg.h"

namespace tw::chains {

inline sFilterDialogBuild FilterDialogBuild()
{
    return {.caption = "Set Filter Conditions and Scope (Filtering done ONCE)",
            .targets = true,
            .upperCaseValues = true,
            .wholeColumnNames = true,
            .columnWidth = 150};
}

} // namespace tw::chains
