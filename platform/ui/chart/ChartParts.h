// The small property objects of the chart control: colours of an interior,
// a derived number that is either set or worked out by the control, line,
// fill and symbol styles, borders and fonts. Every setter tells the owning
// control that its picture changed (CChartControl::Invalidate), so a window
// showing it repaints, unless the control is batched.
//
// These objects live inside a CChartControl and are reached by reference
// through it; they are neither copied nor kept by callers beyond the call.
#pragma once

#include "platform/ColorRef.h"

#include <cstdint>
#include <functional>
#include <string>

namespace tw {

class CChartControl;

// Values of the control's enumerations that callers write.
namespace chart {
// Chart types.
constexpr int kTypePlot = 1;
constexpr int kTypeBar = 2;
constexpr int kTypeArea = 5;
constexpr int kTypeHiLoOpenClose = 7;
constexpr int kTypeCandle = 8;
// Data layout: every series shares series 1's X values.
constexpr int kDataArray = 1;
// Axis annotation: numbers at NumSpacing, or the value labels alone.
constexpr int kAnnotateValues = 0;
constexpr int kAnnotateValueLabels = 2;
// Origin placement and number method.
constexpr int kOriginAutomatic = 0;
constexpr int kOriginMinimum = 2;
constexpr int kNumPrecision = 0;
// Label attachment: pixels of the control, or data coordinates of group 1.
constexpr int kAttachCoord = 0;
constexpr int kAttachDataCoord = 1;
// Label anchors: where the label lies as seen from its attachment point.
constexpr int kAnchorEast = 1;
constexpr int kAnchorWest = 2;
constexpr int kAnchorNorth = 16;
constexpr int kAnchorSouth = 32;
constexpr int kAnchorNorthEast = kAnchorNorth | kAnchorEast; // 17
constexpr int kAnchorSouthEast = kAnchorSouth | kAnchorEast; // 33
constexpr int kAnchorNorthWest = kAnchorNorth | kAnchorWest;
constexpr int kAnchorSouthWest = kAnchorSouth | kAnchorWest;
constexpr int kAdjustLeft = 1;
constexpr int kAdjustCenter = 2;
constexpr int kAdjustRight = 3;
constexpr int kBorderNone = 1;
constexpr int kBorderPlain = 4;
// Line patterns, fill patterns and symbol shapes.
constexpr int kLineNone = 1;
constexpr int kLineSolid = 2;
constexpr int kLineLongDash = 3;
constexpr int kLineDotted = 4;
constexpr int kLineShortDash = 5;
constexpr int kLineLongShortLongDash = 6;
constexpr int kLineDashDot = 7;
constexpr int kFillNone = 1;
constexpr int kFillSolid = 2;
constexpr int kShapeNone = 1;
constexpr int kShapeBox = 3;
// Marker placement: at a point index of series 1.
constexpr int kMarkerDataIndex = 2;
// CoordToDataCoord's region for a pixel inside the chart area.
constexpr int kRegionInChartArea = -100;
constexpr int kRegionOutside = 0;
// CoordToDataIndex's focus: nearest by both directions, by x alone, by y alone.
constexpr int kFocusXY = 1;
constexpr int kFocusX = 2;
constexpr int kFocusY = 3;
} // namespace chart

// Base of every property object: the owner to tell about changes and errors.
class CChartNode {
public:
    CChartNode() = default;
    // A copy (CChartControl::Clone) belongs to no control until the control
    // that holds it binds it.
    CChartNode(const CChartNode&) {}
    CChartNode& operator=(const CChartNode&) = delete;

protected:
    friend class CChartControl;
    void Changed() const;
    void Fail(const std::string& message) const;
    template <class T>
    void Put(T& field, const T& value)
    {
        if (!(field == value)) {
            field = value;
            Changed();
        }
    }
    CChartControl* m_control = nullptr;
};

// Background and foreground colours. CLR_DEFAULT means "the default":
// transparent for a label's background, the control's choice elsewhere.
class CChartInterior : public CChartNode {
public:
    COLORREF BackgroundColor() const { return m_background; }
    void SetBackgroundColor(COLORREF colour) { Put(m_background, colour); }
    COLORREF ForegroundColor() const { return m_foreground; }
    void SetForegroundColor(COLORREF colour) { Put(m_foreground, colour); }

private:
    friend class CChartArchive;
    COLORREF m_background = CLR_DEFAULT;
    COLORREF m_foreground = CLR_DEFAULT;
};

// A number that is either set by the caller or worked out by the control
// (IsDefault). Setting Value clears IsDefault; setting IsDefault true hands
// the value back to the control.
class CChartDerived : public CChartNode {
public:
    double Value() const { return m_isDefault && m_automatic ? m_automatic() : m_value; }
    void SetValue(double value);
    bool IsDefault() const { return m_isDefault; }
    void SetIsDefault(bool isDefault) { Put(m_isDefault, isDefault); }

    // The control's own value while IsDefault is set.
    void SetAutomatic(std::function<double()> automatic) { m_automatic = std::move(automatic); }

private:
    friend class CChartArchive;
    double m_value = 0;
    bool m_isDefault = true;
    std::function<double()> m_automatic;
};

class CChartLine : public CChartNode {
public:
    COLORREF Color() const { return m_color; }
    void SetColor(COLORREF colour) { Put(m_color, colour); }
    int Width() const { return m_width; }
    void SetWidth(int width);
    int Pattern() const { return m_pattern; }
    void SetPattern(int pattern) { Put(m_pattern, pattern); }

private:
    friend class CChartArchive;
    COLORREF m_color = 0;
    int m_width = 1;
    int m_pattern = chart::kLineSolid;
};

class CChartFill : public CChartNode {
public:
    int Pattern() const { return m_pattern; }
    void SetPattern(int pattern) { Put(m_pattern, pattern); }
    CChartInterior& Interior() { return m_interior; }
    const CChartInterior& Interior() const { return m_interior; }

private:
    friend class CChartArchive;
    friend class CChartControl;
    int m_pattern = chart::kFillSolid;
    CChartInterior m_interior;
};

class CChartSymbol : public CChartNode {
public:
    int Shape() const { return m_shape; }
    void SetShape(int shape) { Put(m_shape, shape); }
    COLORREF Color() const { return m_color; }
    void SetColor(COLORREF colour) { Put(m_color, colour); }
    int Size() const { return m_size; }
    void SetSize(int size);

private:
    friend class CChartArchive;
    int m_shape = chart::kShapeNone;
    COLORREF m_color = 0;
    int m_size = 5;
};

// The look of one series of a chart group.
class CChartStyle : public CChartNode {
public:
    CChartLine& Line() { return m_line; }
    const CChartLine& Line() const { return m_line; }
    CChartFill& Fill() { return m_fill; }
    const CChartFill& Fill() const { return m_fill; }
    CChartSymbol& Symbol() { return m_symbol; }
    const CChartSymbol& Symbol() const { return m_symbol; }

private:
    friend class CChartArchive;
    friend class CChartControl;
    CChartLine m_line;
    CChartFill m_fill;
    CChartSymbol m_symbol;
};

class CChartBorder : public CChartNode {
public:
    int Type() const { return m_type; }
    void SetType(int type) { Put(m_type, type); }
    int Width() const { return m_width; }
    void SetWidth(int width);

private:
    friend class CChartArchive;
    int m_type = chart::kBorderNone;
    int m_width = 1;
};

// A font as the control's texts use it; Size is in points.
class CChartFont : public CChartNode {
public:
    const std::string& Name() const { return m_name; }
    void SetName(const std::string& name) { Put(m_name, name); }
    double Size() const { return m_size; }
    void SetSize(double size);
    bool Bold() const { return m_bold; }
    void SetBold(bool bold) { Put(m_bold, bold); }
    bool Italic() const { return m_italic; }
    void SetItalic(bool italic) { Put(m_italic, italic); }
    bool Underline() const { return m_underline; }
    void SetUnderline(bool underline) { Put(m_underline, underline); }
    bool Strikethrough() const { return m_strikethrough; }
    void SetStrikethrough(bool strikethrough) { Put(m_strikethrough, strikethrough); }
    int Weight() const { return m_weight; }
    void SetWeight(int weight) { Put(m_weight, weight); }
    int Charset() const { return m_charset; }
    void SetCharset(int charset) { Put(m_charset, charset); }

private:
    friend class CChartArchive;
    std::string m_name = "Arial";
    double m_size = 8;
    bool m_bold = false;
    bool m_italic = false;
    bool m_underline = false;
    bool m_strikethrough = false;
    int m_weight = 400;
    int m_charset = 0;
};

} // namespace tw
