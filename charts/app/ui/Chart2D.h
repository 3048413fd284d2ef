// CChart2D: the window of one chart pane - the chart control stand-in
// painted in a widget - as the chart view creates it for each of its
// eleven panes (price pane, then study panes).
#pragma once

#include "platform/ui/chart/ChartWidget.h"

namespace tw::charts {

class CChart2D : public CChartWidget {
public:
    // A pane window of the parent with a control id (341 + pane).
    CChart2D(QWidget* parent, int id);
    int GetDlgCtrlID() const { return m_id; }

private:
    int m_id;
};

} // namespace tw::charts
