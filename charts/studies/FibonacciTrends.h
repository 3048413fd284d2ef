// Three kinds drawn with two clicks like a sloping line, each adding lines
// derived from it; their rays and levels always run to the last shown
// point and none uses the extendable flag.
//
// CFibonacciFanTrend: the base ray and rays at 0.618, 0.5 and 0.382 of its
// slope. CSpeedResistanceTrend: the base ray and rays at two thirds and one
// third of its slope. CFibonacciRetracementsTrend: the base line between
// the anchors and nine horizontal levels measured down from the higher
// price, each with a percentage label; the labels are nine chart labels of
// the price control from GetLabelId() on, which the view adds when it
// makes the line and the line removes when it is erased. A label whose
// level lies less than 15 pixels below the last shown label stays hidden.
#pragma once

#include "charts/studies/SlopingTrend.h"

#include <array>

namespace tw {
class CChartLabel;
}

namespace tw::charts {

class CFibonacciFanTrend : public CSlopingTrend {
public:
    static constexpr std::array<double, 3> kRatios = {0.618, 0.5, 0.382};

    using CSlopingTrend::CSlopingTrend;
    int Kind() const override;
    void Draw() override;
    int GetDistance(int x, int y) override;
};

class CSpeedResistanceTrend : public CSlopingTrend {
public:
    using CSlopingTrend::CSlopingTrend;
    int Kind() const override;
    void Draw() override;
    int GetDistance(int x, int y) override;
};

class CFibonacciRetracementsTrend : public CSlopingTrend {
public:
    static constexpr int kLevels = 9;
    static constexpr std::array<double, kLevels> kRatios = {0, 0.236, 0.382, 0.5, 0.618, 1, 1.618, 2.618, 4.236};
    static constexpr std::array<const char*, kLevels> kTexts = {"0%",    "23.6%", "38.2%",  "50%",   "61.8%",
                                                                "100%", "161.8%", "261.8%", "423.6%"};
    // Labels of levels closer than this on screen are not shown.
    static constexpr int kLabelGap = 15;

    using CSlopingTrend::CSlopingTrend;
    int Kind() const override;
    void Draw() override;
    void Erase() override;
    int GetDistance(int x, int y) override;
    int GetLabelId() const override { return m_nLabelId; }
    void SetLabelId(int id) override { m_nLabelId = id; }

    // A new level label as the view adds it: hidden, at a pixel, plain
    // border of width 0, on the background colour.
    static void PrepareLabel(CChartLabel& label, COLORREF background);
    // The level's price with the two prices in either order.
    static double LevelPrice(double p1, double p2, int level);

    int m_nLabelId = 0;

private:
    bool HasLabels() const;
};

} // namespace tw::charts
