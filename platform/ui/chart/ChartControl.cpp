/*
 * Holds a chart's settings and data in one state object and converts between data values and
 * window pixels. Bind gives the parts of a state their control and the functions that supply
 * values nobody has set, such as axis ranges taken from the data. The groups' coordinate methods
 * call the control's mappings, which rest on PlotRect and the axis ranges. Repaint requests go
 * through Invalidate, which calls the repaint handler at once or, while painting is held back,
 * notes that a repaint is due.
 */
#include "platform/ui/chart/ChartControl.h"

#include <fmt/format.h>
#include <spdlog/spdlog.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>

namespace tw {

namespace {

// Colours of series whose style nobody set, in turn.
constexpr COLORREF kPalette[] = {0x0000FF, 0xFF0000, 0x008000, 0x00A5FF, 0x800080, 0x808000, 0x000080, 0x808080};

// Plot-area margins while the caller sets none: room for value labels on
// the left and time labels below.
constexpr double kDefaultMargins[] = {50, 20, 20, 30}; // left, right, top, bottom

// Bind for an axis passes its loop index as one of these, so the order has to match the range
// array there.
enum AxisValue { kMin, kMax, kDataMin, kDataMax };

} // namespace

CChartMarker& CChartMarkerCollection::Item(const std::string& name)
{
    // The lookup lives in the const version only. Casting its result back is valid because this
    // object is not const here.
    return const_cast<CChartMarker&>(std::as_const(*this).Item(name));
}

const CChartMarker& CChartMarkerCollection::Item(const std::string& name) const
{
    if (name == "x") {
        return m_x;
    }
    Fail(fmt::format("Markers.Item: no marker \"{}\" (only \"x\")", name));
    // A caller with a wrong name still gets a marker to work on, but what it sets there never
    // reaches the chart. The next wrong name replaces the object, which ends the reference handed
    // out before.
    m_detached = std::make_unique<CChartMarker>();
    return *m_detached;
}

CChartAxis& CChartAxisCollection::Item(const std::string& name)
{
    return const_cast<CChartAxis&>(std::as_const(*this).Item(name));
}

const CChartAxis& CChartAxisCollection::Item(const std::string& name) const
{
    if (name == "x") {
        return m_x;
    }
    if (name == "y") {
        return m_y;
    }
    if (name == "y2") {
        return m_y2;
    }
    Fail(fmt::format("Axes.Item: no axis \"{}\" (\"x\", \"y\" or \"y2\")", name));
    m_detached = std::make_unique<CChartAxis>();
    return *m_detached;
}

bool CChartBar::SetClusterWidth(int percent)
{
    if (percent < 1 || percent > 100) {
        Fail(fmt::format("Bar.ClusterWidth {} refused (1 to 100)", percent));
        return false;
    }
    Put(m_clusterWidth, percent);
    return true;
}

// The styles are held by pointer, so each has to be copied into an object of its own. The copies
// still need a Bind to the control that will own them.
CChartStyleCollection::CChartStyleCollection(const CChartStyleCollection& other) : CChartNode(other)
{
    for (const auto& style : other.m_styles) {
        m_styles.push_back(std::make_unique<CChartStyle>(*style));
    }
}

// Styles are made when first asked for, even through a const collection, and without gaps: asking
// an empty one for style 3 makes 1, 2 and 3. Since each style is its own heap object, references
// to earlier ones stay good while the vector grows.
CChartStyle& CChartStyleCollection::Make(int series) const
{
    if (series < 1 || series > CChartData::kMaxSeries) {
        Fail(fmt::format("Styles.Item: style {} does not exist (1 to {})", series, CChartData::kMaxSeries));
        m_detached = std::make_unique<CChartStyle>();
        return *m_detached;
    }
    while (static_cast<int>(m_styles.size()) < series) {
        auto style = std::make_unique<CChartStyle>();
        // The size before the push is the new style's index from 0. Style 9 finds 8 styles, and 8
        // % 8 takes the first of the eight colours again.
        const COLORREF colour = kPalette[m_styles.size() % std::size(kPalette)];
        style->Line().SetColor(colour);
        style->Symbol().SetColor(colour);
        style->Fill().Interior().SetForegroundColor(colour);
        // Bound after the colours are set, as in NewState. A collection without a control leaves
        // its styles unbound until Bind for the group reaches them.
        if (m_control != nullptr) {
            m_control->Bind(*style);
        }
        m_styles.push_back(std::move(style));
    }
    return *m_styles[static_cast<size_t>(series - 1)];
}

CChartStyle& CChartStyleCollection::Item(int series) { return Make(series); }

const CChartStyle& CChartStyleCollection::Item(int series) const { return Make(series); }

bool CChartGroup::SetChartType(int type)
{
    switch (type) {
    case chart::kTypePlot:
    case chart::kTypeBar:
    case chart::kTypeArea:
    case chart::kTypeHiLoOpenClose:
    case chart::kTypeCandle:
        Put(m_chartType, type);
        return true;
    default:
        Fail(fmt::format("ChartType {} refused (1, 2, 5, 7 or 8)", type));
        return false;
    }
}

// Both data values are set even when the pixel lies outside. The region is judged by the whole
// chart area, not the plot rectangle, so a pixel over the margins still counts as inside.
int CChartGroup::CoordToDataCoord(int x, int y, double& dataX, double& dataY) const
{
    dataX = m_control->PixelToX(x);
    dataY = m_control->PixelToY(y);
    return m_control->ChartAreaRect().Contains(x, y) ? chart::kRegionInChartArea : chart::kRegionOutside;
}

bool CChartGroup::DataCoordToCoord(double dataX, double dataY, int& x, int& y) const
{
    // x and y are left untouched on this path.
    if (!std::isfinite(dataX) || !std::isfinite(dataY)) {
        return false;
    }
    const double px = m_control->XToPixel(dataX);
    const double py = m_control->YToPixel(dataY);
    constexpr double kLimit = 1e9; // far outside any window, still an int
    // Clamped while still a double, since rounding a value too large for the integer type gives no
    // usable result.
    x = static_cast<int>(std::lround(std::clamp(px, -kLimit, kLimit)));
    y = static_cast<int>(std::lround(std::clamp(py, -kLimit, kLimit)));
    return true;
}

// Series and point count from 1. A hole is not an error: the result is true, with y left at -1 and
// x set from the point's X value when that is finite. Only an index that does not exist returns
// false and reports an error.
bool CChartGroup::DataIndexToCoord(int series, int point, int& x, int& y) const
{
    x = -1;
    y = -1;
    if (series < 1 || series > m_data.NumSeries() || point < 1 || point > static_cast<int>(m_data.XValues().size())) {
        Fail(fmt::format("DataIndexToCoord: series {} point {} does not exist", series, point));
        return false;
    }
    if (!m_data.HasValue(series, point)) {
        const double dataX = m_data.XValues()[static_cast<size_t>(point - 1)];
        if (std::isfinite(dataX)) {
            x = static_cast<int>(std::lround(m_control->XToPixel(dataX)));
        }
        return true;
    }
    int px = 0;
    int py = 0;
    DataCoordToCoord(m_data.XValues()[static_cast<size_t>(point - 1)], m_data.YValues(series)[static_cast<size_t>(point - 1)],
                     px, py);
    x = px;
    y = py;
    return true;
}

// Finds the drawn value nearest to a pixel by trying them all. The focus picks the measure: a
// value 3 pixels across and 4 down is 3 away with kFocusX, 4 with kFocusY and 5 otherwise. With no
// drawn value the result is false, both indexes stay -1 and distance stays kNoDistance.
bool CChartGroup::CoordToDataIndex(int x, int y, int focus, int& series, int& point, int& distance) const
{
    series = -1;
    point = -1;
    distance = kNoDistance;
    double best = std::numeric_limits<double>::infinity();
    const int lastPoint = m_data.DrawnLastPoint();
    for (int s = m_data.DrawnFirstSeries(); s <= m_data.DrawnLastSeries(); ++s) {
        for (int p = m_data.DrawnFirstPoint(); p <= lastPoint; ++p) {
            if (!m_data.HasValue(s, p)) {
                continue;
            }
            const double dx = m_control->XToPixel(m_data.XValues()[static_cast<size_t>(p - 1)]) - x;
            const double dy = m_control->YToPixel(m_data.YValues(s)[static_cast<size_t>(p - 1)]) - y;
            const double d = focus == chart::kFocusX ? std::fabs(dx)
                             : focus == chart::kFocusY ? std::fabs(dy)
                                                       : std::sqrt(dx * dx + dy * dy);
            // Strictly less, so of equally near values the first one met wins: the lowest series,
            // then the lowest point.
            if (d < best) {
                best = d;
                series = s;
                point = p;
            }
        }
    }
    if (series < 0) {
        return false;
    }
    // The fraction is dropped, so 4.9 becomes 4. The cap keeps a far-off value within the range of
    // int.
    distance = static_cast<int>(std::min(best, static_cast<double>(std::numeric_limits<int>::max())));
    return true;
}

CChartGroup& CChartGroupCollection::Item(int index)
{
    return const_cast<CChartGroup&>(std::as_const(*this).Item(index));
}

const CChartGroup& CChartGroupCollection::Item(int index) const
{
    if (index >= 1 && index <= kGroups) {
        return m_groups[index - 1];
    }
    Fail(fmt::format("ChartGroups.Item: no group {} (1 or 2)", index));
    m_detached = std::make_unique<CChartGroup>();
    return *m_detached;
}

// m_state is still null while NewState runs here, so nothing in NewState may ask for an automatic
// axis value, which reads the data through m_state.
CChartControl::CChartControl() : m_state(NewState()) {}

CChartControl::~CChartControl() = default;

// Returns a bound state without installing it. LoadFromText relies on this to fill a second state
// while the current one stays in use.
std::unique_ptr<CChartControl::sState> CChartControl::NewState()
{
    auto state = std::make_unique<sState>();
    // Set before binding: nothing to repaint yet.
    state->interior.SetBackgroundColor(0xFFFFFF);
    state->interior.SetForegroundColor(0x000000);
    CChartAxisCollection& axes = state->area.Axes();
    axes.m_y2.SetIsShowing(false);
    state->area.Markers().m_x.Style().SetColor(0xC0C0C0);
    for (CChartAxis* axis : {&axes.m_x, &axes.m_y, &axes.m_y2}) {
        axis->MajorGrid().Style().SetColor(0xC0C0C0);
    }
    Bind(*state);
    return state;
}

// The copy needs its own Bind: the automatic functions capture a control and an axis, and here
// they must name this control and the copied axes rather than those of the source.
CChartControl::CChartControl(const sState& state) : m_state(std::make_unique<sState>(state)) { Bind(*m_state); }

// Only the state is passed on. Window size, batching, repaint handler and error record start as in
// a new control.
std::unique_ptr<CChartControl> CChartControl::Clone() const
{
    // Made straight from the copied state, without a default one first.
    return std::unique_ptr<CChartControl>(new CChartControl(*m_state));
}

// Works on the state it is given, which need not be m_state yet. A part added to the state needs
// its control pointer set here as well, and styles and labels made later go through their own
// Bind.
void CChartControl::Bind(sState& state)
{
    state.interior.m_control = this;
    CChartArea& area = state.area;
    area.m_control = this;
    area.m_interior.m_control = this;
    area.m_bar.m_control = this;
    area.m_candle.m_control = this;
    area.m_markers.m_control = this;
    area.m_markers.m_x.m_control = this;
    area.m_markers.m_x.m_index.m_control = this;
    area.m_markers.m_x.m_style.m_control = this;
    area.m_axes.m_control = this;
    Bind(area.m_axes.m_x, "x");
    Bind(area.m_axes.m_y, "y");
    Bind(area.m_axes.m_y2, "y2");

    CChartLocation& location = area.m_location;
    location.m_control = this;
    CChartDerived* locations[] = {&location.m_left, &location.m_top, &location.m_width, &location.m_height};
    for (int i = 0; i < 4; ++i) {
        locations[i]->m_control = this;
        // Left and top are 0, and width and height are the window's, so an unset location fills
        // the window. The sizes are read through this when the function runs, not fixed at
        // binding.
        locations[i]->SetAutomatic([this, i] {
            return i == 2 ? static_cast<double>(m_width) : i == 3 ? static_cast<double>(m_height) : 0.0;
        });
    }
    CChartPlotArea& plot = area.m_plotArea;
    plot.m_control = this;
    plot.m_interior.m_control = this;
    CChartDerived* margins[] = {&plot.m_left, &plot.m_right, &plot.m_top, &plot.m_bottom};
    for (int i = 0; i < 4; ++i) {
        margins[i]->m_control = this;
        // The index is shared with kDefaultMargins, so the margins array has to keep the order
        // left, right, top, bottom.
        margins[i]->SetAutomatic([i] { return kDefaultMargins[i]; });
    }

    state.groups.m_control = this;
    for (CChartGroup& group : state.groups.m_groups) {
        Bind(group);
    }
    state.labels.m_control = this;
    for (auto& label : state.labels.m_labels) {
        Bind(*label);
    }
}

// The functions set here keep both the name pointer and a reference to the axis. The name
// therefore has to be a string that lasts, such as the literals passed in, and the axis must stay
// at its address; the state lives on the heap and is handed over by pointer, which keeps it there.
void CChartControl::Bind(CChartAxis& axis, const char* name)
{
    axis.m_control = this;
    CChartDerived* range[] = {&axis.m_min, &axis.m_max, &axis.m_dataMin, &axis.m_dataMax};
    for (int i = 0; i < 4; ++i) {
        range[i]->m_control = this;
        range[i]->SetAutomatic([this, name, i] { return AutomaticAxisValue(name, i); });
    }
    axis.m_numSpacing.m_control = this;
    // Numbers split the drawn range in five: 0 to 10 gives a spacing of 2. It follows RangeMin and
    // RangeMax, so a Min or Max set by the caller changes it too, and the automatic tick spacing
    // below follows it in turn.
    axis.m_numSpacing.SetAutomatic([&axis] { return (axis.RangeMax() - axis.RangeMin()) / 5; });
    axis.m_tickSpacing.m_control = this;
    axis.m_tickSpacing.SetAutomatic([&axis] { return axis.NumSpacing().Value(); });
    axis.m_origin.m_control = this;
    axis.m_origin.SetAutomatic([&axis] { return axis.RangeMin(); });
    axis.m_precision.m_control = this;
    axis.m_precision.SetAutomatic([] { return 2.0; });
    axis.m_valueLabels.m_control = this;
    axis.m_majorGrid.m_control = this;
    axis.m_majorGrid.m_spacing.m_control = this;
    axis.m_majorGrid.m_style.m_control = this;
    axis.m_font.m_control = this;
}

void CChartControl::Bind(CChartStyle& style)
{
    style.m_control = this;
    style.m_line.m_control = this;
    style.m_fill.m_control = this;
    style.m_fill.m_interior.m_control = this;
    style.m_symbol.m_control = this;
}

void CChartControl::Bind(CChartGroup& group)
{
    group.m_control = this;
    group.m_data.m_control = this;
    group.m_styles.m_control = this;
    for (auto& style : group.m_styles.m_styles) {
        Bind(*style);
    }
}

void CChartControl::Bind(CChartLabel& label)
{
    label.m_control = this;
    label.m_text.m_control = this;
    label.m_attachCoord.m_control = this;
    label.m_attachDataCoord.m_control = this;
    label.m_border.m_control = this;
    label.m_interior.m_control = this;
}

// Scans the drawn values of both groups for the lowest and highest. It reads m_state, so the axes
// of a state that is still being loaded would be answered from the old chart's data. "y2" has no
// data of its own and takes the "y" result times its multiplier.
double CChartControl::AutomaticAxisValue(const char* axis, int which) const
{
    const bool isX = std::strcmp(axis, "x") == 0;
    double low = std::numeric_limits<double>::infinity();
    double high = -low;
    for (const CChartGroup& group : m_state->groups.m_groups) {
        const CChartData& data = group.m_data;
        for (int s = data.DrawnFirstSeries(); s <= data.DrawnLastSeries(); ++s) {
            for (int p = data.DrawnFirstPoint(); p <= data.DrawnLastPoint(); ++p) {
                // Holes are skipped for "x" as well, so an X value widens the range only if some
                // drawn series has a value there.
                if (data.HasValue(s, p)) {
                    const double v = isX ? data.XValues()[static_cast<size_t>(p - 1)]
                                         : data.YValues(s)[static_cast<size_t>(p - 1)];
                    low = std::min(low, v);
                    high = std::max(high, v);
                }
            }
        }
    }
    // Still infinite the wrong way round means that no value was found; the axis then runs from 0
    // to 1.
    if (low > high) {
        low = 0;
        high = 1;
    }
    if (std::strcmp(axis, "y2") == 0) {
        const double multiplier = m_state->area.m_axes.m_y2.m_multiplier;
        low *= multiplier;
        high *= multiplier;
        // A negative multiplier turns the range over: 1 to 5 times -2 gives -2 and -10, swapped to
        // -10 and -2.
        if (low > high) {
            std::swap(low, high);
        }
    }
    return which == kMin || which == kDataMin ? low : high;
}

void CChartControl::SetIsBatched(bool batched)
{
    if (m_isBatched == batched) {
        return;
    }
    m_isBatched = batched;
    // However many changes asked for a repaint during the batch, one Invalidate follows. It checks
    // again whether painting is held back, so another hold can still delay it.
    if (!batched && m_pending) {
        Invalidate();
    }
}

bool CChartControl::AllowUserChanges() const { return m_state->allowUserChanges; }

void CChartControl::SetAllowUserChanges(bool allow) { m_state->allowUserChanges = allow; }

// These references point into the current state. A successful LoadFromText replaces that state, so
// they have to be fetched again afterwards.
CChartInterior& CChartControl::Interior() { return m_state->interior; }
const CChartInterior& CChartControl::Interior() const { return m_state->interior; }
CChartArea& CChartControl::ChartArea() { return m_state->area; }
const CChartArea& CChartControl::ChartArea() const { return m_state->area; }
CChartGroupCollection& CChartControl::ChartGroups() { return m_state->groups; }
const CChartGroupCollection& CChartControl::ChartGroups() const { return m_state->groups; }
CChartLabelCollection& CChartControl::ChartLabels() { return m_state->labels; }
const CChartLabelCollection& CChartControl::ChartLabels() const { return m_state->labels; }

void CChartControl::Refresh() { Invalidate(); }

void CChartControl::Invalidate()
{
    if (IsPaintHeldBack()) {
        m_pending = true;
        return;
    }
    // Cleared before the handler runs, so a request held back during the call can set it again.
    m_pending = false;
    if (m_repaint) {
        m_repaint();
    }
}

void CChartControl::ReportError(const std::string& message)
{
    ++m_errorCount;
    m_lastError = message;
    spdlog::error("Chart control: {}", message);
}

// Counts the batched labels rather than keeping a flag, as several can be batched at once. The
// count stops at 0 because LoadFromText resets it without asking the labels.
void CChartControl::LabelBatchChanged(bool batched)
{
    m_batchedLabels += batched ? 1 : -1;
    if (m_batchedLabels < 0) {
        m_batchedLabels = 0;
    }
    if (!batched && m_pending) {
        Invalidate();
    }
}

void CChartControl::SetWindowSize(int width, int height)
{
    width = std::max(width, 0);
    height = std::max(height, 0);
    // An unchanged size asks for no repaint. Negative sizes were already raised to 0, so going
    // from 0 to -5 counts as unchanged.
    if (width != m_width || height != m_height) {
        m_width = width;
        m_height = height;
        Invalidate();
    }
}

sChartRect CChartControl::ChartAreaRect() const
{
    const CChartLocation& location = m_state->area.m_location;
    sChartRect r;
    r.left = location.m_left.Value();
    r.top = location.m_top.Value();
    // A negative width or height counts as 0, so right and bottom never lie before left and top.
    r.right = r.left + std::max(location.m_width.Value(), 0.0);
    r.bottom = r.top + std::max(location.m_height.Value(), 0.0);
    return r;
}

// The chart area less its margins. An unset location in a 400 by 300 window with the default
// margins gives left 50, top 20, right 380 and bottom 270.
sChartRect CChartControl::PlotRect() const
{
    const CChartPlotArea& plot = m_state->area.m_plotArea;
    const sChartRect area = ChartAreaRect();
    sChartRect r;
    r.left = area.left + plot.m_left.Value();
    r.top = area.top + plot.m_top.Value();
    // At least one pixel each way, so every mapping divides by something.
    r.right = std::max(area.right - plot.m_right.Value(), r.left + 1);
    r.bottom = std::max(area.bottom - plot.m_bottom.Value(), r.top + 1);
    return r;
}

// Linear and not clamped: a value outside the axis range gives a pixel outside the plot. With the
// plot from 50 to 380 and a range of 0 to 10, x = 5 gives 50 + 0.5 * 330 = 215.
double CChartControl::XToPixel(double x) const
{
    const CChartAxis& axis = m_state->area.m_axes.m_x;
    const sChartRect plot = PlotRect();
    const double low = axis.RangeMin();
    return plot.left + (x - low) / (axis.RangeMax() - low) * plot.Width();
}

double CChartControl::YToPixel(double y) const
{
    const CChartAxis& axis = m_state->area.m_axes.m_y;
    const sChartRect plot = PlotRect();
    const double low = axis.RangeMin();
    // Measured up from the bottom, since pixel rows grow downwards and values upwards. With the
    // plot from 20 to 270 and a range of 0 to 10, y = 2.5 gives 270 - 0.25 * 250 = 207.5.
    return plot.bottom - (y - low) / (axis.RangeMax() - low) * plot.Height();
}

// The inverse of XToPixel, built on the same rectangle and range, so a change to one has to be
// made in the other: 215 gives 5 again in the example there.
double CChartControl::PixelToX(double px) const
{
    const CChartAxis& axis = m_state->area.m_axes.m_x;
    const sChartRect plot = PlotRect();
    const double low = axis.RangeMin();
    return low + (px - plot.left) / plot.Width() * (axis.RangeMax() - low);
}

double CChartControl::PixelToY(double py) const
{
    const CChartAxis& axis = m_state->area.m_axes.m_y;
    const sChartRect plot = PlotRect();
    const double low = axis.RangeMin();
    // Undoes YToPixel, with the same turn of direction: a pixel above the plot gives a value over
    // RangeMax.
    return low + (plot.bottom - py) / plot.Height() * (axis.RangeMax() - low);
}

} // namespace tw
