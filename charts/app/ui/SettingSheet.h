// CSettingSheet: the chart's settings sheet, "Settings", with its four
// pages in order - General, Upper Studies, Lower Studies, Colors - and only
// OK and Cancel: no Apply button, no minimise or maximise box, no sizing
// frame and no close box, so it ends through OK, Cancel or Escape. Fill
// gives every page its values; Values reads them back (after OK). A page
// the user never opened keeps the values it was given and is not checked.
// UI thread only.
#pragma once

#include "charts/app/engine/ChartSettingValues.h"
#include "charts/app/ui/ColorPage.h"
#include "charts/app/ui/LowerStudiesSettingPage.h"
#include "charts/app/ui/SettingPage.h"
#include "charts/app/ui/UpperStudiesSettingPage.h"
#include "platform/ui/PropertySheet.h"

namespace tw::charts {

class CSettingSheet : public CPropertySheet {
public:
    explicit CSettingSheet(QWidget* parent = nullptr);
    ~CSettingSheet() override;

    void Fill(const sChartSettingValues& values);
    sChartSettingValues Values() const;

    CSettingPage& General() { return m_general; }
    CUpperStudiesSettingPage& UpperStudies() { return m_upper; }
    CLowerStudiesSettingPage& LowerStudies() { return m_lower; }
    CColorPage& Colors() { return m_colors; }

private:
    CSettingPage m_general;
    CUpperStudiesSettingPage m_upper;
    CLowerStudiesSettingPage m_lower;
    CColorPage m_colors;
};

} // namespace tw::charts
