// The list work of the two-list chooser, without windows: two lists of
// names (available and displayed), each entry with its selection and a
// number of the caller's that travels with it, and the moves between and
// within them. Names are matched exactly with
// letter case ignored; a name that is not found is ignored.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace tw {

struct sColumnEntry {
    std::string name;
    bool selected = false;
    intptr_t data = 0;
};
using ColumnList = std::vector<sColumnEntry>;

// The opening lists: every available name, less those displayed.
void InitColumnLists(const std::vector<std::string>& available, const std::vector<std::string>& displayed,
                     ColumnList& availableList, ColumnList& displayedList);
// Selected available names go to the end of the displayed list, whose
// selection becomes its last entry; they leave the available list.
void AddSelectedColumns(ColumnList& availableList, ColumnList& displayedList);
// Selected displayed names go to the end of the available list.
void RemoveSelectedColumns(ColumnList& availableList, ColumnList& displayedList);
// From the top, each selected entry changes place with the one above; a
// selected first entry goes to the end instead and nothing else moves.
void MoveSelectedColumnsUp(ColumnList& list);
// The mirror image from the bottom: a selected last entry goes to the top.
void MoveSelectedColumnsDown(ColumnList& list);
std::vector<std::string> ColumnNames(const ColumnList& list);
bool SameColumnName(const std::string& a, const std::string& b);

} // namespace tw
