// CColumnsDlg: the property page (dialog 241, "Select Columns to Appear in
// Report") that chooses which columns a report shows and in which order:
// "Available columns:" (list 216) and "Displayed Columns:" (list 209), with
// "&Add" (214), "&Remove" (215), "&Up" (211) and "&Down" (212); a double
// click moves a single selected entry across. The caller fills the two
// arrays before the sheet runs and reads both after it ended with OK.
// UI thread only.
#pragma once

#include "platform/ui/PropertySheet.h"

#include <string>
#include <vector>

namespace tw {

class CListBox;
class CListChooser;

class CColumnsDlg : public CPropertyPage {
public:
    static constexpr int kDisplayedList = 209;
    static constexpr int kUp = 211;
    static constexpr int kDown = 212;
    static constexpr int kAdd = 214;
    static constexpr int kRemove = 215;
    static constexpr int kAvailableList = 216;

    // caption: the page's tab text (the program's string for it).
    explicit CColumnsDlg(const std::string& caption);
    ~CColumnsDlg() override;

    std::vector<std::string> AvailableColumns;
    std::vector<std::string> DisplayedColumns;

    void OnAdd();
    void OnRemove();
    void OnUp();
    void OnDown();
    bool OnApply() override;

    CListBox& AvailableList();
    CListBox& DisplayedList();

protected:
    bool OnInitDialog() override;
    void OnCommand(int id) override;

private:
    CListChooser* m_lists;
};

} // namespace tw
