// CSpinButtonCtrl: an up-down control with its number field, the stand-in
// for an up-down control attached to a buddy edit: a 32-bit range and
// position; a position outside the range is pulled into it. A change by the
// user or SetPos calls the change handler. UI thread only.
#pragma once

#include <QSpinBox>

#include <functional>

namespace tw {

class CSpinButtonCtrl : public QSpinBox {
public:
    explicit CSpinButtonCtrl(QWidget* parent = nullptr);
    ~CSpinButtonCtrl() override;

    // lower > upper is taken in order.
    void SetRange32(int lower, int upper);
    void GetRange32(int& lower, int& upper) const;
    // The previous position.
    int SetPos32(int position);
    int GetPos32() const { return value(); }
    void SetChangeHandler(std::function<void(int)> handler) { m_onChange = std::move(handler); }

private:
    std::function<void(int)> m_onChange;
};

} // namespace tw
