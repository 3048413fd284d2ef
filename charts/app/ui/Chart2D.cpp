/*
 * Names each pane window after its control id, such as chart341.
 */
#include "charts/app/ui/Chart2D.h"

namespace tw::charts {

CChart2D::CChart2D(QWidget* parent, int id) : CChartWidget(parent), m_id(id)
{
    setObjectName(QString("chart%1").arg(id));
}

} // namespace tw::charts
