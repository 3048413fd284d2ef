/*
 * Turns a chart's state into text and back, with one set of Visit methods for both directions.
 * m_reading picks the direction: the Value methods append to m_out or take tokens from m_in, so
 * the order of calls in the Visit methods is the format itself. The first misfit clears m_ok,
 * which nothing sets again; later reads then change no value. LoadFromText fills a fresh, bound
 * state and puts it in place of the old one only when the whole text was read, so a failed load
 * leaves the chart alone.
 */
#include "platform/ui/chart/ChartArchive.h"

#include "platform/UserFile.h"
#include <fmt/format.h>
#include <spdlog/spdlog.h>

#include <charconv>
#include <sstream>

namespace tw {

namespace {
constexpr std::string_view kHeader = "TWCHART 1";
// Read asks for this after the last value, so a text cut off just before its end is refused too.
constexpr std::string_view kTrailer = "END";
// A saved chart of the largest data still fits; anything bigger is not ours.
constexpr std::streamoff kMaxFileSize = 1024LL * 1024 * 1024;
} // namespace

std::string CChartArchive::Write(const CChartControl& control)
{
    CChartArchive archive(false);
    archive.m_out = std::string(kHeader) + "\n";
    // Visit takes its object non-const because it also reads; with m_reading false it only looks
    // at the fields, so the cast changes nothing in the control.
    archive.Visit(*const_cast<CChartControl&>(control).m_state);
    archive.m_out += kTrailer;
    archive.m_out += "\n";
    return archive.m_out;
}

bool CChartArchive::Read(std::string_view text, CChartControl& control, CChartControl::sState& state)
{
    if (text.substr(0, kHeader.size()) != kHeader) {
        return false;
    }
    CChartArchive archive(true);
    archive.m_in = text.substr(kHeader.size());
    archive.m_control = &control;
    archive.Visit(state);
    return archive.m_ok && archive.Token() == kTrailer;
}

// Takes the next run of characters up to a blank or newline off the front of m_in. At the end of
// the text the result is empty, which Number refuses. The view points into the caller's text,
// which has to outlive it.
std::string_view CChartArchive::Token()
{
    size_t start = 0;
    while (start < m_in.size() && (m_in[start] == ' ' || m_in[start] == '\n')) {
        ++start;
    }
    size_t end = start;
    while (end < m_in.size() && m_in[end] != ' ' && m_in[end] != '\n') {
        ++end;
    }
    const std::string_view token = m_in.substr(start, end - start);
    m_in.remove_prefix(end);
    return token;
}

template <class T>
void CChartArchive::Number(T& value)
{
    if (!m_reading) {
        m_out += fmt::format("{} ", value);
        return;
    }
    const std::string_view token = Token();
    const char* end = token.data() + token.size();
    // The token has to be used up to its last character: "2.5" for an int stops at the point and
    // is refused. m_ok is tested first, so after a failure no later token reaches value.
    if (!m_ok || token.empty() || std::from_chars(token.data(), end, value).ptr != end) {
        m_ok = false;
    }
}

void CChartArchive::Value(int& value) { Number(value); }

void CChartArchive::Value(uint32_t& value) { Number(value); }

void CChartArchive::Value(double& value) { Number(value); }

void CChartArchive::Value(bool& value)
{
    int number = value ? 1 : 0;
    Value(number);
    if (m_reading) {
        m_ok = m_ok && (number == 0 || number == 1);
        value = number == 1;
    }
}

// The length goes first because a text may hold blanks and newlines, at which Token would stop:
// "Q1: up" is written as "6:Q1: up ". Reading takes the 6 before the first colon and cuts out that
// many bytes; the closing blank is left for the next value to skip.
void CChartArchive::Value(std::string& value)
{
    if (!m_reading) {
        m_out += fmt::format("{}:", value.size());
        m_out += value;
        m_out += ' ';
        return;
    }
    while (!m_in.empty() && (m_in.front() == ' ' || m_in.front() == '\n')) {
        m_in.remove_prefix(1);
    }
    const size_t colon = m_in.find(':');
    size_t length = 0;
    // A leading colon needs its own test: with no digits from_chars stops at once, exactly at the
    // colon. The length is compared with the bytes left after the colon, so "9:abc" at the end of
    // the text is refused.
    if (!m_ok || colon == std::string_view::npos ||
        std::from_chars(m_in.data(), m_in.data() + colon, length).ptr != m_in.data() + colon || colon == 0 ||
        length > m_in.size() - colon - 1) {
        m_ok = false;
        return;
    }
    value.assign(m_in.substr(colon + 1, length));
    m_in.remove_prefix(colon + 1 + length);
}

// Callers size loops and vectors by count, so a false result has to stop them first. It is also
// false when an earlier value failed. The limit is tested only in reading.
bool CChartArchive::Count(int& count, int limit)
{
    Value(count);
    if (m_reading && (count < 0 || count > limit)) {
        m_ok = false;
    }
    return m_ok;
}

void CChartArchive::Visit(CChartInterior& interior)
{
    Value(interior.m_background);
    Value(interior.m_foreground);
}

void CChartArchive::Visit(CChartDerived& derived)
{
    // The automatic function is not in the text; Bind has already set it on the new state.
    Value(derived.m_value);
    Value(derived.m_isDefault);
}

void CChartArchive::Visit(CChartLine& line)
{
    Value(line.m_color);
    Value(line.m_width);
    Value(line.m_pattern);
}

void CChartArchive::Visit(CChartStyle& style)
{
    Visit(style.m_line);
    Value(style.m_fill.m_pattern);
    Visit(style.m_fill.m_interior);
    Value(style.m_symbol.m_shape);
    Value(style.m_symbol.m_color);
    Value(style.m_symbol.m_size);
}

void CChartArchive::Visit(CChartBorder& border)
{
    Value(border.m_type);
    Value(border.m_width);
}

void CChartArchive::Visit(CChartFont& font)
{
    Value(font.m_name);
    Value(font.m_size);
    Value(font.m_bold);
    Value(font.m_italic);
    Value(font.m_underline);
    Value(font.m_strikethrough);
    Value(font.m_weight);
    Value(font.m_charset);
}

void CChartArchive::Visit(CChartAxis& axis)
{
    // The order of this list is the order in the text; moving an entry would make saved charts
    // read into the wrong fields.
    for (CChartDerived* derived : {&axis.m_min, &axis.m_max, &axis.m_dataMin, &axis.m_dataMax, &axis.m_numSpacing,
                                   &axis.m_tickSpacing, &axis.m_origin, &axis.m_precision}) {
        Visit(*derived);
    }
    int labels = axis.m_valueLabels.Count();
    if (!Count(labels, CChartValueLabels::kMaxLabels)) {
        return;
    }
    for (int i = 0; i < labels && m_ok; ++i) {
        double value = 0;
        std::string text;
        if (!m_reading) {
            value = axis.m_valueLabels.m_labels[static_cast<size_t>(i)].Value();
            text = axis.m_valueLabels.m_labels[static_cast<size_t>(i)].Text();
        }
        Value(value);
        Value(text);
        if (m_reading) {
            // Appended straight to the vector, so the axis has to come in without labels, as it
            // does from NewState.
            axis.m_valueLabels.m_labels.emplace_back(value, std::move(text));
        }
    }
    Visit(axis.m_majorGrid.m_spacing);
    Visit(axis.m_majorGrid.m_style);
    Visit(axis.m_font);
    Value(axis.m_isShowing);
    Value(axis.m_annotationMethod);
    Value(axis.m_originPlacement);
    Value(axis.m_numMethod);
    Value(axis.m_multiplier);
}

void CChartArchive::Visit(CChartArea& area)
{
    Visit(area.m_location.m_left);
    Visit(area.m_location.m_top);
    Visit(area.m_location.m_width);
    Visit(area.m_location.m_height);
    Visit(area.m_plotArea.m_left);
    Visit(area.m_plotArea.m_right);
    Visit(area.m_plotArea.m_top);
    Visit(area.m_plotArea.m_bottom);
    Visit(area.m_plotArea.m_interior);
    Value(area.m_bar.m_clusterWidth);
    Value(area.m_candle.m_isComplex);
    CChartMarker& marker = area.m_markers.m_x;
    Value(marker.m_method);
    Value(marker.m_index.m_point);
    Value(marker.m_index.m_series);
    Visit(marker.m_style);
    Value(marker.m_isShowing);
    Visit(area.m_axes.m_x);
    Visit(area.m_axes.m_y);
    Visit(area.m_axes.m_y2);
    Visit(area.m_interior);
}

void CChartArchive::Visit(CChartGroup& group)
{
    Value(group.m_chartType);
    int styles = group.m_styles.Count();
    if (!Count(styles, CChartData::kMaxSeries)) {
        return;
    }
    // Item(n) makes the styles up to n, with palette colours that the loop then overwrites.
    // Item(0) would report an error, hence the test.
    if (m_reading && styles > 0) {
        group.m_styles.Item(styles); // makes and binds them all
    }
    for (int i = 1; i <= styles && m_ok; ++i) {
        Visit(*group.m_styles.m_styles[static_cast<size_t>(i - 1)]);
    }
    CChartData& data = group.m_data;
    Value(data.m_firstSeries);
    Value(data.m_lastSeries);
    Value(data.m_firstPoint);
    Value(data.m_lastPoint);
    Value(data.m_lastPointSet);
    int points = static_cast<int>(data.m_x.size());
    int series = data.NumSeries();
    // Points and series may each be within their limits and still be too many together, so the
    // product is tested before the vectors are sized, in 64 bits so that it cannot overflow.
    if (!Count(points, CChartData::kMaxPoints) || !Count(series, CChartData::kMaxSeries) ||
        int64_t(points) * series > CChartData::kMaxValues) {
        m_ok = false;
        return;
    }
    if (m_reading) {
        data.m_x.assign(static_cast<size_t>(points), 0.0);
        data.m_y.assign(static_cast<size_t>(series), std::vector<double>(static_cast<size_t>(points), 0.0));
    }
    for (double& x : data.m_x) {
        Value(x);
    }
    for (auto& y : data.m_y) {
        for (double& v : y) {
            Value(v);
        }
    }
    // Tested this late because points is read after m_lastPoint. With 10 points, 0 to 10 pass and
    // 11 fails.
    if (m_reading && (data.m_lastPoint < 0 || data.m_lastPoint > points)) {
        m_ok = false;
    }
}

void CChartArchive::Visit(CChartLabel& label)
{
    Value(label.m_text.m_text);
    Value(label.m_attachCoord.m_x);
    Value(label.m_attachCoord.m_y);
    Value(label.m_attachDataCoord.m_x);
    Value(label.m_attachDataCoord.m_y);
    Visit(label.m_border);
    Visit(label.m_interior);
    Value(label.m_isShowing);
    Value(label.m_attachMethod);
    Value(label.m_anchor);
    Value(label.m_adjust);
}

void CChartArchive::Visit(CChartControl::sState& state)
{
    Visit(state.interior);
    Value(state.allowUserChanges);
    Visit(state.area);
    // No count is written for the groups, as their number is fixed; the labels below vary and
    // carry one.
    for (CChartGroup& group : state.groups.m_groups) {
        Visit(group);
    }
    int labels = state.labels.Count();
    if (!Count(labels, CChartLabelCollection::kMaxLabels)) {
        return;
    }
    for (int i = 0; i < labels && m_ok; ++i) {
        if (m_reading) {
            state.labels.m_labels.push_back(std::make_unique<CChartLabel>());
            m_control->Bind(*state.labels.m_labels.back());
        }
        Visit(*state.labels.m_labels[static_cast<size_t>(i)]);
    }
}

std::string CChartControl::SaveToText() const { return CChartArchive::Write(*this); }

bool CChartControl::LoadFromText(const std::string& text)
{
    m_loading = true;
    std::unique_ptr<sState> state = NewState();
    const bool ok = CChartArchive::Read(text, *this, *state);
    m_loading = false;
    if (!ok) {
        ReportError("Load: the saved chart does not read; the chart is unchanged");
        return false;
    }
    m_state = std::move(state);
    // Saved labels are never batched: only the control's own batch holds back.
    m_batchedLabels = 0;
    Invalidate();
    return true;
}

bool CChartControl::Save(const std::string& path) const
{
    std::string why;
    if (!WriteUserFile(path, SaveToText(), false, why)) {
        // Logged directly because ReportError changes the control and Save is const; the error
        // count and last error stay as they were.
        spdlog::error("Chart control: Save to {} failed: {}", path, why);
        return false;
    }
    return true;
}

bool CChartControl::Load(const std::string& path)
{
    std::string text;
    std::string why;
    if (!ReadUserFile(path, static_cast<size_t>(kMaxFileSize), text, why)) {
        ReportError(fmt::format("Load: {} is not a saved chart that can be read ({})", path, why));
        return false;
    }
    return LoadFromText(text);
}

} // namespace tw
