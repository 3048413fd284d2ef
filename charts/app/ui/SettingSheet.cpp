/*
 * Assembles the four pages into a fixed-size sheet and copies the setting values into and out of
 * them.
 */
#include "charts/app/ui/SettingSheet.h"

#include <QLayout>

namespace tw::charts {

CSettingSheet::CSettingSheet(QWidget* parent) : CPropertySheet("Settings", parent)
{
    // Ends only through OK or Cancel: no minimise, maximise or close box, no
    // sizing frame.
    setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint);
    if (layout() != nullptr) {
        layout()->setSizeConstraint(QLayout::SetFixedSize);
    }
    AddPage(&m_general);
    AddPage(&m_upper);
    AddPage(&m_lower);
    AddPage(&m_colors);
}

CSettingSheet::~CSettingSheet() = default;

void CSettingSheet::Fill(const sChartSettingValues& values)
{
    // Assigns only the value base of each page, leaving its widgets alone, so Fill must come
    // before a page's OnInitDialog loads its controls.
    static_cast<sGeneralSettingValues&>(m_general) = values.general;
    static_cast<sUpperStudyValues&>(m_upper) = values.upper;
    static_cast<sLowerStudyValues&>(m_lower) = values.lower;
    static_cast<sColorSettingValues&>(m_colors) = values.colors;
}

sChartSettingValues CSettingSheet::Values() const
{
    // Each page is sliced to its value base.
    return {m_general, m_upper, m_lower, m_colors};
}

} // namespace tw::charts
