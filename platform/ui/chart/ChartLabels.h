// CChartLabel and CChartLabelCollection: free texts on the chart. A label
// is attached either to a pixel of the control (AttachCoord, kAttachCoord)
// or to data coordinates of chart group 1 (AttachDataCoord,
// kAttachDataCoord); Anchor says on which side of that point the label
// lies (north-east: above and to the right). Adjust aligns the lines of a
// text of several lines. A batched label (IsBatched) holds back repaints
// like a batched control.
//
// Labels are numbered from 1 in the order they were added; Remove(n) moves
// every later label down by one. A bad number is refused with an error on
// the control and a log line (Item then hands out a detached label whose
// changes show nowhere).
#pragma once

#include "platform/ui/chart/ChartParts.h"

#include <memory>
#include <string>
#include <vector>

namespace tw {

class CChartCoord : public CChartNode {
public:
    int X() const { return m_x; }
    void SetX(int x) { Put(m_x, x); }
    int Y() const { return m_y; }
    void SetY(int y) { Put(m_y, y); }

private:
    friend class CChartArchive;
    int m_x = 0;
    int m_y = 0;
};

class CChartDataCoord : public CChartNode {
public:
    double X() const { return m_x; }
    void SetX(double x) { Put(m_x, x); }
    double Y() const { return m_y; }
    void SetY(double y) { Put(m_y, y); }

private:
    friend class CChartArchive;
    double m_x = 0;
    double m_y = 0;
};

class CChartText : public CChartNode {
public:
    const std::string& Text() const { return m_text; }
    void SetText(const std::string& text) { Put(m_text, text); }

private:
    friend class CChartArchive;
    std::string m_text;
};

class CChartLabel : public CChartNode {
public:
    CChartText& Text() { return m_text; }
    const CChartText& Text() const { return m_text; }
    CChartCoord& AttachCoord() { return m_attachCoord; }
    const CChartCoord& AttachCoord() const { return m_attachCoord; }
    CChartDataCoord& AttachDataCoord() { return m_attachDataCoord; }
    const CChartDataCoord& AttachDataCoord() const { return m_attachDataCoord; }
    CChartBorder& Border() { return m_border; }
    const CChartBorder& Border() const { return m_border; }
    CChartInterior& Interior() { return m_interior; }
    const CChartInterior& Interior() const { return m_interior; }

    bool IsShowing() const { return m_isShowing; }
    void SetIsShowing(bool showing) { Put(m_isShowing, showing); }
    bool IsBatched() const { return m_isBatched; }
    void SetIsBatched(bool batched);
    int AttachMethod() const { return m_attachMethod; }
    void SetAttachMethod(int method) { Put(m_attachMethod, method); }
    int Anchor() const { return m_anchor; }
    void SetAnchor(int anchor) { Put(m_anchor, anchor); }
    int Adjust() const { return m_adjust; }
    void SetAdjust(int adjust) { Put(m_adjust, adjust); }

private:
    friend class CChartArchive;
    friend class CChartControl;
    friend class CChartLabelCollection;
    CChartText m_text;
    CChartCoord m_attachCoord;
    CChartDataCoord m_attachDataCoord;
    CChartBorder m_border;
    CChartInterior m_interior;
    bool m_isShowing = true;
    bool m_isBatched = false;
    int m_attachMethod = chart::kAttachCoord;
    int m_anchor = chart::kAnchorNorthEast;
    int m_adjust = chart::kAdjustLeft;
};

class CChartLabelCollection : public CChartNode {
public:
    CChartLabelCollection() = default;
    CChartLabelCollection(const CChartLabelCollection& other);
    static constexpr int kMaxLabels = 10000;

    int Count() const { return static_cast<int>(m_labels.size()); }
    // The new label, numbered Count(); the detached label when full.
    CChartLabel& Add();
    CChartLabel& Item(int index);
    const CChartLabel& Item(int index) const;
    bool Remove(int index);
    void RemoveAll();

private:
    friend class CChartArchive;
    friend class CChartControl;
    CChartLabel& Detached() const;

    std::vector<std::unique_ptr<CChartLabel>> m_labels;
    // Handed out for bad numbers; made anew each time, bound to no control.
    mutable std::unique_ptr<CChartLabel> m_detached;
};

} // namespace tw
