/*
 * Steps a number that lives only in the buddy edit's text; the control stores no position of its
 * own. An arrow click calls Step, which reads the text through GetPos32, adds the increment, wraps
 * or clamps the sum and writes it back through SetPos32. Whatever the user types is therefore the
 * starting point of the next step.
 */
#include "platform/ui/UpDownCtrl.h"

#include <QLineEdit>
#include <QToolButton>
#include <QVBoxLayout>

#include <algorithm>
#include <cstdlib>

namespace tw {

CUpDownCtrl::CUpDownCtrl(QWidget* parent) : QWidget(parent)
{
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    m_up = new QToolButton(this);
    m_down = new QToolButton(this);
    m_up->setArrowType(Qt::UpArrow);
    m_down->setArrowType(Qt::DownArrow);
    for (QToolButton* arrow : {m_up, m_down}) {
        arrow->setAutoRepeat(true);
        arrow->setFixedSize(16, 11);
        layout->addWidget(arrow);
        connect(arrow, &QToolButton::pressed, this, [this] { m_held.start(); });
    }
    connect(m_up, &QToolButton::clicked, this, [this] { Step(1, m_held.isValid() ? m_held.elapsed() : 0); });
    connect(m_down, &QToolButton::clicked, this, [this] { Step(-1, m_held.isValid() ? m_held.elapsed() : 0); });
}

CUpDownCtrl::~CUpDownCtrl() = default;

void CUpDownCtrl::SetRange32(int lower, int upper)
{
    // Keeps m_lower at or below m_upper, which std::clamp requires in the methods below.
    m_lower = std::min(lower, upper);
    m_upper = std::max(lower, upper);
}

void CUpDownCtrl::GetRange32(int& lower, int& upper) const
{
    lower = m_lower;
    upper = m_upper;
}

int CUpDownCtrl::SetPos32(int position)
{
    // Read before the text is overwritten. Without a buddy nothing is written and the lower end is
    // returned.
    const int previous = GetPos32();
    if (m_buddy != nullptr) {
        m_buddy->setText(QString::number(std::clamp(position, m_lower, m_upper)));
    }
    return previous;
}

int CUpDownCtrl::GetPos32() const
{
    // atol reads leading digits and gives 0 for text without a number, and the clamp follows: in a
    // range of 1 to 100, an empty edit reads as 1 and "250" as 100.
    const long value = m_buddy != nullptr ? std::atol(m_buddy->text().toStdString().c_str()) : m_lower;
    return static_cast<int>(std::clamp<long>(value, m_lower, m_upper));
}

int CUpDownCtrl::Increment(qint64 heldMilliseconds) const
{
    int increment = 1;
    // The last pair whose time has passed wins, which is why the pairs must ascend. With {0,1} and
    // {2,5}, 1500 ms gives 1 and 2500 ms gives 5.
    for (const auto& [seconds, step] : m_accel) {
        if (heldMilliseconds >= static_cast<qint64>(seconds) * 1000) {
            increment = step;
        }
    }
    return increment;
}

void CUpDownCtrl::Step(int direction, qint64 heldMilliseconds)
{
    // Step can also be called directly, where Qt's blocking of clicks on disabled arrows does not
    // apply.
    if (!isEnabled()) {
        return;
    }
    const long step = static_cast<long>(Increment(heldMilliseconds)) * (direction > 0 ? 1 : -1);
    long next = static_cast<long>(GetPos32()) + step;
    // Wrapping lands exactly on the other end and drops the excess: in 0 to 100, 98 plus 5 gives
    // 0. Without wrapping, the clamp below makes it 100.
    if (m_wrap && next > m_upper) {
        next = m_lower;
    } else if (m_wrap && next < m_lower) {
        next = m_upper;
    }
    next = std::clamp<long>(next, m_lower, m_upper);
    SetPos32(static_cast<int>(next));
}

} // namespace tw
