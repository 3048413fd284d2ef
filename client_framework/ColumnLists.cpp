/*
 * Keeps the two lists of a column chooser as plain vectors and changes them in place.
 * InitColumnLists fills them without any selection; after that the selected flags decide which
 * entries a call moves. Entries keep their relative order when they pass between the lists, and
 * their data goes with them.
 */
#include "client_framework/ColumnLists.h"

#include <algorithm>
#include <cctype>

namespace tw {

bool SameColumnName(const std::string& a, const std::string& b)
{
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
               // The casts matter: tolower is undefined for a negative char other than EOF.
               return std::tolower(static_cast<unsigned char>(x)) == std::tolower(static_cast<unsigned char>(y));
           });
}

namespace {

void RemoveName(ColumnList& list, const std::string& name)
{
    // Takes out the first match only; a name listed twice stays once.
    const auto it = std::find_if(list.begin(), list.end(), [&](const sColumnEntry& e) { return SameColumnName(e.name, name); });
    if (it != list.end()) {
        list.erase(it);
    }
}

// Moves the selected entries of from to the end of to (unselected there).
void MoveSelected(ColumnList& from, ColumnList& to)
{
    for (const sColumnEntry& entry : from) {
        if (entry.selected) {
            to.push_back({entry.name, false, entry.data});
        }
    }
    // Erased only after the copying, so the loop above walks an unchanged list.
    std::erase_if(from, [](const sColumnEntry& entry) { return entry.selected; });
}

} // namespace

void InitColumnLists(const std::vector<std::string>& available, const std::vector<std::string>& displayed,
                     ColumnList& availableList, ColumnList& displayedList)
{
    availableList.clear();
    displayedList.clear();
    for (const std::string& name : available) {
        availableList.push_back({name, false});
    }
    for (const std::string& name : displayed) {
        displayedList.push_back({name, false});
        RemoveName(availableList, name);
    }
}

void AddSelectedColumns(ColumnList& availableList, ColumnList& displayedList)
{
    // Without a selection the displayed list keeps its own; past this check at least one entry
    // moves, so back() below has an entry to mark.
    if (std::none_of(availableList.begin(), availableList.end(), [](const sColumnEntry& e) { return e.selected; })) {
        return;
    }
    for (sColumnEntry& entry : displayedList) {
        entry.selected = false;
    }
    MoveSelected(availableList, displayedList);
    displayedList.back().selected = true;
}

void RemoveSelectedColumns(ColumnList& availableList, ColumnList& displayedList)
{
    MoveSelected(displayedList, availableList);
}

void MoveSelectedColumnsUp(ColumnList& list)
{
    for (size_t i = 0; i < list.size(); ++i) {
        if (!list[i].selected) {
            continue;
        }
        if (i == 0) {
            // Copied before the erase, which would leave a reference pointing at another entry.
            const sColumnEntry first = list.front();
            list.erase(list.begin());
            list.push_back(first);
            return;
        }
        // A selected block moves as one: with b and c selected, a b c becomes b a c and then b c
        // a.
        std::swap(list[i - 1], list[i]);
    }
}

void MoveSelectedColumnsDown(ColumnList& list)
{
    // Counts k down to 1 and uses k - 1, because an unsigned index cannot drop below 0 to end the
    // loop. With a and b selected, a b c becomes a c b and then c a b.
    for (size_t k = list.size(); k > 0; --k) {
        const size_t i = k - 1;
        if (!list[i].selected) {
            continue;
        }
        if (i + 1 == list.size()) {
            const sColumnEntry last = list.back();
            list.pop_back();
            list.insert(list.begin(), last);
            return;
        }
        std::swap(list[i], list[i + 1]);
    }
}

std::vector<std::string> ColumnNames(const ColumnList& list)
{
    std::vector<std::string> names;
    for (const sColumnEntry& entry : list) {
        names.push_back(entry.name);
    }
    return names;
}

} // namespace tw
