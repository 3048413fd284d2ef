// A grid's scroll bar that is repainted for a new range or page only when
// it then looks different: a list that grows with each trade moves the
// range at every row, while the handle, once at its smallest, stays where
// it was and the bar's pixels with it. UI thread only.
#pragma once

#include <QRect>
#include <QScrollBar>

#include <optional>

namespace tw {

class CGridScrollBar final : public QScrollBar {
public:
    CGridScrollBar(Qt::Orientation orientation, QWidget* parent);

protected:
    void sliderChange(SliderChange change) override;
    void paintEvent(QPaintEvent* event) override;

private:
    // What the bar's picture depends on besides its size, palette and style.
    struct sLook {
        QRect handle;
        QRect groove;
        bool atMinimum = false;
        bool atMaximum = false;
        int state = 0;
        int active = 0;
        bool operator==(const sLook&) const = default;
    };
    sLook Look() const;

    std::optional<sLook> m_painted; // as last painted
};

} // namespace tw
