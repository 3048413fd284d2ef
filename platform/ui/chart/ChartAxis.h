// CChartAxis: one axis of the chart area ("x", "y" or "y2") with its value
// labels and major grid. Min and Max are the drawn range, used exactly as
// set; DataMin and DataMax the data range. While IsDefault, each of the four
// follows the data of both chart groups (x: the X values, y and y2: the Y
// values, holes left out). "y2" shows the "y" scale times Multiplier; both
// chart groups are drawn against "x" and "y".
//
// With AnnotationMethod kAnnotateValueLabels the axis shows only its value
// labels; otherwise numbers every NumSpacing with Precision decimals. The
// major grid is drawn every MajorGrid().Spacing() from Min (0: no grid).
#pragma once

#include "platform/ui/chart/ChartParts.h"

#include <string>
#include <vector>

namespace tw {

class CChartValueLabel {
public:
    CChartValueLabel() = default;
    CChartValueLabel(double value, std::string text) : m_value(value), m_text(std::move(text)) {}
    double Value() const { return m_value; }
    const std::string& Text() const { return m_text; }
    bool operator==(const CChartValueLabel&) const = default;

private:
    double m_value = 0;
    std::string m_text;
};

// Labels are numbered from 1; a bad number is refused with an error.
class CChartValueLabels : public CChartNode {
public:
    static constexpr int kMaxLabels = 10000;

    int Count() const { return static_cast<int>(m_labels.size()); }
    bool Add(double value, const std::string& text);
    // An empty label for a bad number.
    const CChartValueLabel& Item(int index) const;
    void RemoveAll();
    const std::vector<CChartValueLabel>& All() const { return m_labels; }

private:
    friend class CChartArchive;
    std::vector<CChartValueLabel> m_labels;
};

class CChartGrid : public CChartNode {
public:
    CChartDerived& Spacing() { return m_spacing; }
    const CChartDerived& Spacing() const { return m_spacing; }
    CChartLine& Style() { return m_style; }
    const CChartLine& Style() const { return m_style; }

private:
    friend class CChartArchive;
    friend class CChartControl;
    CChartDerived m_spacing;
    CChartLine m_style;
};

class CChartAxis : public CChartNode {
public:
    CChartDerived& Min() { return m_min; }
    const CChartDerived& Min() const { return m_min; }
    CChartDerived& Max() { return m_max; }
    const CChartDerived& Max() const { return m_max; }
    CChartDerived& DataMin() { return m_dataMin; }
    const CChartDerived& DataMin() const { return m_dataMin; }
    CChartDerived& DataMax() { return m_dataMax; }
    const CChartDerived& DataMax() const { return m_dataMax; }
    CChartDerived& NumSpacing() { return m_numSpacing; }
    const CChartDerived& NumSpacing() const { return m_numSpacing; }
    CChartDerived& TickSpacing() { return m_tickSpacing; }
    const CChartDerived& TickSpacing() const { return m_tickSpacing; }
    CChartDerived& Origin() { return m_origin; }
    const CChartDerived& Origin() const { return m_origin; }
    CChartDerived& Precision() { return m_precision; }
    const CChartDerived& Precision() const { return m_precision; }
    CChartValueLabels& ValueLabels() { return m_valueLabels; }
    const CChartValueLabels& ValueLabels() const { return m_valueLabels; }
    CChartGrid& MajorGrid() { return m_majorGrid; }
    const CChartGrid& MajorGrid() const { return m_majorGrid; }
    CChartFont& Font() { return m_font; }
    const CChartFont& Font() const { return m_font; }

    bool IsShowing() const { return m_isShowing; }
    void SetIsShowing(bool showing) { Put(m_isShowing, showing); }
    int AnnotationMethod() const { return m_annotationMethod; }
    void SetAnnotationMethod(int method) { Put(m_annotationMethod, method); }
    int OriginPlacement() const { return m_originPlacement; }
    void SetOriginPlacement(int placement) { Put(m_originPlacement, placement); }
    int NumMethod() const { return m_numMethod; }
    void SetNumMethod(int method) { Put(m_numMethod, method); }
    double Multiplier() const { return m_multiplier; }
    void SetMultiplier(double multiplier) { Put(m_multiplier, multiplier); }

    // The drawn range with a usable width (a range of 0 is widened by 1).
    double RangeMin() const;
    double RangeMax() const;
    // Where bars and areas start: Origin when set, else the minimum (placement
    // minimum) or 0 when the range holds it.
    double Baseline() const;

private:
    friend class CChartArchive;
    friend class CChartControl;
    CChartDerived m_min;
    CChartDerived m_max;
    CChartDerived m_dataMin;
    CChartDerived m_dataMax;
    CChartDerived m_numSpacing;
    CChartDerived m_tickSpacing;
    CChartDerived m_origin;
    CChartDerived m_precision;
    CChartValueLabels m_valueLabels;
    CChartGrid m_majorGrid;
    CChartFont m_font;
    bool m_isShowing = true;
    int m_annotationMethod = chart::kAnnotateValues;
    int m_originPlacement = chart::kOriginAutomatic;
    int m_numMethod = chart::kNumPrecision;
    double m_multiplier = 1.0;
};

} // namespace tw
