// CUpDownCtrl: a pair of arrows attached to a buddy edit, the stand-in for
// an up-down control with a buddy. The edit stays free text (a typed number
// may lie outside the range; the dialog checks it); the arrows read the
// edit's number, step it by the current acceleration step and write it
// back clamped into the range. SetPos32 writes the position as decimal
// text. Acceleration: after holding an arrow for the given seconds the
// step becomes the given increment. In wrapping mode (SetWrap) a step past
// one end of the range lands on the other end. The buddy must outlive the
// control's use. UI thread only.
#pragma once

#include <QElapsedTimer>
#include <QWidget>

#include <utility>
#include <vector>

class QLineEdit;
class QToolButton;

namespace tw {

class CUpDownCtrl : public QWidget {
public:
    explicit CUpDownCtrl(QWidget* parent = nullptr);
    ~CUpDownCtrl() override;

    void SetBuddy(QLineEdit* buddy) { m_buddy = buddy; }
    QLineEdit* Buddy() const { return m_buddy; }
    // lower > upper is taken in order.
    void SetRange32(int lower, int upper);
    void GetRange32(int& lower, int& upper) const;
    // Writes the position, clamped into the range, to the buddy; the
    // previous position.
    int SetPos32(int position);
    // The buddy's number clamped into the range (the lower end when the
    // text holds none).
    int GetPos32() const;
    // {seconds held, increment} pairs in ascending seconds; the first
    // applies from the start.
    void SetWrap(bool wrap) { m_wrap = wrap; }
    bool Wraps() const { return m_wrap; }
    void SetAccel(std::vector<std::pair<int, int>> steps) { m_accel = std::move(steps); }
    // As a click on the up (direction > 0) or down arrow, held for the
    // given time.
    void Step(int direction, qint64 heldMilliseconds = 0);

private:
    int Increment(qint64 heldMilliseconds) const;

    QLineEdit* m_buddy = nullptr;
    QToolButton* m_up;
    QToolButton* m_down;
    int m_lower = 0;
    int m_upper = 100;
    std::vector<std::pair<int, int>> m_accel{{0, 1}};
    QElapsedTimer m_held;
    bool m_wrap = false;
};

} // namespace tw
