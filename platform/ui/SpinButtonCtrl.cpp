/*
 * Forwards the spin box's value changes to one optional handler, starting with the range 0 to 100.
 */
#include "platform/ui/SpinButtonCtrl.h"

#include <algorithm>

namespace tw {

CSpinButtonCtrl::CSpinButtonCtrl(QWidget* parent) : QSpinBox(parent)
{
    setRange(0, 100);
    connect(this, &QSpinBox::valueChanged, this, [this](int position) {
        if (m_onChange) {
            m_onChange(position);
        }
    });
}

CSpinButtonCtrl::~CSpinButtonCtrl() = default;

void CSpinButtonCtrl::SetRange32(int lower, int upper)
{
    setRange(std::min(lower, upper), std::max(lower, upper));
}

void CSpinButtonCtrl::GetRange32(int& lower, int& upper) const
{
    lower = minimum();
    upper = maximum();
}

int CSpinButtonCtrl::SetPos32(int position)
{
    // Read before setValue clamps: from 30 in 0 to 100, SetPos32(250) leaves 100, reports 100 and
    // returns 30.
    const int previous = value();
    setValue(position);
    return previous;
}

} // namespace tw
