// CLowerStudiesSettingPage: the "Lower Studies" page of the chart settings
// sheet. Two lists choose which of the ten studies are drawn in panes under
// the price pane and in which order (Add, Remove, Up and Down, which wrap
// at the ends); the properties box below shows the current study's period
// (a preset or a custom number; MACD's custom choice has short, long and
// signal rows), its levels and its colours. The current study's values are
// taken from the controls whenever another study becomes current and at
// OK; typed numbers are clamped into the ranges the spins keep. OK refuses
// a MACD short period that is not below the long one and keeps the sheet
// open. UI thread only.
#pragma once

#include "charts/app/engine/ChartSettingValues.h"
#include "platform/ui/PropertySheet.h"

#include <vector>

class QGridLayout;
class QGroupBox;

namespace tw {
class CListBox;
class CListChooser;
class CUpDownCtrl;
}

namespace tw::charts {

class CButtonForColor;

class CLowerStudiesSettingPage : public CPropertyPage, public sLowerStudyValues {
public:
    static constexpr int kPreset1 = 202;
    static constexpr int kPreset2 = 203;
    static constexpr int kPreset3 = 204;
    static constexpr int kCustomEdit = 269;
    static constexpr int kCustomSpin = 271;
    static constexpr int kUpperEdit = 282;
    static constexpr int kUpperSpin = 284;
    static constexpr int kLowerEdit = 285;
    static constexpr int kLowerSpin = 286;
    static constexpr int kColor1 = 292;
    static constexpr int kColor2 = 293;
    static constexpr int kCustomChoice = 294;
    static constexpr int kSlow = 295;
    static constexpr int kFast = 296;
    static constexpr int kColorD = 297;
    static constexpr int kColorK = 300;
    static constexpr int kAvailableList = 328;
    static constexpr int kDisplayedList = 329;
    static constexpr int kAdd = 330;
    static constexpr int kUp = 331;
    static constexpr int kDown = 332;
    static constexpr int kPropertiesBox = 335;
    static constexpr int kShowStudy = 336;
    static constexpr int kShowAverage = 339;
    static constexpr int kRemove = 340;
    // The row labels, used in this order.
    static constexpr int kLabels[] = {287, 288, 289, 290, 291, 298};

    CLowerStudiesSettingPage();
    ~CLowerStudiesSettingPage() override;

    CListBox* AvailableList() const { return m_available; }
    CListBox* DisplayedList() const { return m_displayed; }
    CButtonForColor* Button(int id) const;
    // The box's caption.
    std::string PropertiesCaption() const;

    void OnAvailableSelChange();
    void OnDisplayedSelChange();
    void OnAdd();
    void OnRemove();
    void OnMoveUp();
    void OnMoveDown();
    void OnShowStudy();
    void OnShowAverage();
    void OnPresetChoice(int preset);
    void OnCustomChoice();
    void OnColorButton(int id);

protected:
    bool OnInitDialog() override;
    void DoDataExchange(CDataExchange& dx) override;
    bool OnApply() override;
    void OnCommand(int id) override;

private:
    void ShowStudyProperties();
    void ShowCustomControls();
    void LeaveCustomChoice();
    void SaveCurrentStudy();
    void UpdateEnableStates();
    // Places the rows the current study shows into the properties box.
    void LayoutProperties();
    // The value the colour button of id edits for the current study; null
    // when the study has no such row.
    COLORREF* ColorOf(int id);
    void SetButtonEnabled(int id, bool enabled);
    // Add (true) or Remove: moves the selected entry to the end of the other
    // list and picks the next current study.
    void Transfer(bool add);
    // Selects an entry without telling the page (as a program's selection).
    static void SelectQuietly(CListBox* list, int index);

    CListChooser* m_lists;
    CListBox* m_available;
    CListBox* m_displayed;
    QGroupBox* m_box;
    QGridLayout* m_grid;
    std::vector<QWidget*> m_rowControls;
    int m_bInitialised = 0;
    bool m_bCustomShown = false;
};

} // namespace tw::charts
